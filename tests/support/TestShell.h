#pragma once

#include "measure/MeasureState.h"
#include "shell/MainWindow.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QMouseEvent>

#include <memory>
#include <vector>

namespace kor::test {

// The main window shown on a fresh program's start-up pattern (row r holds
// r x 25), with real mouse input for the picture and a look-up of the
// modeless windows it has open.
struct TestShell {
    TestProgram t;
    std::unique_ptr<TKOR_T53KFrame> frame;
    MeasureState& m = t.program.measure;

    TestShell()
    {
        t.program.startUp();
        frame = std::make_unique<TKOR_T53KFrame>(t.program);
        frame->show();
    }

    QWidget* viewport() { return frame->client()->viewport(); }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF local(at);
        QMouseEvent event(type, local, viewport()->mapToGlobal(local), button,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, at, button); }
    void move(QPoint at) { mouse(QEvent::MouseMove, at); }

    // The frame's open windows of one kind; windows closed with delete-on-close are gone.
    template <typename Window> std::vector<Window*> windows()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<Window*> found = frame->findChildren<Window*>();
        return {found.begin(), found.end()};
    }
};

} // namespace kor::test
