/*
 * Provides the main window: a scroll area that paints the current picture at one zoom step or
 * fitted to the window, with guide marks on top, and the frame around it. The frame builds the
 * menus, tool bar and status bar from the command tables. The client converts view positions
 * through viewGeometry and mapWindowToImage, so painting, the mouse callbacks, the pointer
 * read-out and zoom anchoring all use one mapping. The frame owns the command registry and the
 * context its handlers use, and menu and tool-bar actions reach the registry through runCommand,
 * which checks the command's enable rule. Enabled, checked and icon states are refreshed after
 * each command, whenever a menu opens and on every redisplay. The frame sets the program's
 * redisplay callback and clears it again in its destructor.
 */
#include "shell/MainWindow.h"

#include "files/RawFile.h"
#include "measure/Analysis.h"
#include "messages/Messages.h"
#include "settings/Settings.h"
#include "shell/CommandRegistration.h"
#include "shell/NightVision.h"
#include "shell/TemperatureStatus.h"
#include "shell/ToolIcons.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace kor {

namespace {

// Frame size at start-up, in pixels.
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;
// Scroll ranges used only until the first resetScrollRanges call replaces them.
constexpr int kInitialScrollWidth = 1200;
constexpr int kInitialScrollHeight = 1000;
constexpr int kBarFontPoints = 10;
constexpr int kGlyphSize = 24;
// Cross half-lengths in screen pixels, so the marks keep their size at every zoom.
constexpr int kCentreCrossHalf = 40;
constexpr int kGuideStarCrossHalf = 20;
constexpr int kGuiderCrossHalf = 15;

// The settings' background colour as a QColor; callers apply night vision themselves.
QColor settingsBackground(const Settings& settings)
{
    const Rgb bg = backgroundColour(settings);
    return QColor(bg.red, bg.green, bg.blue);
}

constexpr int kWheelNotch = 120; // eighths of a degree per wheel step

// Draws a one-pixel cross that spans 2 * half + 1 pixels each way, in the night colour while night
// vision is on.
void drawCross(QPainter& p, QPoint centre, int half, const QColor& colour)
{
    p.setPen(QPen(nightVisionOn() ? nightColour(colour) : colour, 1));
    p.drawLine(centre.x() - half, centre.y(), centre.x() + half, centre.y());
    p.drawLine(centre.x(), centre.y() - half, centre.x(), centre.y() + half);
}

// Lights the caps lock, num lock and overtype indicators as their keys are pressed.
// An application filter sees a key press once for the window it arrives at and
// again for every widget it is passed on to, so only the window's copy counts.
class KeyModeFilter : public QObject {
public:
    KeyModeFilter(QLabel* caps, QLabel* num, QLabel* overtype, QObject* parent)
        : QObject(parent), m_caps(caps), m_num(num), m_overtype(overtype)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeats are ignored, so holding a key down flips its indicator only once.
            if (!key->isAutoRepeat()) {
                // The labels start greyed (see buildStatusBar), and each press flips the enabled
                // state.
                if (key->key() == Qt::Key_CapsLock)
                    m_caps->setEnabled(!m_caps->isEnabled());
                else if (key->key() == Qt::Key_NumLock)
                    m_num->setEnabled(!m_num->isEnabled());
                else if (key->key() == Qt::Key_Insert)
                    m_overtype->setEnabled(!m_overtype->isEnabled());
            }
        }
        // The event is never consumed, so every key still reaches its widget.
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* m_caps;
    QLabel* m_num;
    QLabel* m_overtype;
};

} // namespace

// ---- client window ----

TKOR_T53KWindow::TKOR_T53KWindow(Program& program, QWidget* parent) : QAbstractScrollArea(parent), m_program(program)
{
    // With the bars always shown, the viewport's size does not change when the ranges do.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setRange(0, kInitialScrollWidth);
    verticalScrollBar()->setRange(0, kInitialScrollHeight);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    // paintEvent covers every viewport pixel, so Qt is told not to clear the background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets moves without a pressed button reach mouseMoveEvent for the read-out.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    m_program.workspace.FitToWindow = false;
}

QString TKOR_T53KWindow::caption() const
{
    return QString::fromStdString(windowCaption(m_program.files));
}

// Maps the view's top-left corner through the same mapping as clicks use.
QPoint TKOR_T53KWindow::scrollOffset() const
{
    const ViewPosition corner = mapToImage({0, 0});
    return {corner.pictureX, corner.pictureY};
}

ViewGeometry TKOR_T53KWindow::viewGeometry() const
{
    const Workspace& ws = m_program.workspace;
    ViewGeometry g;
    // Without a picture, the sizes are zero and fitting is off, whatever the workspace says.
    g.pictureWidth = m_display.hasPicture() ? ws.DisplayWidth : 0;
    g.pictureHeight = m_display.hasPicture() ? ws.DisplayHeight : 0;
    g.viewWidth = viewport()->width();
    g.viewHeight = viewport()->height();
    g.scrollX = horizontalScrollBar()->value();
    g.scrollY = verticalScrollBar()->value();
    g.zoom = zoom();
    g.fitToWindow = ws.FitToWindow && m_display.hasPicture();
    // A binned display halves the picture, which the mapping takes as a factor of 2.
    g.displayFactor = ws.BinDisplay ? 2 : 1;
    return g;
}

ViewPosition TKOR_T53KWindow::mapToImage(QPoint viewPosition) const
{
    return mapWindowToImage(viewGeometry(), viewPosition.x(), viewPosition.y());
}

// Uses integer division, so results truncate. For example, with screen 1 and picture 2, dx = 3
// gives 1.
QPoint TKOR_T53KWindow::pictureDeltaToScreen(int dx, int dy) const
{
    const ZoomStep z = zoom();
    return {dx * z.screen / z.picture, dy * z.screen / z.picture};
}

void TKOR_T53KWindow::setZoomStep(int step, std::optional<QPoint> anchor)
{
    // Out-of-range steps are clamped to the first or last entry of kZoomSteps.
    step = std::clamp(step, 0, int(kZoomSteps.size()) - 1);
    Workspace& ws = m_program.workspace;
    // Asking for the current step while fitted still leaves fit mode and anchors the picture
    // point.
    if (step == m_zoomStep && !ws.FitToWindow)
        return;
    const QPoint at = anchor.value_or(viewport()->rect().center());
    // The picture point under the anchor, to the sub-pixel.
    const ViewGeometry before = viewGeometry();
    double pictureX = 0, pictureY = 0;
    // Fitted, the picture is stretched over the whole view. With a view 800 wide and a picture
    // 1600 wide, at.x = 100 gives pictureX = 200.
    if (before.fitToWindow) {
        pictureX = before.viewWidth > 0 ? double(at.x()) * before.pictureWidth / before.viewWidth : 0.0;
        pictureY = before.viewHeight > 0 ? double(at.y()) * before.pictureHeight / before.viewHeight : 0.0;
    } else {
        // Scrolled, the screen position plus scroll is scaled to the picture. With picture 1 and
        // screen 2, at.x = 100 and scrollX = 300 give 200.
        pictureX = double(at.x() + before.scrollX) * before.zoom.picture / before.zoom.screen;
        pictureY = double(at.y() + before.scrollY) * before.zoom.picture / before.zoom.screen;
    }
    // The new zoom and ranges must be in place before the scroll values are set, or setValue would
    // clamp them to the old ranges.
    ws.FitToWindow = false;
    m_zoomStep = step;
    resetScrollRanges(false);
    const WindowPoint scroll = scrollKeeping(zoom(), pictureX, pictureY, at.x(), at.y());
    // The rounded values are clamped by the scroll bars to their new ranges.
    horizontalScrollBar()->setValue(int(std::lround(scroll.x)));
    verticalScrollBar()->setValue(int(std::lround(scroll.y)));
    viewport()->update();
}

void TKOR_T53KWindow::zoomBy(int steps, std::optional<QPoint> anchor)
{
    setZoomStep(m_zoomStep + steps, anchor);
}

void TKOR_T53KWindow::redisplay()
{
    // The scroll position is kept, and the new ranges clamp it if the picture shrank.
    m_display.redisplay(m_program);
    resetScrollRanges(false);
}

void TKOR_T53KWindow::resetScrollRanges(bool scrollToOrigin)
{
    const Workspace& ws = m_program.workspace;
    const QSize client = viewport()->size();
    // For example, a zoomed width of 2000 in a client 800 wide gives a range of 0 to 1200. When
    // the picture is fitted or fits the client, both ranges become 0.
    const int width = zoomedLength(ws.DisplayWidth, zoom());
    const int height = zoomedLength(ws.DisplayHeight, zoom());
    const bool fits = !m_display.hasPicture() || (width <= client.width() && height <= client.height());
    if (ws.FitToWindow || fits) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    } else {
        horizontalScrollBar()->setRange(0, std::max(0, width - client.width()));
        verticalScrollBar()->setRange(0, std::max(0, height - client.height()));
    }
    // The page step is at least 1, even for an empty viewport.
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    if (scrollToOrigin) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    viewport()->update();
}

QImage TKOR_T53KWindow::pictureImage() const
{
    const DisplayPicture* picture = m_display.picture();
    if (!picture)
        return {};
    // Rows are copied one by one because QImage pads each scan line to 4 bytes while the indices
    // are packed. For example, a width of 1001 is copied as 1001 bytes into a 1004-byte line.
    if (picture->indexed) {
        QImage image(picture->width, picture->height, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (const auto& e : picture->palette)
            table.push_back(qRgb(e.red, e.green, e.blue));
        image.setColorTable(table);
        for (int y = 0; y < picture->height; ++y)
            std::memcpy(image.scanLine(y), picture->indices.data() + std::size_t(y) * picture->width,
                        std::size_t(picture->width));
        return image;
    }
    // copy() gives the image its own pixels, independent of the picture's buffer.
    return QImage(reinterpret_cast<const uchar*>(picture->rgb32.data()), picture->width, picture->height,
                  picture->width * 4, QImage::Format_RGB32)
        .copy();
}

void TKOR_T53KWindow::paintPicture(const DisplayPicture& picture, const QColor& background)
{
    const QSize client = viewport()->size();
    // The buffer is rebuilt only when the viewport size changes.
    if (m_paintBuffer.size() != client)
        m_paintBuffer = QImage(client, QImage::Format_RGB32);
    const ViewGeometry g = viewGeometry();
    if (!g.fitToWindow && g.zoom == ZoomStep{}) {
        // Only the visible part of the picture is copied; the whole picture was
        // converted once, when it was read back.
        paintScrolledView(&picture, g.scrollX, g.scrollY, client.width(), client.height(), background.rgb(),
                          reinterpret_cast<std::uint32_t*>(m_paintBuffer.bits()),
                          int(m_paintBuffer.bytesPerLine() / 4));
        return;
    }
    // Wraps the picture's pixels without copying them, so the picture must outlive this painter
    // pass.
    const QImage whole(reinterpret_cast<const uchar*>(picture.rgb32.data()), picture.width, picture.height,
                       picture.width * 4, QImage::Format_RGB32);
    QPainter p(&m_paintBuffer);
    p.fillRect(m_paintBuffer.rect(), background);
    if (g.fitToWindow) {
        // Stretches to the whole buffer, ignoring the picture's aspect ratio.
        p.drawImage(m_paintBuffer.rect(), whole);
        return;
    }
    // The picture pixels in view, drawn scaled: whole pixels as squares when
    // enlarged, smoothed when reduced so that faint stars do not drop out.
    const ViewPosition first = mapWindowToImage(g, 0, 0);
    const ViewPosition last = mapWindowToImage(g, client.width() - 1, client.height() - 1);
    // The view's corners are mapped to picture pixels and clipped to the picture. Scrolled beyond
    // the picture, the buffer keeps only the background fill.
    const QRect source = QRect(QPoint(first.pictureX, first.pictureY), QPoint(last.pictureX, last.pictureY))
                             .intersected(QRect(0, 0, picture.width, picture.height));
    if (source.isEmpty())
        return;
    const WindowPoint topLeft = mapPictureToWindow(g, source.left(), source.top());
    // The +1 takes the far edge of the last pixel, so it is drawn in full.
    const WindowPoint bottomRight = mapPictureToWindow(g, source.right() + 1, source.bottom() + 1);
    // Smoothing applies only while reducing, when several picture pixels share one screen pixel.
    p.setRenderHint(QPainter::SmoothPixmapTransform, g.zoom.picture > 1);
    p.drawImage(QRectF(QPointF(topLeft.x, topLeft.y), QPointF(bottomRight.x, bottomRight.y)), whole, source);
}

void TKOR_T53KWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QColor background = settingsBackground(m_program.settings);
    const DisplayPicture* picture = m_display.picture();
    const Workspace& ws = m_program.workspace;

    if (!picture) {
        // With no picture, the background is filled straight onto the viewport and the buffer is
        // left alone.
        painter.fillRect(viewport()->rect(), nightVisionOn() ? nightColour(background) : background);
        return;
    }
    paintPicture(*picture, background);
    // The night conversion runs on the buffer after the picture is drawn and before any mark.
    if (nightVisionOn())
        toNightImage(m_paintBuffer);
    painter.drawImage(0, 0, m_paintBuffer);

    // Marks are drawn only while the picture is not fitted to the window.
    if (!ws.FitToWindow) {
        const ViewGeometry g = viewGeometry();
        // Marks are placed through the same geometry as the picture, and keep
        // their size on the screen at every zoom.
        const auto at = [&g](QPoint p) {
            const WindowPoint w = mapPictureToWindow(g, p.x(), p.y());
            // floor keeps positions left of or above the view consistent instead of rounding them
            // toward zero.
            return QPoint(int(std::floor(w.x)), int(std::floor(w.y)));
        };
        const auto rect = [&at](const QRect& r) { return QRect(at(r.topLeft()), at(r.bottomRight())); };
        const auto pen = [](const QColor& c) { return QPen(nightVisionOn() ? nightColour(c) : c, 1); };
        if (overlays.guideStar)
            drawCross(painter, at(*overlays.guideStar), kGuideStarCrossHalf, Qt::green);
        if (overlays.guiderSmallFrame)
            drawCross(painter, at(*overlays.guiderSmallFrame), kGuiderCrossHalf, Qt::red);
        painter.setBrush(Qt::NoBrush);
        if (overlays.subFrame) {
            painter.setPen(pen(Qt::red));
            painter.drawRect(rect(*overlays.subFrame));
        }
        if (overlays.focusFrames) {
            painter.setPen(pen(Qt::gray));
            painter.drawRect(rect(overlays.focusFrames->first));
            painter.drawRect(rect(overlays.focusFrames->second));
        }
        // The centre cross uses the display size, with integer halves.
        if (ws.ShowCentre)
            drawCross(painter, at({ws.DisplayWidth / 2, ws.DisplayHeight / 2}), kCentreCrossHalf, Qt::red);
    }
}

void TKOR_T53KWindow::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes the ranges; the scroll position is kept, clamped.
    resetScrollRanges(false);
}

void TKOR_T53KWindow::scrollContentsBy(int, int)
{
    // Nothing is shifted in place: paintEvent reads the scroll values, so the whole view is
    // repainted.
    viewport()->update();
}

void TKOR_T53KWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only left and right releases are passed on, in picture coordinates.
    if (onRelease && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        const ViewPosition at = mapToImage(event->position().toPoint());
        onRelease(QPoint(at.pictureX, at.pictureY), event->button());
    }
}

void TKOR_T53KWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Mapped once and shared by the picking callback and the read-out.
    const ViewPosition at = mapToImage(event->position().toPoint());
    if (onMove)
        onMove(QPoint(at.pictureX, at.pictureY));
    if (onPointer)
        onPointer(at);
}

bool TKOR_T53KWindow::viewportEvent(QEvent* event)
{
    // On leaving, a default ViewPosition is sent so the read-out can clear.
    if (event->type() == QEvent::Leave && onPointer)
        onPointer(ViewPosition{});
    return QAbstractScrollArea::viewportEvent(event);
}

void TKOR_T53KWindow::wheelEvent(QWheelEvent* event)
{
    // Without Ctrl, the wheel scrolls as usual.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Ctrl+wheel zooms around the pointer, one step per notch.
    m_wheelAngle += event->angleDelta().y();
    // Partial turns accumulate. For example, three trackpad deltas of 40 make one step, and -240
    // makes -2 steps. Truncation toward zero keeps the remainder's sign.
    const int steps = m_wheelAngle / kWheelNotch;
    m_wheelAngle -= steps * kWheelNotch;
    if (steps != 0)
        zoomBy(steps, event->position().toPoint());
    event->accept();
}

// ---- frame ----

TKOR_T53KFrame::TKOR_T53KFrame(Program& program, QWidget* parent)
    : QMainWindow(parent), m_program(program), m_client(new TKOR_T53KWindow(program, this))
{
    setCentralWidget(m_client);
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    // Night vision as the user last left it, before anything is drawn.
    applyNightVision(loadNightVision(m_program.paths));

    buildMenus();
    buildToolBar();
    buildStatusBar();
    addStatusWidget(new TemperatureStatus(m_program));
    resize(kFrameWidth, kFrameHeight);
    move(0, 0); // the frame, decorations included, at the screen origin
    setWindowTitle(m_client->caption());

    // The title and command states follow every redisplay.
    m_program.setRedisplay([this] {
        m_client->redisplay();
        setWindowTitle(m_client->caption());
        updateCommandStates();
    });
    // The context holds references to the program, frame, client and registry, so it is owned here
    // and lives as long as they do.
    m_context = std::make_unique<CommandContext>(CommandContext{m_program, *this, *m_client, m_commands});
    registerCommands(m_commands, *m_context);
    // Binds the view commands after the registered ones.
    bindViewCommands();
    m_client->onPointer = [this](const ViewPosition& at) { m_pointerReadout->setText(pointerText(at)); };
    // Shows or hides the telescope button for the loaded settings and sets the first states.
    updateTelescopeButton();
    updateCommandStates();
}

TKOR_T53KFrame::~TKOR_T53KFrame()
{
    // Cleared so that the program cannot call into a destroyed frame.
    m_program.setRedisplay({});
}

QPrinter& TKOR_T53KFrame::printer()
{
    // Created on first use and kept for the frame's lifetime.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void TKOR_T53KFrame::buildMenus()
{
    // One action per command table entry, each routed through runCommand and stored by id.
    for (const CommandInfo& info : commandTable()) {
        auto* act = new QAction(QString::fromLatin1(info.text), this);
        if (info.hint[0] != '\0')
            act->setStatusTip(QString::fromLatin1(info.hint));
        if (info.shortcut[0] != '\0') {
            act->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
            // The shortcut works anywhere in this window, not only in the focused widget.
            act->setShortcutContext(Qt::WindowShortcut);
        }
        act->setCheckable(info.checkable);
        const CommandId id = info.id;
        connect(act, &QAction::triggered, this, [this, id] { runCommand(id); });
        // Shortcuts work whether or not their menu is open.
        addAction(act);
        m_actions[id] = act;
    }
    for (const MenuBarEntry& entry : menuBarLayout()) {
        // Top-level entries sit on the menu bar itself. Other entries collect, by title, every
        // command whose menu name matches.
        if (entry.topLevelItem) {
            menuBar()->addAction(m_actions.at(entry.item));
            continue;
        }
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(entry.title));
        // States are refreshed as each menu opens, so it never shows stale greying.
        connect(menu, &QMenu::aboutToShow, this, &TKOR_T53KFrame::updateCommandStates);
        for (const CommandInfo& info : commandTable())
            if (info.menu && std::strcmp(info.menu, entry.title) == 0)
                menu->addAction(m_actions.at(info.id));
    }
}

void TKOR_T53KFrame::buildToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("Tool bar"), this);
    QFont font = m_toolBar->font();
    font.setPointSize(kBarFontPoints);
    m_toolBar->setFont(font);
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(kGlyphSize, kGlyphSize));
    using K = ToolBarEntry::Kind;
    for (const ToolBarEntry& entry : toolBarLayout()) {
        switch (entry.kind) {
        case K::Separator: m_toolBar->addSeparator(); break;
        // Narrow and plain separators look the same here.
        case K::NarrowSeparator: m_toolBar->addSeparator(); break;
        // A 12-pixel gap between two separators.
        case K::WideSeparator: {
            auto* gap = new QWidget(m_toolBar);
            gap->setFixedWidth(kGlyphSize / 2);
            m_toolBar->addSeparator();
            m_toolBar->addWidget(gap);
            m_toolBar->addSeparator();
            break;
        }
        case K::Button: {
            QAction* act = m_actions.at(entry.command);
            // The display-stretch place holds one of two buttons, by the flag.
            if (entry.command == CommandId::UseDisplayStretch) {
                m_toolBar->addAction(act);
                QAction* other = m_actions.at(CommandId::DontUseDisplayStretch);
                m_iconNames.emplace_back(act, toolBarIconName(entry.command));
                m_iconNames.emplace_back(other, toolBarIconName(CommandId::DontUseDisplayStretch));
                m_toolBar->addAction(other);
                break;
            }
            if (entry.command == CommandId::TelescopeControl) {
                // A button of its own, so that removing it leaves the menu item in place.
                m_telescopeButton = new QAction(act->text(), this);
                m_iconNames.emplace_back(m_telescopeButton, toolBarIconName(entry.command));
                m_telescopeButton->setStatusTip(act->statusTip());
                connect(m_telescopeButton, &QAction::triggered, this,
                        [this] { runCommand(CommandId::TelescopeControl); });
                m_toolBar->addAction(m_telescopeButton);
                break;
            }
            // BinHighResDisplay is left out of m_iconNames because drawToolBarIcons sets its icon
            // from BinDisplay.
            if (entry.command != CommandId::BinHighResDisplay) // its two looks are swapped by its flag
                m_iconNames.emplace_back(act, toolBarIconName(entry.command));
            m_toolBar->addAction(act);
            break;
        }
        }
    }
    drawToolBarIcons();
    // Hints on entering a button: the status bar text, or the command's name where it has none.
    for (QAction* act : m_toolBar->actions())
        if (!act->isSeparator())
            act->setToolTip(act->statusTip().isEmpty() ? act->text().section('\t', 0, 0).remove('&').trimmed()
                                                       : act->statusTip());
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void TKOR_T53KFrame::drawToolBarIcons()
{
    // Every named icon is redrawn in the current palette's button text colour.
    const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
    for (const auto& [act, name] : m_iconNames)
        act->setIcon(toolBarIcon(name, ink));
    m_binOffGlyph = toolBarIcon(toolBarIconName(CommandId::BinHighResDisplay), ink);
    m_binOnGlyph = toolBarIcon(toolBarOnIconName(CommandId::BinHighResDisplay), ink);
    m_actions.at(CommandId::BinHighResDisplay)->setIcon(m_program.workspace.BinDisplay ? m_binOnGlyph : m_binOffGlyph);
}

void TKOR_T53KFrame::bindViewCommands()
{
    Workspace& ws = m_program.workspace;
    m_commands.bind(CommandId::ZoomIn, [this] { m_client->zoomBy(1); });
    m_commands.bind(CommandId::ZoomOut, [this] { m_client->zoomBy(-1); });
    m_commands.bind(CommandId::ActualSize, [this] { m_client->setZoomStep(kActualSizeStep); });
    // Ctrl+= is the same key as Ctrl++ without Shift on most keyboards.
    QAction* zoomIn = m_actions.at(CommandId::ZoomIn);
    // Keeps the table's shortcut and adds Ctrl+= alongside it.
    zoomIn->setShortcuts({zoomIn->shortcut(), QKeySequence(QStringLiteral("Ctrl+="))});

    m_commands.bind(
        CommandId::ScreenAutoStretch,
        [this, &ws] {
            ws.ScreenStretch = !ws.ScreenStretch;
            // The stretch flag always flips, but a redisplay runs only when a picture is shown.
            if (m_client->display().hasPicture())
                m_program.Redisplay();
        },
        [&ws] { return ws.ScreenStretch; });
    m_commands.bind(
        CommandId::NightVision,
        [this] {
            const bool on = !nightVisionOn();
            applyNightVision(on);
            drawToolBarIcons();
            m_client->viewport()->update();
            // The setting is applied before saving, so a failed save still leaves night vision on
            // for this run.
            const std::string failure = saveNightVision(m_program.paths, on);
            if (!failure.empty())
                ShowMessage(m_program.messages, kMsgOwnText,
                            ("Night Vision is on for this run only: " + failure).c_str());
        },
        [] { return nightVisionOn(); });
}

void TKOR_T53KFrame::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    QFont font = bar->font();
    font.setPointSize(kBarFontPoints);
    bar->setFont(font);
    const auto indicator = [&](const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), bar);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Indicators start greyed; KeyModeFilter flips them on key presses.
        label->setEnabled(false);
        bar->addPermanentWidget(label);
        return label;
    };
    // The start-up text is the bar's standing text: a menu or tool-bar hint
    // covers it while it is shown, and it comes back when the hint ends.
    m_startupText = new QLabel(QStringLiteral("KOR T53K Camera Control and Image processing program"), bar);
    // A stretch of 1 lets the text take the free width left of the permanent widgets.
    bar->addWidget(m_startupText, 1);
    // The slot other parts of the program put their permanent widgets in.
    m_statusSlot = new QWidget(bar);
    m_statusSlot->setObjectName(QStringLiteral("statusSlot"));
    auto* slotLayout = new QHBoxLayout(m_statusSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    bar->addPermanentWidget(m_statusSlot);
    m_pointerReadout = new QLabel(bar);
    m_pointerReadout->setObjectName(QStringLiteral("pointerReadout"));
    m_pointerReadout->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    bar->addPermanentWidget(m_pointerReadout);
    m_capsIndicator = indicator("CAPS");
    m_numIndicator = indicator("NUM");
    m_overtypeIndicator = indicator("OVR");
    // The filter is installed application-wide but owned by the frame, so it goes away with the
    // frame.
    qApp->installEventFilter(new KeyModeFilter(m_capsIndicator, m_numIndicator, m_overtypeIndicator, this));
}

void TKOR_T53KFrame::addStatusWidget(QWidget* widget)
{
    m_statusSlot->layout()->addWidget(widget);
    // A widget that was explicitly hidden before being added stays hidden.
    if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

QString TKOR_T53KFrame::pointerText(const ViewPosition& at) const
{
    const Workspace& ws = m_program.workspace;
    // Positions off the picture or outside the image give empty text.
    if (!at.onPicture || at.imageX < 0 || at.imageY < 0 || at.imageX >= ws.ImageWidth || at.imageY >= ws.ImageHeight)
        return {};
    const PixelValues v = pixelValues(ws, at.imageX, at.imageY);
    // The fields are right-aligned to fixed widths. For example, X 12 shows as "X   12".
    const QString where = QStringLiteral("X %1  Y %2").arg(at.imageX, 4).arg(at.imageY, 4);
    if (ws.ColourImage)
        return where + QStringLiteral("   R %1  G %2  B %3").arg(v.red, 5).arg(v.green, 5).arg(v.blue, 5);
    return where + QStringLiteral("   Value %1").arg(v.luminance, 5);
}

QAction* TKOR_T53KFrame::action(CommandId id) const
{
    const auto it = m_actions.find(id);
    // Returns null for an id with no action instead of throwing.
    return it == m_actions.end() ? nullptr : it->second;
}

bool TKOR_T53KFrame::ruleAllows(EnableRule rule) const
{
    switch (rule) {
    case EnableRule::Always: return true;
    // Allowed for any telescope type other than 'n'.
    case EnableRule::TelescopeSet: return m_program.settings.telescopeType != 'n';
    case EnableRule::PictureShown: return m_client->display().hasPicture();
    }
    // Reached only for a value that is not one of the listed rules.
    return true;
}

void TKOR_T53KFrame::runCommand(CommandId id)
{
    const CommandInfo& info = commandInfo(id);
    // A command its rule forbids is skipped silently, and states are refreshed either way.
    if (ruleAllows(info.rule))
        m_commands.run(id);
    updateCommandStates();
}

void TKOR_T53KFrame::updateCommandStates()
{
    for (const CommandInfo& info : commandTable()) {
        QAction* act = m_actions.at(info.id);
        // Enabled only when a handler is bound and the rule allows it.
        act->setEnabled(m_commands.isBound(info.id) && ruleAllows(info.rule));
        if (info.checkable)
            act->setChecked(m_commands.isChecked(info.id));
    }
    const Workspace& ws = m_program.workspace;
    m_actions.at(CommandId::BinHighResDisplay)->setIcon(ws.BinDisplay ? m_binOnGlyph : m_binOffGlyph);
    m_actions.at(CommandId::UseDisplayStretch)->setVisible(!ws.DisplayStretch);
    m_actions.at(CommandId::DontUseDisplayStretch)->setVisible(ws.DisplayStretch);
    // The separate telescope button mirrors the enabled state of its menu item.
    if (m_telescopeButton)
        m_telescopeButton->setEnabled(m_actions.at(CommandId::TelescopeControl)->isEnabled());
}

void TKOR_T53KFrame::updateTelescopeButton()
{
    // Shown for any telescope type other than 'n'.
    if (m_telescopeButton)
        m_telescopeButton->setVisible(m_program.settings.telescopeType != 'n');
    updateCommandStates();
    update();
}

} // namespace kor
