/*
 * Tests the merge command at three levels: mergePlane on small planes where each partner can be
 * identified, the interactive sequence on a workspace (openMerge, markMerge, loadMergePartner,
 * mergeImages, cancelMerge) with the second image loaded from a raw file, and the command-line
 * merge verb. In the workspace tests the first image is shown, and loading the partner shows the
 * second until mergeImages combines them back into the first. The marks on the two images give the
 * shift between them. A pixel of A takes the B pixel displaced by that shift only when it lies
 * strictly inside B: column 0, the first merged row and anything past the last row or column are
 * never partners. Refusals must leave the shown image, file name and merge state as they were.
 */
#include "processing/Merge.h"

#include "files/RawFile.h"
#include "messages/Messages.h"
#include "processing/ProcessingFixtures.h"
#include "support/CliRun.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

namespace kor {
namespace {

// --- The plane kernel on small planes, where every pixel can be checked. ---

// Each pixel of B holds a value that names its own position, so the partner a
// pixel of A was combined with can be read off the result.
struct SmallPlanes {
    // 9 x 7 = 63 pixels, so the values 1 .. 63 in B fit and none of them is 0.
    static constexpr int kWidth = 9, kHeight = 7;
    // A starts at 0, so after a sum merge each pixel of A holds exactly its partner's value, or 0
    // when it had none.
    std::vector<std::uint16_t> a = std::vector<std::uint16_t>(kWidth * kHeight, 0);
    std::vector<std::uint16_t> b = std::vector<std::uint16_t>(kWidth * kHeight);
    // B(x, y) = y * 9 + x + 1; for example B(3, 1) = 13.
    SmallPlanes() { std::iota(b.begin(), b.end(), std::uint16_t(1)); }
    std::uint16_t bAt(int x, int y) const { return b[std::size_t(y) * kWidth + x]; }
    std::uint16_t aAt(int x, int y) const { return a[std::size_t(y) * kWidth + x]; }
};

TEST(MergePlane, EachPixelTakesThePartnerStrictlyInsideTheSecondImage)
{
    struct Case {
        int dx, dy, firstRow;
    };
    // With dx 3 and dy -2, A(0, 2) maps to B(3, 0), which is in the first merged row and stays 0,
    // while A(0, 3) maps to B(3, 1) and becomes 13. dx -9 puts every partner at or left of column
    // 0, and dy 7 puts every partner below the last row, so those two cases leave all of A at 0.
    for (const Case c :
         {Case{0, 0, 0}, Case{3, -2, 0}, Case{-2, 1, 0}, Case{1, 2, 2}, Case{0, 0, 3}, Case{-9, 0, 0}, Case{0, 7, 0}}) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy << " first row " << c.firstRow);
        SmallPlanes p;
        mergePlane(p.a.data(), p.b.data(), p.kWidth, p.kHeight, c.dx, c.dy, c.firstRow, false);
        for (int i = 0; i < p.kHeight; ++i)
            for (int j = 0; j < p.kWidth; ++j) {
                const int si = i + c.dy, sj = j + c.dx;
                // Column 0 and the first merged row of B are never partners,
                // and rows above the first merged row of A stay as they were.
                const bool partner = i >= c.firstRow && si > c.firstRow && si < p.kHeight && sj > 0 && sj < p.kWidth;
                EXPECT_EQ(p.aAt(j, i), partner ? p.bAt(sj, si) : 0) << "at (" << j << ", " << i << ")";
            }
    }
}

TEST(MergePlane, SumSaturatesAndAverageRoundsDown)
{
    struct Case {
        std::uint16_t a, b;
        bool average;
        std::uint16_t expected;
    };
    // Sums above 65535 saturate (40000 + 40000, 65534 + 1), and averages are halved sums rounded
    // down: (3 + 4) / 2 = 3 and (0 + 1) / 2 = 0. 40000 averaged with itself stays 40000 even
    // though the raw sum 80000 does not fit in 16 bits.
    for (const Case c :
         {Case{40000, 40000, false, 65535}, Case{40000, 40000, true, 40000}, Case{65535, 65535, false, 65535},
          Case{65535, 65535, true, 65535}, Case{65534, 1, false, 65535}, Case{30000, 5001, false, 35001},
          Case{0, 1, true, 0}, Case{3, 4, true, 3}}) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b << (c.average ? " averaged" : ""));
        test::forEachLoopForm([&] {
            // Wide enough for the vector loop and its scalar tail.
            constexpr int w = 53, h = 3;
            std::vector<std::uint16_t> a(w * h, c.a), b(w * h, c.b);
            mergePlane(a.data(), b.data(), w, h, 0, 0, 0, c.average);
            // Row 1 column 1 and the last pixel of row 2 both have partners when the shift is
            // zero.
            EXPECT_EQ(a[w + 1], c.expected);
            EXPECT_EQ(a[2 * w + w - 1], c.expected);
            EXPECT_EQ(a[w], c.a) << "column 0 has no partner";
        });
    }
}

// --- The whole command on the workspace, with the second image from a file. ---

std::uint16_t& at(Plane& plane, const Workspace& ws, int x, int y)
{
    // Row-major index using the workspace width, returned as a reference so tests can both read
    // and write a pixel.
    return plane[std::size_t(y) * ws.ImageWidth + x];
}

// A binned grey image whose pixels all hold `value`, saved as a raw file.
void saveFlatImage(test::TestProgram& t, const std::filesystem::path& path, std::uint16_t value, bool binned = true)
{
    // Configures the given program's own workspace, so that program ends up with this geometry and
    // image; saving from a separate TestProgram leaves the caller's workspace untouched.
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = binned;
    ws.ModeDigit = binned ? '3' : '1';
    ws.ColourImage = false;
    ws.SetGeometry();
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, value);
    // A failed ASSERT here only returns from this helper; the calling test carries on but is
    // marked failed.
    ASSERT_TRUE(SaveRawFile(t.program, path));
}

struct MergeFixture : testing::Test {
    test::TestProgram t;
    Program& program = t.program;
    Workspace& ws = t.program.workspace;
    std::filesystem::path second = t.dir / "second.raw";

    // The first image shown with `firstValue` everywhere, the second saved with a
    // value naming each position, merging opened.
    void SetUp() override
    {
        ws.BinnedMode = true;
        ws.ModeDigit = '3';
        ws.SetGeometry();
        // The second image holds x + y at (x, y), so a merged value minus 1000 shows which B pixel
        // was added.
        for (int y = 0; y < ws.ImageHeight; ++y)
            for (int x = 0; x < ws.ImageWidth; ++x)
                at(ws.CurrentImage, ws, x, y) = std::uint16_t(x + y);
        // Saved before the fill below: the file keeps x + y while the shown first image becomes
        // 1000 everywhere.
        ASSERT_TRUE(SaveRawFile(program, second));
        std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(1000));
        // Set so the refusal test can check that this name comes back after a rejected partner.
        program.files.currentFileName = "first.raw";
        ASSERT_TRUE(openMerge(program));
    }
};

TEST_F(MergeFixture, MarksShiftTheSecondImageOntoTheFirst)
{
    // The first click marks the first image; loading the partner then switches marking to the
    // second.
    markMerge(program, 100, 100, false);
    ASSERT_EQ(loadMergePartner(program, second), PartnerResult::Loaded);
    EXPECT_FALSE(program.merge.markingFirst);
    // 12 = 7 + 5, the value of B at (7, 5).
    EXPECT_EQ(at(ws.CurrentImage, ws, 7, 5), 12) << "the second image is shown while it is marked";
    // The second mark at (103, 98) makes the partner of A(x, y) equal to B(x + 3, y - 2).
    markMerge(program, 103, 98, false);
    EXPECT_EQ(program.merge.firstMark.x, 100);
    EXPECT_EQ(program.merge.secondMark.x, 103);
    EXPECT_EQ(program.merge.secondMark.y, 98);

    ASSERT_EQ(mergeImages(program), MergeResult::Merged);
    EXPECT_FALSE(program.measure.mergeMode);
    // A(i, j) + B(i - 2, j + 3), where B(y, x) = x + y.
    EXPECT_EQ(at(ws.CurrentImage, ws, 10, 20), 1000 + (10 + 3) + (20 - 2));
    EXPECT_EQ(at(ws.CurrentImage, ws, 500, 700), 1000 + 503 + 698);
    // A(10, 2) would pair with B(13, 0), and row 0 is the first merged row.
    EXPECT_EQ(at(ws.CurrentImage, ws, 10, 2), 1000) << "partner row 0 is not inside";
    // x = W - 3 maps to column W, past the last; x = W - 4 maps to W - 1, the last column, which
    // is still inside.
    EXPECT_EQ(at(ws.CurrentImage, ws, ws.ImageWidth - 3, 50), 1000) << "partner beyond the last column";
    EXPECT_EQ(at(ws.CurrentImage, ws, ws.ImageWidth - 4, 50), 1000 + ws.ImageWidth - 1 + 48);
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST_F(MergeFixture, AnotherSecondImageReplacesOnlyTheSecond)
{
    const auto other = t.dir / "other.raw";
    {
        // A separate program saves the flat file, so the fixture's shown image and merge state are
        // untouched.
        test::TestProgram o;
        saveFlatImage(o, other, 5);
    }
    ASSERT_EQ(loadMergePartner(program, second), PartnerResult::Loaded);
    ASSERT_EQ(loadMergePartner(program, other), PartnerResult::Loaded);
    ASSERT_EQ(mergeImages(program), MergeResult::Merged);
    // 1005 = 1000 + 5: B is now the flat image of 5.
    EXPECT_EQ(at(ws.CurrentImage, ws, 20, 20), 1005) << "the first image stays the first";
}

TEST_F(MergeFixture, SuperimposeIgnoresTheMarksAndIsClearedAfterward)
{
    markMerge(program, 100, 100, false);
    ASSERT_EQ(loadMergePartner(program, second), PartnerResult::Loaded);
    markMerge(program, 150, 120, false);
    // Centre is set first so the next call can show that turning Superimpose on switches it off.
    setMergeCentre(program.merge, true);
    setMergeSuperimpose(program.merge, true);
    EXPECT_FALSE(program.merge.centre) << "Superimpose switches Centre off";
    program.merge.average = true;
    ASSERT_EQ(mergeImages(program), MergeResult::Merged);
    // The marks (a shift of 50, 20) are ignored, so A(40, 30) averages with B(40, 30) = 70: (1000
    // + 70) / 2 = 535.
    EXPECT_EQ(at(ws.CurrentImage, ws, 40, 30), (1000 + 70) / 2);
    EXPECT_FALSE(program.merge.superimpose);
    // Once Superimpose is off, Centre can be switched on and stays on.
    setMergeCentre(program.merge, true);
    setMergeSuperimpose(program.merge, false);
    EXPECT_TRUE(program.merge.centre);
}

TEST_F(MergeFixture, MergeBeforeTheSecondImageDoesNothing)
{
    markMerge(program, 100, 100, false);
    EXPECT_EQ(mergeImages(program), MergeResult::NoPartner);
    EXPECT_TRUE(program.measure.mergeMode);
    EXPECT_EQ(at(ws.CurrentImage, ws, 3, 3), 1000);
    EXPECT_EQ(program.merge.firstMark.x, 100);
    cancelMerge(program);
    EXPECT_FALSE(program.measure.mergeMode);
}

TEST_F(MergeFixture, LabelBandOfEitherImageIsLeftAlone)
{
    // The label marker in the second image: rows 0-9 keep the first image,
    // and no partner comes from B's rows up to 10.
    ASSERT_EQ(loadMergePartner(program, second), PartnerResult::Loaded);
    // After loading, the shown image is B, so these writes put the label marker into B's first
    // pixels.
    for (int i = 0; i < 6; ++i)
        ws.CurrentImage[i] = kLabelMarkerValue;
    ASSERT_EQ(mergeImages(program), MergeResult::Merged);
    EXPECT_EQ(at(ws.CurrentImage, ws, 5, 9), 1000);
    EXPECT_EQ(at(ws.CurrentImage, ws, 5, 10), 1000) << "row e of B is no partner";
    // The shift is zero, so row 11 takes B(5, 11) = 16.
    EXPECT_EQ(at(ws.CurrentImage, ws, 5, 11), 1000 + 16);
}

TEST_F(MergeFixture, PartnerOfAnotherSizeIsRefusedAndTheFirstImageComesBack)
{
    const auto full = t.dir / "full.raw";
    {
        test::TestProgram other;
        // 3900 x 2616 grey, against the binned 1950 x 1308 of the first image.
        saveFlatImage(other, full, 7, false);
    }
    markMerge(program, 100, 100, false);
    EXPECT_EQ(loadMergePartner(program, full), PartnerResult::OtherGeometry);
    // Exactly one message, carrying the program's own text rather than a fixed message.
    ASSERT_EQ(t.messages.codes(), std::vector<int>{kMsgOwnText});
    EXPECT_EQ(t.messages.messages[0].text,
              "Sorry, the image to merge is 3900 x 2616 grey but the first image is 1950 x 1308 grey. Only images of "
              "the same size and kind can be merged: open another image, or Cancel.");
    EXPECT_TRUE(ws.BinnedMode);
    EXPECT_EQ(ws.ImageWidth, kBinnedWidth);
    EXPECT_EQ(at(ws.CurrentImage, ws, 1949, 1307), 1000);
    EXPECT_EQ(program.files.currentFileName, "first.raw");
    EXPECT_TRUE(program.merge.markingFirst) << "the next mark is again the first image's";
    EXPECT_EQ(mergeImages(program), MergeResult::NoPartner);

    // A file that is not there changes nothing either; a proper partner then loads.
    EXPECT_EQ(loadMergePartner(program, t.dir / "missing.raw"), PartnerResult::NotAnImage);
    EXPECT_EQ(at(ws.CurrentImage, ws, 0, 0), 1000);
    EXPECT_EQ(loadMergePartner(program, second), PartnerResult::Loaded);
    markMerge(program, 100, 100, false);
    ASSERT_EQ(mergeImages(program), MergeResult::Merged);
    // 1002 = 1000 + B(1, 1), so the partner comes from the same position.
    EXPECT_EQ(at(ws.CurrentImage, ws, 1, 1), 1002);
}

TEST_F(MergeFixture, ImageChangedToAnotherGeometryBeforeMergeIsRefused)
{
    ASSERT_EQ(loadMergePartner(program, second), PartnerResult::Loaded);
    // Something else (an exposure in another mode) replaced the image shown.
    ws.BinnedMode = false;
    ws.SetGeometry();
    // The geometry is checked again when merging, not only when the partner loads.
    EXPECT_EQ(mergeImages(program), MergeResult::OtherGeometry);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgOwnText});
    EXPECT_TRUE(program.measure.mergeMode) << "merging goes on: another image can be opened";
}

TEST(Merge, ColourPlanesAreAveragedWhateverAverageSays)
{
    test::TestProgram t;
    Program& program = t.program;
    Workspace& ws = program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    ws.ColourImage = true;
    const std::uint16_t second[] = {40000, 100, 7}, first[] = {40000, 300, 8};
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(50000));
    for (int c = 0; c < 3; ++c)
        std::fill_n(ws.ColourPlanes[c].data(), ws.PixelCount, second[c]);
    const auto path = t.dir / "colour.raw";
    // The partner file gets the second image's plane values; the planes are then overwritten with
    // the first image's.
    ASSERT_TRUE(SaveRawFile(program, path));
    for (int c = 0; c < 3; ++c)
        std::fill_n(ws.ColourPlanes[c].data(), ws.PixelCount, first[c]);
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(20000));

    ASSERT_TRUE(openMerge(program));
    ASSERT_EQ(loadMergePartner(program, path), PartnerResult::Loaded);
    ASSERT_TRUE(ws.ColourImage);
    ASSERT_EQ(mergeImages(program), MergeResult::Merged);
    // The grey channel sums because average is off: 20000 + 50000 saturates to 65535.
    EXPECT_EQ(at(ws.CurrentImage, ws, 5, 5), 65535);
    // The planes are averaged and rounded down: (40000 + 40000) / 2 = 40000, (300 + 100) / 2 =
    // 200, (8 + 7) / 2 = 7.
    EXPECT_EQ(at(ws.ColourPlanes[0], ws, 5, 5), 40000);
    EXPECT_EQ(at(ws.ColourPlanes[1], ws, 5, 5), 200);
    EXPECT_EQ(at(ws.ColourPlanes[2], ws, 5, 5), 7);
    EXPECT_EQ(at(ws.ColourPlanes[1], ws, 0, 5), 300) << "column 0 keeps the first image";
}

TEST(Merge, OpeningIsRefusedWhileAnotherWindowTakesClicksOrTheImageIsFitted)
{
    struct Case {
        const char* what;
        void (*set)(Program&);
        int code;
    };
    const Case cases[] = {
        {"photometry", [](Program& p) { p.measure.photometryMode = true; }, kMsgAnalysisConflict},
        {"row profile", [](Program& p) { p.measure.rowPlotMode = true; }, kMsgAnalysisConflict},
        {"fitted", [](Program& p) { p.workspace.FitToWindow = true; }, kMsgMergeGeometry},
        {"merging", [](Program& p) { p.measure.mergeMode = true; }, kMsgAlreadyMerging},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestProgram t;
        // Set to false beforehand, so a refusal that reset the marking state would be caught.
        t.program.merge.markingFirst = false;
        c.set(t.program);
        EXPECT_FALSE(openMerge(t.program));
        EXPECT_EQ(t.messages.codes(), std::vector<int>{c.code});
        EXPECT_FALSE(t.program.merge.markingFirst) << "a refusal changes nothing";
    }
    test::TestProgram t;
    t.program.merge.firstMark = {5, 6};
    t.program.merge.markingFirst = false;
    t.program.measure.starBoxHalfSize = 3; // an aperture photometry left behind
    t.program.settings.guideStarMaskRadius = 11;
    // A successful open takes the guide star mask radius as the star box size, enters merge mode,
    // expects the first image's mark next and clears the old first mark.
    ASSERT_TRUE(openMerge(t.program));
    EXPECT_EQ(t.program.measure.starBoxHalfSize, 11);
    EXPECT_TRUE(t.program.measure.mergeMode);
    EXPECT_TRUE(t.program.merge.markingFirst);
    EXPECT_EQ(t.program.merge.firstMark.x, 0);
}

TEST(Merge, CentreMovesTheMarkOntoTheStarUnderIt)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(1000));
    // A peak of 20000 at (300, 200) halves with each step of Manhattan distance, down to 20000 >>
    // 4 = 1250 at the box corners.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            at(ws.CurrentImage, ws, 300 + dx, 200 + dy) = std::uint16_t(20000 >> (std::abs(dx) + std::abs(dy)));
    ASSERT_TRUE(openMerge(t.program));
    // The click is 3 pixels right of the peak and 2 above it.
    markMerge(t.program, 303, 198, false);
    EXPECT_EQ(t.program.merge.firstMark.x, 303) << "without Centre the mark is the click";
    setMergeCentre(t.program.merge, true);
    int steps = 0;
    // The callback counts its calls; with Centre on, the mark goes from (303, 198) to the peak at
    // (300, 200).
    markMerge(t.program, 303, 198, false, [&](int, int) { ++steps; });
    EXPECT_EQ(t.program.merge.firstMark.x, 300);
    EXPECT_EQ(t.program.merge.firstMark.y, 200);
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST(Merge, MarksOnAHalvedDisplayLandOnTheShownPixels)
{
    test::TestProgram t;
    t.program.workspace.BinDisplay = true;
    ASSERT_TRUE(openMerge(t.program));
    // With BinDisplay on, the click (101, 57) is stored as (100, 56).
    markMerge(t.program, 101, 57, false);
    EXPECT_EQ(t.program.merge.firstMark.x, 100);
    EXPECT_EQ(t.program.merge.firstMark.y, 56);
}

// --- The merge verb. ---

struct CliMerge : testing::Test {
    // The files for each test, and the home directory used during each run.
    test::TempDir dir;
    std::string first = (dir / "first.raw").string(), second = (dir / "second.raw").string(),
                full = (dir / "full.raw").string(), out = (dir / "out.raw").string();

    void SetUp() override
    {
        test::TestProgram t;
        // first is a flat 1000 binned image; full is a flat 7 full-frame image.
        saveFlatImage(t, first, 1000);
        saveFlatImage(t, full, 7, false);
        Workspace& ws = t.program.workspace;
        // Called after the full-frame save so the workspace is binned again before x + y is
        // written and saved over the flat file.
        saveFlatImage(t, second, 0);
        for (int y = 0; y < ws.ImageHeight; ++y)
            for (int x = 0; x < ws.ImageWidth; ++x)
                at(ws.CurrentImage, ws, x, y) = std::uint16_t(x + y);
        ASSERT_TRUE(SaveRawFile(t.program, second));
    }

    test::CliRun run(const std::vector<std::string>& args)
    {
        // The ScopedHome object lives only for this one runCli call.
        test::ScopedHome home(dir / "home");
        return test::runCli(args);
    }

    // The value of (x, y) in the saved result.
    std::uint16_t result(int x, int y)
    {
        // A fresh program reads the saved result, so no state from the run is seen.
        test::TestProgram t;
        EXPECT_EQ(LoadRawFile(t.program, out), LoadResult::Image);
        return at(t.program.workspace.CurrentImage, t.program.workspace, x, y);
    }
};

TEST_F(CliMerge, MergesTheFileOntoTheCurrentImage)
{
    // The marks give dx 3 and dy -2: result(10, 20) = 1000 + B(13, 18) = 1031. result(10, 1) would
    // need B row -1, so it keeps 1000.
    auto r = run({"open", first, "merge", second, "--first", "100", "100", "--second", "103", "98", "save", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(result(10, 20), 1000 + 13 + 18);
    EXPECT_EQ(result(10, 1), 1000);

    // Superimposed and averaged: (1000 + B(10, 20)) / 2 = (1000 + 30) / 2 = 515.
    r = run({"open", first, "merge", second, "--superimpose", "--average", "save", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(result(10, 20), (1000 + 30) / 2);
}

TEST_F(CliMerge, RefusesWhatCannotBeMerged)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;
    };
    // Status 1 is a refusal met while running and 2 is bad arguments. The missing-file case
    // expects empty text, and finding an empty string always succeeds, so there only the status is
    // checked.
    const Case cases[] = {
        {{"open", first, "merge", full, "--superimpose"}, 1, "Sorry, the image to merge is 3900 x 2616 grey"},
        {{"open", first, "merge", second, "--first", "3", "100", "--second", "100", "100"},
         1,
         "Sorry, outside Image area - try again"},
        {{"open", first, "merge", (dir / "none.raw").string(), "--superimpose"}, 1, ""},
        {{"open", first, "merge", second, "--first", "100", "100"}, 2, "needs --first X Y and --second X Y"},
        {{"open", first, "merge", second, "--superimpose", "--centre"}, 2, "exclude each other"},
    };
    for (const Case& c : cases) {
        // Element 3 is the argument after "merge", the partner file.
        SCOPED_TRACE(c.args[3]);
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace kor
