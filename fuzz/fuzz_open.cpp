// "Open" on any file: a raw image, a FITS file or a hot pixel map, told apart
// by length and trailer, then shown as the program would show it.
#include "files/HotPixelMap.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    const auto path = f.dir / "opened.raw";
    fuzz::writeShapedFile(path, {data, size}, fuzz::kOpenLengths, kTrailerBytes);
    if (LoadRawFile(f.program, path) == LoadResult::HotPixelMap)
        ApplyHotPixelMap(f.program);
    return 0;
}
