/*
 * Sets up the one program that fuzz inputs run on, and turns fuzzer bytes into files. fuzzProgram
 * builds a FuzzProgram on first use, in a fresh directory under the system temporary directory,
 * and starts it up. ByteReader hands out an input front to back. writeFile and writeShapedFile put
 * bytes on disk, the second at one of a table's exact lengths. shapedInput builds the input that
 * writeShapedFile turns into a given head and tail. Any failure to write a file aborts the
 * process.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kor::fuzz {

namespace {

std::filesystem::path makeTemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kor-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards `pattern` holds the name of the
    // directory it made.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory");
    return pattern;
}

} // namespace

FuzzProgram::FuzzProgram()
    : dir(makeTemporaryDirectory()),
      program(Paths(dir / "autosave"), {messages, clock, events, progress})
{
    program.startUp();
}

FuzzProgram::~FuzzProgram()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

FuzzProgram& fuzzProgram()
{
    // Left to the end of the process; libFuzzer leaves through exit().
    static FuzzProgram* program = new FuzzProgram;
    // The instance is never deleted, so its destructor does not run for it.
    return *program;
}

std::span<const std::uint8_t> ByteReader::take(std::size_t count)
{
    // Example: with 10 bytes and m_at at 8, take(5) returns the last 2 bytes.
    const std::size_t n = std::min(count, m_bytes.size() - std::min(m_at, m_bytes.size()));
    const auto part = m_bytes.subspan(std::min(m_at, m_bytes.size()), n);
    m_at += n;
    return part;
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    std::size_t at = 0;
    // Loops because write may write fewer bytes than asked.
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            std::abort();
        at += std::size_t(n);
    }
    ::close(fd);
}

void writeShapedFile(const std::filesystem::path& path, std::span<const std::uint8_t> input,
                     std::span<const std::size_t> lengths, std::size_t tailBytes)
{
    // Empty input, or a first byte past the table, writes the rest of the input as the file
    // unchanged.
    if (input.empty() || input[0] >= lengths.size()) {
        writeFile(path, input.empty() ? input : input.subspan(1));
        return;
    }
    const std::size_t length = lengths[input[0]];
    std::span<const std::uint8_t> body = input.subspan(1);
    const std::size_t tail = std::min(tailBytes, body.size());
    std::span<const std::uint8_t> head = body.first(body.size() - tail);
    // Keeps the head out of the last tailBytes of the file.
    head = head.first(std::min(head.size(), length - tailBytes));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate sets the exact length with zeros. Example: length 100, tailBytes 4 and a 10-byte
    // body put 6 head bytes at 0 and 4 tail bytes at 96.
    if (fd < 0 || ::ftruncate(fd, off_t(length)) != 0)
        std::abort();
    if (!head.empty() && ::pwrite(fd, head.data(), head.size(), 0) != ssize_t(head.size()))
        std::abort();
    if (tail && ::pwrite(fd, body.data() + body.size() - tail, tail, off_t(length - tail)) != ssize_t(tail))
        std::abort();
    ::close(fd);
}

std::vector<std::uint8_t> shapedInput(std::uint8_t choice, std::span<const std::uint8_t> head,
                                      std::span<const std::uint8_t> tail)
{
    std::vector<std::uint8_t> input{choice};
    input.insert(input.end(), head.begin(), head.end());
    input.insert(input.end(), tail.begin(), tail.end());
    return input;
}

} // namespace kor::fuzz
