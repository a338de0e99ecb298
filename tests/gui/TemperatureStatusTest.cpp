#include "shell/TemperatureStatus.h"

#include "camera/CameraCommands.h"
#include "sim/SimCamera.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <memory>

namespace kor {
namespace {

TEST(TemperatureStatus, Texts)
{
    struct Case {
        bool cooler, read;
        int sensor, setPoint;
        const char* text;
    };
    const Case cases[] = {
        {true, true, -12, -40, "Sensor -12 \u00B0C  Set -40 \u00B0C"},
        {true, true, 5, 0, "Sensor 5 \u00B0C  Set 0 \u00B0C"},
        {true, false, 0, -40, "Sensor -- \u00B0C  Set -40 \u00B0C"}, // no reading yet: not a made-up 0
        {false, false, 0, -40, "No cooler control"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(temperatureStatusText(c.cooler, c.read, c.sensor, c.setPoint), QString::fromUtf8(c.text)) << c.text;
}

// The main window's status bar shows the camera's temperature while the
// camera is connected, from the readings the cooler exchanges bring.
TEST(TemperatureStatus, ShownInTheStatusBarWhileTheCameraIsConnected)
{
    test::TestShell s;
    Program& p = s.t.program;
    const QList<TemperatureStatus*> found = s.frame->findChildren<TemperatureStatus*>();
    ASSERT_EQ(found.size(), 1);
    TemperatureStatus* status = found.front();
    EXPECT_FALSE(status->isVisible()) << "no camera yet";

    auto camera = std::make_shared<sim::SimCamera>(s.t.clock);
    p.settings.showInterfaceDetails = 'n';
    p.camera.bus = std::make_unique<sim::SimCameraBus>(camera);
    FindCamera(p);
    ASSERT_TRUE(p.camera.CameraPresent);
    status->refresh(); // what its timer does every second
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QString::fromUtf8("Sensor -- \u00B0C  Set -40 \u00B0C"));

    p.camera.CoolerSetPoint = -10;
    ASSERT_TRUE(CoolerExchange(p));
    status->refresh();
    EXPECT_EQ(status->text(), QString::fromUtf8("Sensor %1 \u00B0C  Set -10 \u00B0C").arg(p.camera.SensorTemperature));

    p.camera.CameraPresent = false; // unplugged
    status->refresh();
    EXPECT_FALSE(status->isVisible());
}

} // namespace
} // namespace kor
