// The mount's (LX200) and the adaptive-optics unit's replies, through the
// serial layer on the camera's serial ports, where every reply and transfer
// outcome comes from the fuzzer.
#include "camera/CameraLink.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzUsb.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"

using namespace kor;

namespace {

// This points at the current run's input while it runs and is null between runs.
fuzz::ByteReader* current = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    Program& program = f.program;
    fuzz::ByteReader bytes({data, size});
    current = &bytes;
    // The bus is made only on the first run and kept for later runs.
    if (!program.camera.bus)
        program.camera.bus = std::make_unique<fuzz::FuzzUsbBus>(current);
    // Closing and then finding the camera starts every run from a freshly found camera.
    CloseDevices(program.camera);
    FindCamera(program);

    Settings& s = program.settings;
    // Bit 0 of the route picks the port, bits 1 and up (modulo 3) the type, bit 3 the parallel
    // mode, and bit 4 the AO port. For example, route 27 gives port '2', type 'b', parallel 'y'
    // and AO port 1.
    const std::uint8_t route = bytes.u8();
    s.telescopeComPort = route & 1 ? '2' : '1';
    s.telescopeType = "lbn"[(route >> 1) % 3];
    s.aoParallelMode = route & 8 ? 'y' : 'n';
    s.aoPortSelect = std::int16_t((route >> 4) & 1);
    // Clearing the flag makes ConnectTelescope connect again on every run.
    program.telescope.connected = false;
    ConnectTelescope(program);
    const int port = program.telescope.telescopePort;

    // At most ten commands run, fewer when the input ends first.
    for (int command = 0; command < 10 && !bytes.empty(); ++command) {
        switch (bytes.u8() % 12) {
        case 0: GotoCatalogObject(program, "msc"[bytes.u8() % 3], bytes.u16()); break;
        case 1: {
            // The argument ranges go past clock values: hours 0..29, minutes 0..69, degrees
            // -128..127.
            const int raH = bytes.u8() % 30, raM = bytes.u8() % 70, decD = int(std::int8_t(bytes.u8())),
                      decM = bytes.u8() % 70;
            GotoCoordinates(program, raH, raM, decD, decM, bytes.u8() & 1);
            break;
        }
        case 2: ReadObjectInfo(program); break;
        case 3: ReadPortReply(program, port, bytes.u8() % 64); break;
        case 4: ReadSlewReply(program, port); break;
        case 5: SendSlewStart(program); SendSlewStop(program); break;
        case 6: SendFocusStart(program); SendFocusStop(program); break;
        case 7:
            program.telescope.guideDirection = "ewns"[bytes.u8() % 4];
            // Pulses run from 0 to 2550 ms in 10 ms steps.
            program.telescope.guidePulseMs = bytes.u8() * 10;
            PulseMount(program);
            break;
        case 8: AoSend(program, bytes.u8() & 1 ? "H" : "K"); break;
        case 9: AoMove(program, "nsew"[bytes.u8() % 4], bytes.u8() % 100); break;
        case 10: AoMountMove(program, "NSTW"[bytes.u8() % 4], bytes.u8()); break;
        case 11: CentreAo(program); break;
        }
    }
    current = nullptr;
    return 0;
}
