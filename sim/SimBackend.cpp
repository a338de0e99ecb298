#include "camera/CameraLink.h"
#include "program/Program.h"
#include "sim/SimAo.h"
#include "sim/SimCamera.h"
#include "sim/SimMount.h"
#include "sim/SimRig.h"
#include "sim/SimWheel.h"

namespace kor {

namespace {

sim::SimMountConfig mountConfig(const SimulatorOptions& o)
{
    sim::SimMountConfig c;
    c.rates.guide = o.guideRateArcsecPerSecond;
    c.periodicErrorArcsec = o.periodicErrorArcsec;
    c.periodicPeriodSeconds = o.periodicPeriodSeconds;
    c.driftRaArcsecPerSecond = o.driftRaArcsecPerSecond;
    c.driftDecArcsecPerSecond = o.driftDecArcsecPerSecond;
    c.decBacklashArcsec = o.decBacklashArcsec;
    c.focusPosition = o.focuserStart;
    return c;
}

// The whole simulated telescope of --simulator: the camera with the mount and
// the adaptive-optics unit on both of its serial ports (whichever the settings
// name), the unit's lines on the guide port when the settings say parallel.
struct SimulatedRig {
    SimulatedRig(Program& program)
        : camera(program.clock), mount(program.clock, mountConfig(program.simulator)),
          ao(program.clock, &mount), port(&mount, &ao),
          rig(camera, mount, &ao,
              {program.simulator.imageScaleArcsecPerPixel, program.simulator.cameraAngleDegrees})
    {
        camera.followCover(&program.simCovered);
        camera.attachSerialDevice(0, &port);
        camera.attachSerialDevice(1, &port);
        rig.aoOnGuidePort = [&program] { return isSet(program.settings.aoParallelMode); };
    }
    sim::SimCamera camera;
    sim::SimMount mount;
    sim::SimAo ao;
    sim::SimSerialSplit port;
    sim::SimRig rig;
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
