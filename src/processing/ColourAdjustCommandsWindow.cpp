/*
 * Connects each colour menu command to its operation. The balance and chromatism commands check
 * for a colour image first, open their dialog and, only when it is accepted, run the adjustment
 * under the wait cursor with the dialog's values. The other four run their operation under the
 * wait cursor straight away and leave the colour check to it.
 */
#include "processing/ColourAdjustCommandsWindow.h"

#include "messages/Messages.h"
#include "processing/ColourAdjust.h"
#include "processing/ColourAdjustDialog.h"
#include "program/Program.h"

#include <QApplication>
#include <QCursor>

namespace kor {

namespace {

template <typename Operation> void withWaitCursor(Operation operation)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    operation();
    QApplication::restoreOverrideCursor();
}

// The dialogs open only on a colour image.
bool colourImageOrMessage(Program& program)
{
    if (program.workspace.ColourImage)
        return true;
    ShowMessage(program.messages, kMsgNotColour);
    return false;
}

} // namespace

void colourBalanceCommand(Program& program, QWidget* parent)
{
    if (!colourImageOrMessage(program))
        return;
    // The histograms are counted once, before the dialog opens, so the pictures show the planes as
    // they stood when it opened.
    TColourBalanceDialog dialog(program, computeColourHistograms(program.workspace), parent);
    if (dialog.exec() == QDialog::Accepted)
        withWaitCursor([&] { ColourBalanceApply(program, dialog.balance(), dialog.saturation()); });
}

void balanceColourHistogramCommand(Program& program, QWidget*)
{
    withWaitCursor([&] { BalanceColourHistogram(program); });
}

void adjustChromatismCommand(Program& program, QWidget* parent)
{
    if (!colourImageOrMessage(program))
        return;
    TChromaticDialog dialog(program, parent);
    if (dialog.exec() == QDialog::Accepted)
        withWaitCursor([&] { AdjustChromatism(program, dialog.offsets()); });
}

void colourOverloadCommand(Program& program, QWidget*)
{
    withWaitCursor([&] { ColourOverloadSmoothing(program); });
}

void lowPassColourCommand(Program& program, QWidget*)
{
    withWaitCursor([&] { LowPassColourFilter(program); });
}

void antiAliasCommand(Program& program, QWidget*)
{
    withWaitCursor([&] { AntiAliasFilter(program); });
}

} // namespace kor
