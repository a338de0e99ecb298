// The camera's command code over a camera whose replies, their lengths and
// the outcome of every transfer come from the fuzzer: a series of commands
// and exposures as the program issues them.
#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzUsb.h"

using namespace kor;

namespace {

// The bus and device hold a reference to this pointer, so they read each new input's bytes without
// being rebuilt.
fuzz::ByteReader* current = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzProgram& f = fuzz::fuzzProgram();
    Program& program = f.program;
    fuzz::ByteReader bytes({data, size});
    current = &bytes;
    // The bus is made on the first input and kept for all later ones.
    if (!program.camera.bus)
        program.camera.bus = std::make_unique<fuzz::FuzzUsbBus>(current);
    // Each input starts from a camera not yet found, as a fresh run does.
    CloseDevices(program.camera);
    FindCamera(program);

    // At most 12 commands, ending early when the input runs out.
    for (int command = 0; command < 12 && !bytes.empty(); ++command) {
        // An odd byte makes the next byte b give 1 + 4b milliseconds, that is 1 to 1021. An even
        // byte gives 1500.
        program.camera.ExposureMs = bytes.u8() % 2 ? 1 + bytes.u8() * 4 : 1500;
        program.camera.ReadField = std::uint8_t(1 + bytes.u8() % 3);
        program.camera.SecondHalf = bytes.u8() & 1;
        switch (bytes.u8() % 16) {
        case 0: FindCamera(program); break;
        case 1: ClearSensor(program); break;
        case 2: ReadFullField(program); break;
        case 3: ReadColourBinnedField(program); break;
        case 4: ReadMonoBinned2(program); break;
        case 5: ReadMonoBinned4(program); break;
        case 6: {
            // Each coordinate runs from -2000 to 63535.
            const int x = bytes.u16() - 2000, y = bytes.u16() - 2000;
            ReadFocusWindow(program, x, y, bytes.u8() & 1);
            break;
        }
        case 7: {
            const int code = bytes.u8() % 5, x = bytes.u16() - 2000, y = bytes.u16() - 2000;
            ReadSubFrame(program, code, x, y);
            break;
        }
        case 8: ReadGuiderFrame(program, bytes.u8() & 1); break;
        case 9: FlushGuider(program, bytes.u8() & 1); break;
        case 10:
            program.camera.CoolingOn = bytes.u8() & 1;
            // The byte is read as signed, giving -128 to 127.
            program.camera.CoolerSetPoint = std::int16_t(std::int8_t(bytes.u8()));
            CoolerExchange(program);
            break;
        case 11: ReadFirmwareVersion(program); break;
        case 12: SendGuideOutputs(program, bytes.u8()); break;
        case 13: {
            // Up to 255 bytes, fewer when the input ends first.
            const auto sent = bytes.take(bytes.u8());
            SendSerialData(program, bytes.u8() & 1, sent);
            break;
        }
        case 14: {
            std::vector<std::uint8_t> received;
            ReadSerialData(program, bytes.u8() & 1, bytes.u16(), received);
            break;
        }
        case 15:
            // Picks one of the four unit characters.
            program.exposure.ExposureUnit = "qhts"[bytes.u8() % 4];
            program.exposure.ExposureValue = std::int16_t(1 + bytes.u8() % 20);
            program.exposure.ExposureCount = 1;
            // A series runs only when PrepareExposure accepts the settings.
            if (PrepareExposure(program))
                RunExposureSeries(program);
            break;
        }
    }
    // Clears the pointer so that nothing reads the finished input's reader after this function
    // returns.
    current = nullptr;
    return 0;
}
