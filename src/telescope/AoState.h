#pragma once

#include <cstdint>

namespace kor {

// Run-time state of the adaptive-optics unit: where the tip-tilt stands
// relative to centre, in steps, and the last mount bump made through it.
// Not saved; centring returns the positions to 0.
struct AoState {
    std::int16_t upDown = 0;    // + north
    std::int16_t leftRight = 0; // + east
    bool atLimit = false;       // the last move was refused: beyond the limit
    bool bumped = false;        // a bump has been made this run
    std::uint32_t lastBumpMs = 0;
    char lastBumpLetter = 0;
};

} // namespace kor
