/*
 * Tests saving and loading raw image files against a scratch program and directory. The cases
 * cover round trips of each image kind through its trailer, flat files, refused and failed saves,
 * bad input to each loader and non-regular paths. Further tests cover second images for dark and
 * flat, replay of autosaved files, deletion, and the file-dialog filter index and caption. Each
 * test builds its own test::TestProgram and lays down a known image with makeImage. It then checks
 * the workspace flags, the pixel patterns through planeEquals and the message codes the program
 * recorded. Most loads go into a workspace first set to a different image, so that stale state
 * would show.
 */
#include "files/RawFile.h"
#include "files/FileInput.h"
#include "files/FilesTestSupport.h"
#include "files/FitsFile.h"
#include "messages/Messages.h"
#include "processing/Calibration.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kor {
namespace {

using test::fileTail;
using test::makeImage;
using test::planeEquals;

// One save-and-load case: the image to make (binned, colour, mode, digit), the file length and
// trailer the save must produce, and the mode and digit the load must read back, which need not
// match those saved.
struct RawCase {
    const char* name;
    bool binned, colour;
    std::int16_t mode;
    char digit;
    std::size_t length;
    const char* trailer;
    // What a load makes of it.
    std::int16_t loadedMode;
    char loadedDigit;
};

// Lets gtest print a case by its name in failure output instead of its raw bytes.
void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawRoundTrip : public testing::TestWithParam<RawCase> {};

TEST_P(RawRoundTrip, KeepsPixelsModeAndColourPlanes)
{
    const RawCase& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    // The sub-frame digit is fixed at '3' so that the BinnedColour case can expect it in its
    // trailer, "SUBFRM 3  ".
    p.files.SubFrameBaseDigit = '3';
    makeImage(ws, c.binned, c.colour, c.mode, c.digit);
    const auto path = t.dir / "image";
    ASSERT_TRUE(SaveRawFile(p, path));
    // Binned colour is expected at the same length as full mono (20404810), so the length alone
    // cannot tell those two apart; their trailers, "SUBFRM" and "HIRES", differ.
    EXPECT_EQ(std::filesystem::file_size(path), c.length);
    EXPECT_EQ(fileTail(path, kTrailerBytes), c.trailer);

    // Load into a workspace that holds something else.
    makeImage(ws, !c.binned, !c.colour, 3, '3');
    // Seven in each slot of the current plane, so a load that left pixels unwritten would fail the
    // pattern check below.
    std::fill_n(ws.CurrentImage.data(), kPlaneCapacity, std::uint16_t(7));
    EXPECT_EQ(LoadRawFile(p, path), LoadResult::Image);
    EXPECT_TRUE(t.messages.messages.empty());
    EXPECT_EQ(ws.BinnedMode, c.binned);
    EXPECT_EQ(ws.ColourImage, c.colour);
    // loadedMode rather than mode: BinnedColour saves mode 2 but reads back 5, and
    // BinnedMonoDigit4 saves mode 4 but reads back mode 2 with digit '4'.
    EXPECT_EQ(ws.ExposureMode, c.loadedMode);
    EXPECT_EQ(ws.ModeDigit, c.loadedDigit);
    EXPECT_EQ(ws.ImageWidth, c.binned ? kBinnedWidth : kFullWidth);
    // The current plane must hold pattern 1 and colour plane k pattern 2 + k, the numbering
    // planeEquals compares against.
    EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
    for (unsigned k = 0; k < 3 && c.colour; ++k)
        EXPECT_TRUE(planeEquals(ws.ColourPlanes[k], ws.PixelCount, 2 + k)) << "plane " << k;
    // A successful load also makes the loaded path the current file name.
    EXPECT_EQ(p.files.currentFileName, path.string());
}

// The last argument names each instance after its case, so failures read as, for example,
// Kinds/RawRoundTrip.KeepsPixelsModeAndColourPlanes/FullColour.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RawRoundTrip,
    testing::Values(RawCase{"BinnedMono", true, false, 2, '2', 5101210, "BINNED 2  ", 2, '2'},
                    RawCase{"SubFrameMono", true, false, 5, '5', 5101210, "BINNED 5  ", 5, '5'},
                    RawCase{"BinnedMonoDigit4", true, false, 4, '4', 5101210, "BINNED 4  ", 2, '4'},
                    RawCase{"FullMono", false, false, 1, '1', 20404810, "HIRES  1  ", 1, '1'},
                    RawCase{"FullMonoField6", false, false, 6, '6', 20404810, "HIRES  6  ", 6, '6'},
                    RawCase{"FullMonoField7", false, false, 7, '7', 20404810, "HIRES  7  ", 7, '7'},
                    RawCase{"BinnedColour", true, true, 2, '2', 20404810, "SUBFRM 3  ", 5, '5'},
                    RawCase{"FullColour", false, true, 1, '1', 81619210, "HIRES  1  ", 1, '1'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawFile, BareFullFramePlaneLoadsAsModeOne)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    // The image is made in mode 7 so that the mode 1 read back below can only come from how the
    // loader treats a bare file.
    makeImage(ws, false, false, 7, '7');
    const auto path = t.dir / "bare";
    // Exactly kFullPlaneBytes of pixel data are written, with no trailer after them.
    test::writeFileBytes(
        path, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(ws.CurrentImage.data()),
                                        reinterpret_cast<std::uint8_t*>(ws.CurrentImage.data()) + kFullPlaneBytes));
    // The workspace is switched to binned colour so that the flags read back show what the load
    // itself set.
    makeImage(ws, true, true, 2, '2');
    EXPECT_EQ(LoadRawFile(t.program, path), LoadResult::Image);
    EXPECT_FALSE(ws.BinnedMode);
    EXPECT_FALSE(ws.ColourImage);
    EXPECT_EQ(ws.ExposureMode, 1);
    EXPECT_EQ(ws.ModeDigit, '1');
    EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
}

TEST(RawFile, FlatFilesCarryTheirTrailerAndFullFrameFlatOpensAsMonochrome)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    const auto binned = t.dir / "flatb";
    const auto full = t.dir / "flath";

    // A binned colour image gives a flat of kRawBinnedLength tagged "FLAT B 2  ".
    makeImage(ws, true, true, 2, '2');
    ASSERT_TRUE(SaveFlatFile(p, binned));
    EXPECT_EQ(std::filesystem::file_size(binned), kRawBinnedLength);
    EXPECT_EQ(fileTail(binned, 10), "FLAT B 2  ");

    // A full-frame colour image in mode 6 gives a flat of kRawFullLength tagged "FLATH  1  ": the
    // mode is written as 1, not 6.
    makeImage(ws, false, true, 6, '6');
    ASSERT_TRUE(SaveFlatFile(p, full));
    EXPECT_EQ(std::filesystem::file_size(full), kRawFullLength);
    EXPECT_EQ(fileTail(full, 10), "FLATH  1  ");

    makeImage(ws, true, true, 2, '2');
    // Loading the full-frame flat as an ordinary image yields monochrome mode 1 data holding
    // pattern 1.
    EXPECT_EQ(LoadRawFile(p, full), LoadResult::Image);
    EXPECT_FALSE(ws.BinnedMode);
    EXPECT_FALSE(ws.ColourImage);
    EXPECT_EQ(ws.ExposureMode, 1);
    EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
}

TEST(RawFile, FlatOfAnImageNotColourConvertedIsRefusedAndTheOldFileKept)
{
    test::TestProgram t;
    const auto path = t.dir / "flat";
    // Three known bytes are placed at the target first, to prove that a refused save leaves them
    // untouched.
    test::writeFileBytes(path, {1, 2, 3});
    // A binned mono image: SaveFlatFile needs a colour image and answers with kMsgFlatNeedsColour.
    makeImage(t.program.workspace, true, false, 2, '2');
    EXPECT_FALSE(SaveFlatFile(t.program, path));
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgFlatNeedsColour});
    EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(RawFile, FailedSavesReportAndLeaveNothingHalfWritten)
{
    test::TestProgram t;
    Program& p = t.program;
    makeImage(p.workspace, true, false, 2, '2');

    // The parent directory does not exist, so the save fails with kMsgKorSaveFailed.
    EXPECT_FALSE(SaveRawFile(p, t.dir / "missing" / "x"));
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgKorSaveFailed});

    // A directory in the way: every byte is written, but the file cannot take its place.
    const auto blocked = t.dir / "blocked";
    // A non-empty directory stands at the target path, so no file can be put there.
    std::filesystem::create_directories(blocked / "inside");
    // Cleared so that only the second failure's code is compared.
    t.messages.messages.clear();
    EXPECT_FALSE(SaveRawFile(p, blocked));
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgKorCreateFailed});
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    // No file whose name contains "blocked." may be left in the scratch directory beside the
    // target.
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("blocked."), std::string::npos) << entry.path();
}

// Every loader's answer to files that are not what their length promises.
struct BadFile {
    const char* name;
    std::size_t length; // 0 with `directory` or `missing`
    bool random;
    int message; // 0: loads (random bytes are valid pixels)
};

void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}

class RawBadInput : public testing::TestWithParam<BadFile> {};

TEST_P(RawBadInput, IsRejectedWithItsMessageOrLoadsSafely)
{
    const BadFile& c = GetParam();
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    makeImage(ws, true, false, 2, '2');
    const auto path = t.dir / c.name;
    // All zero unless random is set; each length one byte short is zero-filled, and the random
    // cases get arbitrary contents.
    std::vector<std::uint8_t> bytes(c.length);
    if (c.random)
        test::fillRandom(bytes, std::uint32_t(c.length));
    test::writeFileBytes(path, bytes);

    // The second-image loader takes the raw lengths and the bare colour file, any bytes in them.
    const bool secondImageLength = c.length == kRawBinnedLength || c.length == kRawFullBareLength ||
                                   c.length == kRawFullLength || c.length == kRawFullColourBareLength;
    EXPECT_EQ(LoadSecondImage(t.program, path, SecondImagePurpose::Dark),
              secondImageLength ? SecondImageResult::Ok : SecondImageResult::Failed);
    // Anything the second-image loader refuses is reported as kMsgNotKorFile, whatever its length.
    EXPECT_EQ(t.messages.codes(), secondImageLength ? std::vector<int>{} : std::vector<int>{kMsgNotKorFile});
    t.messages.messages.clear();

    const LoadResult result = LoadRawFile(t.program, path);
    // Zero means the raw loader takes the bytes as pixels and shows no message.
    if (c.message == 0) {
        EXPECT_EQ(result, LoadResult::Image);
        EXPECT_TRUE(t.messages.messages.empty());
        return;
    }
    EXPECT_EQ(result, LoadResult::Failed);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{c.message});
    // For this rejection the workspace must be left as made above, binned with pattern 1 intact;
    // for kMsgFitsNotOurs the workspace is not checked.
    if (c.message == kMsgNotValidKorOrFits) {
        EXPECT_TRUE(ws.BinnedMode);
        EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
    }
}

// Each short length is one byte below a valid raw or FITS size. Random raw-length files load,
// random FITS-length files are refused with kMsgFitsNotOurs, and random bytes at the bare colour
// length are refused by LoadRawFile although LoadSecondImage takes them.
INSTANTIATE_TEST_SUITE_P(
    Files, RawBadInput,
    testing::Values(BadFile{"empty", 0, false, kMsgNotValidKorOrFits}, BadFile{"b19", 19, true, kMsgNotValidKorOrFits},
                    BadFile{"b20", 20, true, kMsgNotValidKorOrFits},
                    BadFile{"binnedShort", kRawBinnedLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"bareShort", kRawFullBareLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"fullShort", kRawFullLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"colourShort", kRawFullColourLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"colourBareShort", kRawFullColourBareLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"colourBareRandom", kRawFullColourBareLength, true, kMsgNotValidKorOrFits},
                    BadFile{"fitsBinnedShort", kFitsBinnedLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"fitsPaddedShort", kFitsBinnedPaddedLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"fitsFullShort", kFitsFullLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"fitsColourShort", kFitsFullColourLength - 1, false, kMsgNotValidKorOrFits},
                    BadFile{"binnedRandom", kRawBinnedLength, true, 0},
                    BadFile{"bareRandom", kRawFullBareLength, true, 0}, BadFile{"fullRandom", kRawFullLength, true, 0},
                    BadFile{"colourRandom", kRawFullColourLength, true, 0},
                    BadFile{"fitsBinnedRandom", kFitsBinnedLength, true, kMsgFitsNotOurs},
                    BadFile{"fitsPaddedRandom", kFitsBinnedPaddedLength, true, kMsgFitsNotOurs},
                    BadFile{"fitsFullRandom", kFitsFullLength, true, kMsgFitsNotOurs},
                    BadFile{"fitsColourRandom", kFitsFullColourLength, true, kMsgFitsNotOurs}),
    [](const auto& info) { return std::string(info.param.name); });

// Only regular files are read. A named pipe with no writer, or a device,
// would make the open wait for ever.
TEST(RawFile, DirectoriesPipesDevicesAndMissingFilesCannotBeOpened)
{
    test::TestProgram t;
    Program& p = t.program;
    int redisplays = 0;
    // Counts the redisplays requested in the loop; the five paths must give five in all.
    p.setRedisplay([&] { ++redisplays; });
    std::filesystem::create_directories(t.dir / "folder");
    // A symlink whose target never exists, so following it finds nothing.
    std::filesystem::create_symlink(t.dir / "nowhere", t.dir / "dangling");
    // The FIFO must be created, or the pipe case would only repeat the missing-file case.
    ASSERT_EQ(::mkfifo((t.dir / "pipe").c_str(), 0600), 0);
    p.workspace.BinnedMode = true;
    p.workspace.SetGeometry();
    const std::vector<std::filesystem::path> paths{t.dir / "folder", t.dir / "dangling", t.dir / "absent",
                                                   t.dir / "pipe", "/dev/null"};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        // FileInput itself refuses each path, before any loader is asked.
        EXPECT_FALSE(FileInput(path).isOpen());
        t.messages.messages.clear();
        EXPECT_EQ(LoadRawFile(p, path), LoadResult::Failed);
        EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgKorOpenFailed});
        EXPECT_EQ(LoadSecondImage(p, path, SecondImagePurpose::Dark), SecondImageResult::Failed);
        EXPECT_EQ(LoadSecondImage(p, path, SecondImagePurpose::Flat), SecondImageResult::Failed);
        // Pointing both stored calibration paths at the bad file makes AutoSubtractDark and
        // AutoApplyFlat report kCalibrationOpenFailed rather than any later calibration error.
        p.files.DarkFramePath = path.string();
        p.files.FlatFieldPath = path.string();
        EXPECT_EQ(AutoSubtractDark(p, false), kCalibrationOpenFailed);
        EXPECT_EQ(AutoApplyFlat(p, false), kCalibrationOpenFailed);
    }
    EXPECT_EQ(redisplays, 5);
    // Root ignores permission bits and could still read the file, so the unreadable-file check
    // runs only for other users.
    if (::geteuid() != 0) {
        const auto locked = t.dir / "locked";
        test::writeFileBytes(locked, std::vector<std::uint8_t>(kRawBinnedLength));
        // perms::none takes every access right away from a file of valid binned length, so only
        // the open can fail.
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        t.messages.messages.clear();
        EXPECT_EQ(LoadRawFile(t.program, locked), LoadResult::Failed);
        EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgKorOpenFailed});
    }
}

TEST(RawFile, SecondImagesForDarkAndFlat)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    const auto flat = t.dir / "flat";
    const auto colour = t.dir / "colour";
    const auto bare = t.dir / "bare";
    // One binned colour image supplies a flat and a raw file (saved with a SUBFRM trailer) for the
    // loads below.
    makeImage(ws, true, true, 2, '2');
    ASSERT_TRUE(SaveFlatFile(p, flat));
    ASSERT_TRUE(SaveRawFile(p, colour)); // binned colour: SUBFRM
    // A zero-filled file of the bare colour length, with no trailer.
    test::writeFileBytes(bare, std::vector<std::uint8_t>(kRawFullColourBareLength, 0));

    EXPECT_EQ(LoadSecondImage(p, flat, SecondImagePurpose::Flat), SecondImageResult::Ok);
    // A flat loads into WorkImage; kBinnedPlaneBytes / 2 is its pixel count at two bytes per
    // 16-bit pixel.
    EXPECT_TRUE(planeEquals(ws.WorkImage, kBinnedPlaneBytes / 2, 1));

    // A binned colour file as a dark brings its colour planes into ColourBase.
    EXPECT_EQ(LoadSecondImage(p, colour, SecondImagePurpose::Dark), SecondImageResult::Ok);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_TRUE(planeEquals(ws.ColourBase[k], kBinnedPlaneBytes / 2, 2 + k));
    EXPECT_TRUE(t.messages.messages.empty());

    // Files that are no flat are judged before WorkImage changes, a bare file by itself alone.
    std::fill_n(ws.WorkImage.data(), kPlaneCapacity, std::uint16_t(5));
    EXPECT_EQ(LoadSecondImage(p, colour, SecondImagePurpose::Flat), SecondImageResult::Failed);
    EXPECT_EQ(LoadSecondImage(p, bare, SecondImagePurpose::Flat), SecondImageResult::Failed);
    EXPECT_EQ(t.messages.codes(), (std::vector<int>{kMsgNotSuitableFlat, kMsgNotSuitableFlat}));
    EXPECT_EQ(ws.WorkImage[0], 5);
    EXPECT_EQ(ws.WorkImage[kPlaneCapacity - 1], 5);

    // The same bare file is accepted as a dark, and its zero bytes replace the fives.
    EXPECT_EQ(LoadSecondImage(p, bare, SecondImagePurpose::Dark), SecondImageResult::Ok);
    EXPECT_EQ(ws.WorkImage[0], 0);

    t.messages.messages.clear();
    // 100 bytes match no length that the second-image loader takes.
    test::writeFileBytes(t.dir / "odd", std::vector<std::uint8_t>(100));
    EXPECT_EQ(LoadSecondImage(p, t.dir / "odd", SecondImagePurpose::Dark), SecondImageResult::Failed);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgNotKorFile});
}

TEST(RawFile, AutosavedSequenceFollowsTheFileLoadedByHand)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    makeImage(p.workspace, true, false, 2, '2');
    // Starting the counter at 17 makes the two quick saves below use 18 and 19.
    p.settings.AutosaveCounter = 17;
    for (int n = 0; n < 2; ++n)
        ASSERT_EQ(QuickSaveFits(p), FitsWriteResult::Ok); // IMG18, IMG19
    // A copy of 18 under the name for 17 gives a loadable file at the number that replay starts
    // from.
    std::filesystem::copy_file(autosavedFilePath(p, 18), autosavedFilePath(p, 17));
    // Setting the counter back to 18 puts file 19 beyond it.
    p.settings.AutosaveCounter = 18;

    EXPECT_EQ(LoadNextAutosavedFile(p), LoadResult::Failed); // nothing loaded yet
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgNoMoreAutosaved});

    // The counter follows the number in the chosen name: the bytes come from file 18, yet
    // ReplayCounter reads 17. The next replay moves to 18 and loads the autosaved path for 18.
    std::filesystem::copy_file(autosavedFilePath(p, 17), t.dir / "img17.fit");
    EXPECT_EQ(LoadRawFile(p, t.dir / "img17.fit"), LoadResult::Image);
    EXPECT_EQ(p.files.ReplayCounter, 17);
    EXPECT_EQ(LoadNextAutosavedFile(p), LoadResult::Image);
    EXPECT_EQ(p.files.ReplayCounter, 18);
    EXPECT_EQ(p.files.currentFileName, autosavedFilePath(p, 18).string());
    EXPECT_EQ(LoadNextAutosavedFile(p), LoadResult::Failed); // IMG19 is beyond the counter
    EXPECT_EQ(t.messages.codes(), (std::vector<int>{kMsgNoMoreAutosaved, kMsgNoMoreAutosaved}));
}

TEST(RawFile, DeleteRemovesOnlyRegularFiles)
{
    test::TestProgram t;
    test::writeFileBytes(t.dir / "old", {1});
    std::filesystem::create_directories(t.dir / "folder");
    EXPECT_TRUE(DeleteImageFile(t.program, t.dir / "old"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "old"));
    // Only the folder refusal produces a message, and its code is kMsgOwnText.
    EXPECT_FALSE(DeleteImageFile(t.program, t.dir / "folder"));
    EXPECT_TRUE(std::filesystem::exists(t.dir / "folder"));
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgOwnText});
}

TEST(RawFile, FilterIndexAndCaptionFollowTheChosenName)
{
    // Upper- and lower-case .fit both give index 2, a leading ~ gives 1 even with a .tif
    // extension, and a plain .tif gives 3.
    EXPECT_EQ(filterIndexFor("/a/IMG3.FIT"), 2);
    EXPECT_EQ(filterIndexFor("/a/m42.fit"), 2);
    EXPECT_EQ(filterIndexFor("/a/~m42"), 1);
    EXPECT_EQ(filterIndexFor("/a/~m42.tif"), 1);
    EXPECT_EQ(filterIndexFor("/a/m42.tif"), 3);
    FileState files;
    // rememberChoice takes the index from the name and keeps the parent directory, but it leaves
    // the current file name empty, so the caption still reads (Untitled).
    rememberChoice(files, "/data/night/m42.FIT");
    EXPECT_EQ(files.filterIndex, 2);
    EXPECT_EQ(files.lastDirectory, "/data/night");
    EXPECT_EQ(windowCaption(files), "KOR_T53K_USB - (Untitled)");
    files.currentFileName = "/data/night/m42.FIT";
    EXPECT_EQ(windowCaption(files), "KOR_T53K_USB - m42.FIT");
}

} // namespace
} // namespace kor
