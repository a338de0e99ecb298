#pragma once

#include "platform/SerialPort.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kor {

class Program;

// aoPortSelect from this value on routes every serial command to the PC port.
inline constexpr int kRouteToPcPort = 3;
// The receive buffer of the PC port: the longest reply ever read.
inline constexpr std::size_t kReceiveBufferBytes = 50;
// How long the PC port waits for the next byte of a reply before giving up.
// A mount answers within a few character times at 9600 baud.
inline constexpr int kDefaultReplyTimeoutMs = 1000;
inline constexpr int kBaudTelescope = 9600;
inline constexpr int kBaudGuideSocket = 300;

// The device file of "PC Com Port" number n (the number the settings hold;
// the first port is 0):
//   - $KOR_T53K_SERIAL when set and not empty, whatever n is, so that stable
//     names such as /dev/serial/by-id/... can be used;
//   - else /dev/ttyUSB<n> (USB serial adapters, the usual case), unless that
//     file does not exist and /dev/ttyS<n> (a built-in port) does.
std::string pcPortDevice(int portNumber);

// The PC serial port as the telescope commands use it: opened on the first
// command that needs it and kept open for the run; after a failure it is
// closed, and the next command opens it again.
struct PcSerialState {
    SerialPort port;
    // A device path chosen for this run (the command line's --serial); it
    // takes the place of the port number and of KOR_T53K_SERIAL.
    std::string deviceOverride;
    int replyTimeoutMs = kDefaultReplyTimeoutMs;
};

// What a reply read produced. `text` holds the bytes as received, at most the
// count asked for, cut before the first NUL (the camera pads a short reply
// with zeros).
struct SerialReply {
    SerialStatus status = SerialStatus::NotOpen;
    std::string text;
    bool answered() const { return !text.empty(); }
};

// One serial route: either a serial port of the camera, reached through the
// camera's pass-through commands, or the PC's own serial port.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Sends every byte. False when the bytes could not be sent; the failure
    // has been shown.
    virtual bool send(std::span<const std::uint8_t> bytes) = 0;
    // Up to `count` bytes, ending early after `endChar` when it is not negative.
    virtual SerialReply receive(std::size_t count, int endChar) = 0;
    // Drops replies nobody read, so the next reply read is the one asked for.
    virtual void clearInput() = 0;
    // The device as the user knows it, for messages.
    virtual std::string name() const = 0;
};

// The camera's serial port 0 or 1 (camera commands 10 and 11).
class CameraSerialLine final : public SerialLine {
public:
    CameraSerialLine(Program& program, int port) : m_program(program), m_port(port) {}
    bool send(std::span<const std::uint8_t> bytes) override;
    SerialReply receive(std::size_t count, int endChar) override;
    void clearInput() override;
    std::string name() const override;

private:
    Program& m_program;
    int m_port;
};

// The PC serial port. Opens it when needed at the baud of the drive method
// (300 for the autoguider socket, else 9600); an open failure shows
// "ERROR <n> " and then "Open Communications Failed" with the device and the
// reason on a second line. A device that vanishes while in use is reported
// and closed, so that the next command opens it again.
class PcSerialLine final : public SerialLine {
public:
    PcSerialLine(Program& program, PcSerialState& state) : m_program(program), m_state(state) {}
    bool open();
    bool send(std::span<const std::uint8_t> bytes) override;
    SerialReply receive(std::size_t count, int endChar) override;
    void clearInput() override;
    std::string name() const override;

private:
    void reportLost(int error);

    Program& m_program;
    PcSerialState& m_state;
};

} // namespace kor
