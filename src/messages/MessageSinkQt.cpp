/*
 * Shows each notice as a modal box with an OK button, the stop icon becoming Qt's critical icon,
 * and beeps through the application.
 */
#include "messages/MessageSinkQt.h"

#include <QApplication>
#include <QMessageBox>

namespace kor {

void QtMessageSink::show(const Message& message)
{
    const QMessageBox::Icon icon = message.icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, QString::fromStdString(message.title), QString::fromStdString(message.text), QMessageBox::Ok);
    box.exec();
}

void QtMessageSink::beep()
{
    QApplication::beep();
}

} // namespace kor
