/*
 * Checks the contrast stretches: each command builds a 32768-entry table from its curve, maps
 * every pixel through it at half resolution, records one history line, asks for one redisplay and
 * can be undone. TestBench gives each case a fresh program whose workspace geometry is set before
 * any image is filled. expectMappedThrough recomputes the expected table and image apart from the
 * code under test. Other tests cover commands that refuse to run, background removal set by the
 * last repaint level, the label band and the progress slices.
 */
#include "processing/Stretches.h"
#include "processing/ProcessingFixtures.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kor {
namespace {

// One fresh program per case; ws must stay declared after t, because it binds to t's workspace
// during member initialisation.
struct TestBench {
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    int redisplays = 0;
    // binned picks the geometry; SetGeometry must run before fillSeededImage, which reads
    // ImageWidth and ImageHeight.
    TestBench(bool binned = true)
    {
        ws.BinnedMode = binned;
        ws.SetGeometry();
        // Counts redisplay requests so each command can be required to ask exactly once.
        t.program.setRedisplay([this] { ++redisplays; });
    }
};

// Checks the table against the curve and every pixel against 2 x T[v / 2].
void expectMappedThrough(const std::function<int(int)>& curve, const std::vector<std::uint16_t>& before,
                         const Workspace& ws)
{
    // The table is indexed by the halved pixel, so 32768 entries cover 0 to 65535; the expected
    // curve is clamped to the same 0 to 32767 range the entries hold.
    for (int k = 0; k < 32768; ++k)
        ASSERT_EQ(ws.StretchTable[k], std::clamp(curve(k), 0, 32767)) << "entry " << k;
    std::vector<std::uint16_t> expected(before);
    // Each pixel v reads entry v / 2 and is doubled, so every result is even: 65535 reads entry
    // 32767 and becomes at most 65534.
    for (auto& v : expected)
        v = std::uint16_t(2 * ws.StretchTable[v / 2]);
    test::expectImageEqual(expected, ws);
}

TEST(Stretches, EachCommandMapsThroughItsCurveAndRecordsItsHistory)
{
    struct Case {
        const char* name;
        std::function<void(Program&)> run;
        std::function<int(int)> curve;
        const char* history;
    };
    // Normal stretch limits are on a 0 to 255 scale, 128 table steps each: black 20 starts at
    // entry 2560, white 200 at 25600, with slope 255 / (200 - 20) between them. The history prints
    // both limits doubled, so 20 and 200 read min 40 and max 400.
    const std::vector<Case> cases{
        {"normal default", [](Program& p) { normalStretch(p, 0, 255); }, [](int k) { return k >= 32640 ? 32767 : k; },
         "Normal Stretch : max 510 , min : 0"},
        {"normal 20-200", [](Program& p) { normalStretch(p, 20, 200); },
         [](int k) { return k < 2560     ? 0
                            : k >= 25600 ? 32767
                                         : int((k - 2560) * (255.0 / 180)); },
         "Normal Stretch : max 400 , min : 40"},
        {"normal white 300", [](Program& p) { normalStretch(p, 0, 300); }, [](int k) { return int(k * (255.0 / 300)); },
         "Normal Stretch : max 600 , min : 0"},
        {"power 2.0", [](Program& p) { powerStretch(p, 2.0); },
         [](int k) { return std::min(32767, int(std::pow(k, 2.0) / std::pow(32768.0, 1.0))); }, "Power Stretch :  2.0"},
        {"power 0.3", [](Program& p) { powerStretch(p, 0.3); },
         [](int k) { return std::min(32767, int(std::pow(k, 0.3) / std::pow(32768.0, 0.3 - 1))); },
         "Power Stretch :  0.3"},
        {"sine", sineStretch, [](int k) { return int((std::sin((k - 16384) * 0.00009585889570552147) + 1) * 16383); },
         "Sine Stretch"},
        {"log", logStretch, [](int k) { return int(std::log(k + 1) * 3151); }, "Log Stretch"},
        {"antilog", antilogStretch,
         [](int k) { return std::min(32767, int(std::pow(2.71828, k * 0.00031735956839098697) - 1)); },
         "Antilog Stretch"},
        {"invert", invertImage, [](int k) { return 32767 - k; }, "Invert Image to Negative"},
        {"non-linear 25", [](Program& p) { nonLinearStretch(p, 25); },
         [](int k) {
             // Worked ends: x = 1 gives 25 x 32768 / 25 = 32768, which the table clamps to 32767,
             // and x = 0 gives 0.
             const double x = k / 32768.0;
             return int(25 * 32768 * x / (x * 24 + 1));
         },
         "Non-Linear Stretch : power 25"},
    };
    // Each case starts from the same seed-7 image in its own bench, so history, redisplay count
    // and undo state never carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestBench b;
        test::fillSeededImage(b.ws, 7);
        const auto before = test::snapshot(b.ws);
        c.run(b.t.program);
        expectMappedThrough(c.curve, before, b.ws);
        EXPECT_EQ(b.ws.historyLineCount(), 1);
        EXPECT_EQ(b.ws.HistoryLines[0], c.history);
        EXPECT_EQ(b.redisplays, 1);
        // Undo brings the image back and removes the line.
        b.t.program.undoLastFilter();
        EXPECT_EQ(test::snapshot(b.ws), before);
        EXPECT_EQ(b.ws.historyLineCount(), 0);
    }
}

TEST(Stretches, ExtremeValues)
{
    // Only these four pixels are set, and only they are checked after each command.
    TestBench b;
    b.ws.CurrentImage[20000] = 0;
    b.ws.CurrentImage[20001] = 1;
    b.ws.CurrentImage[20002] = 65534;
    b.ws.CurrentImage[20003] = 65535;
    // Neighbouring values share an entry: 0 and 1 both read entry 0, worth 32767, doubled to
    // 65534; 65534 and 65535 both read entry 32767, which inverts to 0.
    invertImage(b.t.program);
    EXPECT_EQ(b.ws.CurrentImage[20000], 65534);
    EXPECT_EQ(b.ws.CurrentImage[20001], 65534);
    EXPECT_EQ(b.ws.CurrentImage[20002], 0);
    EXPECT_EQ(b.ws.CurrentImage[20003], 0);
    // Runs on the inverted pixels, so 65534 reads the top entry and 0 reads entry 0.
    antilogStretch(b.t.program);
    EXPECT_EQ(b.ws.CurrentImage[20000], 65534); // the top of the antilog curve is one below white
    EXPECT_EQ(b.ws.CurrentImage[20002], 0);
}

TEST(Stretches, CommandsThatDoNothing)
{
    TestBench b;
    test::fillSeededImage(b.ws, 3);
    const auto before = test::snapshot(b.ws);
    // An empty or reversed range is refused, as is power 1.0, whose curve k^1 / 32768^0 would be
    // the identity.
    EXPECT_FALSE(normalStretch(b.t.program, 100, 100));
    EXPECT_FALSE(normalStretch(b.t.program, 120, 100));
    EXPECT_FALSE(powerStretch(b.t.program, 1.0));
    // Level 2 gives black 128 x 2 - 256 = 0 and factor 255 / (257 - 2) = 1, the identity curve, so
    // removeBackground returns false.
    b.ws.lastPaintBackgroundLevel = 2;
    EXPECT_FALSE(removeBackground(b.t.program));
    EXPECT_EQ(test::snapshot(b.ws), before);
    EXPECT_EQ(b.ws.historyLineCount(), 0);
    // A refused command never shows a progress caption.
    EXPECT_TRUE(b.t.progress.captions.empty());
}

TEST(Stretches, RemoveBackgroundUsesTheLevelOfTheLastRepaint)
{
    for (int level : {3, 40, 255}) {
        SCOPED_TRACE(level);
        TestBench b;
        test::fillSeededImage(b.ws, 11);
        const auto before = test::snapshot(b.ws);
        b.ws.lastPaintBackgroundLevel = level;
        EXPECT_TRUE(removeBackground(b.t.program));
        // Worked: level 40 gives black 4864 and factor 255 / 217; level 255 gives black 32384 and
        // factor 127.5. The history divides black by 64, so level 40 records min 76.
        const int black = 128 * level - 256;
        const double f = 255.0 / (257 - level);
        expectMappedThrough([&](int k) { return k < black ? 0 : std::min(32767, int((k - black) * f)); }, before, b.ws);
        EXPECT_EQ(b.ws.HistoryLines[0], "Background Removed : min " + std::to_string(black / 64));
    }
}

TEST(Stretches, LabelledImageKeepsItsBandAndProgressRunsInSlices)
{
    for (bool labelled : {false, true}) {
        // Unbinned geometry; the band is the first kLabelBandRows rows of the image.
        TestBench b(false);
        test::fillSeededImage(b.ws, 5);
        // With the marker present the whole band is expected unchanged; without it the band is
        // inverted like every other row.
        if (labelled)
            test::stampLabel(b.ws);
        const auto before = test::snapshot(b.ws);
        invertImage(b.t.program);
        const std::size_t band = std::size_t(kLabelBandRows) * b.ws.ImageWidth;
        std::vector<std::uint16_t> expected(before);
        for (std::size_t i = labelled ? band : 0; i < expected.size(); ++i)
            expected[i] = std::uint16_t(65534 - (before[i] & ~1u));
        test::expectImageEqual(expected, b.ws);
        EXPECT_EQ(b.t.progress.captions, std::vector<std::string>{"CONTRAST STRETCH"});
        std::vector<int> slices;
        // Progress moves in 20 equal slices of 12, ending at 240, under a single caption, and the
        // display is closed afterwards.
        for (int s = 1; s <= 20; ++s)
            slices.push_back(12 * s);
        EXPECT_EQ(b.t.progress.positions, slices);
        EXPECT_FALSE(b.t.progress.active);
    }
}

} // namespace
} // namespace kor
