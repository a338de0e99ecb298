// The settings loader on any file in the root directory.
#include "fuzz/FuzzSupport.h"
#include "settings/SettingsFile.h"

#include <filesystem>

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    const Paths& paths = f.program.paths;
    std::filesystem::create_directories(paths.root());
    fuzz::writeFile(paths.settingsFile(), {data, size});
    Settings settings;
    LoadSettings(settings, paths, f.messages);
    // What was loaded is written back as the next save would write it.
    encodeSettings(settings);
    return 0;
}
