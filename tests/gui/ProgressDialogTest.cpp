#include "display/ProgressDialog.h"

#include "camera/Exposure.h"
#include "platform/EventPumpQt.h"
#include "program/Program.h"
#include "sim/SimCamera.h"
#include "sim/SimWheel.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kor {
namespace {

QProgressDialog* shownProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

QPushButton* stopButton(QProgressDialog* window)
{
    return window ? window->findChild<QPushButton*>() : nullptr;
}

TEST(ProgressDialog, ShowsTheCaptionAndPositionUntilTheEnd)
{
    TProgressDialog progress([] {});
    progress.begin("MEDIAN FILTER");
    QProgressDialog* shown = shownProgressWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->labelText(), QStringLiteral("MEDIAN FILTER"));
    EXPECT_EQ(shown->maximum(), 256);
    // A filter runs to completion: nothing offers to stop it.
    EXPECT_EQ(stopButton(shown), nullptr);
    progress.setPosition(128);
    EXPECT_EQ(shown->value(), 128);
    progress.setPosition(999);
    EXPECT_EQ(shown->value(), 256);
    progress.end();
    EXPECT_EQ(shownProgressWindow(), nullptr);
    progress.setPosition(3); // after the end: nothing to move
    progress.setTime(1000, 2000);
    progress.offerStop();
}

TEST(ProgressDialog, TimeTextAddsUpToTheTotal)
{
    struct Case {
        std::uint32_t elapsedMs, totalMs;
        const char* text;
    };
    const Case cases[] = {
        {0, 10000, "0 s elapsed, 10 s remaining"},     {2500, 10000, "2 s elapsed, 8 s remaining"},
        {9001, 10000, "9 s elapsed, 1 s remaining"},   {10000, 10000, "10 s elapsed, 0 s remaining"},
        {12000, 10000, "10 s elapsed, 0 s remaining"}, // a late last poll never shows a negative time
        {0, 1800000, "0 s elapsed, 1800 s remaining"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressTimeText(c.elapsedMs, c.totalMs).toStdString(), c.text) << c.elapsedMs;
}

TEST(ProgressDialog, StopAsksTheEventPumpForAStopAtItsNextDrain)
{
    QtEventPump events;
    TProgressDialog progress([&events] { events.requestStop(); });
    progress.begin("EXPOSURE UNDERWAY");
    progress.offerStop();
    QProgressDialog* shown = shownProgressWindow();
    QPushButton* stop = stopButton(shown);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(events.drain());
    stop->click(); // no mouse event reaches the pump's watch: only the button's own request
    EXPECT_TRUE(events.drain());
    EXPECT_FALSE(events.drain()) << "one press, one stop";
    // The window stays until the operation ends it.
    EXPECT_EQ(shownProgressWindow(), shown);
    // Closed from its title bar, it asks for the stop as well.
    shown->close();
    EXPECT_TRUE(events.drain());
    progress.end();
}

// A program whose progress window and event pump are the window's own, on
// the virtual clock, with the simulated camera plugged in and found.
struct WindowedCamera {
    test::TempDir dir;
    RecordingMessageSink messages;
    VirtualClock clock;
    QtEventPump events;
    TProgressDialog progress{[this] { events.requestStop(); }};
    Program program{Paths(dir.path() / "autosave"), {messages, clock, events, progress}};
    std::shared_ptr<sim::SimCamera> camera = std::make_shared<sim::SimCamera>(clock);
    std::shared_ptr<sim::SimWheel> wheel = std::make_shared<sim::SimWheel>();

    WindowedCamera()
    {
        program.settings.showInterfaceDetails = 'n';
        program.camera.bus = std::make_unique<sim::SimCameraBus>(camera);
        FindCamera(program);
        wheel->missing = true;
        program.wheel.link = std::make_unique<sim::SimWheelLink>(wheel);
        program.workspace.ExposureMode = 4;
        program.exposure.slewAndSum = nullptr;
    }

    // What the progress window showed each time the program let events
    // through: its text and whether it offered "Stop".
    struct Seen {
        QString text;
        bool stop;
    };

    // Takes one exposure as "Take Photo" does, watching the progress window
    // throughout; presses "Stop" once the window shows `stopAtText`.
    std::vector<Seen> take(char unit, int value, const QString& stopAtText = {})
    {
        std::vector<Seen> seen;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* window = progress.window();
            if (!window)
                return;
            QPushButton* stop = stopButton(window);
            seen.push_back({window->labelText(), stop && stop->isVisible()});
            if (stop && !stopAtText.isEmpty() && window->labelText().contains(stopAtText))
                stop->click();
        });
        watch.start();
        TakeExposure(program, [&](Program& p) {
            p.exposure.ExposureUnit = unit;
            p.exposure.ExposureValue = std::int16_t(value);
            p.exposure.ExposureCount = 1;
            return PanelResult::TakePhoto;
        });
        return seen;
    }
};

bool anyStop(const std::vector<WindowedCamera::Seen>& seen)
{
    for (const auto& s : seen)
        if (s.stop)
            return true;
    return false;
}

TEST(ProgressDialog, ExposureShowsItsTimeAndStopsBeforeTheReadoutWhenStopIsPressed)
{
    WindowedCamera w;
    const std::uint32_t start = w.clock.nowMs();
    const auto seen = w.take('s', 10, QStringLiteral("3 s elapsed"));
    EXPECT_TRUE(w.program.exposure.AbortFrame) << "the frame is not read";
    EXPECT_EQ(w.messages.beeps, 1) << "the stop is answered as a click is";
    const std::uint32_t ran = elapsedMs(start, w.clock.nowMs());
    EXPECT_GE(ran, 3000u);
    EXPECT_LT(ran, 5000u);
    EXPECT_EQ(w.progress.window(), nullptr) << "the window goes with the exposure";

    bool sawTime = false;
    for (const auto& s : seen) {
        EXPECT_FALSE(s.text.startsWith(QStringLiteral("READING"))) << s.text.toStdString();
        if (s.text == QStringLiteral("EXPOSURE UNDERWAY\n2 s elapsed, 8 s remaining")) {
            sawTime = true;
            EXPECT_TRUE(s.stop);
        }
    }
    EXPECT_TRUE(sawTime);
}

TEST(ProgressDialog, ExposureRunsToItsReadoutWithoutAPress)
{
    WindowedCamera w;
    const auto seen = w.take('s', 2);
    EXPECT_FALSE(w.program.exposure.AbortFrame);
    EXPECT_EQ(w.messages.beeps, 0);
    ASSERT_FALSE(seen.empty());
    // The readout cannot be stopped while the camera sends: no button there.
    bool sawReadout = false;
    for (const auto& s : seen)
        if (s.text.startsWith(QStringLiteral("READING"))) {
            sawReadout = true;
            EXPECT_FALSE(s.stop);
        }
    EXPECT_TRUE(sawReadout);
    EXPECT_TRUE(anyStop(seen));
}

TEST(ProgressDialog, ShortExposuresTheCameraOrATightLoopTimesOfferNoStop)
{
    // Camera-timed up to a second; tenths up to 3.2 s are timed in a loop that lets no event through.
    const std::pair<char, int> shortOnes[] = {{'q', 5}, {'t', 10}, {'s', 1}, {'t', 30}};
    for (const auto& [unit, value] : shortOnes) {
        WindowedCamera w;
        const auto seen = w.take(unit, value);
        EXPECT_FALSE(anyStop(seen)) << unit << value;
        EXPECT_FALSE(w.program.exposure.AbortFrame) << unit << value;
    }
}

} // namespace
} // namespace kor
