#include "sim/SimRig.h"

#include <cmath>
#include <optional>

namespace kor::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds the mount's lock, when it has one.
std::optional<std::unique_lock<std::mutex>> lockMount(std::mutex* lock)
{
    if (!lock)
        return std::nullopt;
    return std::unique_lock(*lock);
}

} // namespace

SimRig::SimRig(SimCamera& camera, SimMount& mount, SimAo* ao, SimRigConfig c, std::mutex* mountLock)
    : config(c), m_camera(camera), m_mount(mount), m_ao(ao), m_lock(mountLock)
{
    m_camera.coupleRig(this);
}

SimRig::~SimRig()
{
    m_camera.coupleRig(nullptr);
}

void SimRig::guideOutputsChanged(std::uint8_t outputs)
{
    const bool toAo = m_ao && aoOnGuidePort && aoOnGuidePort();
    const auto lock = lockMount(m_lock);
    if (toAo)
        m_ao->setLines(outputs);
    else
        m_mount.setGuidePort(outputs & 15);
}

SimRig::Shift SimRig::skyShift(const SimRigConfig& config, SimSkyOffset offset, double dec)
{
    // On the sky, before the camera turns it: west and north are + (the
    // stars move opposite to the telescope).
    const double skyX = -offset.raArcsec * std::cos(dec * kPi / 180) / config.imageScaleArcsecPerPixel;
    const double skyY = offset.decArcsec / config.imageScaleArcsecPerPixel;
    const double angle = config.cameraAngleDegrees * kPi / 180;
    return {skyX * std::cos(angle) - skyY * std::sin(angle), skyX * std::sin(angle) + skyY * std::cos(angle)};
}

SimRig::Shift SimRig::shift()
{
    const auto lock = lockMount(m_lock);
    Shift s = skyShift(config, m_mount.skyOffset(), m_mount.decDegrees());
    // The plate sits on the camera: its axes are the sensor's.
    if (m_ao) {
        s.x += m_ao->shiftX();
        s.y += m_ao->shiftY();
    }
    return s;
}

void SimRig::update(SimCamera& camera)
{
    const Shift s = shift();
    camera.rigShiftX = s.x;
    camera.rigShiftY = s.y;
    const auto lock = lockMount(m_lock);
    camera.sky.focusPosition = m_mount.focusPosition();
}

} // namespace kor::sim
