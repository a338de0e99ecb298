#include "camera/FilterWheel.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "settings/SettingsFile.h"
#include "sim/SimCamera.h"
#include "sim/SimWheel.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kor {
namespace {

// A program with the simulated camera found, a wheel on its serial port and
// the same wheel offered as the USB device.
struct Wheel {
    test::TestProgram t;
    std::shared_ptr<sim::SimCamera> camera = std::make_shared<sim::SimCamera>(t.clock);
    std::shared_ptr<sim::SimWheel> wheel = std::make_shared<sim::SimWheel>();
    sim::SimWheelSerial serial{*wheel};
    Program& p = t.program;

    explicit Wheel(int positions = 7)
    {
        wheel->positions = positions;
        p.settings.showInterfaceDetails = 'n';
        p.camera.bus = std::make_unique<sim::SimCameraBus>(camera);
        FindCamera(p);
        camera->attachSerialDevice(1, &serial);
        p.wheel.link = std::make_unique<sim::SimWheelLink>(wheel);
    }
};

TEST(FilterWheel, SerialCommands)
{
    EXPECT_EQ(serialWheelCommand(3), (std::array<std::uint8_t, 4>{0xA5, 0x01, 0x03, 0xA9}));
    EXPECT_EQ(serialWheelCommand(8), (std::array<std::uint8_t, 4>{0xA5, 0x01, 0x08, 0xAE}));
    Wheel s;
    s.p.wheel.WheelPosition = 3;
    SelectFilter(s.p);
    s.p.wheel.WheelPosition = 8;
    SelectFilter(s.p);
    EXPECT_EQ(s.wheel->moves, (std::vector<int>{3, 8}));
    EXPECT_EQ(s.wheel->badCommands, 0);
    EXPECT_TRUE(s.t.messages.messages.empty());

    // The telescope on the second port puts the wheel on the first.
    Wheel other;
    other.camera->attachSerialDevice(1, nullptr);
    other.camera->attachSerialDevice(0, &other.serial);
    other.p.settings.telescopeComPort = '2';
    wheelNext(other.p);
    EXPECT_EQ(other.wheel->moves, std::vector<int>{2});
}

// A reply comes without the report number (hidapi on Linux) or with it first.
TEST(FilterWheel, RepliesWithAndWithoutTheReportNumber)
{
    struct Case {
        std::vector<std::uint8_t> received;
        std::optional<WheelReport> reply;
    };
    const Case cases[] = {
        {{3, 5}, WheelReport{0, 3, 5}},
        {{0, 3, 5}, WheelReport{0, 3, 5}},
        {{5}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received.size());
        EXPECT_EQ(wheelReply(c.received), c.reply);
    }
}

TEST(FilterWheel, UsbWheelReportsAndPositions)
{
    struct Case {
        int wheelPositions;
        int after;
    };
    for (const bool withReportNumber : {false, true})
        for (const Case& c : {Case{5, 5}, Case{9, 7}}) {
            SCOPED_TRACE(std::to_string(c.wheelPositions) + (withReportNumber ? " in 3 bytes" : " in 2 bytes"));
            Wheel s(c.wheelPositions);
            s.wheel->replyWithReportNumber = withReportNumber;
            ASSERT_TRUE(FindWheel(s.p));
            EXPECT_TRUE(s.p.wheel.WheelPresent);
            EXPECT_EQ(s.p.settings.filterCount, c.after);
            EXPECT_TRUE(s.wheel->moves.empty()); // the opening report moves nothing
            wheelNext(s.p);
            EXPECT_EQ(s.wheel->moves, std::vector<int>{2});
            EXPECT_TRUE(s.t.messages.messages.empty());
        }
    Wheel s(5);
    FindWheel(s.p);
    wheelPrev(s.p); // from 1 to the last
    wheelNext(s.p); // and round again
    wheelNext(s.p);
    wheelFirst(s.p);
    EXPECT_EQ(s.wheel->moves, (std::vector<int>{5, 1, 2, 1}));
    EXPECT_EQ(currentFilterName(s.p), "Blank");
    EXPECT_EQ(s.wheel->badCommands, 0);
}

TEST(FilterWheel, FailuresAreShownAndThePositionKept)
{
    Wheel s;
    FindWheel(s.p);
    s.wheel->failNextWrite = true;
    wheelNext(s.p);
    s.wheel->failNextRead = true;
    wheelNext(s.p);
    EXPECT_EQ(s.p.wheel.WheelPosition, 3);
    ASSERT_EQ(s.t.messages.messages.size(), 2u);
    EXPECT_EQ(s.t.messages.messages[0].text, "Could not write KORIO Output - try rebooting USB device");
    EXPECT_EQ(s.t.messages.messages[1].text, "Error 110 trying to read KORIO data from USB Filterwheel\n"); // timed out

    Wheel none;
    none.wheel->missing = true;
    EXPECT_FALSE(FindWheel(none.p));
    EXPECT_FALSE(none.p.wheel.WheelPresent);
    EXPECT_TRUE(none.t.messages.messages.empty());
}

// A wheel that is there but cannot be opened: the box says so under the stop sign.
TEST(FilterWheel, AWheelThatCannotBeOpenedIsShownWithTheStopIcon)
{
    struct RefusingLink final : WheelLink {
        bool open(std::string& error) override
        {
            error = "Could not open HID Filterwheel device";
            return false;
        }
        bool writeReport(const WheelReport&) override { return false; }
        int readReport(std::span<std::uint8_t>, int) override { return -1; }
        int lastError() const override { return EACCES; }
    };
    test::TestProgram t;
    t.program.wheel.link = std::make_unique<RefusingLink>();
    EXPECT_FALSE(FindWheel(t.program));
    EXPECT_FALSE(t.program.wheel.WheelPresent);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0],
              (Message{Message::kFreeText, "Error", "Could not open HID Filterwheel device", MessageIcon::Stop}));
}

// The camera start-up looks for the USB wheel whenever none is open, whether
// or not "Use USB Filterwheel " is ticked; without one the serial port is used.
TEST(FilterWheel, TheEngineLooksForTheUsbWheelWheneverNoneIsOpen)
{
    for (const bool plugged : {true, false})
        for (const char chosen : {'n', 'y'}) {
            SCOPED_TRACE(std::string(plugged ? "plugged in, " : "none, ") + chosen);
            Wheel s;
            s.wheel->missing = !plugged;
            // The engine reloads the settings before it looks for the devices.
            s.p.settings.useUsbFilterWheel = chosen;
            ASSERT_EQ(SaveSettings(s.p.settings, s.p.paths), SettingsResult::Ok);
            CloseDevices(s.p.camera);
            ASSERT_TRUE(PrepareExposure(s.p));
            EXPECT_EQ(s.p.wheel.WheelPresent, plugged);
            EXPECT_TRUE(s.t.messages.messages.empty());
            // The USB report when the wheel is open, else the serial command.
            s.camera->attachSerialDevice(1, plugged ? nullptr : &s.serial);
            wheelNext(s.p);
            EXPECT_EQ(s.wheel->moves, std::vector<int>{2});
        }

    // The simulator brings its own USB wheel.
    test::TestProgram t;
    t.program.useSimulator = true;
    t.program.settings.showInterfaceDetails = 'n';
    ASSERT_EQ(SaveSettings(t.program.settings, t.program.paths), SettingsResult::Ok);
    ASSERT_TRUE(PrepareExposure(t.program));
    EXPECT_TRUE(t.program.wheel.WheelPresent);
    EXPECT_TRUE(t.messages.messages.empty());
}

// With the serial commands routed to the PC's own port, the wheel's command
// goes out there byte for byte (here a pseudo-terminal stands in for the
// adapter) and nothing goes to the camera's serial port.
TEST(FilterWheel, SerialCommandThroughThePcPort)
{
    Wheel s;
    s.camera->attachSerialDevice(1, nullptr);
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    s.p.settings.aoPortSelect = 3;
    s.p.telescope.pc.deviceOverride = name;

    wheelNext(s.p);
    wheelPrev(s.p);

    std::vector<std::uint8_t> received;
    std::uint8_t buffer[16];
    pollfd p{master, POLLIN, 0};
    while (received.size() < 8 && poll(&p, 1, 1000) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.insert(received.end(), buffer, buffer + n);
    }
    s.p.telescope.pc.port.close();
    ::close(master);
    ::close(slave);
    EXPECT_EQ(received, (std::vector<std::uint8_t>{0xA5, 0x01, 0x02, 0xA8, 0xA5, 0x01, 0x01, 0xA7}));
    s.serial.receive(received);
    EXPECT_EQ(s.wheel->moves, (std::vector<int>{2, 1}));
    EXPECT_TRUE(s.t.messages.messages.empty());
}

} // namespace
} // namespace kor
