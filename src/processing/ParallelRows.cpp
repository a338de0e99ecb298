/*
 * Splits the half-open row range [first, end) into 16-row blocks that the calling thread and up to
 * workThreads() - 1 helper threads take from a shared atomic counter, so blocks finish in no fixed
 * order. Only the calling thread reports progress, and after every helper is joined one last
 * report gives the full row count. copyPixels uses the same split to copy a buffer in chunks of
 * 65536 elements, each chunk standing in for a row.
 */
#include "processing/ParallelRows.h"

#include "platform/WorkThreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace kor {

namespace {

constexpr int kRowsPerBlock = 16;

} // namespace

void forEachRowBlock(int first, int end, const std::function<void(int, int)>& body,
                     const std::function<void(int)>& progress)
{
    if (end <= first)
        return;
    // Rounds up so a short last block is still run: 40 rows give (40 + 15) / 16 = 3 blocks, the
    // last one 8 rows.
    const int blocks = (end - first + kRowsPerBlock - 1) / kRowsPerBlock;
    std::atomic<int> nextBlock{0};
    std::atomic<int> rowsDone{0};
    const auto work = [&](bool reports) {
        for (int b; (b = nextBlock.fetch_add(1)) < blocks;) {
            const int y0 = first + b * kRowsPerBlock;
            const int y1 = std::min(end, y0 + kRowsPerBlock);
            body(y0, y1);
            // Counts the rows finished by every thread, so reported values only rise but may skip
            // past several blocks at once.
            const int done = rowsDone.fetch_add(y1 - y0) + (y1 - y0);
            if (reports && progress)
                progress(done);
        }
    };
    // No more threads than blocks: a 3-block range starts at most 2 helpers.
    const unsigned helpers = std::min<unsigned>(workThreads(), unsigned(blocks)) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back(work, false);
    work(true);
    for (auto& t : threads)
        t.join();
    if (progress)
        progress(end - first);
}

void copyPixels(std::uint16_t* dst, const std::uint16_t* src, std::size_t count)
{
    constexpr std::size_t kChunk = 1 << 16;
    const int chunks = int((count + kChunk - 1) / kChunk);
    forEachRowBlock(0, chunks, [&](int c0, int c1) {
        const std::size_t begin = std::size_t(c0) * kChunk;
        const std::size_t stop = std::min(count, std::size_t(c1) * kChunk);
        std::memcpy(dst + begin, src + begin, (stop - begin) * sizeof(std::uint16_t));
    });
}

} // namespace kor
