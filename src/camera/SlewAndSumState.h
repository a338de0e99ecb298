#pragma once

#include <array>
#include <cstdint>

namespace kor {

// Width of the alternative method's brightness profiles (the region is this
// many pixels square).
inline constexpr int kSlewProfileLength = 100;

// What slew-and-sum remembers between the frames of one series. The exposure
// engine clears it at the start of a run and at the end of every series that
// is not continuous, so each series stacks from its own first frame.
struct SlewAndSumState {
    // Default method: the guide star of the last frame added, in image pixels,
    // and its peak value in the first frame.
    bool haveStar = false;
    int starX = 0, starY = 0;
    std::uint16_t starPeak = 0;

    // Alternative method: the region's top row, the offsets of the running sum
    // accumulated so far, and the profiles of the last frame added.
    bool haveProfiles = false;
    int top = 0;
    int offX = 0, offY = 0;
    std::array<std::int32_t, kSlewProfileLength> rowProfile{};
    std::array<std::int32_t, kSlewProfileLength> columnProfile{};
};

} // namespace kor
