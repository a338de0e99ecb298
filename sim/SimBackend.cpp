#include "camera/CameraLink.h"
#include "program/Program.h"
#include "sim/SimAo.h"
#include "sim/SimCamera.h"
#include "sim/SimMount.h"
#include "sim/SimPtyMount.h"
#include "sim/SimRig.h"
#include "sim/SimWheel.h"

namespace kor {

namespace {

// Seeing moves a star image as a whole between short frames by about this
// share of its width (one sigma, each axis).
constexpr double kWanderShareOfSeeing = 0.1;

sim::SimMountConfig mountConfig(const SimulatorOptions& o)
{
    sim::SimMountConfig c;
    c.rates.guide = o.guideRateArcsecPerSecond;
    c.periodicErrorArcsec = o.periodicErrorArcsec;
    c.periodicPeriodSeconds = o.periodicPeriodSeconds;
    c.driftRaArcsecPerSecond = o.driftRaArcsecPerSecond;
    c.driftDecArcsecPerSecond = o.driftDecArcsecPerSecond;
    c.decBacklashArcsec = o.decBacklashArcsec;
    c.swapEastWest = o.swapEastWest;
    c.focusPosition = o.focuserStart;
    return c;
}

// The whole simulated telescope of --simulator: the camera with the mount and
// the adaptive-optics unit on both of its serial ports (whichever the settings
// name), or, when the settings send every serial command to the PC port and
// no device was chosen for the run, behind a pseudo-terminal that becomes the
// PC port's device; the unit's lines on the guide port when the settings say
// parallel.
struct SimulatedRig {
    explicit SimulatedRig(Program& program) : camera(program.clock)
    {
        camera.followCover(&program.simCovered);
        const SimulatorOptions& o = program.simulator;
        if (o.seeingArcsec > 0) {
            const double fwhmPixels = o.seeingArcsec / o.imageScaleArcsecPerPixel;
            camera.sky.config.seeingFwhmPixels = fwhmPixels;
            camera.guiderWanderPixels = kWanderShareOfSeeing * fwhmPixels;
        }
        if (o.cloudAtMinutes >= 0)
            camera.cloudsFrom(program.clock.nowMs() + std::uint32_t(o.cloudAtMinutes * 60000));
        const sim::SimMountConfig config = mountConfig(program.simulator);
        const sim::SimRigConfig rigConfig{program.simulator.imageScaleArcsecPerPixel,
                                          program.simulator.cameraAngleDegrees};
        if (program.settings.aoPortSelect >= kRouteToPcPort && program.telescope.pc.deviceOverride.empty()) {
            pty = std::make_unique<sim::SimPtyMount>(program.clock, config, true);
            program.telescope.pc.deviceOverride = pty->path();
            rig = std::make_unique<sim::SimRig>(camera, pty->mountUnlocked(), pty->aoUnlocked(), rigConfig,
                                                &pty->mutex());
        } else {
            mount = std::make_unique<sim::SimMount>(program.clock, config);
            ao = std::make_unique<sim::SimAo>(program.clock, mount.get());
            port = std::make_unique<sim::SimSerialSplit>(mount.get(), ao.get());
            camera.attachSerialDevice(0, port.get());
            camera.attachSerialDevice(1, port.get());
            rig = std::make_unique<sim::SimRig>(camera, *mount, ao.get(), rigConfig);
        }
        rig->aoOnGuidePort = [&program] { return isSet(program.settings.aoParallelMode); };
    }
    ~SimulatedRig()
    {
        rig.reset(); // uncouples the camera before the devices go
        if (pty)
            pty->unplug();
    }
    sim::SimCamera camera;
    std::unique_ptr<sim::SimMount> mount;
    std::unique_ptr<sim::SimAo> ao;
    std::unique_ptr<sim::SimSerialSplit> port;
    std::unique_ptr<sim::SimPtyMount> pty;
    std::unique_ptr<sim::SimRig> rig;
};

} // namespace

// The simulated camera that --simulator plugs in, on the program's clock, its
// cover following the program's run-time switch, coupled to its mount.
std::unique_ptr<UsbBus> makeSimulatedCameraBus(Program& program)
{
    auto rig = std::make_shared<SimulatedRig>(program);
    return std::make_unique<sim::SimCameraBus>(std::shared_ptr<sim::SimCamera>(rig, &rig->camera));
}

// The simulated USB filter wheel of --simulator, with the usual 7 positions.
std::unique_ptr<WheelLink> makeSimulatedWheelLink()
{
    return std::make_unique<sim::SimWheelLink>(std::make_shared<sim::SimWheel>());
}

} // namespace kor
