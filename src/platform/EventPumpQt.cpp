/*
 * Runs the pending Qt events and reports whether, meanwhile, a key press, a left or right click
 * anywhere in the application, or a control's requestStop asked a long operation to stop.
 */
#include "platform/EventPumpQt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

namespace kor {

QtEventPump::QtEventPump()
{
    QCoreApplication::instance()->installEventFilter(this);
}

QtEventPump::~QtEventPump()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool QtEventPump::drain()
{
    // Cleared before, so only presses seen during this drain count, and both flags are cleared
    // after, so each stop is reported once.
    m_stopRequested = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const bool stop = m_stopRequested || m_stopByControl;
    m_stopRequested = false;
    m_stopByControl = false;
    return stop;
}

bool QtEventPump::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        m_stopRequested = true;
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            m_stopRequested = true;
    }
    // The event is only watched, never swallowed, so the press still reaches its widget.
    return QObject::eventFilter(watched, event);
}

} // namespace kor
