/*
 * Caps parallel loops at the smallest of the cores, eight and the limit, where limit 0 means none:
 * 12 cores with limit 4 give 4.
 */
#include "platform/WorkThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kor {

namespace {

constexpr unsigned kMaxThreads = 8;

std::atomic<unsigned> g_limit{0};

} // namespace

unsigned workThreads()
{
    // Worked out once; a machine reporting 0 cores counts as 1.
    static const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    const unsigned limit = g_limit.load(std::memory_order_relaxed);
    return limit == 0 ? cores : std::min(cores, limit);
}

void limitWorkThreads(unsigned limit)
{
    g_limit.store(limit, std::memory_order_relaxed);
}

} // namespace kor
