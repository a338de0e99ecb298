#include "display/ProgressDialog.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>

namespace kor {

QString progressTimeText(std::uint32_t elapsedMs, std::uint32_t totalMs)
{
    elapsedMs = std::min(elapsedMs, totalMs);
    const std::uint32_t elapsed = elapsedMs / 1000;
    const std::uint32_t remaining = (totalMs - elapsedMs + 999) / 1000;
    return QStringLiteral("%1 s elapsed, %2 s remaining").arg(elapsed).arg(remaining);
}

TProgressDialog::TProgressDialog(std::function<void()> requestStop) : m_requestStop(std::move(requestStop)) {}

void TProgressDialog::begin(const std::string& caption)
{
    m_caption = QString::fromStdString(caption);
    m_time.clear();
    m_dialog = std::make_unique<QProgressDialog>();
    m_dialog->setWindowTitle(m_caption);
    m_dialog->setLabelText(m_caption);
    m_dialog->setCancelButton(nullptr); // until the operation says it can be stopped
    m_dialog->setRange(0, kProgressRange);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false); // the bar stays full until the operation ends
    m_dialog->setAutoClose(false);
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setValue(0);
    m_dialog->show();
    // Paint the window now: the operation does not pump messages while it runs.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressDialog::setPosition(int position)
{
    if (!m_dialog)
        return;
    m_dialog->setValue(std::clamp(position, 0, kProgressRange));
    m_dialog->repaint();
}

void TProgressDialog::end()
{
    m_dialog.reset();
}

void TProgressDialog::offerStop()
{
    if (!m_dialog || !m_requestStop)
        return;
    auto* stop = new QPushButton(QStringLiteral("Stop"));
    stop->setToolTip(QStringLiteral("Stop, as a key press or a click does"));
    m_dialog->setCancelButton(stop);
    // The operation decides when it has stopped and closes the window itself:
    // the button does not cancel the window as a progress dialog's would.
    QObject::disconnect(stop, nullptr, m_dialog.get(), nullptr);
    // Acted on at the press, like the click the operation watches for, so
    // the release cannot leave a second stop request for what runs next.
    QObject::connect(stop, &QPushButton::pressed, m_dialog.get(), [this] { m_requestStop(); });
    // Closing the window from its title bar stops the operation too, rather
    // than leaving it running with no window.
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(), [this] { m_requestStop(); });
}

void TProgressDialog::setTime(std::uint32_t elapsedMs, std::uint32_t totalMs)
{
    if (!m_dialog)
        return;
    const QString time = progressTimeText(elapsedMs, totalMs);
    if (time == m_time)
        return;
    m_time = time;
    m_dialog->setLabelText(m_caption + QLatin1Char('\n') + m_time);
}

} // namespace kor
