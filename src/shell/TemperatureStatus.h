#pragma once

#include <QLabel>
#include <QTimer>

namespace kor {

class Program;

// The status bar's camera temperature: while the camera is connected, the
// sensor temperature of the last cooler reading and the set point, in degrees
// C as the camera panel shows them. It only reads what the program holds (the
// panel and its temperature monitor talk to the cooler), so it never sends the
// camera a command in the middle of an exposure; a timer keeps it current.
class TemperatureStatus final : public QLabel {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 1000;

    explicit TemperatureStatus(Program& program, QWidget* parent = nullptr);

    // Shows the program's current values, or hides itself without a camera.
    void refresh();

private:
    Program& m_program;
    QTimer m_timer;
};

// The text for a connected camera: "Sensor -12 °C  Set -40 °C"; the sensor
// reads "--" until the cooler has answered once, and a camera whose firmware
// has no cooler control shows only that.
QString temperatureStatusText(bool coolerAvailable, bool temperatureRead, int sensorC, int setPointC);

} // namespace kor
