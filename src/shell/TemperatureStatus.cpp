/*
 * Builds the status bar's temperature label and its text, refreshing once at construction and then
 * on each timer tick from values the program already holds.
 */
#include "shell/TemperatureStatus.h"

#include "program/Program.h"

namespace kor {

QString temperatureStatusText(bool coolerAvailable, bool temperatureRead, int sensorC, int setPointC)
{
    if (!coolerAvailable)
        return QStringLiteral("No cooler control");
    const QString sensor = temperatureRead ? QString::number(sensorC) : QStringLiteral("--");
    // A cooler that is present but not yet read, with a set point of -40, gives "Sensor -- °C  Set
    // -40 °C".
    return QStringLiteral("Sensor %1 \u00B0C  Set %2 \u00B0C").arg(sensor).arg(setPointC);
}

TemperatureStatus::TemperatureStatus(Program& program, QWidget* parent) : QLabel(parent), m_program(program)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setToolTip(QStringLiteral("Camera sensor temperature (last reading) and cooler set point"));
    m_timer.setInterval(kRefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TemperatureStatus::refresh);
    m_timer.start();
    // Called at once so the label is right before the first tick.
    refresh();
}

void TemperatureStatus::refresh()
{
    const CameraLink& camera = m_program.camera;
    if (!camera.CameraPresent) {
        // Hidden rather than emptied while no camera is present.
        hide();
        return;
    }
    setText(temperatureStatusText(camera.CoolerAvailable, camera.TemperatureRead, camera.SensorTemperature,
                                  camera.CoolerSetPoint));
    show();
}

} // namespace kor
