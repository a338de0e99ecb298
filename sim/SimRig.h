#pragma once

#include "sim/SimAo.h"
#include "sim/SimCamera.h"
#include "sim/SimMount.h"

#include <functional>
#include <mutex>

namespace kor::sim {

struct SimRigConfig {
    // Arcseconds of sky on one full-resolution pixel, both sensors.
    double imageScaleArcsecPerPixel = 1.25;
    // The sensors turned against the mount's axes, degrees, clockwise in the
    // picture (x right, y down): at 90 a move west shifts the stars toward
    // +y. The random star field itself is not turned.
    double cameraAngleDegrees = 0;
};

// A telescope with the camera on it: the mount's pointing (axes, periodic
// error, drift, backlash, guide inputs) and the adaptive-optics plate move
// the sky on both sensors, and the mount's focuser sets the focus. The sky
// moves opposite to the telescope: a move west shifts the stars toward +x,
// north toward +y (before the camera angle turns both), as the guiding
// corrections take it: a star found at a smaller x or y than its reference
// is brought back by the unit's west or north tilt and by the mount's north
// move (the mount's east and west are a matter of "Swap e/w direction"). The camera's
// guide-port outputs drive the mount's guide inputs, or the unit's lines
// when the unit is wired to the guide port.
class SimRig final : public SimRigLink {
public:
    // `mountLock`, when given, is held while the mount and the unit are used
    // (devices answering behind a pseudo-terminal on its own thread).
    SimRig(SimCamera& camera, SimMount& mount, SimAo* ao = nullptr, SimRigConfig config = {},
           std::mutex* mountLock = nullptr);
    ~SimRig() override;
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    void guideOutputsChanged(std::uint8_t outputs) override;
    void update(SimCamera& camera) override;

    // Decides, at each change of the guide-port outputs, whether the unit
    // (parallel wiring) rather than the mount is on the guide port.
    std::function<bool()> aoOnGuidePort;

    // Where the mount and the unit put the sky now, full-resolution pixels.
    struct Shift {
        double x = 0, y = 0;
    };
    Shift shift();
    // Where the mount alone puts the sky for a given offset on the sky
    // (before any tilt of the unit), full-resolution pixels.
    static Shift skyShift(const SimRigConfig& config, SimSkyOffset offset, double decDegrees);

    const SimRigConfig config;

private:
    SimCamera& m_camera;
    SimMount& m_mount;
    SimAo* m_ao;
    std::mutex* m_lock;
};

} // namespace kor::sim
