// A dark frame or flat field loaded for calibration (LoadSecondImage).
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no first byte to choose the purpose from, so nothing is written or
    // loaded.
    if (size == 0)
        return 0;
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    const auto path = f.dir / "second.raw";
    // Only the low bit of the first byte counts: 0x03 loads a flat and 0x02 a dark.
    const SecondImagePurpose purpose = data[0] & 1 ? SecondImagePurpose::Flat : SecondImagePurpose::Dark;
    fuzz::writeShapedFile(path, {data + 1, size - 1}, fuzz::kRawLengths, kTrailerBytes);
    LoadSecondImage(f.program, path, purpose);
    return 0;
}
