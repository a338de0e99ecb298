#include "program/Program.h"

#include "camera/SlewAndSum.h"
#include "guiding/Guiding.h"
#include "messages/Messages.h"
#include "processing/AutoProcessing.h"
#include "settings/SettingsFile.h"

#include <algorithm>

namespace kor {

Program::Program(Paths p, ProgramServices services)
    : paths(std::move(p)),
      messages(services.messages),
      clock(services.clock),
      events(services.events),
      progress(services.progress)
{
    // Each new frame of a series goes through the auto-processing choices
    // when "Apply Auto-Processing" is ticked.
    exposure.autoProcess = RunAutoProcessing;
    // Frames of a multi-frame series are stacked on the drift they show.
    exposure.slewAndSum = [](Program& program, bool alternative) {
        return static_cast<int>(SlewAndSum(program, alternative));
    };
    // Guided exposures guide in the waits of the exposure.
    exposure.guidingStep = GuidedExposureStep;
}

int Program::startUp()
{
    const int result = static_cast<int>(LoadSettings(settings, paths, messages));
    workspace.SetGeometry();
    std::fill_n(workspace.Histogram256.data(), kHistogramBins, std::uint16_t(0));
    workspace.FillTestPatterns();
    return result;
}

void Program::Redisplay()
{
    if (m_redisplay)
        m_redisplay();
}

void Program::undoLastFilter()
{
    if (workspace.RestoreUndo() == UndoResult::OtherGeometry) {
        ShowMessage(messages, kMsgOwnText,
                    "Sorry, cannot undo: the last filter was applied to an image of another size (full frame or "
                    "binned)");
        return;
    }
    Redisplay();
}

void Program::undoLastColourFilter()
{
    switch (workspace.RestoreColourUndo()) {
    case UndoResult::NotColour: ShowMessage(messages, kMsgNotColour); return;
    case UndoResult::OtherGeometry:
        ShowMessage(messages, kMsgOwnText,
                    "Sorry, cannot undo: the last colour filter was applied to an image of another size (full frame "
                    "or binned)");
        return;
    case UndoResult::Restored: break;
    }
    Redisplay();
}

} // namespace kor
