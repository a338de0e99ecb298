#include "camera/CameraLink.h"
#include "program/Program.h"
#include "sim/SimCamera.h"
#include "sim/SimWheel.h"

namespace kor {

// The simulated camera that --simulator plugs in, on the program's clock, its
// cover following the program's run-time switch.
std::unique_ptr<UsbBus> makeSimulatedCameraBus(Program& program)
{
    auto camera = std::make_shared<sim::SimCamera>(program.clock);
    camera->followCover(&program.simCovered);
    return std::make_unique<sim::SimCameraBus>(std::move(camera));
}

// The simulated USB filter wheel of --simulator, with the usual 7 positions.
std::unique_ptr<WheelLink> makeSimulatedWheelLink()
{
    return std::make_unique<sim::SimWheelLink>(std::make_shared<sim::SimWheel>());
}

} // namespace kor
