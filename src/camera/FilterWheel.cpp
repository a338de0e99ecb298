/*
 * Finds and drives the filter wheel, either a USB HID wheel or a serial one reached through the
 * camera's serial port. FindWheel makes the link once per run, simulated or hidapi, opens it,
 * sends an all-zero report and reads the reply, whose third byte may lower the settings' filter
 * count. SelectFilter moves the wheel to the shared WheelState position, by USB report once a
 * wheel was found and by serial command otherwise. The First, Next and Prev buttons change that
 * position with wrap-around, then call SelectFilter.
 */
#include "camera/FilterWheel.h"

#include "camera/CameraCommands.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <hidapi.h>

#include <cerrno>
#include <cstdio>

namespace kor {

namespace {

constexpr int kReplyTimeoutMs = 500;
// The pause between writing a report and reading the wheel's reply, used by both FindWheel and
// SelectFilter.
constexpr std::uint32_t kSettleMs = 4;
// SelectFilter sends only positions 1 to 8, whatever the settings' filter count.
constexpr int kLastSentPosition = 8;

// Keeps the error number of its last failure, because readWheelReply builds its message only after
// the failing call has returned.
class HidWheelLink final : public WheelLink {
public:
    ~HidWheelLink() override
    {
        if (m_device)
            hid_close(m_device);
    }
    bool open(std::string& error) override
    {
        // A failed hid_init is the only failure FindWheel shows as its own-text message.
        if (hid_init() != 0) {
            error = "Could not attach to PnP node";
            return false;
        }
        hid_device_info* devices = hid_enumerate(kWheelVendorId, kWheelProductId);
        // No matching device returns false with `error` left empty, so FindWheel shows nothing.
        if (!devices)
            return false;
        if (m_device) { // looked for again after it was given up: one handle at a time
            hid_close(m_device);
            m_device = nullptr;
        }
        // Only the first enumerated wheel is opened, and the list is freed once its path has been
        // used.
        m_device = hid_open_path(devices->path);
        hid_free_enumeration(devices);
        if (!m_device) {
            m_error = errno;
            error = "Could not open HID Filterwheel device";
            return false;
        }
        return true;
    }
    bool writeReport(const WheelReport& report) override
    {
        const bool ok = m_device && hid_write(m_device, report.data(), report.size()) == int(report.size());
        if (!ok)
            m_error = errno;
        return ok;
    }
    int readReport(std::span<std::uint8_t> buffer, int timeoutMs) override
    {
        if (!m_device) {
            m_error = ENODEV;
            return -1;
        }
        // 0 bytes means the timeout ran out, so ETIMEDOUT is recorded and a silent wheel's message
        // still shows a number.
        const int received = hid_read_timeout(m_device, buffer.data(), buffer.size(), timeoutMs);
        if (received < 0)
            m_error = errno;
        else if (received == 0)
            m_error = ETIMEDOUT;
        return received;
    }
    int lastError() const override { return m_error; }

private:
    hid_device* m_device = nullptr;
    int m_error = 0;
};

// Fits one error number into a message; snprintf cuts off any text beyond 127 characters.
std::string withError(const char* format, int error)
{
    char text[128];
    std::snprintf(text, sizeof text, format, error);
    return text;
}

// Reads the wheel's reply in either form; on failure shows `format` with the
// error number: the system's, or EPROTO for a reply too short to be one.
std::optional<WheelReport> readWheelReply(Program& program, const char* format)
{
    WheelLink& link = *program.wheel.link;
    std::array<std::uint8_t, kWheelReportBytes> buffer{};
    const int received = link.readReport(buffer, kReplyTimeoutMs);
    std::optional<WheelReport> reply;
    if (received > 0)
        reply = wheelReply(std::span<const std::uint8_t>(buffer.data(), std::size_t(received)));
    // EPROTO when bytes came but wheelReply rejected their count; otherwise the link's own number:
    // ETIMEDOUT for 0 bytes, the system's for -1.
    if (!reply)
        ShowMessage(program.messages, kMsgOwnText, withError(format, received > 0 ? EPROTO : link.lastError()));
    return reply;
}

} // namespace

std::unique_ptr<WheelLink> makeHidWheelLink()
{
    return std::make_unique<HidWheelLink>();
}

std::optional<WheelReport> wheelReply(std::span<const std::uint8_t> received)
{
    // Example: the 2 bytes {4, 7} become {0, 4, 7}, while 1 byte or 4 bytes give no reply.
    if (received.size() == kWheelReportBytes)
        return WheelReport{received[0], received[1], received[2]};
    if (received.size() == kWheelReportBytes - 1)
        return WheelReport{0, received[0], received[1]};
    return std::nullopt;
}

bool FindWheel(Program& program)
{
    WheelState& wheel = program.wheel;
    // A link a test has already installed is kept.
    if (!wheel.link)
        wheel.link = program.useSimulator ? makeSimulatedWheelLink() : makeHidWheelLink();
    std::string error;
    if (!wheel.link->open(error)) {
        // Only a failed hid_init produces this text, and an empty error (no wheel) stays silent.
        if (error == "Could not attach to PnP node")
            ShowMessage(program.messages, kMsgOwnText, error);
        else if (!error.empty())
            ShowFreeText(program.messages, "Error", error, MessageIcon::Stop);
        return false;
    }
    // This is set before the first write, so a wheel that opens but rejects the report still
    // counts as found, and SelectFilter uses USB from then on.
    wheel.WheelPresent = true;
    if (!wheel.link->writeReport({0, 0, 0})) {
        ShowMessage(program.messages, kMsgOwnText, "Could not write to USB Filterwheel - try rebooting USB device");
        return true;
    }
    program.clock.sleepMs(kSettleMs);
    const std::optional<WheelReport> reply =
        readWheelReply(program, "Error %d trying to read data from USB Filterwheel\n");
    // Only a lower, nonzero count is taken: with 8 filters set, a reply of 5 sets 5, and a reply
    // of 0 or 9 is ignored.
    if (reply && (*reply)[2] >= 1 && (*reply)[2] < program.settings.filterCount)
        program.settings.filterCount = std::int16_t((*reply)[2]);
    return true;
}

std::array<std::uint8_t, 4> serialWheelCommand(int position)
{
    const auto p = std::uint8_t(position);
    // The last byte is the sum of the first three modulo 256: position 3 gives A5 01 03 A9.
    return {0xA5, 0x01, p, std::uint8_t(0xA6 + p)};
}

int wheelSerialPort(const Program& program)
{
    // Any port setting other than '2' puts the wheel on port 1.
    return program.settings.telescopeComPort == '2' ? 0 : 1;
}

int wheelPositions(const Program& program)
{
    const int n = program.settings.filterCount;
    return n >= 1 && n <= kMaxFilters ? n : 7;
}

void SelectFilter(Program& program)
{
    WheelState& wheel = program.wheel;
    const int position = wheel.WheelPosition;
    // Positions out of range send nothing, and WheelPosition keeps its value.
    if (position < 1 || position > kLastSentPosition)
        return;
    if (!wheel.WheelPresent) {
        // The camera's serial port, or the PC's own when the serial commands are routed there.
        const auto command = serialWheelCommand(position);
        // The four bytes are viewed as text for SendPortCommand, and their count is passed
        // alongside.
        const std::string_view text(reinterpret_cast<const char*>(command.data()), command.size());
        SendPortCommand(program, wheelSerialPort(program), text, command.size());
        return;
    }
    // Report number 0, then the position, then 0.
    if (!wheel.link->writeReport({0, std::uint8_t(position), 0})) {
        ShowMessage(program.messages, kMsgOwnText, "Could not write KORIO Output - try rebooting USB device");
        return;
    }
    program.clock.sleepMs(kSettleMs);
    readWheelReply(program, "Error %d trying to read KORIO data from USB Filterwheel\n"); // the reply says nothing more
}

void wheelFirst(Program& program)
{
    program.wheel.WheelPosition = 1;
    SelectFilter(program);
}

void wheelNext(Program& program)
{
    std::int16_t& position = program.wheel.WheelPosition;
    // Wraps at the end: with 7 positions, 7 becomes 1.
    position = position >= wheelPositions(program) ? 1 : std::int16_t(position + 1);
    SelectFilter(program);
}

void wheelPrev(Program& program)
{
    std::int16_t& position = program.wheel.WheelPosition;
    // Wraps at the start: with 7 positions, 1 becomes 7, and a position of 0 or less also goes to
    // the last one.
    position = position <= 1 ? std::int16_t(wheelPositions(program)) : std::int16_t(position - 1);
    SelectFilter(program);
}

std::string currentFilterName(const Program& program)
{
    const int position = program.wheel.WheelPosition;
    // A position outside 1..kMaxFilters gives an empty name rather than reading past filterNames.
    if (position < 1 || position > kMaxFilters)
        return {};
    return program.settings.filterNames[std::size_t(position - 1)];
}

} // namespace kor
