/*
 * Times one unbinned focus frame, from two field reads through the rearrangement to the focus
 * figures, against a memcpy of the same number of bytes. The simulated camera supplies the two
 * fields once. Their bytes are then handed to FocusReplayBus, whose device answers the reads with
 * the saved fields in turn, so the simulation's rendering is not timed.
 */
#include "Ratio.h"
#include "TempProgram.h"
#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Rearrange.h"
#include "measure/FocusMeasure.h"
#include "program/Program.h"
#include "sim/SimCamera.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// 256 * 32 * 2 = 16384 bytes per field. A frame is two fields, 32768 bytes.
constexpr std::size_t kFocusFieldBytes = 256 * 32 * 2;
constexpr std::size_t kFocusFrameBytes = 2 * kFocusFieldBytes;

// A camera that answers the two field reads of a focus frame with the bytes
// the simulated camera sent once, so its rendering of the sky is not timed.
class FocusReplayDevice final : public kor::UsbDevice {
public:
    explicit FocusReplayDevice(std::vector<std::uint8_t> fields) : m_fields(std::move(fields)) {}
    kor::UsbStatus bulkWrite(std::span<const std::uint8_t>, std::uint32_t) override { return kor::UsbStatus::Ok; }
    // Reads alternate between the first and second saved field, so each pair of reads returns one
    // frame. A read asking for more than one field gets only a field's bytes and reports Io.
    kor::UsbStatus bulkRead(std::span<std::uint8_t> target, std::uint32_t, std::size_t& received) override
    {
        const std::size_t n = std::min(target.size(), kFocusFieldBytes);
        std::memcpy(target.data(), m_fields.data() + (m_second ? kFocusFieldBytes : 0), n);
        m_second = !m_second;
        received = n;
        return n == target.size() ? kor::UsbStatus::Ok : kor::UsbStatus::Io;
    }

private:
    std::vector<std::uint8_t> m_fields;
    bool m_second = false;
};

class FocusReplayBus final : public kor::UsbBus {
public:
    explicit FocusReplayBus(std::vector<std::uint8_t> fields) : m_fields(std::move(fields)) {}
    kor::UsbStatus listDevices(std::vector<kor::UsbDeviceInfo>& devices) override
    {
        // The single listed device carries the camera's vendor and product ids.
        devices = {{1, 5, kor::kCameraVendorId, kor::kCameraProductId, 0}};
        return kor::UsbStatus::Ok;
    }
    std::unique_ptr<kor::UsbDevice> open(const kor::UsbDeviceInfo&, kor::UsbStatus& status) override
    {
        status = kor::UsbStatus::Ok;
        // Each open gets its own copy of the fields and starts again at the first field.
        return std::make_unique<FocusReplayDevice>(m_fields);
    }

private:
    std::vector<std::uint8_t> m_fields;
};

void readFocusFields(kor::Program& program)
{
    readTwoFields(program, [](kor::Program& p) { kor::ReadFocusWindow(p, 2536, 1736, false); });
}

// One unbinned focus frame around the simulated sky's bright star, from its
// two field reads through the rearrangement to the focus figures.
void BM_FocusFrame(benchmark::State& state)
{
    TempProgram b;
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return;
    }
    kor::Program& program = *b.program;
    program.settings.showInterfaceDetails = 'n';
    program.camera.ExposureMs = 100;

    auto sim = std::make_shared<kor::sim::SimCamera>(b.clock);
    program.camera.bus = std::make_unique<kor::sim::SimCameraBus>(sim);
    // The simulated camera is found and its sensor cleared before the one focus read whose bytes
    // are kept. Any message from these steps skips the run.
    kor::FindCamera(program);
    kor::ClearSensor(program);
    readFocusFields(program);
    if (!b.messages.messages.empty()) {
        state.SkipWithError(("the simulated focus frame was not read: " + b.messages.messages.back().text).c_str());
        return;
    }
    // Only the first kFocusFrameBytes of the readout, both fields, are kept for replay.
    std::vector<std::uint8_t> fields(program.camera.ReadoutBytes.data(),
                                     program.camera.ReadoutBytes.data() + kFocusFrameBytes);
    // The simulated device is dropped and CameraPresent is cleared before the bus is swapped. The
    // next FindCamera therefore starts from no camera and uses the replay bus.
    program.camera.CameraHandle.reset();
    program.camera.CameraPresent = false;
    program.camera.bus = std::make_unique<FocusReplayBus>(std::move(fields));
    kor::FindCamera(program);

    std::uint16_t* frame = program.workspace.ReadoutImage.data();
    const auto takeFrame = [&] {
        readFocusFields(program);
        kor::ArrangeFocusFrame(program.camera.ReadoutWords.data(), program.camera.ReadoutScratch.data(), frame, false);
        return kor::measureFocusFrame(frame);
    };
    // Once untimed: the rearrangement builds its edge tables on first use.
    const kor::FocusFigures first = takeFrame();
    // A peak under 1000 or any message means the replayed frame did not come through with the
    // star, so nothing is timed.
    if (first.peak < 1000 || !b.messages.messages.empty()) {
        state.SkipWithError("the replayed focus frame did not show the star");
        return;
    }
    for (auto _ : state) {
        const kor::FocusFigures f = takeFrame();
        // DoNotOptimize keeps the figures, and with them the whole frame's work, from being
        // discarded.
        benchmark::DoNotOptimize(f);
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_FocusFrame, benchmark::kMicrosecond);

void BM_CopyFocusFrameBytes(benchmark::State& state)
{
    // The source is filled with 7 so its memory is touched before timing. Only the byte count is
    // compared.
    std::vector<std::uint8_t> from(kFocusFrameBytes, 7), to(kFocusFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFocusFrameBytes);
        benchmark::DoNotOptimize(to.data());
        // ClobberMemory makes each copy count as a real write to memory, so repeated copies are
        // not folded away.
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_CopyFocusFrameBytes, benchmark::kMicrosecond);
KOR_RATIO_ONE_THREAD("focus-frame", "BM_FocusFrame", "BM_CopyFocusFrameBytes", "memcpy");

} // namespace
