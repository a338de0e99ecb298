#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kor {

class Program;

inline constexpr std::uint16_t kWheelVendorId = 0x1278;
inline constexpr std::uint16_t kWheelProductId = 0x0920;
inline constexpr std::size_t kWheelReportBytes = 3;
using WheelReport = std::array<std::uint8_t, kWheelReportBytes>;

// The USB filter wheel as the program talks to it: 3-byte output reports
// (report number 0, then the data) and input reports on an opened HID device.
class WheelLink {
public:
    virtual ~WheelLink() = default;
    // Opens the first wheel found; false when there is none or it cannot be opened.
    virtual bool open(std::string& error) = 0;
    virtual bool writeReport(const WheelReport& report) = 0;
    // Reads one input report into `buffer` as the HID layer hands it over: the
    // number of bytes received, 0 when nothing came in time, -1 on failure.
    virtual int readReport(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    // The system's error number of the last failure, for the messages.
    virtual int lastError() const = 0;
};

// The wheel's reply in its 3-byte form (report number, position, number of
// positions). The wheel's reports are unnumbered, and hidapi on Linux leaves
// the report number out of what it reads, while on other systems it comes
// first: a reply of 2 bytes is the data alone, one of 3 carries the number.
// Anything shorter is no reply.
std::optional<WheelReport> wheelReply(std::span<const std::uint8_t> received);

// The wheel through hidapi.
std::unique_ptr<WheelLink> makeHidWheelLink();
// The simulated wheel that --simulator puts in the real one's place (defined by the simulator).
std::unique_ptr<WheelLink> makeSimulatedWheelLink();

// The wheel as the program holds it for its run.
struct WheelState {
    std::unique_ptr<WheelLink> link; // chosen at the first discovery unless a test put its own
    bool WheelPresent = false;
    std::int16_t WheelPosition = 1;
};

// Looks for the USB wheel and opens it; its opening reply may lower the
// number of positions. True when a wheel was found.
bool FindWheel(Program& program);
// Moves the wheel to WheelPosition: the USB report when a USB wheel is open,
// else the serial command on the camera's serial port, or on the PC's own
// port when the serial commands are routed there.
void SelectFilter(Program& program);

// The serial command for a position: A5 01 position checksum.
std::array<std::uint8_t, 4> serialWheelCommand(int position);
// The camera serial port of a serial wheel: 0 when the telescope is on the second port, else 1.
int wheelSerialPort(const Program& program);
// Positions 1..8, as the settings give them (7 outside that range).
int wheelPositions(const Program& program);

// The panel's buttons: "First", "Next" and "Prev" with wrap-around, each followed by SelectFilter.
void wheelFirst(Program& program);
void wheelNext(Program& program);
void wheelPrev(Program& program);
// The name of the filter at WheelPosition.
std::string currentFilterName(const Program& program);

} // namespace kor
