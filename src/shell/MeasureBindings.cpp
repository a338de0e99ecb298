/*
 * Wires the star-picking and photometry commands into the command registry and routes the
 * picture's pointer moves and button releases to the picking code. One MeasureUi, held by a shared
 * pointer in every lambda that needs it, carries the picking and photometry state between events
 * and commands. Each event builds a fresh PickingView from the window's current scroll offset, and
 * its callbacks move the pointer and redraw the overlays from that same state. Commands that end a
 * picking mode restore the arrow cursor, and photometry shows a cross cursor until its dialog
 * reports that it has finished.
 */
#include "measure/Centroid.h"
#include "measure/Photometry.h"
#include "measure/PhotometryDialog.h"
#include "measure/Picking.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

#include <QCursor>

#include <memory>

namespace kor {

namespace {

// What the picking modes and the photometry window keep for the run.
struct MeasureUi {
    PickingState picking;
    PhotometryState photometry; // its target is kept from one opening to the next
};

QRect toRect(const PickRect& r)
{
    // A QRect built from two corners includes both of them, so left 10 and right 19 give a width
    // of 10.
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

// The view's marks follow the picking state.
void showMarks(TKOR_T53KWindow& window, const PickingState& state)
{
    DisplayOverlays& o = window.overlays;
    o.subFrame = state.rubberBand ? std::optional<QRect>(toRect(*state.rubberBand)) : std::nullopt;
    if (state.focusFrames)
        o.focusFrames = std::make_pair(toRect(state.focusFrames->first), toRect(state.focusFrames->second));
    else
        o.focusFrames.reset();
    // The guide star point is written only when the state holds one; without it the overlay keeps
    // whatever point it had.
    if (state.guideStarMark)
        o.guideStar = QPoint(state.guideStarMark->x, state.guideStarMark->y);
    // Schedules a repaint of the viewport so the changed overlays appear.
    window.viewport()->update();
}

PickingView viewOf(TKOR_T53KWindow& window, const std::shared_ptr<MeasureUi>& ui)
{
    // The offset is read when the view is built, so each event sees the scroll position of that
    // moment.
    const QPoint scroll = window.scrollOffset();
    PickingView view;
    view.scroll = {scroll.x(), scroll.y()};
    // The snap moves the pointer by picture pixels, which are larger or smaller on the screen when zoomed.
    view.movePointer = [&window](int dx, int dy) {
        QCursor::setPos(QCursor::pos() + window.pictureDeltaToScreen(dx, dy));
    };
    // The callback holds the shared state, so it draws the picking state as it stands when the
    // picking code calls it.
    view.redraw = [&window, ui] { showMarks(window, ui->picking); };
    return view;
}

} // namespace

// The commands of star picking and photometry, and the picture's click and
// pointer dispatcher.
void bindMeasureCommands(CommandRegistry& commands, CommandContext& c)
{
    // Every handler below holds this, so the state lives as long as any of them is bound.
    auto ui = std::make_shared<MeasureUi>();
    TKOR_T53KWindow& window = c.window;
    Program& program = c.program;

    window.onRelease = [&program, &window, ui](QPoint at, Qt::MouseButton button) {
        // Any button other than the right one counts as a left pick.
        PickingRelease(program, ui->picking, at.x(), at.y(),
                       button == Qt::RightButton ? PickButton::Right : PickButton::Left, viewOf(window, ui));
    };
    window.onMove = [&program, &window, ui](QPoint at) {
        PickingMove(program, ui->picking, at.x(), at.y(), viewOf(window, ui));
    };

    auto arrow = [&window] { window.viewport()->setCursor(Qt::ArrowCursor); };

    commands.bind(CommandId::PickGuideStar, [&program, arrow] {
        // The arrow comes back only when the command succeeds and the guide star mode is set
        // afterwards.
        if (PickGuideStarCommand(program) && program.measure.pickGuideStarMode)
            arrow();
    });
    commands.bind(CommandId::FocusFrameCentre, [&program, &window, ui, arrow] {
        FocusFrameCentreCommand(program, ui->picking);
        arrow();
        showMarks(window, ui->picking);
    });
    commands.bind(CommandId::DefaultFocusFrameCentre, [&program] { DefaultFocusFrameCentreCommand(program); });
    commands.bind(CommandId::PickSubFrame, [&program, arrow] {
        PickSubFrameCommand(program);
        arrow();
    });
    commands.bind(CommandId::DefaultSubFrameCentre, [&program] { DefaultSubFrameCentreCommand(program); });
    commands.bind(CommandId::Photometry, [&c, &program, &window, ui] {
        // A non-zero result means photometry did not open, so the cursor stays unchanged and no
        // dialog is shown.
        if (OpenPhotometry(program, ui->photometry) != 0)
            return;
        window.viewport()->setCursor(Qt::CrossCursor);
        // The dialog runs this when it is done, restoring the arrow and repainting the view.
        auto finished = [&window] {
            window.viewport()->setCursor(Qt::ArrowCursor);
            window.viewport()->update();
        };
        (new TPHDialog(program, ui->photometry, finished, &c.frame))->show();
    });
}

} // namespace kor
