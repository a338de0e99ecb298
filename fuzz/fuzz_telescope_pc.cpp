// The mount's and the AO unit's replies on the PC's own serial port: the
// program's termios port on a pseudo-terminal whose far end answers every
// chunk the program writes with the next reply from the fuzzer's bytes (a
// length byte, then that many bytes; length 255 leaves the command unanswered).
#include "fuzz/FuzzSupport.h"
#include "sim/SimPtyMount.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"

#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace kor;

namespace {

struct Peer {
    Peer() { path = sim::openRawPseudoTerminal(master, slave); }
    int master = -1, slave = -1;
    std::string path;
};

void answer(int master, fuzz::ByteReader& replies, std::mutex& lock, const std::atomic<bool>& stop)
{
    char buffer[256];
    while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0 || !(p.revents & POLLIN))
            continue;
        if (::read(master, buffer, sizeof buffer) <= 0)
            continue;
        std::lock_guard guard(lock);
        const std::uint8_t length = replies.u8();
        if (length == 255 || replies.empty())
            continue;
        const auto reply = replies.take(length);
        if (!reply.empty() && ::write(master, reply.data(), reply.size()) < 0)
            continue;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Peer peer;
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    Program& program = f.program;
    fuzz::ByteReader bytes({data, size});
    if (size < 2)
        return 0;
    // The first bytes choose the set-up and the commands; the rest are the replies.
    const std::size_t commandBytes = 1 + data[0] % 24;
    fuzz::ByteReader commands({data + 1, std::min(commandBytes, size - 1)});
    fuzz::ByteReader replies({data + 1 + std::min(commandBytes, size - 1), size - 1 - std::min(commandBytes, size - 1)});

    Settings& s = program.settings;
    const std::uint8_t route = commands.u8();
    s.telescopeType = route & 1 ? 'l' : 'b';
    s.aoParallelMode = 'n';
    s.aoPortSelect = kRouteToPcPort;
    program.telescope.pc.deviceOverride = peer.path;
    program.telescope.pc.replyTimeoutMs = 5;
    program.telescope.connected = false;
    ConnectTelescope(program);

    std::mutex lock;
    std::atomic<bool> stop{false};
    std::thread far([&] { answer(peer.master, replies, lock, stop); });
    for (int command = 0; command < 8 && !commands.empty(); ++command) {
        switch (commands.u8() % 9) {
        case 0: GotoCatalogObject(program, "msc"[commands.u8() % 3], commands.u16()); break;
        case 1: GotoCoordinates(program, commands.u8() % 24, commands.u8() % 60, int(std::int8_t(commands.u8())) % 90,
                                commands.u8() % 60, commands.u8() & 1);
            break;
        case 2: ReadObjectInfo(program); break;
        case 3: ReadPortReply(program, kRouteToPcPort, commands.u8() % 64); break;
        case 4: ReadSlewReply(program, kRouteToPcPort); break;
        case 5: AoSend(program, commands.u8() & 1 ? "H" : "K"); break;
        case 6: AoMove(program, "nsew"[commands.u8() % 4], commands.u8() % 100); break;
        case 7: CentreAo(program); break;
        case 8:
            program.telescope.guideDirection = "ewns"[commands.u8() % 4];
            program.telescope.guidePulseMs = commands.u8() * 10;
            PulseMount(program);
            break;
        }
    }
    stop = true;
    far.join();
    // Whatever the far end still sent is not the next input's.
    program.telescope.pc.port.clearReceive();
    return 0;
}
