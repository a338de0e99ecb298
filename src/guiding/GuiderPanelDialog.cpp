/*
 * A modal guider panel: it shows the guider picture and runs the exposure loop, the dark frame,
 * the guide-star pick, training and the mount and AO settings. The constructor builds the controls
 * and ties each to the Program's GuiderState or Settings. Every change goes through the state
 * first, and refresh() then copies the state back into all the widgets, so the widgets never hold
 * state of their own. Frames travel from TakeGuiderFrame to writeGuiderPicture, which writes a
 * bitmap file, then to loadGuiderPicture and GuiderImageView. The panel sets two GuiderState
 * callbacks so that training and frames can repaint it, and its destructor clears them.
 */
#include "guiding/GuiderPanelDialog.h"

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/FilterWheel.h"
#include "display/DisplayPipeline.h"
#include "files/BitmapFile.h"
#include "guiding/GuiderFrame.h"
#include "guiding/Training.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"
#include "shell/NightVision.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"
#include "telescope/TelescopePanelDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kor {

// Shown by the Help button through ShowFreeText. The exposure ranges named here match unitMaximum
// below.
const char* const kGuiderPanelHelp =
    "Exposure: choose Hundredths (1-500), Tenths (1-100) or Seconds (1-10) and set the value; "
    "\"Start\" takes guider frames one after another until \"Stop\" or a click on the picture.\n\n"
    "Dark frame: cover the telescope and press \"Take DarkFrame\"; \"Apply DarkFrame\" then takes it "
    "off every guider frame.\n\n"
    "Guide star: press \"Select Guide Star\" and click on a star away from the picture's edges.\n\n"
    "Training: with a star selected, \"Train\" moves the mount (or the AO unit) and measures how the star "
    "moves; \"Use Default\" switches between the trained and the default values, \"Save Latest\" keeps "
    "the trained values as the defaults and \"Change Defaults\" takes the typed ones.\n\n"
    "\"Start Guiding\" closes this panel and guides on the selected star.";

namespace {

// The widest a number field may grow; the drive and AO mode fields widen themselves to 120.
constexpr int kFieldWidth = 56;
// The picture's top-left corner in the panel. It becomes the left column's layout margins, and the
// pointer label is placed above it at y = 14.
constexpr int kPictureX = 10, kPictureY = 45; // where the picture is drawn in the panel
// The upper bound of a typed default backlash; the lower bound is 0.
constexpr int kMaxBacklash = 30;
// A typed default angle must lie within -360..360.
constexpr int kMaxAngle = 360;
// The "1 Sec Pause" wait between frames. It passes in 50 ms sleeps so that Stop can cut it short.
constexpr int kPauseMs = 1000;
// The count passed to AoMountMove for each arrow press when the AO unit drives.
constexpr int kAoArrowCount = 100;

// The wait cursor while a frame is taken.
struct WaitCursor {
    // RAII: the override cursor is restored when the scope ends, including on an early break from
    // the exposure loop.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Fields are read-only unless the caller passes false. Only the default rates, the AO defaults,
// the exposure value and the stretch can be typed into.
QLineEdit* field(QWidget* parent, bool readOnly = true)
{
    auto* f = new QLineEdit(parent);
    f->setMaximumWidth(kFieldWidth);
    f->setReadOnly(readOnly);
    return f;
}

QString number(int value)
{
    return QString::number(value);
}

// The largest exposure value for each unit: 'h' up to 500, 't' up to 100, any other unit up to 10.
// So the longest exposure is 10 s whatever the unit (500 × 10 ms, 100 × 100 ms, 10 × 1000 ms).
int unitMaximum(char unit)
{
    return unit == 'h' ? 500 : unit == 't' ? 100 : 10;
}

const char* unitWord(char unit)
{
    // The spaces on both sides let the word sit between the number and the dark status text, as in
    // " 5 tenth darkframe available".
    return unit == 'h' ? " hundredth " : unit == 't' ? " tenth " : " second ";
}

// The typed value when it is a whole number within [low, high].
std::optional<int> typed(const QLineEdit* edit, int low, int high)
{
    // toInt rejects anything that is not a whole number, so "12.5" or an empty field gives
    // nullopt, while " 12 " is trimmed to 12.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

char flag(bool on)
{
    // Yes/no settings are stored as 'y'/'n' and read back through isSet.
    return on ? 'y' : 'n';
}

// The "Use Default" rule: trained values in use switch to the defaults and the
// button offers them back; trained values not in use are switched on; never
// trained, the defaults stay.
void switchValues(bool trained, bool& useTrained, QPushButton* button)
{
    // The button names the choice that a press would make. With trained values in use it offers
    // "Use Trained"; otherwise it reads "Use Defaults".
    if (trained && useTrained) {
        useTrained = false;
        button->setText(QStringLiteral("Use Trained"));
    } else if (trained) {
        useTrained = true;
        button->setText(QStringLiteral("Use Defaults"));
    } else {
        useTrained = false;
        button->setText(QStringLiteral("Use Defaults"));
    }
}

} // namespace

QImage loadGuiderPicture(const Program& program)
{
    // Reads back the file that writeGuiderPicture wrote, so the picture on screen is exactly what
    // went to disk. A missing or unreadable file gives a null QImage, and the view then paints
    // black.
    const std::optional<DecodedBitmap> bitmap = readBitmapFile(program.paths.guiderBitmap());
    if (!bitmap)
        return {};
    QImage image(bitmap->width, bitmap->height, QImage::Format_RGB32);
    // Copies row by row, because the QImage's scan lines may be padded beyond width × 4 bytes.
    for (int row = 0; row < bitmap->height; ++row)
        std::copy_n(bitmap->rgb32.data() + std::size_t(row) * std::size_t(bitmap->width), bitmap->width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(row)));
    // With night vision on, the picture is converted before display like the rest of the program's
    // pictures.
    if (nightVisionOn())
        toNightImage(image);
    return image;
}

GuiderImageView::GuiderImageView(Program& program, QWidget* parent) : QWidget(parent), m_program(program)
{
    // One screen pixel per guider pixel, so the mouse position maps straight to image coordinates
    // with no scaling.
    setFixedSize(kGuiderWidth, kGuiderHeight);
    setMouseTracking(true);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GuiderImageView::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    update();
}

void GuiderImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull())
        painter.drawImage(0, 0, m_picture);
    const GuiderState& g = m_program.guider;
    // The reference cross takes precedence over the star box: a red cross 21 pixels wide at
    // (guideRefX, guideRefY).
    if (referenceCross) {
        painter.setPen(QPen(Qt::red, 1));
        painter.drawLine(g.guideRefX - 10, g.guideRefY, g.guideRefX + 10, g.guideRefY);
        painter.drawLine(g.guideRefX, g.guideRefY - 10, g.guideRefX, g.guideRefY + 10);
    } else if (g.guideStarSelected) {
        // A green square of side 2r around the selected star, r being starBoxHalfSize, with
        // 4-pixel ticks out from the middle of each side.
        painter.setPen(QPen(Qt::green, 1));
        const int x = g.guideStarX, y = g.guideStarY, r = m_program.measure.starBoxHalfSize;
        painter.drawRect(x - r, y - r, 2 * r, 2 * r);
        painter.drawLine(x - r - 4, y, x - r, y);
        painter.drawLine(x + r, y, x + r + 4, y);
        painter.drawLine(x, y - r - 4, x, y - r);
        painter.drawLine(x, y + r, x, y + r + 4);
    }
    // During training, a 13-pixel yellow X marks where the current stage looked for the star,
    // labelled with trainingStage.
    if (g.trainingInProgress) {
        // The stage's mark, with its number, where the star was looked for.
        painter.setPen(QPen(Qt::yellow, 1));
        const int x = g.stageMarkX, y = g.stageMarkY;
        painter.drawLine(x - 6, y - 6, x + 6, y + 6);
        painter.drawLine(x - 6, y + 6, x + 6, y - 6);
        painter.drawText(x + 8, y - 8, QString::number(g.trainingStage));
    }
}

void GuiderImageView::mousePressEvent(QMouseEvent* event)
{
    // The handlers are optional std::function members set by the dialog; an unset one ignores the
    // event.
    if (onPress)
        onPress(event->position().toPoint());
}

void GuiderImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (onRelease)
        onRelease(event->position().toPoint(), event->button());
}

void GuiderImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (onMove)
        onMove(event->position().toPoint());
}

TGQMDialog::TGQMDialog(Program& program, QWidget* parent) : QDialog(parent), m_program(program)
{
    setWindowTitle(QString::fromLatin1(kGuiderPanelTitle));
    Settings& s = m_program.settings;
    GuiderState& g = m_program.guider;
    // Built once for the panel with the flag driveMethod(m_program) == 'b'. pressArrow and
    // releaseArrow send mount moves through it.
    m_moves = std::make_unique<ManualMoves>(driveMethod(m_program) == 'b');

    // The picture sits at (10, 45) in the panel, with the pointer's position
    // and value above it; the exposure controls follow below.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 9, 9);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);
    auto* leftColumn = new QWidget(this);
    auto* left = new QVBoxLayout(leftColumn);
    left->setContentsMargins(kPictureX, kPictureY, 0, 0);
    columns->addWidget(leftColumn);
    // Placed by setGeometry rather than the layout, so it sits in the top margin above the
    // picture.
    m_pointer = new QLabel(QStringLiteral("x = 0, y = 0, value = 0"), leftColumn);
    m_pointer->setGeometry(kPictureX, 14, kGuiderWidth, 24);
    m_view = new GuiderImageView(m_program, leftColumn);
    left->addWidget(m_view);

    auto* exposure = new QGroupBox(QStringLiteral("Exposure"), this);
    auto* elayout = new QGridLayout(exposure);
    m_units = new QButtonGroup(this);
    const std::pair<const char*, char> units[] = {{"Hundredths", 'h'}, {"Tenths", 't'}, {"Seconds", 's'}};
    int column = 0;
    for (const auto& [name, unit] : units) {
        auto* radio = new QRadioButton(QString::fromLatin1(name), exposure);
        // The button id is the unit's letter ('h', 't' or 's'). refresh() looks the button up by
        // that same id.
        m_units->addButton(radio, unit);
        elayout->addWidget(radio, 0, column++);
        connect(radio, &QRadioButton::clicked, this, [this, unit = unit] { chooseUnit(unit); });
    }
    elayout->addWidget(new QLabel(QStringLiteral("Value"), exposure), 1, 0);
    m_value = field(exposure, false);
    elayout->addWidget(m_value, 1, 1);
    m_valueBar = new QScrollBar(Qt::Horizontal, exposure);
    // The maximum is set in refresh() from the unit in force, because it changes with the unit.
    m_valueBar->setMinimum(1);
    elayout->addWidget(m_valueBar, 1, 2, 1, 2);
    connect(m_valueBar, &QScrollBar::valueChanged, this, [this](int v) {
        // refresh() moves the bar with its signals blocked, so this only fires on user moves. The
        // comparison skips a redundant setValue when the value is already in force.
        if (v != m_program.guider.guiderExposureValue)
            setValue(v);
    });
    connect(m_value, &QLineEdit::editingFinished, this, [this] {
        const std::optional<int> v = typed(m_value, 1, unitMaximum(m_program.guider.guiderExposureUnit));
        if (v)
            setValue(*v);
        else
            refresh(); // out of range or not a number: the value in force comes back
    });
    elayout->addWidget(new QLabel(QStringLiteral("Stretch Image"), exposure), 2, 0);
    m_stretch = field(exposure, false);
    elayout->addWidget(m_stretch, 2, 1);
    m_stretchBar = new QScrollBar(Qt::Horizontal, exposure);
    // The same 5..50 range that writeGuiderPicture clamps the stretch to.
    m_stretchBar->setRange(5, 50);
    elayout->addWidget(m_stretchBar, 2, 2, 1, 2);
    connect(m_stretchBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (v != m_program.guider.guiderStretch)
            setStretch(v);
    });
    connect(m_stretch, &QLineEdit::editingFinished, this, [this] {
        if (const std::optional<int> v = typed(m_stretch, 5, 50))
            setStretch(*v);
        else
            refresh();
    });
    // Stored only in GuiderState; runExposureLoop reads it between frames.
    m_pause = new QCheckBox(QStringLiteral("1 Sec Pause"), exposure);
    elayout->addWidget(m_pause, 3, 0);
    connect(m_pause, &QCheckBox::clicked, this, [this](bool on) {
        m_program.guider.pauseBetweenFrames = on;
        refresh();
    });
    auto* start = new QPushButton(QStringLiteral("Start"), exposure);
    auto* stop = new QPushButton(QStringLiteral("Stop"), exposure);
    auto* select = new QPushButton(QStringLiteral("Select Guide Star"), exposure);
    elayout->addWidget(start, 3, 1);
    elayout->addWidget(stop, 3, 2);
    elayout->addWidget(select, 3, 3);
    // runExposureLoop blocks in this slot until Stop, a click on the picture or a failure. It
    // returns at once if a loop is already running.
    connect(start, &QPushButton::clicked, this, [this] { runExposureLoop(); });
    connect(stop, &QPushButton::clicked, this, [this] { m_stopRequested = true; });
    connect(select, &QPushButton::clicked, this, [this] {
        // Picking mode: the next left or right release on the picture calls pickAt. pickAt and the
        // destructor clear the flag again.
        m_program.measure.guiderStarMode = true;
        m_view->setCursor(Qt::CrossCursor);
    });
    auto* starRow = new QHBoxLayout;
    starRow->addWidget(new QLabel(QStringLiteral("Guide star x"), exposure));
    m_starX = field(exposure);
    starRow->addWidget(m_starX);
    starRow->addWidget(new QLabel(QStringLiteral("y"), exposure));
    m_starY = field(exposure);
    starRow->addWidget(m_starY);
    starRow->addStretch();
    elayout->addLayout(starRow, 4, 0, 1, 4);
    left->addWidget(exposure);

    // Right: tabs for the image options, the mount and the AO unit.
    auto* tabs = new QTabWidget(this);
    columns->addWidget(tabs);

    auto* imagePage = new QWidget(tabs);
    auto* ilayout = new QVBoxLayout(imagePage);
    auto* dark = new QGroupBox(QStringLiteral("Dark Frame"), imagePage);
    auto* dlayout = new QGridLayout(dark);
    auto* takeDark = new QPushButton(QStringLiteral("Take DarkFrame"), dark);
    m_applyDark = new QCheckBox(QStringLiteral("Apply DarkFrame"), dark);
    m_darkStatus = new QLineEdit(dark);
    m_darkStatus->setReadOnly(true);
    dlayout->addWidget(takeDark, 0, 0);
    dlayout->addWidget(m_applyDark, 0, 1);
    dlayout->addWidget(m_darkStatus, 1, 0, 1, 2);
    connect(takeDark, &QPushButton::clicked, this, [this] { takeDarkFrame(); });
    // Turning it on works only once a dark has been taken. Without one the flag stays false, and
    // refresh() unticks the box again.
    connect(m_applyDark, &QCheckBox::clicked, this, [this] {
        GuiderState& gs = m_program.guider;
        gs.applyGuiderDark = gs.guiderDarkTaken && !gs.applyGuiderDark;
        refresh();
    });
    ilayout->addWidget(dark);
    m_median = new QCheckBox(QStringLiteral("Apply Median Filter to all Images"), imagePage);
    m_stretchOn = new QCheckBox(QStringLiteral("Apply Stretch to Guider Images"), imagePage);
    m_bin = new QCheckBox(QStringLiteral("Bin 2x2"), imagePage);
    m_clear = new QCheckBox(QStringLiteral("Clear Camera"), imagePage);
    for (auto* box : {m_median, m_stretchOn, m_bin, m_clear})
        ilayout->addWidget(box);
    // Stored in GuiderState and applied to every later frame by TakeGuiderFrame.
    connect(m_median, &QCheckBox::clicked, this, [this](bool on) {
        m_program.guider.guiderMedian = on;
        refresh();
    });
    connect(m_stretchOn, &QCheckBox::clicked, this, [this](bool on) {
        m_program.guider.guiderStretchOn = on;
        // The stretch affects only the picture, so the current frame is redrawn at once without
        // taking a new one.
        showPicture();
        refresh();
    });
    connect(m_bin, &QCheckBox::clicked, this, [this](bool on) {
        // Binning and clearing are program settings, saved to the settings file at once. The next
        // flush and read use them.
        m_program.settings.guiderBin2x2 = flag(on);
        saveSettings();
    });
    connect(m_clear, &QCheckBox::clicked, this, [this](bool on) {
        m_program.settings.guiderClearCamera = flag(on);
        saveSettings();
    });
    ilayout->addStretch();
    tabs->addTab(imagePage, QStringLiteral("Guider Image"));

    auto* mountPage = new QWidget(tabs);
    auto* mlayout = new QVBoxLayout(mountPage);
    auto* rates = new QGroupBox(QStringLiteral("Telescope Drives"), mountPage);
    auto* rlayout = new QGridLayout(rates);
    rlayout->addWidget(new QLabel(QStringLiteral("Default"), rates), 0, 1);
    rlayout->addWidget(new QLabel(QStringLiteral("Latest"), rates), 0, 2);
    const char* rateNames[] = {"R.A.", "Dec", "RA Backlash", "Dec Backlash", "RA Angle"};
    // Parallel arrays: row i pairs rateNames[i] with an editable default field and a read-only
    // latest field.
    QLineEdit** defaults[] = {&m_defaultRa, &m_defaultDec, &m_defaultRaBacklash, &m_defaultDecBacklash,
                              &m_defaultAngle};
    QLineEdit** latest[] = {&m_latestRa, &m_latestDec, &m_latestRaBacklash, &m_latestDecBacklash, &m_latestAngle};
    for (int i = 0; i < 5; ++i) {
        rlayout->addWidget(new QLabel(QString::fromLatin1(rateNames[i]), rates), i + 1, 0);
        *defaults[i] = field(rates, false);
        *latest[i] = field(rates);
        rlayout->addWidget(*defaults[i], i + 1, 1);
        rlayout->addWidget(*latest[i], i + 1, 2);
    }
    // Each button passes false to the shared handlers to act on the mount; the AO page passes
    // true.
    auto* trainButton = new QPushButton(QStringLiteral("Train"), rates);
    m_useDefault = new QPushButton(QStringLiteral("Use Default"), rates);
    auto* changeButton = new QPushButton(QStringLiteral("Change Defaults"), rates);
    auto* saveLatestButton = new QPushButton(QStringLiteral("Save Latest"), rates);
    rlayout->addWidget(trainButton, 1, 3);
    rlayout->addWidget(m_useDefault, 2, 3);
    rlayout->addWidget(changeButton, 3, 3);
    rlayout->addWidget(saveLatestButton, 4, 3);
    m_mountStatus = new QLineEdit(rates);
    m_mountStatus->setReadOnly(true);
    rlayout->addWidget(m_mountStatus, 6, 0, 1, 4);
    connect(trainButton, &QPushButton::clicked, this, [this] { train(false); });
    connect(m_useDefault, &QPushButton::clicked, this, [this] { toggleUseDefault(false); });
    connect(changeButton, &QPushButton::clicked, this, [this] { changeDefaults(false); });
    connect(saveLatestButton, &QPushButton::clicked, this, [this] { saveLatest(false); });
    mlayout->addWidget(rates);

    auto* options = new QGridLayout;
    m_ignoreBacklash = new QCheckBox(QStringLiteral("Ignore Backlash"), mountPage);
    m_ignoreRaAngle = new QCheckBox(QStringLiteral("Ignore RA Angle"), mountPage);
    m_swapNs = new QCheckBox(QStringLiteral("Swap n/s direction"), mountPage);
    m_swapEw = new QCheckBox(QStringLiteral("Swap e/w direction"), mountPage);
    options->addWidget(m_ignoreBacklash, 0, 0);
    options->addWidget(m_ignoreRaAngle, 0, 1);
    options->addWidget(m_swapNs, 1, 0);
    options->addWidget(m_swapEw, 1, 1);
    mlayout->addLayout(options);
    connect(m_ignoreBacklash, &QCheckBox::clicked, this, [this](bool on) {
        // Ignore Backlash and Ignore RA Angle are only stored and saved here; the panel does not
        // read them further.
        m_program.settings.ignoreBacklash = flag(on);
        saveSettings();
    });
    connect(m_ignoreRaAngle, &QCheckBox::clicked, this, [this](bool on) {
        m_program.settings.ignoreRaAngle = flag(on);
        saveSettings();
    });
    // Builds a slot that swaps two neighbouring letters in a settings array: first = 0 swaps
    // elements 0 and 1, first = 2 swaps 2 and 3. The array is captured by reference, so the slot
    // changes the Settings in place. Each click swaps again, and refresh() ticks the box whenever
    // element 0 or 2 differs from its usual letter.
    const auto swapper = [this](std::array<char, 4>& letters, int first) {
        return [this, &letters, first] {
            std::swap(letters[std::size_t(first)], letters[std::size_t(first) + 1]);
            saveSettings();
        };
    };
    connect(m_swapNs, &QCheckBox::clicked, this, swapper(s.driveDirections, 0));
    connect(m_swapEw, &QCheckBox::clicked, this, swapper(s.driveDirections, 2));

    auto* move = new QGroupBox(QStringLiteral("Move Telescope"), mountPage);
    auto* movelayout = new QGridLayout(move);
    m_horizontal = new ArrowBar(Qt::Horizontal, move);
    m_vertical = new ArrowBar(Qt::Vertical, move);
    m_vertical->setMinimumHeight(60);
    movelayout->addWidget(m_vertical, 0, 1);
    movelayout->addWidget(m_horizontal, 1, 0, 1, 3);
    auto* guidingMode = new QPushButton(QStringLiteral("Guiding Mode"), move);
    m_drive = field(move);
    m_drive->setMaximumWidth(120);
    movelayout->addWidget(guidingMode, 0, 3);
    movelayout->addWidget(m_drive, 1, 3);
    connect(guidingMode, &QPushButton::clicked, this, [this] {
        // A held arrow is released before the drive changes, so its move ends through the method
        // that started it.
        releaseArrow();
        char& drive = m_program.settings.guideDrive;
        // Toggles between 'T' (telescope drives) and 'A' (AO unit); any other stored letter
        // becomes 'T'.
        drive = drive == 'T' ? 'A' : 'T';
        saveSettings();
    });
    // A negative direction from the bar means west or north.
    m_horizontal->onPress = [this](int d) { pressArrow(d < 0 ? Arrow::West : Arrow::East); };
    m_vertical->onPress = [this](int d) { pressArrow(d < 0 ? Arrow::North : Arrow::South); };
    for (ArrowBar* bar : {m_horizontal, m_vertical})
        bar->onEnd = [this] { releaseArrow(); };
    mlayout->addWidget(move);
    mlayout->addStretch();
    tabs->addTab(mountPage, QStringLiteral("Mount"));

    auto* aoPage = new QWidget(tabs);
    auto* alayout = new QVBoxLayout(aoPage);
    auto* scales = new QGroupBox(QStringLiteral("AO Unit"), aoPage);
    auto* slayout = new QGridLayout(scales);
    slayout->addWidget(new QLabel(QStringLiteral("Default"), scales), 0, 1);
    slayout->addWidget(new QLabel(QStringLiteral("Latest"), scales), 0, 2);
    slayout->addWidget(new QLabel(QStringLiteral("Up/Down"), scales), 1, 0);
    slayout->addWidget(new QLabel(QStringLiteral("Left/Right"), scales), 2, 0);
    m_aoDefaultUpDown = field(scales, false);
    m_aoDefaultLeftRight = field(scales, false);
    m_aoLatestUpDown = field(scales);
    m_aoLatestLeftRight = field(scales);
    slayout->addWidget(m_aoDefaultUpDown, 1, 1);
    slayout->addWidget(m_aoLatestUpDown, 1, 2);
    slayout->addWidget(m_aoDefaultLeftRight, 2, 1);
    slayout->addWidget(m_aoLatestLeftRight, 2, 2);
    auto* aoTrain = new QPushButton(QStringLiteral("Train"), scales);
    m_aoUseDefault = new QPushButton(QStringLiteral("Use Default"), scales);
    auto* aoChange = new QPushButton(QStringLiteral("Change Defaults"), scales);
    auto* aoSave = new QPushButton(QStringLiteral("Save Latest"), scales);
    // Centres the AO unit through CentreAo, then refreshes the panel.
    auto* centre = new QPushButton(QStringLiteral("Centralise AO"), scales);
    slayout->addWidget(aoTrain, 1, 3);
    slayout->addWidget(m_aoUseDefault, 2, 3);
    slayout->addWidget(aoChange, 3, 3);
    slayout->addWidget(aoSave, 4, 3);
    slayout->addWidget(centre, 3, 0, 1, 2);
    m_aoStatus = new QLineEdit(scales);
    m_aoStatus->setReadOnly(true);
    slayout->addWidget(m_aoStatus, 5, 0, 1, 4);
    connect(aoTrain, &QPushButton::clicked, this, [this] { train(true); });
    connect(m_aoUseDefault, &QPushButton::clicked, this, [this] { toggleUseDefault(true); });
    connect(aoChange, &QPushButton::clicked, this, [this] { changeDefaults(true); });
    connect(aoSave, &QPushButton::clicked, this, [this] { saveLatest(true); });
    connect(centre, &QPushButton::clicked, this, [this] {
        CentreAo(m_program);
        refresh();
    });
    alayout->addWidget(scales);

    auto* aoOptions = new QGridLayout;
    auto* aoModeButton = new QPushButton(QStringLiteral("AO Mode"), aoPage);
    m_aoMode = field(aoPage);
    m_aoMode->setMaximumWidth(120);
    aoOptions->addWidget(aoModeButton, 0, 0);
    aoOptions->addWidget(m_aoMode, 0, 1);
    connect(aoModeButton, &QPushButton::clicked, this, [this] {
        char& mode = m_program.settings.aoParallelMode;
        // Toggles the stored yes/no flag; refresh() shows it as "Parallel" or "Serial".
        mode = isSet(mode) ? 'n' : 'y';
        saveSettings();
    });
    m_aoPorts = new QButtonGroup(this);
    auto* ports = new QHBoxLayout;
    // The ids are the stored aoPortSelect values: Ser 1 is 1, Ser 2 is 0, PC is 3. A stored value
    // outside these leaves no button checked.
    const std::pair<const char*, int> portChoices[] = {{"Ser 1", 1}, {"Ser 2", 0}, {"PC ", 3}};
    for (const auto& [name, port] : portChoices) {
        auto* radio = new QRadioButton(QString::fromLatin1(name), aoPage);
        m_aoPorts->addButton(radio, port);
        ports->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, port = port] {
            m_program.settings.aoPortSelect = std::int16_t(port);
            saveSettings();
        });
    }
    aoOptions->addLayout(ports, 1, 0, 1, 2);
    m_swapAoUpDown = new QCheckBox(QStringLiteral("Swap AO Up/Down"), aoPage);
    m_swapAoLeftRight = new QCheckBox(QStringLiteral("Swap AO Left/Right"), aoPage);
    m_swapMountNs = new QCheckBox(QStringLiteral("Swap Mount N/S"), aoPage);
    m_swapMountEw = new QCheckBox(QStringLiteral("Swap Mount E/W"), aoPage);
    aoOptions->addWidget(m_swapAoUpDown, 2, 0);
    aoOptions->addWidget(m_swapAoLeftRight, 2, 1);
    aoOptions->addWidget(m_swapMountNs, 3, 0);
    aoOptions->addWidget(m_swapMountEw, 3, 1);
    connect(m_swapAoUpDown, &QCheckBox::clicked, this, swapper(s.guiderDirections, 0));
    connect(m_swapAoLeftRight, &QCheckBox::clicked, this, swapper(s.guiderDirections, 2));
    connect(m_swapMountNs, &QCheckBox::clicked, this, swapper(s.directionLetters, 0));
    connect(m_swapMountEw, &QCheckBox::clicked, this, swapper(s.directionLetters, 2));
    alayout->addLayout(aoOptions);
    alayout->addStretch();
    tabs->addTab(aoPage, QStringLiteral("AO Unit"));
    // The mount's page comes first: training and guiding start there.
    tabs->tabBar()->moveTab(tabs->indexOf(imagePage), tabs->count() - 1);
    tabs->setCurrentWidget(mountPage);

    // The buttons that leave the panel, always in view below both columns.
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    auto* startGuiding = new QPushButton(QStringLiteral("Start Guiding"), this);
    auto* mainCamera = new QPushButton(QStringLiteral("Go to Main Camera"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(startGuiding);
    buttons->addWidget(mainCamera);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowFreeText(m_program.messages, kGuiderPanelHelpCaption, kGuiderPanelHelp); });
    connect(startGuiding, &QPushButton::clicked, this, [this] { leave(GuiderPanelExit::StartGuiding); });
    connect(mainCamera, &QPushButton::clicked, this, [this] { leave(GuiderPanelExit::MainCamera); });
    connect(close, &QPushButton::clicked, this, [this] { leave(GuiderPanelExit::Closed); });
    // Without this, pressing Enter in a number field would also click a default button, such as
    // Close, as the edit finishes.
    for (auto* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // Any press on the picture ends the exposure loop, as the help text says. The loop sees the
    // flag between frames and during its pause.
    m_view->onPress = [this](QPoint) { m_stopRequested = true; };
    m_view->onRelease = [this](QPoint at, Qt::MouseButton b) {
        // The pick happens on release, so the press that stops a running loop can also place the
        // star.
        if ((b == Qt::LeftButton || b == Qt::RightButton) && m_program.measure.guiderStarMode)
            pickAt(at);
    };
    m_view->onMove = [this](QPoint at) { pointerMoved(at); };

    // The training and the frames repaint the panel while they run.
    g.setPanelTitle = [this](const char* caption) {
        // Only non-input events are processed, so the panel repaints during training but clicks
        // cannot start other actions in the middle.
        setWindowTitle(QString::fromLatin1(caption));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Lets code outside the panel show a new frame with the same steps as the exposure loop.
    g.guiderFrameShown = [this] {
        showPicture();
        refresh();
    };

    // A picture left from an earlier opening is shown at once.
    m_view->setPicture(loadGuiderPicture(m_program));
    refresh();
}

TGQMDialog::~TGQMDialog()
{
    // Both callbacks capture this, so they must be cleared before the panel is destroyed.
    m_program.guider.setPanelTitle = nullptr;
    m_program.guider.guiderFrameShown = nullptr;
    // Leaving pick mode set would let a later opening pick on the first click.
    m_program.measure.guiderStarMode = false;
}

QPushButton* TGQMDialog::button(const QString& text) const
{
    // Looks buttons up by their current caption, so a button whose caption has changed, such as
    // "Use Default", is found only by its new caption.
    for (auto* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void TGQMDialog::refresh()
{
    const Settings& s = m_program.settings;
    const GuiderState& g = m_program.guider;

    // Any stored unit other than 'h' or 't' is shown as Seconds, matching how guiderExposureMs and
    // unitMaximum treat it.
    if (QAbstractButton* unit = m_units->button(g.guiderExposureUnit == 'h'   ? 'h'
                                                : g.guiderExposureUnit == 't' ? 't'
                                                                              : 's'))
        unit->setChecked(true);
    {
        // The blocker keeps setMaximum and setValue from firing valueChanged, which would call
        // setValue and then refresh again.
        const QSignalBlocker block(m_valueBar);
        m_valueBar->setMaximum(unitMaximum(g.guiderExposureUnit));
        m_valueBar->setValue(g.guiderExposureValue);
    }
    m_value->setText(number(g.guiderExposureValue));
    {
        const QSignalBlocker block(m_stretchBar);
        m_stretchBar->setValue(g.guiderStretch);
    }
    m_stretch->setText(number(g.guiderStretch));
    m_pause->setChecked(g.pauseBetweenFrames);
    m_applyDark->setChecked(g.applyGuiderDark);
    // For example, a 5-tenths dark in use shows " 5 tenth darkframe being used".
    if (!g.guiderDarkTaken)
        m_darkStatus->setText(QStringLiteral("No darkframe has been taken"));
    else
        m_darkStatus->setText(QString::fromStdString(g.guiderDarkText) + (g.applyGuiderDark
                                                                              ? QStringLiteral("darkframe being used")
                                                                              : QStringLiteral("darkframe available")));
    m_median->setChecked(g.guiderMedian);
    m_stretchOn->setChecked(g.guiderStretchOn);
    m_bin->setChecked(isSet(s.guiderBin2x2));
    m_clear->setChecked(isSet(s.guiderClearCamera));
    // With no star selected, both fields show 0.
    m_starX->setText(number(g.guideStarSelected ? g.guideStarX : 0));
    m_starY->setText(number(g.guideStarSelected ? g.guideStarY : 0));

    m_mountStatus->setText(g.mountTrained && g.useTrainedValues ? QStringLiteral("Using Trained Vals")
                                                                : QStringLiteral("Using Default Vals"));
    m_defaultRa->setText(number(s.guiderRaPixelsPerSecond));
    m_defaultDec->setText(number(s.guiderDecPixelsPerSecond));
    m_defaultRaBacklash->setText(number(s.guiderRaBacklash));
    m_defaultDecBacklash->setText(number(s.guiderDecBacklash));
    m_defaultAngle->setText(number(int(s.guiderDefaultAngle)));
    m_latestRa->setText(number(g.trainedRaRate));
    m_latestDec->setText(number(g.trainedDecRate));
    m_latestRaBacklash->setText(number(g.trainedRaBacklash));
    m_latestDecBacklash->setText(number(g.trainedDecBacklash));
    m_latestAngle->setText(number(int(g.trainedAngle)));
    m_ignoreBacklash->setChecked(isSet(s.ignoreBacklash));
    m_ignoreRaAngle->setChecked(isSet(s.ignoreRaAngle));
    // A box is ticked when the first letter of its pair is not the usual one: for driveDirections
    // 'n' and 'e', guiderDirections 'n' and 'e', and directionLetters 'N' and 'T'.
    m_swapNs->setChecked(s.driveDirections[0] != 'n');
    m_swapEw->setChecked(s.driveDirections[2] != 'e');
    m_drive->setText(s.guideDrive == 'T' ? QStringLiteral("Telescope Drives") : QStringLiteral("AO Unit"));

    m_aoStatus->setText(g.aoTrained && g.useAoTrainedValues ? QStringLiteral("Using Trained Vals")
                                                            : QStringLiteral("Using Default Vals"));
    m_aoDefaultUpDown->setText(number(s.aoDecScale));
    m_aoDefaultLeftRight->setText(number(s.aoRaScale));
    m_aoLatestUpDown->setText(number(s.aoTrainedDecScale));
    m_aoLatestLeftRight->setText(number(s.aoTrainedRaScale));
    m_aoMode->setText(isSet(s.aoParallelMode) ? QStringLiteral("Parallel") : QStringLiteral("Serial"));
    if (QAbstractButton* port = m_aoPorts->button(s.aoPortSelect))
        port->setChecked(true);
    m_swapAoUpDown->setChecked(s.guiderDirections[0] != 'n');
    m_swapAoLeftRight->setChecked(s.guiderDirections[2] != 'e');
    m_swapMountNs->setChecked(s.directionLetters[0] != 'N');
    m_swapMountEw->setChecked(s.directionLetters[2] != 'T');
    // Repaints the view as well, since the star box and the reference cross come from the state.
    m_view->update();
}

void TGQMDialog::chooseUnit(char unit)
{
    GuiderState& g = m_program.guider;
    g.guiderExposureUnit = unit;
    // A new unit starts at 1 for seconds and 5 otherwise: tenths give 500 ms and hundredths 50 ms.
    g.guiderExposureValue = unit == 's' ? 1 : 5;
    g.GuiderExposureMs = guiderExposureMs(unit, g.guiderExposureValue);
    refresh();
}

void TGQMDialog::setValue(int value)
{
    GuiderState& g = m_program.guider;
    // Values are clamped to 1..the unit's maximum. For example, 150 in tenths becomes 100, which
    // is 10,000 ms. GuiderExposureMs is recomputed here as well as in TakeGuiderFrame.
    g.guiderExposureValue = std::clamp(value, 1, unitMaximum(g.guiderExposureUnit));
    g.GuiderExposureMs = guiderExposureMs(g.guiderExposureUnit, g.guiderExposureValue);
    refresh();
}

void TGQMDialog::setStretch(int value)
{
    // The same 5..50 bound as the scroll bar, so a typed value cannot leave that range.
    m_program.guider.guiderStretch = std::clamp(value, 5, 50);
    showPicture();
    refresh();
}

void TGQMDialog::saveSettings()
{
    // A failed save only shows the message; the values changed in memory stay in force until the
    // panel closes.
    if (SaveSettings(m_program.settings, m_program.paths) != SettingsResult::Ok)
        ShowMessage(m_program.messages, kMsgIniSaveFailed);
    refresh();
}

void TGQMDialog::showPicture()
{
    // The picture goes through the bitmap file. If writing fails, the old picture stays on screen
    // and the message names the failure.
    const BitmapResult result = writeGuiderPicture(m_program);
    if (result != BitmapResult::Ok) {
        ShowMessage(m_program.messages, bitmapFailureMessage(result));
        return;
    }
    m_view->setPicture(loadGuiderPicture(m_program));
}

int TGQMDialog::runExposureLoop()
{
    // Events are processed while frames are taken, so a second click on Start could otherwise run
    // a loop inside the running one.
    if (m_loopRunning)
        return 0;
    m_loopRunning = true;
    m_stopRequested = false;
    const bool clear = isSet(m_program.settings.guiderClearCamera);
    // Two flushes before the first frame; TakeGuiderFrame flushes once more before each exposure.
    FlushGuider(m_program, clear);
    FlushGuider(m_program, clear);
    int frames = 0;
    while (!m_stopRequested) {
        bool taken = false;
        {
            WaitCursor wait;
            // The cursor is restored before the picture is drawn. A failed read has already shown
            // its own message, so the loop just ends.
            taken = TakeGuiderFrame(m_program);
        }
        if (!taken)
            break;
        ++frames;
        const BitmapResult result = writeGuiderPicture(m_program);
        if (result != BitmapResult::Ok) {
            ShowMessage(m_program.messages, bitmapFailureMessage(result));
            break;
        }
        m_view->setPicture(loadGuiderPicture(m_program));
        refresh();
        m_program.messages.beep();
        // When events.drain() reports true, the loop ends after this frame.
        if (m_program.events.drain())
            break;
        if (m_program.guider.pauseBetweenFrames && !m_stopRequested) {
            const std::uint32_t start = m_program.clock.nowMs();
            // Unsigned subtraction gives the right elapsed time even if the millisecond clock
            // wraps between the two readings.
            while (m_program.clock.nowMs() - start < std::uint32_t(kPauseMs) && !m_stopRequested) {
                if (m_program.events.drain())
                    m_stopRequested = true;
                m_program.clock.sleepMs(50);
            }
        }
    }
    m_loopRunning = false;
    // The count of frames shown; the Start button's slot ignores it.
    return frames;
}

void TGQMDialog::pickAt(QPoint at)
{
    // An arrow held down is released before the centroid rounds.
    releaseArrow();
    // The selection shows the star's position itself.
    if (!SelectGuideStarAt(m_program, at.x(), at.y()))
        return; // outside the allowed area (message 2) or no star: still picking
    MeasureState& m = m_program.measure;
    m.guiderStarMode = false;
    m_view->unsetCursor();
    refresh();
}

void TGQMDialog::takeDarkFrame()
{
    GuiderState& g = m_program.guider;
    Workspace& ws = m_program.workspace;
    // The flag makes TakeGuiderFrame skip taking the old dark off, so the new dark is the camera's
    // raw frame.
    g.TakingGuiderDark = true;
    bool taken = false;
    {
        WaitCursor wait;
        taken = TakeGuiderFrame(m_program);
    }
    g.TakingGuiderDark = false;
    // A failed read leaves any earlier dark, and its status text, in place.
    if (!taken)
        return;
    const BitmapResult result = writeGuiderPicture(m_program);
    if (result != BitmapResult::Ok) {
        ShowMessage(m_program.messages, bitmapFailureMessage(result));
        return;
    }
    m_view->setPicture(loadGuiderPicture(m_program));
    // The frame becomes the dark only after its picture has been written. A failed write returns
    // first and keeps the previous dark.
    std::copy_n(ws.GuiderImage.data(), std::size_t(kGuiderWidth) * kGuiderHeight, ws.GuiderImage3.data());
    char text[32];
    // For example, 5 tenths gives " 5 tenth ", and refresh() appends the dark's state to it.
    std::snprintf(text, sizeof text, "%2d%s", g.guiderExposureValue, unitWord(g.guiderExposureUnit));
    g.guiderDarkText = text;
    g.guiderDarkTaken = true;
    refresh();
}

void TGQMDialog::toggleUseDefault(bool ao)
{
    GuiderState& g = m_program.guider;
    if (ao)
        switchValues(g.aoTrained, g.useAoTrainedValues, m_aoUseDefault);
    else
        switchValues(g.mountTrained, g.useTrainedValues, m_useDefault);
    refresh();
}

void TGQMDialog::changeDefaults(bool ao)
{
    Settings& s = m_program.settings;
    if (ao) {
        // Both fields are checked before anything is stored, so one bad value leaves both scales
        // unchanged.
        const std::optional<int> leftRight = typed(m_aoDefaultLeftRight, 1, kMaxSlewRate);
        const std::optional<int> upDown = typed(m_aoDefaultUpDown, 1, kMaxSlewRate);
        if (!leftRight || !upDown) {
            ShowMessage(m_program.messages, kMsgOwnText, "AO scales must be whole numbers from 1 to 49");
            refresh();
            return;
        }
        s.aoRaScale = std::int16_t(*leftRight);
        s.aoDecScale = std::int16_t(*upDown);
    } else {
        const std::optional<int> ra = typed(m_defaultRa, 1, kMaxSlewRate);
        const std::optional<int> dec = typed(m_defaultDec, 1, kMaxSlewRate);
        const std::optional<int> raBacklash = typed(m_defaultRaBacklash, 0, kMaxBacklash);
        const std::optional<int> decBacklash = typed(m_defaultDecBacklash, 0, kMaxBacklash);
        const std::optional<int> angle = typed(m_defaultAngle, -kMaxAngle, kMaxAngle);
        // All five values must pass before any is stored; otherwise refresh() puts back the values
        // in force.
        if (!ra || !dec || !raBacklash || !decBacklash || !angle) {
            ShowMessage(m_program.messages, kMsgOwnText,
                        "Rates must be whole numbers from 1 to 49, backlash from 0 to 30 and the angle from "
                        "-360 to 360");
            refresh();
            return;
        }
        s.guiderRaPixelsPerSecond = std::int16_t(*ra);
        s.guiderDecPixelsPerSecond = std::int16_t(*dec);
        s.guiderRaBacklash = std::int16_t(*raBacklash);
        s.guiderDecBacklash = std::int16_t(*decBacklash);
        s.guiderDefaultAngle = *angle;
    }
    saveSettings();
}

void TGQMDialog::saveLatest(bool ao)
{
    Settings& s = m_program.settings;
    const GuiderState& g = m_program.guider;
    if (ao) {
        // Copies the trained AO scales, already held in Settings, into the defaults. The mount's
        // trained values come from GuiderState and are narrowed to int16.
        s.aoRaScale = s.aoTrainedRaScale;
        s.aoDecScale = s.aoTrainedDecScale;
    } else {
        s.guiderRaPixelsPerSecond = std::int16_t(g.trainedRaRate);
        s.guiderDecPixelsPerSecond = std::int16_t(g.trainedDecRate);
        s.guiderRaBacklash = std::int16_t(g.trainedRaBacklash);
        s.guiderDecBacklash = std::int16_t(g.trainedDecBacklash);
        s.guiderDefaultAngle = g.trainedAngle;
    }
    saveSettings();
}

void TGQMDialog::train(bool ao)
{
    releaseArrow();
    // Training runs to the end inside this call and repaints through setPanelTitle. The panel's
    // own title is restored afterwards.
    const TrainingResult result = ao ? TrainGuiderAo(m_program) : TrainGuiderMount(m_program);
    setWindowTitle(QString::fromLatin1(kGuiderPanelTitle));
    if (result == TrainingResult::Trained) {
        // Freshly trained values are the ones in use.
        (ao ? m_aoUseDefault : m_useDefault)->setText(QStringLiteral("Use Defaults"));
    }
    refresh();
}

void TGQMDialog::pressArrow(Arrow arrow)
{
    // The telescope drives move through ManualMoves, which keeps the move going until
    // releaseArrow.
    if (m_program.settings.guideDrive == 'T') {
        m_moves->press(m_program, arrow);
        return;
    }
    // The mount letters of the unit, as "Swap Mount N/S" and "Swap Mount E/W"
    // leave them, named to the unit by their direction.
    const BumpLetters letters = bumpLetters(m_program.settings);
    // With the AO unit driving, the arrow is turned into the mount letter from bumpLetters, so the
    // Swap Mount boxes apply.
    const char bump = arrow == Arrow::West    ? letters.west
                      : arrow == Arrow::East  ? letters.east
                      : arrow == Arrow::North ? letters.north
                                              : letters.south;
    // That letter is mapped to AoMountMove's lower-case direction: 'T' to 'e', 'W' to 'w', 'N' to
    // 'n', and any other letter to 's'.
    const char letter = bump == 'T' ? 'e' : bump == 'W' ? 'w' : bump == 'N' ? 'n' : 's';
    AoMountMove(m_program, letter, kAoArrowCount);
}

void TGQMDialog::releaseArrow()
{
    m_moves->release(m_program, false);
}

void TGQMDialog::pointerMoved(QPoint at)
{
    // Clamped so that a drag past the picture's edge still reads a pixel; x = 600, for instance,
    // reads column 499.
    const int x = std::clamp(at.x(), 0, kGuiderWidth - 1), y = std::clamp(at.y(), 0, kGuiderHeight - 1);
    // Divided by 256, so the value shown is the guider byte that the histogram bins and the
    // picture use.
    const int value = m_program.workspace.GuiderImage[std::size_t(y) * kGuiderWidth + std::size_t(x)] / 256;
    m_pointer->setText(QStringLiteral("x = %1, y = %2, value = %3").arg(x).arg(y).arg(value));
}

void TGQMDialog::leave(GuiderPanelExit exit)
{
    // m_exit tells the caller which button closed the panel; accept() goes on through done().
    m_exit = exit;
    accept();
}

void TGQMDialog::done(int result)
{
    // Every way out of the panel, whether a button, Esc or the window's close, ends a running loop
    // and releases a held arrow.
    m_stopRequested = true;
    releaseArrow();
    QDialog::done(result);
}

bool guiderPanelMayOpen(Program& program, bool& settingsChecked)
{
    // The panel needs a drive method to guide with, so it refuses to open without one.
    if (driveMethod(program) == 'n') {
        ShowMessage(program.messages, kMsgOwnText, "Please select a telescope drive method before using autoguider");
        return false;
    }
    // Settings are loaded at most once per caller's flag. The flag is set even when loading fails,
    // so the missing-file message appears once.
    if (!settingsChecked) {
        if (LoadSettings(program.settings, program.paths, program.messages) != SettingsResult::Ok)
            ShowMessage(program.messages, kMsgNoIniFile);
        settingsChecked = true;
    }
    if (!program.camera.CameraPresent) {
        // Looks for the filter wheel too, if it is not present yet, even when no camera turns up.
        FindCamera(program);
        if (!program.wheel.WheelPresent)
            FindWheel(program);
        if (!program.camera.CameraPresent) {
            ShowMessage(program.messages, kMsgOwnText, "Sorry, No camera found on USB");
            return false;
        }
    }
    // The guider is started once, whoever found the camera first.
    if (!program.guider.guiderStarted) {
        FlushGuider(program, isSet(program.settings.guiderClearCamera));
        program.guider.guiderStarted = true;
    }
    // Tries to connect the telescope each time the panel may open.
    ConnectTelescope(program);
    return true;
}

} // namespace kor
