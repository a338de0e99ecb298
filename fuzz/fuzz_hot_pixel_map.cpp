// The hot pixel map reader, and the map applied to the current image.
#include "files/FileInput.h"
#include "files/HotPixelMap.h"
#include "fuzz/FuzzSupport.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    const auto path = f.dir / "map.hpm";
    fuzz::writeFile(path, {data, size});
    bool loaded = false;
    {
        FileInput in(path);
        loaded = in.isOpen() && LoadHotPixelMap(f.program, in);
    }
    if (loaded)
        ApplyHotPixelMap(f.program);
    return 0;
}
