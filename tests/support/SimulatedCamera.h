#pragma once

#include "camera/CameraLink.h"
#include "sim/SimCamera.h"
#include "sim/SimWheel.h"
#include "support/TestProgram.h"

#include <memory>

namespace kor::test {

// A program with the simulated camera plugged in and found, interface details
// off. No USB filter wheel is plugged in (a test may set wheel->missing to
// false), so looking for one never reaches the machine's own devices.
struct SimulatedCamera {
    TestProgram t;
    std::shared_ptr<sim::SimCamera> camera = std::make_shared<sim::SimCamera>(t.clock);
    std::shared_ptr<sim::SimWheel> wheel = std::make_shared<sim::SimWheel>();

    SimulatedCamera()
    {
        t.program.settings.showInterfaceDetails = 'n';
        t.program.camera.bus = std::make_unique<sim::SimCameraBus>(camera);
        FindCamera(t.program);
        wheel->missing = true;
        t.program.wheel.link = std::make_unique<sim::SimWheelLink>(wheel);
    }
    Program& program() { return t.program; }
    CameraLink& link() { return t.program.camera; }
};

} // namespace kor::test
