// The FITS reader on a file of one of the program's FITS lengths, whose
// header (and the start of the data) come from the fuzzer.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    const auto path = f.dir / "opened.fit";
    fuzz::writeShapedFile(path, {data, size}, fuzz::kFitsLengths, 0);
    ReadFits(f.program, path, std::filesystem::file_size(path));
    return 0;
}
