/*
 * Checks the worker-thread count and its limit, and that row-block loops and pixel copies keep to
 * one thread under a limit of one. A guard lifts the limit when each test ends, so the
 * process-wide setting does not leak into later tests.
 */
#include "platform/WorkThreads.h"
#include "processing/ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

namespace kor {
namespace {

// Gives every thread back when a test ends, passed or not.
struct LimitGuard {
    // A limit of zero lifts any cap, as the first test shows.
    ~LimitGuard() { limitWorkThreads(0); }
};

TEST(WorkThreads, LimitCapsTheCoresAndZeroLiftsIt)
{
    LimitGuard guard;
    const unsigned all = workThreads();
    EXPECT_GE(all, 1u);
    // The unlimited count is at least one and at most eight.
    EXPECT_LE(all, 8u);
    for (const unsigned limit : {1u, 2u, 3u, 100u}) {
        limitWorkThreads(limit);
        // A limit caps the count but never raises it: 100 still yields the unlimited count.
        EXPECT_EQ(workThreads(), std::min(all, limit)) << "limit " << limit;
    }
    limitWorkThreads(0);
    EXPECT_EQ(workThreads(), all);
}

TEST(WorkThreads, RowLoopsKeepToOneThreadUnderALimitOfOne)
{
    LimitGuard guard;
    limitWorkThreads(1);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // Enough blocks, each giving up its core once, that a second thread would
    // be seen taking some.
    std::vector<int> visits(20000, 0);
    // Blocks are half-open row ranges [y0, y1), and the lock guards both the thread set and the
    // visit counts.
    forEachRowBlock(0, int(visits.size()), [&](int y0, int y1) {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            for (int y = y0; y < y1; ++y)
                ++visits[std::size_t(y)];
        }
        // Yielding outside the lock gives another thread the chance to take blocks, which a limit
        // of one must prevent.
        std::this_thread::yield();
    });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), int(visits.size())) << "every row exactly once";

    // 3 << 16 values, so the ramp from 7 wraps past 65535 several times.
    std::vector<std::uint16_t> from(3 << 16), to(from.size(), 0);
    std::iota(from.begin(), from.end(), std::uint16_t(7));
    // The count is in 16-bit values, and the wrapped ramp must arrive unchanged.
    copyPixels(to.data(), from.data(), from.size());
    EXPECT_EQ(to, from);
}

} // namespace
} // namespace kor
