// The PC serial port through a real pseudo-terminal: the program opens the
// terminal's device file as it would a USB serial adapter, and a small peer
// in the test plays the mount on the other side.

#include "messages/Messages.h"
#include "platform/SerialPort.h"
#include "support/PtyPeer.h"
#include "support/TestProgram.h"
#include "telescope/ScriptedMount.h"
#include "telescope/Telescope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kor::test {
namespace {

// Sets an environment variable for one test.
class EnvGuard {
public:
    // Records whether the variable was set at all, so that the destructor can tell a variable that
    // was unset apart from one that held an empty value.
    EnvGuard(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // Guards in one scope are destroyed in reverse order, so a later guard on the same name
    // restores the earlier guard's value, and the earlier guard then restores the original.
    ~EnvGuard()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; every use here passes a string
    // literal.
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Routes the mount to the PC serial port with drive method 'l' and a 150 ms reply time-out, so a
// silent peer fails quickly.
struct PcPort : ::testing::Test {
    TestProgram t;
    ScriptedMount mount;
    // The peer's thread calls mount.feed while the test thread changes the mount's settings, so
    // both take this lock.
    std::mutex mountMutex;

    Program& program() { return t.program; }

    void SetUp() override
    {
        t.program.settings.aoPortSelect = kRouteToPcPort;
        t.program.settings.telescopeType = 'l';
        t.program.telescope.pc.replyTimeoutMs = 150;
        ConnectTelescope(t.program);
    }
    PtyPeer::Answer mountAnswers()
    {
        // Runs on the PtyPeer thread for each chunk the program writes, and answers with whatever
        // the scripted mount replies.
        return [this](std::string_view bytes) {
            std::lock_guard lock(mountMutex);
            return mount.feed(bytes);
        };
    }
    // Only the texts, so that a test can compare the whole list of messages in one expression.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& m : t.messages.messages)
            out.push_back(m.text);
        return out;
    }
};

TEST_F(PcPort, OpensRawAtTheBaudOfTheDriveMethod)
{
    // Drive method 'l' opens at 9600 baud and 'b' at 300. Each pass uses a fresh program so that a
    // port already opened at the previous speed is not reused.
    for (const auto& [method, speed] : {std::pair{'l', B9600}, std::pair{'b', B300}}) {
        TestProgram fresh;
        fresh.program.settings.aoPortSelect = kRouteToPcPort;
        fresh.program.settings.telescopeType = method;
        PtyPeer peer([](std::string_view) { return std::string(); });
        // The run's own device path wins over the environment.
        EnvGuard env("KOR_T53K_SERIAL", "/nonexistent/ttyUSB9");
        fresh.program.telescope.pc.deviceOverride = peer.path();
        ASSERT_TRUE(SendPortCommand(fresh.program, 0, "#:Qn#", 5));
        // Opens the terminal a second time to read back the settings the program applied to it.
        const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        ASSERT_EQ(tcgetattr(fd, &tio), 0);
        ::close(fd);
        EXPECT_EQ(cfgetospeed(&tio), speed);
        // Of the size, parity, stop-bit and hardware flow-control bits, only CS8 may be set: 8
        // data bits, no parity, one stop bit.
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
        // Raw input with no line editing and no echo, and below no XON/XOFF, so '#' and control
        // bytes reach the program unchanged.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_TRUE(fresh.messages.messages.empty());
    }
}

TEST_F(PcPort, GotoThroughTheTerminal)
{
    PtyPeer peer(mountAnswers());
    EnvGuard env("KOR_T53K_SERIAL", peer.path());

    const std::uint32_t start = t.clock.nowMs();
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 ANDROMEDA GALAXY MAG 3.5");
    EXPECT_EQ(program().telescope.scopeSlewText, "");
    // Each command: 2 + 10 ms to send, 50 ms of quiet; 200 ms before the
    // information is read, 500 ms before the slew reply.
    EXPECT_EQ(t.clock.nowMs() - start, 3 * 62u + 200 + 500);

    EXPECT_EQ(GotoCoordinates(program(), 5, 35, -5, 30), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 ANDROMEDA GALAXY MAG 3.5");
    // The catalogue goto sends :LM, :LI and :MS. The coordinate goto sends :Sr, :Sd, :LI and :MS.
    EXPECT_EQ(peer.received(), "#:LM 0031##:LI##:MS##:Sr 05:35.0#:Sd -05*30#:LI##:MS#");
    EXPECT_TRUE(t.messages.messages.empty());

    {
        std::lock_guard lock(mountMutex);
        // Set under the lock because the peer thread may be inside mount.feed.
        mount.refuseDec = true;
    }
    // Only bytes after this point are searched, so the :MS from the earlier gotos is not counted.
    const std::size_t before = peer.received().size();
    EXPECT_EQ(GotoCoordinates(program(), 5, 35, 91, 0), ScopeResult::Refused);
    EXPECT_EQ(texts(), std::vector<std::string>{"The mount refused the declination +91*00"});
    EXPECT_EQ(peer.received().find(":MS", before), std::string::npos);
}

TEST_F(PcPort, BypassSendsTheGuideOutputsAsOneCharacter)
{
    PtyPeer peer([](std::string_view) { return std::string(); });
    EnvGuard env("KOR_T53K_SERIAL", peer.path());
    program().bypassCameraInterface = true;
    program().settings.telescopeType = 'b';
    program().telescope.guideDirection = 'e';
    program().telescope.guidePulseMs = 100;
    const std::uint32_t start = t.clock.nowMs();
    PulseMount(program());
    // 10 ms lead, the pulse (the first send's 2 + 10 ms fall inside it), the
    // second send's 2 + 10 ms, the 300 ms rest.
    EXPECT_EQ(t.clock.nowMs() - start, 10u + 100 + 12 + 300);
    // The first byte is sent at the start of the pulse and the zero byte after it. receivedAtLeast
    // waits because the peer thread may still be reading.
    EXPECT_EQ(peer.receivedAtLeast(2), std::string("\x08\x00", 2));
}

TEST_F(PcPort, AwkwardRepliesStayWithinTheBuffer)
{
    struct Case {
        const char* name;
        std::string reply;
        std::size_t pieceBytes; // 0: one write; else writes of this size 20 ms apart
        std::string infoText;
    };
    // The expected texts show the reply cut to 33 characters, stopped at a NUL, bytes outside
    // printable ASCII shown as '?', and empty text when '#' comes first.
    const std::vector<Case> cases = {
        {"too long, no '#'", std::string(200, 'x'), 0, std::string(33, 'x')},
        {"no '#' at all: what came before the time-out", "M13 HERCULES", 0, "M13 HERCULES"},
        {"NUL inside", std::string("M5\0GLOB#", 8), 0, "M5"},
        {"non-ASCII and control bytes",
         "M\xb0"
         "1\x07"
         "x#",
         0, "M?1?x"},
        {"in pieces", "M31 ANDROMEDA GALAXY#", 5, "M31 ANDROMEDA GALAXY"},
        {"'#' first", "#M31#", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers only the information request. In the "in pieces" case the 21-byte reply arrives
        // as five writes, 20 ms apart.
        PtyPeer peer(
            [&](std::string_view bytes) {
                return bytes.find(":LI#") == std::string_view::npos ? std::string() : c.reply;
            },
            c.pieceBytes, 20);
        EnvGuard env("KOR_T53K_SERIAL", peer.path());
        // Closing the port makes the next command open it again, on this case's new peer path.
        program().telescope.pc.port.close();
        t.messages.messages.clear();
        EXPECT_EQ(ReadObjectInfo(program()), ScopeResult::Ok);
        EXPECT_EQ(program().telescope.scopeInfoText, c.infoText);
        EXPECT_TRUE(t.messages.messages.empty());
    }
}

TEST_F(PcPort, SilentMountGivesItsMessageWithinTheTimeOut)
{
    PtyPeer peer([](std::string_view) { return std::string(); });
    EnvGuard env("KOR_T53K_SERIAL", peer.path());
    // Real time is measured here, not the virtual clock, because the reads wait on the terminal.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::NoAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(texts(),
              std::vector<std::string>{"The mount did not answer the information request on " + peer.path() + "."});
    // After no answer to the information request, no slew command is sent.
    EXPECT_EQ(peer.received().find(":MS"), std::string::npos);
}

TEST_F(PcPort, OpenFailureIsExplainedAndTheNextCommandTriesAgain)
{
    {
        EnvGuard env("KOR_T53K_SERIAL", "/nonexistent/ttyUSB9");
        // A failed open gives two messages: the error code, then the reason together with what to
        // do.
        EXPECT_FALSE(SendPortCommand(program(), 0, "#:Qn#", 5));
        ASSERT_EQ(t.messages.messages.size(), 2u);
        EXPECT_EQ(t.messages.messages[0].text, "ERROR -2 ");
        EXPECT_EQ(t.messages.messages[1].text,
                  "Open Communications Failed\n/nonexistent/ttyUSB9: no such device. Is the serial adapter "
                  "plugged in? Set \"PC Com Port\" or KOR_T53K_SERIAL to the device it appears as.");
    }
    // The reason for a permission error is checked directly, without opening anything.
    EXPECT_EQ(serialOpenFailureReason("/dev/ttyUSB0", EACCES),
              "/dev/ttyUSB0: permission denied. Serial devices belong to the 'dialout' group: add your user "
              "to it (sudo usermod -aG dialout $USER) and log in again.");

    PtyPeer peer([](std::string_view) { return std::string(); });
    EnvGuard env("KOR_T53K_SERIAL", peer.path());
    t.messages.messages.clear();
    // The earlier failure is not remembered: this send opens the path the environment now names.
    EXPECT_TRUE(SendPortCommand(program(), 0, "#:Qn#", 5));
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST_F(PcPort, UnpluggedDeviceIsReportedAndOpenedAgainAfterwards)
{
    auto peer = std::make_unique<PtyPeer>(mountAnswers());
    EnvGuard env("KOR_T53K_SERIAL", peer->path());
    ASSERT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    const std::string oldPath = peer->path();
    // Destroying the peer closes both of its ends, so the program's open descriptor stops working.
    peer.reset(); // both ends gone: the device file no longer works

    EXPECT_NE(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    ASSERT_FALSE(t.messages.messages.empty());
    EXPECT_NE(t.messages.messages.front().text.find("stopped working"), std::string::npos)
        << t.messages.messages.front().text;
    // The port is closed after the failure, which lets the next command open it again.
    EXPECT_FALSE(program().telescope.pc.port.isOpen());

    PtyPeer again(mountAnswers());
    // Replaces env's value until the end of the test, then env restores the original.
    EnvGuard env2("KOR_T53K_SERIAL", again.path());
    t.messages.messages.clear();
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 ANDROMEDA GALAXY MAG 3.5");
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST(PcPortDevice, EnvironmentOverridesTheNumber)
{
    {
        EnvGuard env("KOR_T53K_SERIAL", "/dev/serial/by-id/usb-adapter-if00-port0");
        EXPECT_EQ(pcPortDevice(3), "/dev/serial/by-id/usb-adapter-if00-port0");
    }
    // With the variable set to an empty value, the port number decides the device name.
    EnvGuard env("KOR_T53K_SERIAL", "");
    // No machine has 98 built-in ports, so the USB name is the one given.
    EXPECT_EQ(pcPortDevice(98), "/dev/ttyUSB98");
}

} // namespace
} // namespace kor::test
