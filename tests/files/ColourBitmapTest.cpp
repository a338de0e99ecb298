#include "files/BitmapFile.h"
#include "platform/ProgressReporter.h"
#include "platform/WorkThreads.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace kor {
namespace {

// Holds our loops to `limit` threads (0: all of them) for one scope.
struct ThreadLimit {
    explicit ThreadLimit(unsigned limit) { limitWorkThreads(limit); }
    ~ThreadLimit() { limitWorkThreads(0); }
};

// A pixel that says where it is: blue and green the picture row, red the column.
std::uint8_t blueOf(int row, int) { return std::uint8_t(row); }
std::uint8_t greenOf(int row, int x) { return std::uint8_t(row >> 8 ^ x); }
std::uint8_t redOf(int row, int x) { return std::uint8_t(x * 7 + row); }

ColourRowRenderer positionRenderer(int width, std::atomic<int>* rows = nullptr)
{
    return [width, rows](int row, std::uint8_t* bgr) {
        for (int x = 0; x < width; ++x) {
            bgr[3 * x] = blueOf(row, x);
            bgr[3 * x + 1] = greenOf(row, x);
            bgr[3 * x + 2] = redOf(row, x);
        }
        if (rows)
            ++*rows;
    };
}

std::size_t threadsRunning()
{
    return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

struct ColourBitmapCase {
    int width;
    int height;
};

class ColourBitmapLayout : public testing::TestWithParam<ColourBitmapCase> {};

// The rendering may go on beside the writing: whatever the thread count, every
// stored row holds its own picture row, bottom row first, with zero fillers,
// and the four strips are reported in order.
TEST_P(ColourBitmapLayout, EveryRowInItsPlaceOnOneThreadAndOnAll)
{
    const auto [width, height] = GetParam();
    const int storedWidth = (width + 3) & ~3;
    const std::size_t rowBytes = std::size_t(storedWidth) * 3;
    // The second bitmap replaces the first.
    test::TempDir dir;
    for (const unsigned limit : {1u, 0u}) {
        SCOPED_TRACE(limit == 1 ? "one thread" : "all threads");
        ThreadLimit threads(limit);
        RecordingProgressReporter progress;
        ASSERT_EQ(writeColourBitmap(dir / "c.bmp", width, height, positionRenderer(width), progress),
                  BitmapResult::Ok);
        EXPECT_EQ(progress.captions, std::vector<std::string>{"BUILDING COLOUR IMAGE"});
        EXPECT_EQ(progress.positions, (std::vector<int>{64, 128, 192, 256}));
        EXPECT_FALSE(progress.active);

        const auto file = test::readFileBytes(dir / "c.bmp");
        ASSERT_EQ(file.size(), kColourPixelOffset + rowBytes * std::size_t(height));
        std::size_t wrong = 0;
        for (int t = 0; t < height; ++t) {
            const std::uint8_t* stored = file.data() + kColourPixelOffset + std::size_t(t) * rowBytes;
            const int row = height - 1 - t;
            for (int x = 0; x < width; ++x)
                wrong += stored[3 * x] != blueOf(row, x) || stored[3 * x + 1] != greenOf(row, x) ||
                         stored[3 * x + 2] != redOf(row, x);
            for (std::size_t b = std::size_t(width) * 3; b < rowBytes; ++b)
                wrong += stored[b] != 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ColourBitmapLayout,
                         testing::Values(ColourBitmapCase{3001, 1001}, // a dozen pieces, three to a strip
                                         ColourBitmapCase{5, 3},       // one strip without rows
                                         ColourBitmapCase{1, 1}));

// A write that fails (a file-size limit, as a full disk would) gives its
// result, stops the rendering soon after, leaves no thread running and no
// temporary file, and keeps the old bitmap.
TEST(ColourBitmap, FailedWritesStopTheRenderingAndKeepTheOldFile)
{
    constexpr int kWidth = 3001, kHeight = 1001;
    test::TempDir dir;
    const auto path = dir / "c.bmp";
    NullProgressReporter quiet;
    ASSERT_EQ(writeColourBitmap(path, 7, 5, positionRenderer(7), quiet), BitmapResult::Ok);
    const auto before = test::readFileBytes(path);

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    for (const unsigned limit : {1u, 0u})
        for (const auto& [fileLimit, expected] :
             {std::pair{rlim_t(20), BitmapResult::HeaderFailed}, {rlim_t(50000), BitmapResult::PixelsFailed},
              {rlim_t(4000000), BitmapResult::PixelsFailed}}) {
            SCOPED_TRACE(testing::Message() << (limit == 1 ? "one thread" : "all threads") << ", limit "
                                            << fileLimit);
            ThreadLimit threads(limit);
            const std::size_t threadsBefore = threadsRunning();
            std::atomic<int> rendered{0};
            RecordingProgressReporter progress;
            rlimit small = old;
            small.rlim_cur = fileLimit;
            ::setrlimit(RLIMIT_FSIZE, &small);
            const BitmapResult result =
                writeColourBitmap(path, kWidth, kHeight, positionRenderer(kWidth, &rendered), progress);
            ::setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_EQ(result, expected);
            EXPECT_EQ(threadsRunning(), threadsBefore);
            // The stored rows written before the failure, two pieces being
            // rendered ahead and the blocks in hand: far from the whole picture.
            EXPECT_LT(rendered.load(), int(fileLimit / (kWidth * 3)) + 400);
            EXPECT_FALSE(progress.active);
            EXPECT_EQ(progress.captions.size(), expected == BitmapResult::PixelsFailed ? 1u : 0u);
        }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(test::readFileBytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A directory that is not there: nothing rendered.
    NullProgressReporter none;
    EXPECT_EQ(writeColourBitmap(dir / "missing" / "c.bmp", 7, 5, positionRenderer(7), none),
              BitmapResult::CreateFailed);
}

} // namespace
} // namespace kor
