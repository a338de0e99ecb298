#pragma once

#include "messages/MessageSink.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ProgressReporter.h"
#include "program/Program.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kor::fuzz {

// A message sink that keeps nothing, so that millions of runs do not grow it.
class CountingMessageSink final : public MessageSink {
public:
    void show(const Message&) override { ++shown; }
    void beep() override {}
    std::size_t shown = 0;
};

class QuietProgressReporter final : public ProgressReporter {
public:
    void begin(const std::string&) override {}
    void setPosition(int) override {}
    void end() override {}
};

// One program for the whole fuzzing process, on the virtual clock, with its
// root in a fresh temporary directory. Building the workspace takes long, so
// the program is made once and every input runs on it, as a user's session runs
// one file after another.
struct FuzzProgram {
    FuzzProgram();
    ~FuzzProgram();
    std::filesystem::path dir;
    CountingMessageSink messages;
    VirtualClock clock;
    ScriptedEventPump events;
    QuietProgressReporter progress;
    Program program;
};
FuzzProgram& fuzzProgram();

// Reads the fuzzer's bytes front to back; past the end every value is 0.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint8_t u8() { return m_at < m_bytes.size() ? m_bytes[m_at++] : 0; }
    std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
    // Up to `count` of the bytes left.
    std::span<const std::uint8_t> take(std::size_t count);
    std::span<const std::uint8_t> rest() { return take(m_bytes.size()); }
    bool empty() const { return m_at >= m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// Writes `bytes` as the whole file.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The program tells many of its files apart by their exact length, and they
// are megabytes long. A shaped input picks one of `lengths` with its first byte
// (a value beyond the table keeps the input's own length), and the rest gives
// the file's head; its last `tailBytes` bytes become the file's end (the
// raw files' type trailer). The middle stays zeros, in a sparse file.
void writeShapedFile(const std::filesystem::path& path, std::span<const std::uint8_t> input,
                     std::span<const std::size_t> lengths, std::size_t tailBytes);
// The input a shaped file of `lengths[choice]` with the given head and tail comes from.
std::vector<std::uint8_t> shapedInput(std::uint8_t choice, std::span<const std::uint8_t> head,
                                      std::span<const std::uint8_t> tail);

} // namespace kor::fuzz
