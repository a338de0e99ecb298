/*
 * Tests the Workspace: the sizes SetGeometry derives from BinnedMode and BinDisplay, the fixed
 * buffer capacities, monochrome and colour undo snapshots and their tie to the geometry they were
 * taken in, the history lines and the label band check. Most tests use a bare Workspace; those
 * needing messages, files or redisplays go through a TestProgram, which records message codes and
 * texts and gives a temporary directory. A test must set BinnedMode (and BinDisplay) and then call
 * SetGeometry before reading any derived size or taking or restoring a snapshot.
 */
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "processing/Calibration.h"
#include "processing/Stretches.h"
#include "program/Program.h"
#include "support/TestProgram.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <memory>

namespace kor {
namespace {

TEST(Workspace, GeometryOfBothModes)
{
    auto ws = std::make_unique<Workspace>();
    // Expected values per flag combination; every derived field is listed so a change to any one
    // of them fails here.
    struct Case {
        bool binned, binDisplay;
        int width, height;
        std::size_t count;
        int scan, lastCol, lastRow, rowBytes, sixRowBytes, blocks;
        std::size_t chunk, samples;
        int focusHalf, displayW, displayH;
    };
    // Full frame is 3900 by 2616 = 10202400 pixels, with ScanStep 10 widths, 2 bytes per row
    // pixel, six rows per block (2616 / 6 = 436), FileChunk a fifth and SampleCount a twentieth of
    // the pixels (2040480 and 510120). Binning halves each side; BinDisplay halves only the
    // display size.
    const Case cases[] = {
        {false, false, 3900, 2616, 10202400, 39000, 3899, 2615, 7800, 46800, 436, 2040480, 510120, 64, 3900, 2616},
        {true, false, 1950, 1308, 2550600, 19500, 1949, 1307, 3900, 23400, 218, 510120, 127530, 32, 1950, 1308},
        {false, true, 3900, 2616, 10202400, 39000, 3899, 2615, 7800, 46800, 436, 2040480, 510120, 64, 1950, 1308},
        {true, true, 1950, 1308, 2550600, 19500, 1949, 1307, 3900, 23400, 218, 510120, 127530, 32, 975, 654},
    };
    for (const auto& c : cases) {
        ws->BinnedMode = c.binned;
        ws->BinDisplay = c.binDisplay;
        // The derived fields are recomputed only here, so the flags must be set first.
        ws->SetGeometry();
        // Names the flag pair in any failure message, since all four cases share the same checks.
        SCOPED_TRACE(testing::Message() << "binned " << c.binned << " binDisplay " << c.binDisplay);
        EXPECT_EQ(ws->ImageWidth, c.width);
        EXPECT_EQ(ws->ImageHeight, c.height);
        EXPECT_EQ(ws->PixelCount, c.count);
        EXPECT_EQ(ws->ScanStep, c.scan);
        EXPECT_EQ(ws->LastColumn, c.lastCol);
        EXPECT_EQ(ws->LastRow, c.lastRow);
        EXPECT_EQ(ws->BytesPerRow, c.rowBytes);
        EXPECT_EQ(ws->BytesInSixRows, c.sixRowBytes);
        EXPECT_EQ(ws->SixRowBlocks, c.blocks);
        EXPECT_EQ(ws->FileChunk, c.chunk);
        EXPECT_EQ(ws->SampleCount, c.samples);
        EXPECT_EQ(ws->FocusHalfX, c.focusHalf);
        EXPECT_EQ(ws->FocusHalfY, c.focusHalf);
        EXPECT_EQ(ws->DisplayWidth, c.displayW);
        EXPECT_EQ(ws->DisplayHeight, c.displayH);
    }
}

// Capacities stay at full-frame size whatever the geometry. BitmapBuffer is three times the
// 10202400 pixels.
TEST(Workspace, CapacitiesAreTheFullFrameAndStartZero)
{
    auto ws = std::make_unique<Workspace>();
    EXPECT_EQ(ws->CurrentImage.capacity(), 10202400u);
    EXPECT_EQ(ws->ColourUndo[2].capacity(), 10202400u);
    EXPECT_EQ(ws->GuiderImage3.capacity(), 145080u);
    EXPECT_EQ(ws->BitmapBuffer.capacity(), 30607200u);
    EXPECT_EQ(ws->StretchTable.capacity(), 65536u);
    EXPECT_EQ(ws->Histogram256.capacity(), 257u);
    EXPECT_EQ(ws->HotPixelList.capacity(), 400000u);
    // Reading the last element of each buffer checks that it is zero-filled over its whole
    // capacity, not just the current geometry.
    EXPECT_EQ(ws->CurrentImage[10202399], 0);
    EXPECT_EQ(ws->BitmapBuffer3[30607199], 0);
}

// In binned mode SaveUndo and RestoreUndo copy only PixelCount = 2550600 pixels: index 2550599 is
// copied both ways, index 2550600 keeps its old value.
TEST(Workspace, BinnedUndoMovesExactlyTheBinnedPixels)
{
    auto ws = std::make_unique<Workspace>();
    ws->BinnedMode = true;
    ws->SetGeometry();
    for (std::size_t i = 0; i < kPlaneCapacity; ++i) {
        ws->CurrentImage[i] = 1;
        ws->UndoImage[i] = 2;
    }
    ws->SaveUndo();
    EXPECT_EQ(ws->UndoImage[2550599], 1);
    EXPECT_EQ(ws->UndoImage[2550600], 2);

    for (std::size_t i = 0; i < kPlaneCapacity; ++i)
        ws->CurrentImage[i] = 3;
    ws->RestoreUndo();
    EXPECT_EQ(ws->CurrentImage[0], 1);
    EXPECT_EQ(ws->CurrentImage[2550599], 1);
    EXPECT_EQ(ws->CurrentImage[2550600], 3);
}

TEST(Workspace, UndoRestoresTheColourFlagAndCanBeRepeated)
{
    auto ws = std::make_unique<Workspace>();
    ws->CurrentImage[7] = 100;
    // The snapshot also records that ColourImage is false.
    ws->SaveUndo(); // a monochrome image
    ws->CurrentImage[7] = 5;
    ws->ColourImage = true; // as after colour synthesis
    ws->RestoreUndo();
    EXPECT_EQ(ws->CurrentImage[7], 100);
    EXPECT_FALSE(ws->ColourImage);
    ws->CurrentImage[7] = 6;
    // A snapshot is not used up by restoring; a second undo brings back 100 again.
    ws->RestoreUndo();
    EXPECT_EQ(ws->CurrentImage[7], 100);
}

// An operation that writes no history line (colour synthesis) says so with its
// snapshot: undoing it, even twice, keeps the lines of the steps before it,
// while the next snapshot removes its own line again.
TEST(Workspace, UndoRemovesAHistoryLineOnlyWhereTheOperationWroteOne)
{
    auto ws = std::make_unique<Workspace>();
    ws->AppendHistory("Dark Frame Subtracted");
    ws->CurrentImage[7] = 100;
    // The exchange leaves the current picture in UndoImage, so slot 7 holds 100.
    ws->SaveUndoByExchange();
    EXPECT_EQ(ws->UndoImage[7], 100);
    // Marks this snapshot as one whose undo removes no history line, so both restores below keep
    // the one line.
    ws->UndoKeepsHistory();
    ws->CurrentImage[7] = 5;
    ws->ColourImage = true;
    ws->RestoreUndo();
    ws->RestoreUndo();
    EXPECT_EQ(ws->CurrentImage[7], 100);
    EXPECT_FALSE(ws->ColourImage);
    EXPECT_EQ(ws->historyLineCount(), 1);

    // A plain SaveUndo clears that mark again: undoing the "Sine Stretch" step removes its line,
    // leaving only the first.
    ws->SaveUndo();
    ws->AppendHistory("Sine Stretch");
    ws->RestoreUndo();
    EXPECT_EQ(ws->historyLineCount(), 1);
    EXPECT_EQ(ws->HistoryLines[0], "Dark Frame Subtracted");
}

// Planes just built need no copy in the colour undo: taking it back keeps
// them, whatever the snapshot plane held, until a filter saves a real one.
TEST(Workspace, ColourUndoOfNewPlanesKeepsThemUntilTheNextSnapshot)
{
    auto ws = std::make_unique<Workspace>();
    ws->ColourImage = true;
    ws->ColourUndo[0][3] = 9;
    ws->ColourPlanes[0][3] = 42;
    // No copy is made, so the restore keeps 42 rather than bringing in the 9 held in ColourUndo.
    ws->SaveColourUndoOfNewPlanes();
    EXPECT_EQ(ws->RestoreColourUndo(), UndoResult::Restored);
    EXPECT_EQ(ws->ColourPlanes[0][3], 42);

    // A real snapshot copies the planes, so 42 comes back over the later 43.
    ws->SaveColourUndo();
    ws->ColourPlanes[0][3] = 43;
    EXPECT_EQ(ws->RestoreColourUndo(), UndoResult::Restored);
    EXPECT_EQ(ws->ColourPlanes[0][3], 42);

    ws->BinnedMode = true;
    ws->SetGeometry();
    // Even a snapshot of new planes carries its geometry: taken binned, it is refused in full
    // frame.
    ws->SaveColourUndoOfNewPlanes();
    ws->BinnedMode = false;
    ws->SetGeometry();
    EXPECT_EQ(ws->RestoreColourUndo(), UndoResult::OtherGeometry);
}

TEST(Workspace, ColourUndoOnAMonochromeImageShowsMessage69AndChangesNothing)
{
    // TestProgram supplies the program, its workspace and a recorder of the messages it shows.
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    int redisplays = 0;
    t.program.setRedisplay([&] { ++redisplays; });
    ws.ColourPlanes[0][3] = 42;
    ws.ColourUndo[0][3] = 9;
    // With ColourImage false the colour undo stops at message 69: the plane keeps 42 and no
    // redisplay happens.
    t.program.undoLastColourFilter();
    EXPECT_EQ(t.messages.codes(), std::vector<int>{69});
    EXPECT_EQ(t.messages.messages[0].text, "Image Not Colour Converted");
    EXPECT_EQ(ws.ColourPlanes[0][3], 42);
    EXPECT_EQ(redisplays, 0);

    ws.ColourImage = true;
    // Once the image is colour, the undo copies ColourUndo back (9) and redisplays once.
    t.program.undoLastColourFilter();
    EXPECT_EQ(ws.ColourPlanes[0][3], 9);
    EXPECT_EQ(redisplays, 1);
}

// A snapshot belongs to the geometry it was taken in: in the other geometry
// both undos refuse and change nothing; back in its own geometry it is restored.
TEST(Workspace, UndoSnapshotsAreRestoredOnlyInTheirOwnGeometry)
{
    auto ws = std::make_unique<Workspace>();
    ws->CurrentImage[7] = 100;
    ws->ColourPlanes[1][7] = 200;
    ws->SaveUndo();
    ws->SaveColourUndo();
    ws->AppendHistory("Sine Stretch");
    ws->ColourImage = true;

    ws->BinnedMode = true;
    ws->SetGeometry();
    ws->CurrentImage[7] = 5;
    ws->ColourPlanes[1][7] = 6;
    // Both refusals leave the picture, the ColourImage flag and the history line as they are.
    EXPECT_EQ(ws->RestoreUndo(), UndoResult::OtherGeometry);
    EXPECT_EQ(ws->RestoreColourUndo(), UndoResult::OtherGeometry);
    EXPECT_EQ(ws->CurrentImage[7], 5);
    EXPECT_EQ(ws->ColourPlanes[1][7], 6);
    EXPECT_TRUE(ws->ColourImage);
    EXPECT_EQ(ws->historyLineCount(), 1);

    ws->BinnedMode = false;
    ws->SetGeometry();
    EXPECT_EQ(ws->RestoreColourUndo(), UndoResult::Restored);
    EXPECT_EQ(ws->ColourPlanes[1][7], 200);
    // Back in full frame the snapshot restores the pixel, the false ColourImage flag and removes
    // the "Sine Stretch" line, leaving none.
    EXPECT_EQ(ws->RestoreUndo(), UndoResult::Restored);
    EXPECT_EQ(ws->CurrentImage[7], 100);
    EXPECT_FALSE(ws->ColourImage);
    EXPECT_EQ(ws->historyLineCount(), 0);
}

// A binned picture is filtered, then a full-frame file is opened: undo says so
// plainly and leaves the opened picture, its name and its history alone.
TEST(Workspace, UndoAfterOpeningAFileOfTheOtherGeometryRefuses)
{
    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    int redisplays = 0;
    t.program.setRedisplay([&] { ++redisplays; });
    const auto binnedFile = t.dir.path() / "binned.kor";
    const auto fullFile = t.dir.path() / "full.kor";
    ws.BinnedMode = true;
    ws.SetGeometry();
    // The binned file holds 1000 everywhere; the full-frame file holds each pixel's column, i %
    // 3900.
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(1000));
    ASSERT_TRUE(SaveRawFile(t.program, binnedFile));
    ws.BinnedMode = false;
    ws.SetGeometry();
    for (std::size_t i = 0; i < ws.PixelCount; ++i)
        ws.CurrentImage[i] = std::uint16_t(i % 3900);
    ASSERT_TRUE(SaveRawFile(t.program, fullFile));

    ASSERT_EQ(LoadRawFile(t.program, binnedFile), LoadResult::Image);
    // The filter runs on the binned picture, so the undo snapshot belongs to binned geometry;
    // loading the full-frame file then turns BinnedMode off.
    invertImage(t.program);
    ASSERT_EQ(LoadRawFile(t.program, fullFile), LoadResult::Image);
    ASSERT_FALSE(ws.BinnedMode);
    const int historyLines = ws.historyLineCount();
    const int shown = redisplays;
    // Only the messages shown by the undo below are checked.
    t.messages.messages.clear();

    t.program.undoLastFilter();
    ASSERT_EQ(t.messages.codes(), std::vector<int>{kMsgOwnText});
    EXPECT_EQ(t.messages.messages[0].text, "Sorry, cannot undo: the last filter was applied to an image of another "
                                           "size (full frame or binned)");
    EXPECT_EQ(redisplays, shown);
    EXPECT_EQ(ws.historyLineCount(), historyLines);
    EXPECT_EQ(std::filesystem::path(t.program.files.currentFileName).filename(), "full.kor");
    // Pixels on both sides of the binned row width (1949, 1950), past the binned pixel count and
    // at the last plane index (column 3899) must all still hold their column value.
    for (const std::size_t i : {std::size_t(0), std::size_t(1949), std::size_t(1950), std::size_t(3899),
                                std::size_t(3900 * 1308 + 17), kPlaneCapacity - 1})
        EXPECT_EQ(ws.CurrentImage[i], i % 3900) << "pixel " << i;
}

// The colour snapshot follows the same rule, after message 69's own.
TEST(Workspace, ColourUndoInTheOtherGeometrySaysSo)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    // The snapshot is taken in full frame, then the geometry becomes binned.
    ws.SaveColourUndo(); // full frame
    ws.BinnedMode = true;
    ws.SetGeometry();
    t.program.undoLastColourFilter();
    ws.ColourImage = true;
    t.program.undoLastColourFilter();
    // The first call, on a monochrome image, gives only kMsgNotColour; the geometry check comes
    // after the colour check, so the second call gives the own-text message.
    ASSERT_EQ(t.messages.codes(), (std::vector<int>{kMsgNotColour, kMsgOwnText}));
    EXPECT_EQ(t.messages.messages[1].text, "Sorry, cannot undo: the last colour filter was applied to an image of "
                                           "another size (full frame or binned)");
}

// The exposure's automatic dark frame is read into UndoImage in the frame's
// geometry, so undo still brings it back after a change of readout mode.
TEST(Workspace, AutomaticDarkFrameIsASnapshotOfItsOwnGeometry)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    // This full-frame snapshot would be refused after the switch to binned mode below.
    ws.SaveUndo(); // full frame
    ws.BinnedMode = true;
    ws.SetGeometry();
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(300));
    const auto dark = t.dir.path() / "dark.kor";
    ASSERT_TRUE(SaveRawFile(t.program, dark));
    t.program.files.DarkFramePath = dark.string();
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(1000));
    // The dark frame of 300 is read into UndoImage in binned geometry and subtracted: 1000 - 300 =
    // 700.
    ASSERT_EQ(AutoSubtractDark(t.program, false), kCalibrationOk);
    EXPECT_EQ(ws.CurrentImage[5], 700);
    // Undo gives back the dark frame itself, 300 up to the last binned pixel, with no message.
    t.program.undoLastFilter();
    EXPECT_TRUE(t.messages.messages.empty());
    EXPECT_EQ(ws.CurrentImage[5], 300);
    EXPECT_EQ(ws.CurrentImage[ws.PixelCount - 1], 300);
}

TEST(Workspace, HistoryDropsThe16thLineAndUndoRemovesTheLast)
{
    auto ws = std::make_unique<Workspace>();
    // RemoveLastHistoryLine on an empty history leaves the count at 0.
    ws->RemoveLastHistoryLine(); // empty history: nothing happens
    EXPECT_EQ(ws->historyLineCount(), 0);

    for (int i = 0; i < 16; ++i)
        ws->AppendHistory("Line " + std::to_string(i));
    EXPECT_EQ(ws->historyLineCount(), 15);
    EXPECT_EQ(ws->HistoryLines[14], "Line 14");

    // RestoreUndo with no snapshot taken still removes the last history line and clears its slot.
    ws->RestoreUndo();
    EXPECT_EQ(ws->historyLineCount(), 14);
    EXPECT_TRUE(ws->HistoryLines[14].empty());
    ws->RestoreUndo();
    EXPECT_EQ(ws->historyLineCount(), 13);

    ws->AppendHistory(std::string(50, 'a'));
    // Appended lines are cut to 39 characters.
    EXPECT_EQ(ws->HistoryLines[13], std::string(39, 'a'));

    ws->ClearHistory();
    EXPECT_EQ(ws->historyLineCount(), 0);
}

// hasLabelBand sums pixels 4 and 5 as wider integers: 17 + 17 and 16 + 18 give 34 and pass, 16 +
// 17 = 33 fails, and 65535 + 35 = 65570 fails, where a 16-bit sum would wrap to 34.
TEST(Workspace, LabelBandTestsPixelsFourAndFive)
{
    auto ws = std::make_unique<Workspace>();
    ws->CurrentImage[4] = 17;
    ws->CurrentImage[5] = 17;
    EXPECT_TRUE(ws->hasLabelBand());
    ws->CurrentImage[4] = 16;
    ws->CurrentImage[5] = 18; // the test is on the sum
    EXPECT_TRUE(ws->hasLabelBand());
    ws->CurrentImage[5] = 17;
    EXPECT_FALSE(ws->hasLabelBand());
    ws->CurrentImage[4] = 65535;
    ws->CurrentImage[5] = 35; // no 16-bit wrap in the sum
    EXPECT_FALSE(ws->hasLabelBand());
}

TEST(Workspace, StartUpPatterns)
{
    test::TestProgram t;
    // startUp fills the main image so that each pixel in row r holds r × 25 (last pixel 2615 × 25
    // = 65375). In the 500-wide guider image, rows 0 to 289 hold r × 200 and index 290 × 500 is
    // zero. It shows no message.
    t.program.startUp();
    const Workspace& ws = t.program.workspace;
    EXPECT_EQ(ws.CurrentImage[0], 0);
    EXPECT_EQ(ws.CurrentImage[3899], 0);
    EXPECT_EQ(ws.CurrentImage[3900], 25);
    EXPECT_EQ(ws.CurrentImage[2615 * 3900 + 3899], 2615 * 25);
    EXPECT_EQ(ws.GuiderImage[499], 0);
    EXPECT_EQ(ws.GuiderImage[500], 200);
    EXPECT_EQ(ws.GuiderImage[289 * 500 + 499], 289 * 200);
    EXPECT_EQ(ws.GuiderImage[290 * 500], 0);
    EXPECT_TRUE(t.messages.messages.empty());
}

} // namespace
} // namespace kor
