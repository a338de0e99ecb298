#pragma once

#include "platform/ProgressReporter.h"

#include <QProgressDialog>
#include <QString>

#include <functional>
#include <memory>

namespace kor {

// The small modeless progress window of long operations: an upper-case
// caption and a bar from 0 to 256. It is created on begin() and goes on end().
// An operation that can be stopped gets a "Stop" button; a timed one shows
// its seconds elapsed and remaining under the caption.
class TProgressDialog final : public ProgressReporter {
public:
    // `requestStop` is what "Stop" does: the same stop request the event pump
    // reports for a key press or a click. Without it no button is offered.
    explicit TProgressDialog(std::function<void()> requestStop = {});

    void begin(const std::string& caption) override;
    void setPosition(int position) override;
    void end() override;
    void offerStop() override;
    void setTime(std::uint32_t elapsedMs, std::uint32_t totalMs) override;

    // The window of the running operation; null between operations.
    QProgressDialog* window() const { return m_dialog.get(); }

private:
    std::function<void()> m_requestStop;
    std::unique_ptr<QProgressDialog> m_dialog;
    QString m_caption;
    QString m_time;
};

// "3 s elapsed, 7 s remaining": whole seconds, the elapsed ones rounded down
// and the remaining ones up, so that the two always add up to the total.
QString progressTimeText(std::uint32_t elapsedMs, std::uint32_t totalMs);

} // namespace kor
