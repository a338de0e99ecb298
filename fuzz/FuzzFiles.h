#pragma once

#include "files/FitsFile.h"
#include "files/RawFile.h"

#include <array>
#include <cstddef>

namespace kor::fuzz {

// The lengths the raw loader tells its files apart by.
inline constexpr std::array<std::size_t, 5> kRawLengths{kRawBinnedLength, kRawFullBareLength, kRawFullLength,
                                                        kRawFullColourLength, kRawFullColourBareLength};
// The lengths of the FITS files the program writes and reads.
inline constexpr std::array<std::size_t, 4> kFitsLengths{kFitsBinnedLength, kFitsBinnedPaddedLength, kFitsFullLength,
                                                         kFitsFullColourLength};
// Every length "Open" knows: the raw ones, then the FITS ones.
inline constexpr std::array<std::size_t, 9> kOpenLengths{
    kRawBinnedLength,  kRawFullBareLength,     kRawFullLength,  kRawFullColourLength, kRawFullColourBareLength,
    kFitsBinnedLength, kFitsBinnedPaddedLength, kFitsFullLength, kFitsFullColourLength};

} // namespace kor::fuzz
