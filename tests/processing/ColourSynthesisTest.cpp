#include "processing/ColourSynthesis.h"

#include "camera/Exposure.h"
#include "processing/AutoProcessing.h"
#include "processing/ColourAdjust.h"
#include "processing/ProcessingFixtures.h"
#include "support/SimulatedCamera.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kor {
namespace {

// ---- A plain reference, written from the definition pixel by pixel ----

enum Filter { Green, Red, Blue };

struct Planes {
    std::vector<std::uint16_t> lum, red, green, blue;
    explicit Planes(std::size_t n) : lum(n), red(n), green(n), blue(n) {}
};

struct Ref {
    const std::vector<std::uint16_t>& m;
    int width, height, top;
    int line, pixel;
    int redDen;

    // The window reflected at the edges of the rows [top, height) and the columns.
    long v(int y, int x) const
    {
        if (y < top)
            y = 2 * top - y;
        if (y >= height)
            y = 2 * (height - 1) - y;
        if (x < 0)
            x = -x;
        if (x >= width)
            x = 2 * (width - 1) - x;
        return m[std::size_t(y) * width + x];
    }
    Filter filter(int y, int x) const
    {
        const int rp = (y + line) % 2, cp = (x + pixel) % 2;
        if (rp == 0)
            return cp == 0 ? Green : Red;
        return cp == 0 ? Blue : Green;
    }
    void pixelAt(int y, int x, Planes& out) const
    {
        const std::size_t i = std::size_t(y) * width + x;
        if (y < top) {
            out.lum[i] = out.red[i] = out.green[i] = out.blue[i] = m[i];
            return;
        }
        const long C = v(y, x);
        const long N = v(y - 1, x), S = v(y + 1, x), W = v(y, x - 1), E = v(y, x + 1);
        const long ORTH = N + S + W + E;
        const long DIAG = v(y - 1, x - 1) + v(y - 1, x + 1) + v(y + 1, x - 1) + v(y + 1, x + 1);
        const long FAR = v(y - 2, x) + v(y + 2, x) + v(y, x - 2) + v(y, x + 2);
        const long HSIX = (W + E + v(y - 2, x - 1) + v(y - 2, x + 1) + v(y + 2, x - 1) + v(y + 2, x + 1)) / 6;
        const long VSIX = (N + S + v(y - 1, x - 2) + v(y - 1, x + 2) + v(y + 1, x - 2) + v(y + 1, x + 2)) / 6;
        long L, r, g, b;
        const Filter f = filter(y, x);
        const bool greenRow0 = f == Green && (y + line) % 2 == 0;
        if (f == Green) {
            L = (ORTH / 2 + C) / 3;
            g = DIAG / 8 + C / 2;
            r = greenRow0 ? HSIX : VSIX;
            b = greenRow0 ? VSIX : HSIX;
        } else {
            L = ((DIAG + ORTH) / 4 + C) / 3;
            g = ORTH / 4;
            r = f == Red ? FAR / 8 + C / 2 : DIAG / 4;
            b = f == Blue ? FAR / 8 + C / 2 : DIAG / 4;
        }
        out.lum[i] = std::uint16_t(std::min(65535L, long(double(L) * 1.2)));
        out.red[i] = std::uint16_t(std::min(65535L, r * 20 / redDen));
        out.green[i] = std::uint16_t(std::min(65535L, g * 20 / 44));
        out.blue[i] = std::uint16_t(std::min(65535L, b * 20 / 33));
    }
};

Planes reference(const std::vector<std::uint16_t>& m, int width, int height, int top, ColourMatrixOffsets o, int redDen)
{
    Planes out(m.size());
    const Ref ref{m, width, height, top, o.line, o.pixel, redDen};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ref.pixelAt(y, x, out);
    return out;
}

Planes synthesize(const std::vector<std::uint16_t>& m, int width, int height, int top, ColourMatrixOffsets o,
                  ColourBalanceRatios k)
{
    Planes out(m.size());
    synthesizeColourPlanes(m.data(), width, height, top, o, k,
                           {out.lum.data(), out.red.data(), out.green.data(), out.blue.data()});
    return out;
}

// Noise over the whole range with runs of 0 and of 65535, so every sum
// overflows 16 bits somewhere and every limit is reached.
std::vector<std::uint16_t> seededMosaic(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 65535), pick(0, 9);
    std::vector<std::uint16_t> m(std::size_t(width) * height);
    for (auto& v : m) {
        const int p = pick(rng);
        v = p == 0 ? 0 : p <= 2 ? 65535 : std::uint16_t(any(rng));
    }
    return m;
}

void expectPlanesEqual(const Planes& want, const Planes& got, int width)
{
    const std::pair<const char*, const std::vector<std::uint16_t>*> names[] = {
        {"luminance", &want.lum}, {"red", &want.red}, {"green", &want.green}, {"blue", &want.blue}};
    const std::vector<std::uint16_t>* gotPlanes[] = {&got.lum, &got.red, &got.green, &got.blue};
    for (int p = 0; p < 4; ++p) {
        const auto& a = *names[p].second;
        const auto& b = *gotPlanes[p];
        const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
        if (diff.first != a.end()) {
            const long i = long(diff.first - a.begin());
            ADD_FAILURE() << names[p].first << " differs at x " << i % width << ", y " << i / width << ": want "
                          << *diff.first << ", got " << *diff.second;
        }
    }
}

// ---- The interpolation ----

TEST(ColourSynthesis, UniformFrameGivesTheBalancedValuesEverywhere)
{
    // 1000 everywhere with both offsets 0: every neighbour sum averages to
    // 1000, so only the balance ratios and the luminance factor show, and the
    // reflected border must give the same values as the inside.
    const int w = 21, h = 14;
    const std::vector<std::uint16_t> m(std::size_t(w) * h, 1000);
    const Planes p = synthesize(m, w, h, 0, {0, 0}, synthesisBalanceRatios(false, false));
    for (std::size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(p.red[i], 500) << i;
        ASSERT_EQ(p.green[i], 454) << i;
        ASSERT_EQ(p.blue[i], 606) << i;
        ASSERT_EQ(p.lum[i], 1200) << i;
    }
}

TEST(ColourSynthesis, DaylightAndInfraredSetTheRedRatio)
{
    struct Case {
        bool daylight, infrared;
        int red;
    };
    for (const Case c :
         {Case{false, false, 500}, Case{true, false, 454}, Case{true, true, 476}, Case{false, true, 500}}) {
        SCOPED_TRACE(testing::Message() << "daylight " << c.daylight << ", infrared " << c.infrared);
        const std::vector<std::uint16_t> m(12 * 10, 1000);
        const Planes p = synthesize(m, 12, 10, 0, {1, 0}, synthesisBalanceRatios(c.daylight, c.infrared));
        EXPECT_EQ(p.red[5 * 12 + 5], c.red);
        EXPECT_EQ(p.green[5 * 12 + 5], 454);
        EXPECT_EQ(p.blue[5 * 12 + 5], 606);
    }
}

// Every pixel, border included, against the reference: odd and even sizes,
// all four offset pairs, each red ratio, a label band, and frames of 0 and of
// 65535 where every limit fires.
TEST(ColourSynthesis, MatchesThePlainReferenceOnSeededMosaics)
{
    struct Case {
        int width, height, top;
        ColourMatrixOffsets offsets;
        bool daylight, infrared;
        unsigned seed;
    };
    const Case cases[] = {
        {40, 30, 0, {0, 0}, false, false, 1},
        {41, 31, 0, {1, 0}, true, false, 2},
        {37, 44, 0, {0, 1}, true, true, 3},
        {64, 33, 0, {1, 1}, false, true, 4},
        {50, 40, 10, {1, 0}, false, false, 5},
        {5, 5, 0, {0, 1}, false, false, 6},
        {3, 7, 0, {1, 1}, true, false, 7},
        {4, 4, 0, {0, 0}, false, false, 8},
        // Wide enough for several row blocks per core.
        {700, 260, 0, {1, 0}, true, false, 9},
    };
    test::forEachLoopForm([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", top " << c.top << ", offsets "
                                            << c.offsets.line << c.offsets.pixel << ", seed " << c.seed);
            const int redDen = !c.daylight ? 40 : c.infrared ? 42 : 44;
            const auto m = seededMosaic(c.width, c.height, c.seed);
            const auto k = synthesisBalanceRatios(c.daylight, c.infrared);
            expectPlanesEqual(reference(m, c.width, c.height, c.top, c.offsets, redDen),
                              synthesize(m, c.width, c.height, c.top, c.offsets, k), c.width);
        }
    });
    // Ratios other than the synthesis' own take the pixel-by-pixel path.
    {
        const auto m = seededMosaic(40, 30, 10);
        ColourBalanceRatios k = synthesisBalanceRatios(false, false);
        const Planes standard = synthesize(m, 40, 30, 0, {1, 0}, k);
        k.blueNumerator = 40;
        k.blueDenominator = 66;
        const Planes other = synthesize(m, 40, 30, 0, {1, 0}, k);
        EXPECT_EQ(other.lum, standard.lum);
        EXPECT_EQ(other.red, standard.red);
        for (std::size_t i = 0; i < m.size(); ++i)
            ASSERT_NEAR(other.blue[i], standard.blue[i], 1) << i;
    }
    for (const std::uint16_t level : {std::uint16_t(0), std::uint16_t(65535)}) {
        SCOPED_TRACE(level);
        const std::vector<std::uint16_t> m(std::size_t(30) * 20, level);
        const Planes got = synthesize(m, 30, 20, 0, {1, 0}, synthesisBalanceRatios(false, false));
        expectPlanesEqual(reference(m, 30, 20, 0, {1, 0}, 40), got, 30);
        if (level == 65535) {
            // 1.2 x 65535 is limited. Pixel 300 (row 10, column 0) is blue: its
            // own colour is FAR / 8 + C / 2, two halves that truncate to 65534.
            EXPECT_EQ(got.lum[300], 65535);
            EXPECT_EQ(got.red[300], 65535 * 20 / 40);
            EXPECT_EQ(got.blue[300], 65534 * 20 / 33);
        }
    }
}

// Light only behind the pixels that are red under line offset 1 and pixel
// offset 0: those offsets give a red picture; both offsets flipped make the
// same pixels blue; the line offset alone makes them green, leaving red and
// blue dark.
TEST(ColourSynthesis, OffsetsPlaceTheColours)
{
    const int w = 16, h = 12;
    std::vector<std::uint16_t> m(std::size_t(w) * h, 0);
    for (int y = 1; y < h; y += 2)
        for (int x = 1; x < w; x += 2)
            m[std::size_t(y) * w + x] = 40000;
    struct Case {
        ColourMatrixOffsets offsets;
        int red, blue;
    };
    for (const Case c : {Case{{1, 0}, 40000 * 20 / 40, 0}, Case{{0, 1}, 0, 40000 * 20 / 33}, Case{{0, 0}, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "offsets " << c.offsets.line << c.offsets.pixel);
        const Planes p = synthesize(m, w, h, 0, c.offsets, synthesisBalanceRatios(false, false));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                ASSERT_EQ(p.red[i], c.red) << x << "," << y;
                ASSERT_EQ(p.blue[i], c.blue) << x << "," << y;
            }
    }
}

// ---- The command ----

struct SynthBench {
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    int redisplays = 0;
    explicit SynthBench(bool binned = true)
    {
        ws.BinnedMode = binned;
        ws.SetGeometry();
        test::fillSeededImage(ws, 21);
        ws.Mosaic.present = true;
        t.program.setRedisplay([this] { ++redisplays; });
    }
    std::vector<std::uint16_t> plane(const Plane& p) const { return {p.data(), p.data() + ws.PixelCount}; }
    std::vector<std::string> history() const
    {
        return {ws.HistoryLines.begin(), ws.HistoryLines.begin() + ws.historyLineCount()};
    }
};

TEST(ColourSynthesisCommand, BuildsTheColourImageWithUndoAndColourUndo)
{
    SynthBench b;
    b.ws.AppendHistory("Dark Frame Subtracted");
    const auto mosaic = b.plane(b.ws.CurrentImage);
    ColourSynthesisChoices choices = storedColourSynthesisChoices(b.t.program);
    EXPECT_EQ(choices.offsets.line, 0); // preset for a binned frame
    choices.antiAlias = false;

    EXPECT_EQ(synthesizeColour(b.t.program, choices), ColourSynthesisResult::Synthesized);
    EXPECT_TRUE(b.ws.ColourImage);
    EXPECT_FALSE(b.ws.Mosaic.present);
    EXPECT_EQ(b.redisplays, 1);
    EXPECT_EQ(b.t.progress.captions, std::vector<std::string>{"COLOUR CALCULATION IN PROGRESS"});
    ASSERT_FALSE(b.t.progress.positions.empty());
    EXPECT_EQ(b.t.progress.positions.back(), 256);
    EXPECT_TRUE(std::is_sorted(b.t.progress.positions.begin(), b.t.progress.positions.end()));

    const Planes want = reference(mosaic, b.ws.ImageWidth, b.ws.ImageHeight, 0, {0, 0}, 40);
    Planes got(0);
    got.lum = b.plane(b.ws.CurrentImage);
    got.red = b.plane(b.ws.ColourPlanes[0]);
    got.green = b.plane(b.ws.ColourPlanes[1]);
    got.blue = b.plane(b.ws.ColourPlanes[2]);
    expectPlanesEqual(want, got, b.ws.ImageWidth);

    // The colour undo holds the new planes: taking it back right away keeps them.
    b.t.program.undoLastColourFilter();
    EXPECT_EQ(b.plane(b.ws.ColourPlanes[0]), want.red);
    EXPECT_TRUE(b.t.messages.messages.empty());

    // A second synthesis is refused and changes nothing.
    const int redisplays = b.redisplays;
    EXPECT_EQ(synthesizeColour(b.t.program, choices), ColourSynthesisResult::AlreadyColour);
    ASSERT_EQ(b.t.messages.messages.size(), 1u);
    EXPECT_EQ(b.t.messages.messages[0].code, 68);
    EXPECT_EQ(b.plane(b.ws.CurrentImage), want.lum);
    EXPECT_EQ(b.redisplays, redisplays);

    // Undo brings back the mosaic as a monochrome image, and the history
    // line of the step before, since the synthesis wrote none.
    b.t.program.undoLastFilter();
    EXPECT_FALSE(b.ws.ColourImage);
    EXPECT_TRUE(b.ws.Mosaic.present);
    EXPECT_EQ(b.plane(b.ws.CurrentImage), mosaic);
    EXPECT_EQ(b.history(), std::vector<std::string>{"Dark Frame Subtracted"});
}

TEST(ColourSynthesisCommand, LabelBandStaysReadable)
{
    SynthBench b;
    test::stampLabel(b.ws);
    const auto mosaic = b.plane(b.ws.CurrentImage);
    ColourSynthesisChoices choices = storedColourSynthesisChoices(b.t.program);
    choices.antiAlias = false;
    synthesizeColour(b.t.program, choices);
    const std::size_t band = std::size_t(kLabelBandRows) * b.ws.ImageWidth;
    EXPECT_TRUE(std::equal(mosaic.begin(), mosaic.begin() + long(band), b.ws.CurrentImage.data()));
    EXPECT_TRUE(b.ws.hasLabelBand());
    const Planes want = reference(mosaic, b.ws.ImageWidth, b.ws.ImageHeight, kLabelBandRows, {0, 0}, 40);
    EXPECT_EQ(b.plane(b.ws.CurrentImage), want.lum);
    EXPECT_EQ(b.plane(b.ws.ColourPlanes[2]), want.blue);
}

// The optional steps run in their order, each with its own snapshot and
// history line, on the luminance; the colour stays set through an undo.
TEST(ColourSynthesisCommand, OptionalStepsFollowInTheirOrder)
{
    SynthBench b;
    // A sky well above black so that background removal has something to do.
    for (std::size_t i = 0; i < b.ws.PixelCount; ++i)
        b.ws.CurrentImage[i] = std::uint16_t(std::min(65535, b.ws.CurrentImage[i] / 4 + 12000));
    ColourSynthesisChoices choices = storedColourSynthesisChoices(b.t.program);
    choices.antiAlias = false;
    setAutoStretchMode(choices.chain, AutoStretchMode::Strong);
    choices.chain.removeBackground = 'y';
    choices.chain.highPassLowPower = 'y';
    choices.chain.unsharpMask = 'y';
    choices.chain.unsharpDiameter = 2;
    choices.chain.unsharpPower = 3;
    synthesizeColour(b.t.program, choices);
    const auto h = b.history();
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].rfind("Background Removed : min ", 0), 0u) << h[0];
    EXPECT_EQ(h[1], "Non-Linear Stretch : power 18");
    EXPECT_EQ(h[2], "High Pass Low Power Filter");
    EXPECT_EQ(h[3], "Unsharp Mask : rad 2 ,power 3");
    EXPECT_EQ(b.redisplays, 1);
    b.t.program.undoLastFilter();
    EXPECT_TRUE(b.ws.ColourImage);
    EXPECT_EQ(b.history().size(), 3u);
}

// The anti-alias filter runs last on the new planes, without a redisplay of
// its own; its colour undo brings back the planes as synthesized.
TEST(ColourSynthesisCommand, AntiAliasRunsLast)
{
    SynthBench with, without;
    ColourSynthesisChoices choices = storedColourSynthesisChoices(with.t.program);
    choices.antiAlias = true;
    synthesizeColour(with.t.program, choices);
    choices.antiAlias = false;
    synthesizeColour(without.t.program, choices);
    const auto synthesized = without.plane(without.ws.ColourPlanes[1]);
    AntiAliasFilter(without.t.program, false);

    EXPECT_EQ(with.redisplays, 1);
    EXPECT_EQ(with.t.progress.captions,
              (std::vector<std::string>{"COLOUR CALCULATION IN PROGRESS", "ANTI-ALIAS PROGRESS"}));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(with.plane(with.ws.ColourPlanes[std::size_t(c)]),
                  without.plane(without.ws.ColourPlanes[std::size_t(c)]))
            << c;
    EXPECT_NE(with.plane(with.ws.ColourPlanes[1]), synthesized);
    with.t.program.undoLastColourFilter();
    EXPECT_EQ(with.plane(with.ws.ColourPlanes[1]), synthesized);
}

TEST(ColourSynthesisCommand, ChoicesRoundTripThroughTheProgram)
{
    SynthBench b(false);
    ColourSynthesisChoices c = storedColourSynthesisChoices(b.t.program);
    EXPECT_EQ(c.offsets.line, 1); // preset for a full frame
    c.daylight = c.infrared = c.lightPollution = true;
    c.colourSmoothing = c.antiAlias = false;
    c.offsets = {0, 1};
    c.chain.userStretch = 'y';
    c.chain.userStretchPower = 7;
    storeColourSynthesisChoices(b.t.program, c);
    EXPECT_EQ(b.t.program.settings.colourLineOffset, 'n');
    EXPECT_EQ(b.t.program.settings.colourPixelOffset, 'y');
    EXPECT_EQ(b.t.program.settings.irFilterUsed, 'y');
    ColourSynthesisChoices back = storedColourSynthesisChoices(b.t.program);
    EXPECT_EQ(back.offsets.line, 1); // preset again when asked for next time
    back.offsets.line = 0;
    EXPECT_EQ(back, c);
}

// A mode-1 frame of the simulated camera with one red and one blue star: with
// the preset offsets the red star comes out red and the blue one blue.
TEST(ColourSynthesisCommand, SimulatedStarsKeepTheirColours)
{
    test::SimulatedCamera s;
    std::filesystem::create_directories(s.t.dir.path());
    Program& program = s.program();
    program.workspace.ExposureMode = 1;
    s.camera->sky.stars.clear();
    s.camera->sky.hotPixels.clear();
    struct Star {
        double x, y, red, blue;
    };
    const Star stars[] = {{1200.4, 900.7, 1.0, 0.1}, {2500.6, 1700.3, 0.1, 1.0}};
    for (const Star& st : stars)
        s.camera->sky.stars.push_back({st.x, st.y, 60000, st.red, 0.3, st.blue});
    TakeExposure(program, [](Program& p) {
        p.exposure.ExposureUnit = 's';
        p.exposure.ExposureValue = 2;
        p.exposure.ExposureCount = 1;
        return PanelResult::TakePhoto;
    });
    ASSERT_TRUE(s.t.messages.messages.empty()) << s.t.messages.messages.front().text;
    Workspace& ws = program.workspace;
    ASSERT_EQ(ws.ImageWidth, 3900);

    ColourSynthesisChoices choices = storedColourSynthesisChoices(program);
    choices.antiAlias = false;
    ASSERT_EQ(synthesizeColour(program, choices), ColourSynthesisResult::Synthesized);
    for (const Star& st : stars) {
        SCOPED_TRACE(st.red > st.blue ? "red star" : "blue star");
        const int cx = int(st.x), cy = int(st.y);
        // Light above the sky, summed over the star, in each plane.
        double sum[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            const Plane& p = ws.ColourPlanes[std::size_t(c)];
            std::vector<std::uint16_t> ring;
            for (int y = cy - 14; y <= cy + 14; ++y)
                for (int x = cx - 14; x <= cx + 14; ++x)
                    if (std::max(std::abs(x - cx), std::abs(y - cy)) >= 10)
                        ring.push_back(p[std::size_t(y) * 3900 + x]);
            std::nth_element(ring.begin(), ring.begin() + long(ring.size() / 2), ring.end());
            const double sky = ring[ring.size() / 2];
            for (int y = cy - 6; y <= cy + 6; ++y)
                for (int x = cx - 6; x <= cx + 6; ++x)
                    sum[c] += p[std::size_t(y) * 3900 + x] - sky;
        }
        if (st.red > st.blue)
            EXPECT_GT(sum[0], 3 * sum[2]) << "red " << sum[0] << ", blue " << sum[2];
        else
            EXPECT_GT(sum[2], 3 * sum[0]) << "red " << sum[0] << ", blue " << sum[2];
    }
}

// With the auto-processing choice "Synthesize Colour Image" an exposure of a
// colour readout mode comes out colour converted (the synthesis of the frame
// as read, then the chain); a mono mode, or the choice left off, stays grey.
TEST(ColourSynthesisCommand, AutoProcessingConvertsColourFramesOfAnExposure)
{
    struct Case {
        const char* what;
        int mode;
        bool autoColour;
        bool colour;
    };
    const Case cases[] = {
        {"colour binned, colour chosen", 2, true, true},
        {"mono binned, colour chosen", 3, true, false},
        {"colour binned, colour not chosen", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SimulatedCamera s;
        std::filesystem::create_directories(s.t.dir.path());
        Program& program = s.program();
        Workspace& ws = program.workspace;
        ws.ExposureMode = std::int16_t(c.mode);
        program.autoColour = c.autoColour;
        program.settings.applyAntiAlias = 'n';
        program.settings.autoProcessing.weakStretch = 'y';
        ExposureState& e = program.exposure;
        e.AutoProcess = true;
        std::vector<std::uint16_t> frame;
        e.autoProcess = [&frame, chain = e.autoProcess](Program& q) {
            const Workspace& w = q.workspace;
            frame.assign(w.CurrentImage.data(), w.CurrentImage.data() + w.PixelCount);
            chain(q);
        };
        TakeExposure(program, [](Program& p) {
            p.exposure.ExposureUnit = 'q';
            p.exposure.ExposureValue = 100;
            p.exposure.ExposureCount = 1;
            return PanelResult::TakePhoto;
        });
        ASSERT_TRUE(s.t.messages.messages.empty()) << s.t.messages.messages.front().text;
        ASSERT_EQ(frame.size(), ws.PixelCount);
        EXPECT_EQ(ws.ColourImage, c.colour);
        EXPECT_EQ(ws.HistoryLines[0], "Non-Linear Stretch : power 2");
        if (!c.colour)
            continue;
        const Planes want = reference(frame, ws.ImageWidth, ws.ImageHeight, 0, {0, 0}, 40);
        const auto plane = [&](const Plane& p) {
            return std::vector<std::uint16_t>(p.data(), p.data() + ws.PixelCount);
        };
        EXPECT_EQ(plane(ws.ColourPlanes[0]), want.red);
        EXPECT_EQ(plane(ws.ColourPlanes[2]), want.blue);
    }
}

} // namespace
} // namespace kor
