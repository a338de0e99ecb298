/*
 * Tests for the hot pixel map: finding hot pixels in the current image, saving them to a map file
 * and loading it back through the raw file loader, applying the map with undo, turning away
 * damaged map files, and renaming the map. Each test works on the program's workspace image and
 * its files.hotPixels state, then checks the messages the test program records by text or by code.
 * The fixture fills the binned image with 100, so only pixels a test raises can cross a threshold.
 */
#include "files/HotPixelMap.h"
#include "files/FilesTestSupport.h"
#include "files/RawFile.h"
#include "messages/Messages.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kor {
namespace {

struct MapFixture : testing::Test {
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;

    void SetUp() override
    {
        std::filesystem::create_directories(p.paths.root());
        // BinnedMode is set before SetGeometry, so ImageWidth and PixelCount come out at the
        // binned size the index sums below assume: a width of 1950.
        ws.BinnedMode = true;
        ws.SetGeometry();
        std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(100));
    }
    // Row-major index; for example, at(10, 20) is element 20 * 1950 + 10 = 39010.
    std::uint16_t& at(int x, int y) { return ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x]; }

    // Builds raw map bytes: the magic, then count as four bytes in host order, then entries
    // four-byte indices starting at row 2000, column 100. Count and entries are set separately so
    // a file can claim more or fewer entries than it holds.
    std::vector<std::uint8_t> mapFile(std::int32_t count, std::size_t entries)
    {
        std::vector<std::uint8_t> b(kHotPixelMapHeaderBytes + entries * 4, 0);
        std::memcpy(b.data(), kHotPixelMapMagic, kHotPixelMapMagicLength);
        std::memcpy(b.data() + kHotPixelMapMagicLength, &count, 4);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::int32_t index = std::int32_t(2000 * ws.ImageWidth + 100 + i);
            std::memcpy(b.data() + kHotPixelMapHeaderBytes + i * 4, &index, 4);
        }
        return b;
    }
};

TEST_F(MapFixture, ThreeHotPixelsMakeAThirtyOneByteFileThatLoadsBack)
{
    at(10, 20) = at(500, 600) = at(1944, 1303) = 65535;          // the last is just inside the scanned area
    // None of these four is found, so the scan leaves out columns up to 4 and from 1945, and rows
    // up to 4 and from 1304.
    at(4, 50) = at(1945, 50) = at(50, 4) = at(50, 1304) = 65535; // just outside
    EXPECT_EQ(FindHotPixels(p, 65535), HotPixelSearch::Found);
    EXPECT_EQ(p.files.hotPixels.count, 3);
    EXPECT_EQ(hotPixelEntry(ws, 0), 20 * 1950 + 10);
    EXPECT_EQ(hotPixelEntry(ws, 2), 1303 * 1950 + 1944);
    ASSERT_TRUE(SaveHotPixelMap(p));
    const auto path = hotPixelMapPath(p);
    EXPECT_EQ(path.filename(), "T53K_HPM.HPM");
    // 31 bytes = 12 bytes for the three four-byte entries plus a 19-byte header.
    EXPECT_EQ(std::filesystem::file_size(path), 31u);

    p.files.hotPixels = {};
    // Clears the count and the first three entries, so only the load can restore them.
    std::memset(ws.HotPixelList.data(), 0, 12);
    EXPECT_EQ(LoadRawFile(p, path), LoadResult::HotPixelMap);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].text, "Hot Pixel Map Loaded");
    EXPECT_TRUE(p.files.hotPixels.loaded);
    EXPECT_EQ(p.files.hotPixels.count, 3);
    EXPECT_EQ(hotPixelEntry(ws, 1), 600 * 1950 + 500);
}

TEST_F(MapFixture, ApplyingUsesCorrectedNeighboursInListOrder)
{
    at(100, 100) = at(101, 100) = 60000;
    at(99, 100) = 200;
    at(100, 99) = at(100, 101) = 100;
    at(101, 99) = 300;
    at(101, 101) = 500;
    at(102, 100) = 700;
    ASSERT_EQ(FindHotPixels(p, 50000), HotPixelSearch::Found);
    int redisplays = 0;
    p.setRedisplay([&] { ++redisplays; });
    ApplyHotPixelMap(p);
    // Neighbours of (100,100): the still-hot right pixel at 60000, left 200, up 100 and down 100,
    // so (60000+200+100+100)/4 = 15100.
    const int left = (60000 + 200 + 100 + 100) / 4;
    EXPECT_EQ(at(100, 100), left);
    // (101,100) uses the corrected 15100 as its left neighbour: (700+15100+500+300)/4 = 4150.
    EXPECT_EQ(at(101, 100), (700 + left + 500 + 300) / 4);
    EXPECT_EQ(ws.UndoImage[std::size_t(100) * 1950 + 100], 60000);
    EXPECT_EQ(redisplays, 1);
    // Applying the map adds no history line.
    EXPECT_EQ(ws.historyLineCount(), 0);

    // Its undo brings the pixels back and leaves the history of earlier steps alone.
    ws.AppendHistory("Dark Frame Subtracted");
    ApplyHotPixelMap(p);
    // After the undo, the line added for the earlier step is still there.
    ASSERT_EQ(ws.RestoreUndo(), UndoResult::Restored);
    EXPECT_EQ(ws.historyLineCount(), 1);
}

TEST_F(MapFixture, SearchStopsOnALightFrameAndSkipsTheLabelBand)
{
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(9000));
    // Every pixel of a uniform 9000 frame exceeds the minimum threshold; the count stops at 99001
    // and no map is marked loaded.
    EXPECT_EQ(FindHotPixels(p, kHotPixelThresholdMin), HotPixelSearch::TooMany);
    EXPECT_EQ(p.files.hotPixels.count, 99001);
    EXPECT_FALSE(p.files.hotPixels.loaded);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].text, "Too many hot pixels found - ensure you have a darkframe loaded.");

    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(0));
    // The marker values in the first six pixels make the search skip a label band, so only one of
    // the two raised pixels is counted.
    for (int i = 0; i < 6; ++i)
        ws.CurrentImage[i] = kLabelMarkerValue;
    at(30, 10) = at(30, 16) = 65535;
    EXPECT_EQ(FindHotPixels(p, 65535), HotPixelSearch::Found);
    EXPECT_EQ(p.files.hotPixels.count, 1);
}

TEST_F(MapFixture, ApplyWithoutAMapAndEntriesOutsideTheImage)
{
    ApplyHotPixelMap(p);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].text, "Sorry, you haven't loaded a hot pixel map");

    // A map from a full-frame image lists indices past a binned image; those are passed over.
    p.files.hotPixels.loaded = true;
    p.files.hotPixels.count = 4;
    // Entries: a negative index, one in range, one near the end, and 19,500,000, which lies past a
    // binned image.
    setHotPixelEntry(ws, 0, -5);
    setHotPixelEntry(ws, 1, 10);
    setHotPixelEntry(ws, 2, std::int32_t(ws.PixelCount) - 3);
    setHotPixelEntry(ws, 3, 5000 * 3900);
    at(10, 1) = 7;
    ApplyHotPixelMap(p);
    // Pixel 10 keeps 100 although the pixel below it was set to 7.
    EXPECT_EQ(ws.CurrentImage[10], 100);
}

TEST_F(MapFixture, DamagedMapFilesChangeNothing)
{
    struct Case {
        const char* name;
        std::int32_t count;
        std::size_t entries;
    };
    // Sets a known count and first entry, so each case can show that a failed load leaves them as
    // they were.
    p.files.hotPixels.count = 2;
    p.files.hotPixels.loaded = true;
    setHotPixelEntry(ws, 0, 1234);
    // Cases: a negative count, a count past the list's capacity, a count of 5 with 4 entries
    // stored, and a count whose entries would run far past the file.
    for (const Case& c : {Case{"negative", -1, 4}, Case{"beyondList", kHotPixelListEntries + 1, 4},
                          Case{"beyondFile", 5, 4}, Case{"hugeCount", 0x7fffffff, 1}}) {
        t.messages.messages.clear();
        test::writeFileBytes(t.dir / c.name, mapFile(c.count, c.entries));
        EXPECT_EQ(LoadRawFile(p, t.dir / c.name), LoadResult::Failed) << c.name;
        EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgNotValidKorOrFits}) << c.name;
        EXPECT_EQ(p.files.hotPixels.count, 2);
        EXPECT_EQ(hotPixelEntry(ws, 0), 1234);
    }
    // Twenty bytes that are not a map, and an empty map that is one.
    auto notMap = mapFile(0, 0);
    notMap.push_back(0);
    // The file is 20 bytes long, but its first magic byte is wrong.
    notMap[0] = 'X';
    test::writeFileBytes(t.dir / "x20", notMap);
    t.messages.messages.clear();
    EXPECT_EQ(LoadRawFile(p, t.dir / "x20"), LoadResult::Failed);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgNotValidKorOrFits});
    auto empty = mapFile(0, 0);
    // The same 20-byte size with the magic intact loads as a map with zero entries.
    empty.push_back(0);
    test::writeFileBytes(t.dir / "empty", empty);
    EXPECT_EQ(LoadRawFile(p, t.dir / "empty"), LoadResult::HotPixelMap);
    EXPECT_EQ(p.files.hotPixels.count, 0);
}

TEST_F(MapFixture, MapNameChanges)
{
    EXPECT_EQ(ChangeHotPixelMapName(p, "T53K_HPM"), MapNameChange::Unchanged);
    EXPECT_EQ(ChangeHotPixelMapName(p, "Dark-20C"), MapNameChange::Changed);
    EXPECT_EQ(p.files.hotPixels.name, "Dark-20C");
    for (const char* bad : {"a*b", "a/b", "c:", "what?", "a\\b"}) {
        t.messages.messages.clear();
        EXPECT_EQ(ChangeHotPixelMapName(p, bad), MapNameChange::Refused);
        ASSERT_EQ(t.messages.messages.size(), 1u);
        EXPECT_EQ(t.messages.messages[0].text,
                  "A hot pixel map name cannot contain * / : ? or \\: the name is left as it was");
    }
    EXPECT_EQ(p.files.hotPixels.name, "Dark-20C");
    // Names longer than 40 characters are cut to 40.
    EXPECT_EQ(ChangeHotPixelMapName(p, std::string(50, 'n')), MapNameChange::Changed);
    EXPECT_EQ(p.files.hotPixels.name, std::string(40, 'n'));
    // An empty name sets the default name again.
    EXPECT_EQ(ChangeHotPixelMapName(p, ""), MapNameChange::Changed);
    EXPECT_EQ(p.files.hotPixels.name, "T53K_HPM");
}

TEST_F(MapFixture, FailedMapSaveReports)
{
    // The save fails because this directory does not exist.
    p.settings.AutosaveDir = (t.dir / "missing").string();
    EXPECT_FALSE(SaveHotPixelMap(p));
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].text, "Failed to create Hot Pixel Map file");
}

} // namespace
} // namespace kor
