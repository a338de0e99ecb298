// Writes the seed corpora of the fuzz targets, each file made by the
// program's own writers (or, for the devices, a few well-formed exchanges):
//   fuzz_seeds DIRECTORY  ->  DIRECTORY/<target>/<seed>
#include "cli/Cli.h"
#include "files/BitmapFile.h"
#include "files/FitsFile.h"
#include "files/HotPixelMap.h"
#include "files/RawFile.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"
#include "settings/SettingsFile.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kor;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the whole file as bytes, or no bytes when it cannot be opened.
Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each seed goes to out/target/name, and the target's directory is made first.
void seed(const fs::path& dir, const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(dir / target);
    fuzz::writeFile(dir / target / name, bytes);
}

// The shaped input of a file whose length is in `lengths`: its head (the first
// `headBytes`) and its last `tailBytes`.
template <std::size_t N>
Bytes shaped(const Bytes& file, const std::array<std::size_t, N>& lengths, std::size_t headBytes, std::size_t tailBytes)
{
    // The seed's first argument to shapedInput is this length's index in the table. For example, a
    // file whose size is the table's third entry gets index 2.
    const auto at = std::find(lengths.begin(), lengths.end(), file.size());
    if (at == lengths.end()) {
        // A size missing from the table cannot be shaped, so the seed run stops with status 1.
        std::fprintf(stderr, "fuzz_seeds: a file of %zu bytes has no length of the table\n", file.size());
        std::exit(1);
    }
    // The head is cut short so it never overlaps the tail. With headBytes 2000 and a 1000-byte
    // file with a 16-byte tail, the head is 984 bytes.
    const std::size_t head = std::min(headBytes, file.size() - tailBytes);
    return fuzz::shapedInput(std::uint8_t(at - lengths.begin()), std::span(file).first(head),
                             std::span(file).last(tailBytes));
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace

// Every seed is made by the program's own writers from the fuzz program's start-up state. It is
// then cut to the form the matching fuzz target reads.
int main(int argc, char** argv)
{
    // A wrong argument count exits with status 2. A failed writer exits with status 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIRECTORY\n");
        return 2;
    }
    const fs::path out = argv[1];
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    Program& program = f.program;
    // Writers put their files in a scratch directory under the fuzz program's directory. Only the
    // shaped or copied bytes reach the output directory.
    const fs::path scratch = f.dir / "seeds";
    fs::create_directories(scratch);

    // Raw files and FITS files of the start-up test pattern.
    if (!SaveRawFile(program, scratch / "image.raw"))
        return 1;
    const Bytes raw = readAll(scratch / "image.raw");
    seed(out, "fuzz_open", "raw", shaped(raw, fuzz::kOpenLengths, 2000, kTrailerBytes));
    Bytes dark = shaped(raw, fuzz::kRawLengths, 2000, kTrailerBytes);
    // fuzz_second_image uses the first byte's low bit to choose the purpose, so this leading 0
    // makes the seed load as a dark.
    dark.insert(dark.begin(), 0);
    seed(out, "fuzz_second_image", "dark", dark);
    for (const bool eightBit : {false, true}) {
        const fs::path path = scratch / (eightBit ? "image8.fit" : "image.fit");
        if (WriteFits(program, path, program.workspace.CurrentImage, eightBit) != FitsWriteResult::Ok)
            return 1;
        const Bytes fits = readAll(path);
        const auto lengths = std::find(fuzz::kFitsLengths.begin(), fuzz::kFitsLengths.end(), fits.size());
        // FITS seeds are written only when the file's size is one of the FITS lengths, because
        // shaped would otherwise end the run.
        if (lengths != fuzz::kFitsLengths.end()) {
            // The head keeps the header and the first 64 data bytes. fuzz_fits shapes its file
            // with no trailer, hence the tail of 0.
            seed(out, "fuzz_fits", eightBit ? "fits8" : "fits", shaped(fits, fuzz::kFitsLengths, kFitsHeaderBytes + 64, 0));
            seed(out, "fuzz_open", eightBit ? "fits8" : "fits",
                 shaped(fits, fuzz::kOpenLengths, kFitsHeaderBytes + 64, kTrailerBytes));
        }
    }

    // A hot pixel map of a few pixels.
    program.files.hotPixels.count = 5;
    // Read as x + y * width, entry i is column 1000 + 3i on row 100 + i. For example, entry 4 is
    // column 1012, row 104.
    program.files.hotPixels.loaded = true;
    for (int i = 0; i < 5; ++i)
        setHotPixelEntry(program.workspace, i, 1000 + 3 * i + (100 + i) * program.workspace.ImageWidth);
    if (!SaveHotPixelMap(program))
        return 1;
    const Bytes map = readAll(hotPixelMapPath(program));
    seed(out, "fuzz_hot_pixel_map", "map", map);
    // Unlike the raw and FITS seeds, the map goes to fuzz_open unshaped, behind a single 0xff
    // byte.
    Bytes mapAsOpened{0xff};
    mapAsOpened.insert(mapAsOpened.end(), map.begin(), map.end());
    seed(out, "fuzz_open", "map", mapAsOpened);

    // Bitmaps of both kinds, small.
    {
        std::vector<std::uint8_t> pixels(23 * 9);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7);
        Palette palette;
        for (int i = 0; i < 256; ++i)
            palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(255 - i), 0};
        if (writeMonoBitmap(scratch / "mono.bmp", pixels.data(), {23, 9, 23, 1}, palette) != BitmapResult::Ok)
            return 1;
        seed(out, "fuzz_bitmap", "mono", readAll(scratch / "mono.bmp"));
        fuzz::QuietProgressReporter progress;
        const auto render = [](int row, std::uint8_t* bgr) {
            // Each row fills 39 bytes, that is 13 pixels of 3 bytes, matching the bitmap's width
            // of 13.
            for (int x = 0; x < 3 * 13; ++x)
                bgr[x] = std::uint8_t(row * 31 + x);
        };
        if (writeColourBitmap(scratch / "colour.bmp", 13, 7, render, progress) != BitmapResult::Ok)
            return 1;
        seed(out, "fuzz_bitmap", "colour", readAll(scratch / "colour.bmp"));
    }

    // The settings file as the program writes it, with the defaults and with the start-up's values.
    seed(out, "fuzz_settings", "defaults", encodeSettings(Settings{}));
    // The second settings seed starts from the program's current settings rather than the
    // defaults, so it differs in more than these two fields.
    Settings changed = program.settings;
    changed.aoParallelMode = 'y';
    changed.telescopeType = 'l';
    seed(out, "fuzz_settings", "changed", encodeSettings(changed));

    // The camera: found, then each command answered in full and in time.
    for (int command = 0; command < 16; ++command) {
        // Each camera seed is 106 bytes: 2 bytes, then four 10-byte records carrying the command
        // in their fifth byte, then 64 zero bytes.
        Bytes exchange{0, 0}; // the camera is on the bus and opens
        for (int i = 0; i < 4; ++i)
            exchange.insert(exchange.end(), {1, 100, 1, 0, std::uint8_t(command), 0, 0, 0, 0, 0});
        exchange.resize(exchange.size() + 64, 0);
        seed(out, "fuzz_camera", "command" + std::to_string(command), exchange);
    }

    // The mount and the AO unit: each command, the replies a mount gives.
    const char* replies[] = {"1", "0", "M31 Andromeda Galaxy  MAG 3.5 SZ178'#", "1Object below horizon#", "H"};
    // The 12 commands match the 12 cases fuzz_telescope chooses among with its command byte modulo
    // 12.
    for (int command = 0; command < 12; ++command) {
        for (std::size_t which = 0; which < std::size(replies); ++which) {
            const char* reply = replies[which];
            // If the two zero bytes are taken by finding the camera, the third byte is
            // fuzz_telescope's route byte. Then 0x02 makes the telescope type 'b' and 0x00 makes
            // it 'l'.
            Bytes exchange{0, 0, std::uint8_t(command & 1 ? 0x02 : 0x00)};
            for (int i = 0; i < 3; ++i) {
                exchange.insert(exchange.end(), {std::uint8_t(command), 1, 2, 3, 4, 5});
                for (int k = 0; k < 4; ++k) {
                    // Each reply is framed by six bytes ending in its length, and this is repeated
                    // four times per command.
                    exchange.insert(exchange.end(), {0, 0, 0, 1, std::uint8_t(std::string(reply).size()), 0});
                    exchange.insert(exchange.end(), reply, reply + std::string(reply).size());
                }
            }
            seed(out, "fuzz_telescope", "command" + std::to_string(command) + "-" + std::to_string(which), exchange);
        }
    }

    // The same on the PC's port: the set-up and commands, then length-prefixed replies.
    for (int command = 0; command < 9; ++command) {
        for (std::size_t which = 0; which < std::size(replies); ++which) {
            const std::string r = replies[which];
            // fuzz_telescope_pc reads the first byte 5 as 1 + 5 % 24 = 6 command bytes: {1,
            // command, 1, 2, 3, 4}. The route byte 1 picks type 'l', the next byte picks the
            // command, and the rest are its arguments.
            Bytes exchange{5, 1, std::uint8_t(command), 1, 2, 3, 4};
            for (int k = 0; k < 6; ++k) {
                // Every reply is shorter than 255, so each one is answered, never left out.
                exchange.push_back(std::uint8_t(r.size()));
                exchange.insert(exchange.end(), r.begin(), r.end());
            }
            seed(out, "fuzz_telescope_pc", "command" + std::to_string(command) + "-" + std::to_string(which), exchange);
        }
    }

    // The command line: every verb with its parameters and each option.
    int n = 0;
    for (const cli::Verb& verb : cli::allVerbs()) {
        // The verb's parameters alternate "1" and "12". Each option follows with "3" for every
        // value, so fuzz_cli takes every option whole.
        Bytes line = text(verb.name);
        line.push_back(0);
        for (std::size_t i = 0; i < verb.params.size(); ++i) {
            const std::string value = i % 2 ? "12" : "1";
            line.insert(line.end(), value.begin(), value.end());
            line.push_back(0);
        }
        for (const cli::VerbOption& option : verb.options) {
            line.insert(line.end(), option.name.begin(), option.name.end());
            line.push_back(0);
            for (std::size_t i = 0; i < option.values.size(); ++i)
                line.insert(line.end(), {'3', 0});
        }
        seed(out, "fuzz_cli", "verb" + std::to_string(n++), line);
    }
    // This seed holds the simulator's own options, which fuzz_cli tries at every position of the
    // line.
    seed(out, "fuzz_cli", "simulator", text(std::string("--sim-seeing\0") + "2.5" + std::string(1, '\0') + "--simulator"));
    return 0;
}
