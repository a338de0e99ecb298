#pragma once

#include "camera/CameraLink.h"
#include "sim/SimCamera.h"
#include "support/TestProgram.h"

#include <memory>

namespace kor::test {

// A program with the simulated camera plugged in and found, interface details off.
struct SimulatedCamera {
    TestProgram t;
    std::shared_ptr<sim::SimCamera> camera = std::make_shared<sim::SimCamera>(t.clock);

    SimulatedCamera()
    {
        t.program.settings.showInterfaceDetails = 'n';
        t.program.camera.bus = std::make_unique<sim::SimCameraBus>(camera);
        FindCamera(t.program);
    }
    Program& program() { return t.program; }
    CameraLink& link() { return t.program.camera; }
};

} // namespace kor::test
