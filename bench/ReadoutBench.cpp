/*
 * Times the path from a finished full-resolution exposure to a displayable bitmap, with the
 * camera's USB traffic replayed from memory. The benchmark first runs the real simulated camera
 * once through FindCamera, ClearSensor and a two-field read, and copies the readout buffer. It
 * then swaps in ReplayBus, whose single ReplayDevice serves that copy back half by half on
 * alternate bulk reads. Each timed iteration reads both fields, rearranges them and rebuilds the
 * display bitmap.
 */
#include "Ratio.h"
#include "TempProgram.h"
#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Rearrange.h"
#include "display/Display.h"
#include "messages/MessageSink.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ProgressReporter.h"
#include "program/Program.h"
#include "sim/SimCamera.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A camera that answers each frame read with bytes the simulated camera sent
// once, so that its rendering of the sky is not part of the measurement.
class ReplayDevice final : public kor::UsbDevice {
public:
    explicit ReplayDevice(std::shared_ptr<std::vector<std::uint8_t>> fields) : m_fields(std::move(fields)) {}
    kor::UsbStatus bulkWrite(std::span<const std::uint8_t>, std::uint32_t) override { return kor::UsbStatus::Ok; }
    kor::UsbStatus bulkRead(std::span<std::uint8_t> target, std::uint32_t, std::size_t& received) override
    {
        // The saved buffer holds both fields back to back. Reads alternate between its first and
        // second half, matching the field 1 then field 2 order of readBothFields. A target larger
        // than a half gets only a half's bytes and an Io status.
        const std::size_t half = m_fields->size() / 2;
        const std::size_t n = std::min(target.size(), half);
        std::memcpy(target.data(), m_fields->data() + (m_second ? half : 0), n);
        m_second = !m_second;
        received = n;
        return n == target.size() ? kor::UsbStatus::Ok : kor::UsbStatus::Io;
    }

private:
    std::shared_ptr<std::vector<std::uint8_t>> m_fields;
    bool m_second = false;
};

class ReplayBus final : public kor::UsbBus {
public:
    explicit ReplayBus(std::shared_ptr<std::vector<std::uint8_t>> fields) : m_fields(std::move(fields)) {}
    kor::UsbStatus listDevices(std::vector<kor::UsbDeviceInfo>& devices) override
    {
        // One device carrying the camera's vendor and product ids, so FindCamera picks it.
        devices = {{1, 5, kor::kCameraVendorId, kor::kCameraProductId, 0}};
        return kor::UsbStatus::Ok;
    }
    std::unique_ptr<kor::UsbDevice> open(const kor::UsbDeviceInfo&, kor::UsbStatus& status) override
    {
        status = kor::UsbStatus::Ok;
        return std::make_unique<ReplayDevice>(m_fields);
    }

private:
    std::shared_ptr<std::vector<std::uint8_t>> m_fields;
};

void readBothFields(kor::Program& program)
{
    readTwoFields(program, [](kor::Program& p) { kor::ReadFullField(p); });
}

// From the end of a full-resolution exposure to the picture ready to show:
// both field reads, the conversion, the rearrangement and the redisplay.
void BM_ReadoutToDisplay(benchmark::State& state)
{
    TempProgram b;
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return;
    }
    kor::Program& program = *b.program;
    program.settings.showInterfaceDetails = 'n';
    program.camera.ExposureMs = 500;

    // One frame from the simulated camera, kept as it came off the wire.
    auto sim = std::make_shared<kor::sim::SimCamera>(b.clock);
    program.camera.bus = std::make_unique<kor::sim::SimCameraBus>(sim);
    kor::FindCamera(program);
    kor::ClearSensor(program);
    readBothFields(program);
    // Any message means the simulated read failed, and the buffer would hold no frame worth
    // replaying.
    if (!b.messages.messages.empty()) {
        state.SkipWithError(("the simulated camera's frame was not read: " + b.messages.messages.back().text).c_str());
        return;
    }
    auto fields = std::make_shared<std::vector<std::uint8_t>>(
        program.camera.ReadoutBytes.data(), program.camera.ReadoutBytes.data() + kor::kReadoutBytesCapacity);

    // Drops the simulated camera's handle and marks it absent before FindCamera runs again, this
    // time on the replay bus.
    program.camera.CameraHandle.reset();
    program.camera.CameraPresent = false;
    program.camera.bus = std::make_unique<ReplayBus>(fields);
    kor::FindCamera(program);
    // Full-resolution geometry, so the rearrangement and display work on the whole frame.
    program.workspace.BinnedMode = false;
    program.workspace.SetGeometry();
    // Once untimed: the rearrangement builds its edge tables on first use.
    const auto readOut = [&] {
        readBothFields(program);
        kor::ArrangeReadout(program, 1);
        return kor::buildDisplayBitmap(program, {}, {}, {});
    };
    // The untimed first call also checks that the replay works. The loop stops at the first failed
    // iteration, and messages only accumulate, so any message left means some read failed.
    bool ok = readOut() == kor::BitmapResult::Ok && b.messages.messages.empty();
    if (ok)
        for (auto _ : state)
            if (!(ok = readOut() == kor::BitmapResult::Ok && b.messages.messages.empty()))
                break;
    if (!ok)
        state.SkipWithError(b.messages.messages.empty()
                                ? "the display bitmap was not written"
                                : ("the replayed reads failed: " + b.messages.messages.back().text).c_str());
}
// Registered as NAME and NAME-1t. The ratio divides by the time of BM_CopyFullPlane at equal
// threads.
KOR_BENCHMARK(BM_ReadoutToDisplay, benchmark::kMillisecond);
KOR_RATIO("readout-to-display", "BM_ReadoutToDisplay", "BM_CopyFullPlane", "memcpy");

} // namespace
