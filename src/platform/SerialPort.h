#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kor {

// How a serial read ended. A caller never mistakes a time-out for an empty reply.
enum class SerialStatus {
    Ok,       // the reply ended as asked (count reached or the end character seen)
    TimedOut, // the time-out passed first; the bytes that did arrive are kept
    Failed,   // the device failed (unplugged adapter, I/O error); the port is closed
    NotOpen,
};

struct SerialRead {
    SerialStatus status = SerialStatus::NotOpen;
    std::size_t count = 0; // bytes stored in the caller's buffer
};

// A tty device driven through POSIX termios: raw mode, 8 data bits, no
// parity, one stop bit, no flow control, DTR and RTS raised. Not thread-safe:
// the program uses it from one thread.
class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // Opens `device` at `baud` (300 or 9600; others are refused). On failure
    // returns the errno value and leaves the port closed.
    int open(const std::string& device, int baud);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    const std::string& device() const { return m_device; }

    // Writes every byte, or returns the errno value of the failure (the port
    // is then closed, as a device that vanished cannot be written again).
    int write(std::span<const std::uint8_t> bytes);

    // Reads into `buffer` until it is full, or `endChar` (when not negative)
    // has been stored, or no byte arrived for `timeoutMs`. Never stores more
    // than buffer.size() bytes, however much the device sends.
    SerialRead read(std::span<std::uint8_t> buffer, int endChar, int timeoutMs);

    // Drops whatever has been received and not read.
    void clearReceive();

    // errno of the last failure, for messages.
    int lastError() const { return m_lastError; }

private:
    void fail(int error);

    int m_fd = -1;
    int m_lastError = 0;
    std::string m_device;
};

// A plain-words reason for an open failure, with what to do about it where
// there is something to do (the dialout group for a permission failure).
std::string serialOpenFailureReason(const std::string& device, int error);

} // namespace kor
