// The bitmap reader the display reads its pictures back with.
#include "files/BitmapFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    const auto path = f.dir / "picture.bmp";
    fuzz::writeFile(path, {data, size});
    const auto bitmap = readBitmapFile(path);
    if (bitmap) {
        // What the reader promises its callers: a whole picture of the sizes it gives.
        const std::size_t pixels = std::size_t(bitmap->width) * std::size_t(bitmap->height);
        if (bitmap->width <= 0 || bitmap->height <= 0 || bitmap->rgb32.size() != pixels ||
            (bitmap->indexed && bitmap->indices.size() != pixels))
            std::abort();
    }
    return 0;
}
