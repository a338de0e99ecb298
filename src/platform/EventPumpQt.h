#pragma once

#include "platform/EventPump.h"

#include <QObject>

namespace kor {

// Pumps the Qt event loop and watches the whole application for key presses
// and left or right mouse-button presses, which ask a long operation to stop.
class QtEventPump final : public QObject, public EventPump {
    Q_OBJECT
public:
    QtEventPump();
    ~QtEventPump() override;

    bool drain() override;
    // A stop asked for by a control, such as the progress window's "Stop"
    // button: the next drain reports it as it reports a key press or a click.
    void requestStop() { m_stopByControl = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_stopRequested = false;
    bool m_stopByControl = false;
};

} // namespace kor
