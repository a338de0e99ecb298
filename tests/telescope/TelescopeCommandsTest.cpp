// The mount commands on the camera's serial port, timed on the virtual clock:
// every block the program writes to the simulated camera is logged with the
// instant it was written.

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "messages/Messages.h"
#include "sim/SimCamera.h"
#include "sim/SimWheel.h"
#include "support/TestProgram.h"
#include "telescope/ScriptedMount.h"
#include "telescope/Telescope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kor::test {
namespace {

// One logged bulk write: the virtual time, the command code, the 16-bit value and, for serial
// writes only, the payload.
struct Sent {
    std::uint32_t ms;
    std::uint8_t code;
    unsigned value;
    std::string data; // the serial bytes of command 10
    // The defaulted == lets EXPECT_EQ compare whole vectors of Sent, and operator<< below lets
    // gtest print a mismatch readably.
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << "{" << s.ms << " ms, code " << int(s.code) << ", value " << s.value << ", \"" << s.data << "\"}";
}

// Records every block the program writes, then passes it on unchanged to the real simulated
// device; reads go straight through.
class LoggingDevice final : public UsbDevice {
public:
    LoggingDevice(std::unique_ptr<UsbDevice> inner, Clock& clock, std::vector<Sent>& log)
        : m_inner(std::move(inner)), m_clock(clock), m_log(log)
    {
    }
    UsbStatus bulkWrite(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs) override
    {
        // Blocks shorter than the 8-byte header are passed on but not logged; byte 1 is the code,
        // bytes 2–3 the value and bytes 6–7 the payload length, each little-endian.
        if (bytes.size() >= 8) {
            const unsigned length = bytes[6] | bytes[7] << 8;
            std::string data;
            if (bytes[1] == kCmdSerialWrite)
                data.assign(bytes.begin() + 8, bytes.begin() + 8 + std::min<std::size_t>(length, bytes.size() - 8));
            // The time is read from the virtual clock when the write happens, before the inner
            // device sees it.
            m_log.push_back({m_clock.nowMs(), bytes[1], unsigned(bytes[2] | bytes[3] << 8), data});
        }
        return m_inner->bulkWrite(bytes, timeoutMs);
    }
    UsbStatus bulkRead(std::span<std::uint8_t> target, std::uint32_t timeoutMs, std::size_t& received) override
    {
        return m_inner->bulkRead(target, timeoutMs, received);
    }

private:
    std::unique_ptr<UsbDevice> m_inner;
    Clock& m_clock;
    std::vector<Sent>& m_log;
};

// Wraps the simulated camera's bus so that every device it opens is a LoggingDevice sharing one
// clock and one log.
class LoggingBus final : public UsbBus {
public:
    LoggingBus(std::shared_ptr<sim::SimCamera> camera, Clock& clock, std::vector<Sent>& log)
        : m_inner(std::move(camera)), m_clock(clock), m_log(log)
    {
    }
    UsbStatus listDevices(std::vector<UsbDeviceInfo>& devices) override { return m_inner.listDevices(devices); }
    std::unique_ptr<UsbDevice> open(const UsbDeviceInfo& device, UsbStatus& status) override
    {
        auto inner = m_inner.open(device, status);
        // A failed open stays nullptr, with the status the inner bus set.
        return inner ? std::make_unique<LoggingDevice>(std::move(inner), m_clock, m_log) : nullptr;
    }

private:
    sim::SimCameraBus m_inner;
    Clock& m_clock;
    std::vector<Sent>& m_log;
};

// The scripted mount on a camera serial port.
class MountOnCameraPort final : public sim::SimSerialDevice {
public:
    // Adapts the scripted mount to a camera serial port: received bytes are fed to it at once, and
    // its replies wait in m_out until the camera reads them.
    explicit MountOnCameraPort(ScriptedMount& mount) : m_mount(mount) {}
    void receive(std::span<const std::uint8_t> bytes) override
    {
        m_out += m_mount.feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    std::vector<std::uint8_t> transmit(std::size_t count) override
    {
        // A read takes at most count bytes and removes them, so replies come out in order across
        // reads: count 4 with "1M31#" queued returns "1M31" and leaves "#".
        const std::size_t n = std::min(count, m_out.size());
        std::vector<std::uint8_t> bytes(m_out.begin(), m_out.begin() + std::ptrdiff_t(n));
        m_out.erase(0, n);
        return bytes;
    }

private:
    ScriptedMount& m_mount;
    std::string m_out;
};

// The log must outlive the bus that writes to it, and mount must be built before port, which holds
// a reference to it; declaration order gives both.
struct MountOnCamera : ::testing::Test {
    TestProgram t;
    std::vector<Sent> log;
    ScriptedMount mount;
    std::shared_ptr<sim::SimCamera> camera = std::make_shared<sim::SimCamera>(t.clock);
    std::shared_ptr<sim::SimWheel> wheel = std::make_shared<sim::SimWheel>();
    MountOnCameraPort port{mount};

    Program& program() { return t.program; }

    void SetUp() override
    {
        t.program.settings.showInterfaceDetails = 'n';
        // The bus is swapped in before FindCamera so the camera is opened through LoggingBus and
        // every block it gets is logged.
        t.program.camera.bus = std::make_unique<LoggingBus>(camera, t.clock, log);
        FindCamera(t.program);
        wheel->missing = true;
        t.program.wheel.link = std::make_unique<sim::SimWheelLink>(wheel);
        // "Com Port for telescope" Com1 is the camera's serial port 0.
        t.program.settings.telescopeComPort = '1';
        t.program.settings.telescopeType = 'l';
        ConnectTelescope(t.program);
        // The mount is attached only after ConnectTelescope, and the log is cleared so the setup's
        // writes never show in a case's stream.
        camera->attachSerialDevice(0, &port);
        log.clear();
    }

    // What went out, with times counted from `start`: the serial writes, and
    // the guide-output commands when `withGuideOutputs`.
    std::vector<Sent> sent(std::uint32_t start, bool withGuideOutputs = false) const
    {
        std::vector<Sent> out;
        // Each entry is copied, so rebasing its time to start leaves the log itself untouched.
        for (Sent s : log)
            if (s.code == kCmdSerialWrite || (withGuideOutputs && s.code == kCmdGuideOutputs)) {
                s.ms -= start;
                out.push_back(s);
            }
        return out;
    }
    // Message texts alone, for comparing with an expected list and for printing on failure.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& m : t.messages.messages)
            out.push_back(m.text);
        return out;
    }
};

Sent serial(std::uint32_t ms, std::string data)
{
    // Serial writes are expected with value 0, and guide-output entries with no data.
    return {ms, kCmdSerialWrite, 0, std::move(data)};
}
Sent outputs(std::uint32_t ms, unsigned value)
{
    return {ms, kCmdGuideOutputs, value, {}};
}

// totalMs is the virtual time the run must take; guideOutputs adds the guide-output commands to
// the compared stream.
struct TimedCase {
    const char* name;
    std::function<void(Program&)> run;
    std::vector<Sent> expected;
    std::uint32_t totalMs;
    bool guideOutputs = false;
};

TEST_F(MountOnCamera, CommandStreamsAndTheirTiming)
{
    const std::vector<TimedCase> cases = {
        {"east pulse with e/w swapped sends the west commands",
         [](Program& p) {
             p.settings.driveDirections = {'n', 's', 'w', 'e'};
             // With east and west swapped, the east letter maps to 'w', so the west move and stop
             // go out.
             p.telescope.guideDirection = directionLetters(p.settings).east;
             p.telescope.guidePulseMs = 150;
             PulseMount(p);
         },
         {serial(0, "#:RG#"), serial(20, "#:Mw#"), serial(170, "#:Qw#")},
         174},
        {"a 0 ms pulse still sends the rate, then move and stop together",
         [](Program& p) {
             p.telescope.guideDirection = 'n';
             p.telescope.guidePulseMs = 0;
             PulseMount(p);
         },
         {serial(0, "#:RG#"), serial(20, "#:Mn#"), serial(20, "#:Qn#")},
         24},
        {"autoguider socket: west bit for the pulse, then 300 ms rest",
         [](Program& p) {
             p.settings.telescopeType = 'b';
             p.telescope.guideDirection = 'w';
             p.telescope.guidePulseMs = 250;
             PulseMount(p);
         },
         {outputs(10, kGuideWest), outputs(260, 0)},
         560,
         true},
        {"manual move on the socket holds north until released",
         [](Program& p) {
             HoldGuidePort(p, 'n');
             p.clock.sleepMs(1000);
             ReleaseGuidePort(p);
         },
         {outputs(1, kGuideNorth), outputs(1001, 0)},
         1001,
         true},
        {"Messier 31: select, information after 200 ms, slew reply read 500 ms after the slew",
         [](Program& p) { GotoCatalogObject(p, 'm', 31); },
         {serial(0, "#:LM 0031#"), serial(0, "#:LI#"), serial(200, "#:MS#")},
         700},
        {"star list and CNGC numbers",
         [](Program& p) {
             GotoCatalogObject(p, 's', 905);
             GotoCatalogObject(p, 'c', 7000);
         },
         {serial(0, "#:LS 0905#"), serial(0, "#:LI#"), serial(200, "#:MS#"), serial(700, "#:LC 7000#"),
          serial(700, "#:LI#"), serial(900, "#:MS#")},
         1400},
        {"coordinates: the open-ended target commands, then information and slew",
         [](Program& p) { GotoCoordinates(p, 5, 35, -5, 30); },
         {serial(0, "#:Sr 05:35.0"), serial(0, "#:Sd -05*30"), serial(0, "#:LI#"), serial(0, "#:MS#")},
         1},
        {"declination 0 is sent with '+'; -0 degrees 30 minutes keeps its sign",
         [](Program& p) {
             GotoCoordinates(p, 0, 0, 0, 10);
             GotoCoordinates(p, 23, 59, 0, 30, true);
         },
         {serial(0, "#:Sr 00:00.0"), serial(0, "#:Sd +00*10"), serial(0, "#:LI#"), serial(0, "#:MS#"),
          serial(1, "#:Sr 23:59.0"), serial(1, "#:Sd -00*30"), serial(1, "#:LI#"), serial(1, "#:MS#")},
         2},
        {"slew start and stop, focus start and stop",
         [](Program& p) {
             p.telescope.slewRateCommand = "#:RC#";
             p.telescope.moveCommand = "#:Me#";
             p.telescope.focusSpeedCommand = "#:FF#";
             p.telescope.focusMoveCommand = "#:F-#";
             SendSlewStart(p);
             SendSlewStop(p);
             SendFocusStart(p);
             SendFocusStop(p);
         },
         {serial(0, "#:RC#"), serial(0, "#:Me#"), serial(0, "#:Qn#"), serial(0, "#:Qs#"), serial(0, "#:Qe#"),
          serial(0, "#:Qw#"), serial(0, "#:FF#"), serial(0, "#:F-#"), serial(0, "#:FQ#")},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change the telescope type and drive directions, so both are set back before each
        // one.
        t.program.settings.telescopeType = 'l';
        t.program.settings.driveDirections = {'n', 's', 'e', 'w'};
        log.clear();
        const std::uint32_t start = t.clock.nowMs();
        c.run(t.program);
        EXPECT_EQ(sent(start, c.guideOutputs), c.expected);
        EXPECT_EQ(t.clock.nowMs() - start, c.totalMs);
    }
    // gtest evaluates the streamed text only on failure, and then messages are not empty, so
    // front() is valid.
    EXPECT_TRUE(t.messages.messages.empty()) << texts().front();
}

TEST_F(MountOnCamera, GotoReadsTheInformationAndSlewReplies)
{
    mount.info = "M31 ANDROMEDA GALAXY MAG 3.5 SU 178.0'#";
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    // Cut at 33 characters (no '#' within them).
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 ANDROMEDA GALAXY MAG 3.5 SU 1");
    EXPECT_EQ(program().telescope.scopeSlewText, "");
    EXPECT_EQ(t.messages.beeps, 1);

    mount.info = "M42#";
    mount.slewReply = "1Object Below Horizon #";
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 42), ScopeResult::Ok);
    // The reply stops at its '#', which is not kept.
    EXPECT_EQ(program().telescope.scopeInfoText, "M42");
    // A slew reply other than "0" is kept as the slew text, up to its '#', trailing space
    // included.
    EXPECT_EQ(program().telescope.scopeSlewText, "1Object Below Horizon ");
}

TEST_F(MountOnCamera, CoordinateRepliesAreReadSoTheSlewReplyIsNotMisread)
{
    // The mount's '1' replies and the information text all arrive before the
    // slew reply; only the slew reply may be taken for it.
    mount.slewReply = "0";
    EXPECT_EQ(GotoCoordinates(program(), 5, 35, 41, 16), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeSlewText, "");
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 ANDROMEDA GALAXY MAG 3.5");
    // A second goto with a different reply checks that it, not an earlier '1' reply or the
    // information text, becomes the slew text.
    mount.slewReply = "2Object Above Higher#";
    EXPECT_EQ(GotoCoordinates(program(), 5, 35, 41, 16), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeSlewText, "2Object Above Higher");
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST_F(MountOnCamera, RefusedCoordinateIsReportedAndNothingSlews)
{
    struct Case {
        bool refuseRa, refuseDec, silent;
        int raH, raM, decD, decM;
        std::string message;
        ScopeResult result;
    };
    const std::vector<Case> cases = {
        {false, true, false, 5, 35, 91, 0, "The mount refused the declination +91*00", ScopeResult::Refused},
        {true, false, false, 24, 10, 10, 0, "The mount refused the right ascension 24:10", ScopeResult::Refused},
        {false, false, true, 5, 35, 41, 16,
         "The mount did not answer when given the right ascension on the camera's serial port 1.",
         ScopeResult::NoAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        mount.refuseRa = c.refuseRa;
        mount.refuseDec = c.refuseDec;
        mount.silent = c.silent;
        // Messages and log are cleared each case so only this goto's message and writes are
        // checked.
        t.messages.messages.clear();
        log.clear();
        EXPECT_EQ(GotoCoordinates(program(), c.raH, c.raM, c.decD, c.decM), c.result);
        EXPECT_EQ(texts(), std::vector<std::string>{c.message});
        // No serial write of a refused or unanswered goto may contain ":MS".
        for (const Sent& s : sent(0))
            EXPECT_EQ(s.data.find(":MS"), std::string::npos) << "slewed after a refusal";
    }
}

TEST_F(MountOnCamera, SilentMountIsReportedAndTheProgramGoesOn)
{
    mount.silent = true;
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::NoAnswer);
    EXPECT_EQ(texts(), std::vector<std::string>{
                           "The mount did not answer the information request on the camera's serial port 1."});
    // After a silent mount the next goto works again with the same connection.
    mount.silent = false;
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 ANDROMEDA GALAXY MAG 3.5");
}

TEST_F(MountOnCamera, ConnectTelescopePicksTheCameraPortOnce)
{
    TestProgram other;
    other.program.settings.telescopeComPort = '2';
    ConnectTelescope(other.program);
    EXPECT_EQ(other.program.telescope.telescopePort, 1);
    other.program.settings.telescopeComPort = '1';
    // The port chosen by the first ConnectTelescope stays: switching the setting to '1' leaves
    // port 1.
    ConnectTelescope(other.program); // once per run: a later change of the setting does not count
    EXPECT_EQ(other.program.telescope.telescopePort, 1);
    // The fixture's own program, set to Com1, has port 0.
    EXPECT_EQ(program().telescope.telescopePort, 0);
}

} // namespace
} // namespace kor::test
