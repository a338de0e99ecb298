/*
 * Times saving and loading a full frame as a FITS file and as a raw file. Each is set beside a
 * plain fwrite or fread of the same number of bytes, and the plain write is flushed and synced.
 * FilesBench gives each benchmark a program whose root is a fresh temporary directory, removed
 * when the benchmark ends, and fills its current image. timeSteps runs a save or load step once
 * untimed and then under the clock. It turns the first failure text, or a setup failure, into a
 * skipped run. The load benchmarks write their file once before any timing.
 */
#include "Ratio.h"
#include "files/FitsFile.h"
#include "files/RawFile.h"
#include "program/Program.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A program on quiet seams with its root in a fresh temporary directory, and a
// full-frame 16-bit image with values across the whole range.
struct FilesBench {
    kor::RecordingMessageSink messages;
    kor::VirtualClock clock;
    kor::ScriptedEventPump events;
    kor::NullProgressReporter progress;
    std::string failure; // why there is no directory; empty when there is one
    // Members are built in declaration order. failure is declared before dir so makeDir can write
    // into it, and dir is declared before program so program is given the finished path.
    std::filesystem::path dir = makeDir(failure);
    kor::Program program{kor::Paths(dir), {messages, clock, events, progress}};

    FilesBench()
    {
        kor::Workspace& ws = program.workspace;
        ws.BinnedMode = false;
        // BinnedMode is cleared before SetGeometry, so PixelCount and the image size used by the
        // loop below follow the unbinned frame.
        ws.SetGeometry();
        // The 64-bit product shifted right by 16 and cut to 16 bits spreads the values across the
        // range. For example, i = 1 gives 2654435761 >> 16 = 40503, and i = 2 gives 81007, which
        // cuts to 15471.
        for (std::size_t i = 0; i < ws.PixelCount; ++i)
            ws.CurrentImage[i] = std::uint16_t(i * 2654435761u >> 16);
    }
    ~FilesBench()
    {
        std::error_code ec;
        // dir is empty when makeDir failed, so nothing is removed. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }

    // The program's last message, or `otherwise` when it said nothing.
    std::string lastMessage(const char* otherwise) const
    {
        return messages.messages.empty() ? otherwise : messages.messages.back().text;
    }

    static std::filesystem::path makeDir(std::string& failure)
    {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        std::string pattern = (temp / "kor-bench-XXXXXX").string();
        // mkdtemp creates the directory and overwrites the trailing XXXXXX of pattern in place, so
        // pattern then names the new directory. errno is read only when ec is clear, because only
        // then did mkdtemp fail.
        if (ec || !::mkdtemp(pattern.data())) {
            failure = "no temporary directory: " + (ec ? ec.message() : std::string(std::strerror(errno)));
            return {};
        }
        return pattern;
    }
};

// The reference: the same number of bytes written with one call, flushed to
// disk as every save is, or read back with one call. Each says what failed,
// or nothing.
std::string plainWrite(const std::filesystem::path& path, const void* data, std::size_t bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return "cannot create " + path.string() + ": " + std::strerror(errno);
    // The && chain stops at the first failing call, so fsync runs only after fwrite and fflush
    // succeed. fclose below runs in every case, so the file is never left open.
    const bool written = std::fwrite(data, 1, bytes, f) == bytes && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    const bool closed = std::fclose(f) == 0;
    return written && closed ? std::string() : "cannot write " + path.string() + ": " + std::strerror(errno);
}

std::string plainRead(const std::filesystem::path& path, void* data, std::size_t bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "cannot open " + path.string() + ": " + std::strerror(errno);
    const std::size_t got = std::fread(data, 1, bytes, f);
    std::fclose(f);
    // A short count covers both end of file and a read error without telling which.
    return got == bytes ? std::string() : "short read of " + path.string();
}

// Runs `step` once untimed, then under the clock; stops at the first
// failure, which `step` reports as a non-empty text.
template <typename Step> void timeSteps(benchmark::State& state, const FilesBench& b, Step step)
{
    // A setup failure already in b.failure skips both the untimed run and the timed loop.
    std::string failure = b.failure.empty() ? step() : b.failure;
    if (failure.empty())
        for (auto _ : state)
            if (!(failure = step()).empty())
                break;
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
}

void BM_FitsSaveFull(benchmark::State& state)
{
    FilesBench b;
    timeSteps(state, b, [&] {
        // Every iteration saves to the same path. Any result but Ok reports the program's last
        // message.
        return kor::WriteFits(b.program, b.dir / "a.FIT", b.program.workspace.CurrentImage, false) ==
                       kor::FitsWriteResult::Ok
                   ? std::string()
                   : b.lastMessage("the FITS file was not written");
    });
}
KOR_BENCHMARK_ONE_THREAD(BM_FitsSaveFull, benchmark::kMillisecond);

void BM_PlainWriteFitsBytes(benchmark::State& state)
{
    FilesBench b;
    // Only the byte count matters to the plain write. It is kFitsFullLength, the length of the
    // full-frame FITS file.
    std::vector<std::uint8_t> bytes(kor::kFitsFullLength, 1);
    timeSteps(state, b, [&] { return plainWrite(b.dir / "a.bin", bytes.data(), bytes.size()); });
}
KOR_BENCHMARK_ONE_THREAD(BM_PlainWriteFitsBytes, benchmark::kMillisecond);
KOR_RATIO_ONE_THREAD("fits-save", "BM_FitsSaveFull", "BM_PlainWriteFitsBytes", "fwrite");

void BM_FitsLoadFull(benchmark::State& state)
{
    FilesBench b;
    // The file to load is written once before timing. If that fails, its message becomes the setup
    // failure and the run is skipped.
    if (b.failure.empty() &&
        kor::WriteFits(b.program, b.dir / "a.FIT", b.program.workspace.CurrentImage, false) != kor::FitsWriteResult::Ok)
        b.failure = b.lastMessage("the FITS file to load was not written");
    timeSteps(state, b, [&] {
        // The FITS file is read through LoadRawFile too, and only LoadResult::Image counts as
        // success.
        return kor::LoadRawFile(b.program, b.dir / "a.FIT") == kor::LoadResult::Image
                   ? std::string()
                   : b.lastMessage("the FITS file was not loaded");
    });
}
KOR_BENCHMARK_ONE_THREAD(BM_FitsLoadFull, benchmark::kMillisecond);

void BM_PlainReadFitsBytes(benchmark::State& state)
{
    FilesBench b;
    std::vector<std::uint8_t> bytes(kor::kFitsFullLength, 1);
    // plainWrite returns an empty text on success, so b.failure stays empty unless writing the
    // file to read failed.
    if (b.failure.empty())
        b.failure = plainWrite(b.dir / "a.bin", bytes.data(), bytes.size());
    timeSteps(state, b, [&] { return plainRead(b.dir / "a.bin", bytes.data(), bytes.size()); });
}
KOR_BENCHMARK_ONE_THREAD(BM_PlainReadFitsBytes, benchmark::kMillisecond);
KOR_RATIO_ONE_THREAD("fits-load", "BM_FitsLoadFull", "BM_PlainReadFitsBytes", "fread");

void BM_RawSaveFull(benchmark::State& state)
{
    FilesBench b;
    timeSteps(state, b, [&] {
        return kor::SaveRawFile(b.program, b.dir / "a") ? std::string() : b.lastMessage("the raw file was not written");
    });
}
KOR_BENCHMARK_ONE_THREAD(BM_RawSaveFull, benchmark::kMillisecond);

void BM_PlainWriteRawBytes(benchmark::State& state)
{
    FilesBench b;
    std::vector<std::uint8_t> bytes(kor::kRawFullLength, 1);
    timeSteps(state, b, [&] { return plainWrite(b.dir / "a.bin", bytes.data(), bytes.size()); });
}
KOR_BENCHMARK_ONE_THREAD(BM_PlainWriteRawBytes, benchmark::kMillisecond);
KOR_RATIO_ONE_THREAD("raw-save", "BM_RawSaveFull", "BM_PlainWriteRawBytes", "fwrite");

void BM_RawLoadFull(benchmark::State& state)
{
    FilesBench b;
    // The raw file is saved once, untimed, before the timed loads read it back.
    if (b.failure.empty() && !kor::SaveRawFile(b.program, b.dir / "a"))
        b.failure = b.lastMessage("the raw file to load was not written");
    timeSteps(state, b, [&] {
        return kor::LoadRawFile(b.program, b.dir / "a") == kor::LoadResult::Image
                   ? std::string()
                   : b.lastMessage("the raw file was not loaded");
    });
}
KOR_BENCHMARK_ONE_THREAD(BM_RawLoadFull, benchmark::kMillisecond);

void BM_PlainReadRawBytes(benchmark::State& state)
{
    FilesBench b;
    std::vector<std::uint8_t> bytes(kor::kRawFullLength, 1);
    if (b.failure.empty())
        b.failure = plainWrite(b.dir / "a.bin", bytes.data(), bytes.size());
    // Each read goes into the buffer the file was written from.
    timeSteps(state, b, [&] { return plainRead(b.dir / "a.bin", bytes.data(), bytes.size()); });
}
KOR_BENCHMARK_ONE_THREAD(BM_PlainReadRawBytes, benchmark::kMillisecond);
KOR_RATIO_ONE_THREAD("raw-load", "BM_RawLoadFull", "BM_PlainReadRawBytes", "fread");

} // namespace
