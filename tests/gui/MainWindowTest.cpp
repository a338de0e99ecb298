/*
 * Exercises the main frame and two dialogs through the test shell: the window title and place, the
 * command map as laid into menus, toolbar and shortcuts, which commands are enabled, the status
 * bar's lock indicators and hints, the message box icons, the program defaults dialog and the
 * display stretch dialog. Every test builds its own Shell or TestProgram, so no window, setting or
 * message carries from one test to the next. The enabling expectation combines kShellBound with
 * each command's rule from commandTable(). statusLabel, shownStatus and pressKey read the frame's
 * status bar or deliver keys to its window, and serve the indicator and hint tests.
 */
#include "shell/MainWindow.h"
#include "display/StretchDisplayDialog.h"
#include "messages/MessageSinkQt.h"
#include "messages/Messages.h"
#include "settings/ProgramDefaultsDialog.h"
#include "shell/CommandMap.h"
#include "support/TestProgram.h"
#include "support/TestShell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace kor {
namespace {

using C = CommandId;

using Shell = test::TestShell;

// The commands that are bound (the window's own and those of the subsystems
// built so far); every other command stays greyed until its subsystem binds it.
const std::set<CommandId> kShellBound = {C::NormalStretch, C::PowerLawStretch, C::SineLawStretch,
                                         C::LogarithmicStretch, C::AntilogarithmicStretch, C::InvertImage,
                                         C::RemoveBackground, C::NonLinearStretch, C::UnsharpMask,
                                         C::MedianFilter, C::WeightedMeanSmoother, C::GaussianSmoother,
                                         C::HighPassLowPower, C::HighPassHighPower, C::SmootherSharperFilter,
                                         C::BasRelief, C::GradientFilter, C::MirrorImage, C::FlipImage,
                                         C::MonoFromRaw, C::SetAutoProcessing, C::SynthesizeColour,
                                         C::SetColourBalance, C::BalanceColourHistogram, C::AdjustChromatism,
                                         C::ColourOverloadSmoothing, C::LowPassColourFilter, C::AntiAliasFilter,
                                         C::FileOpen, C::LoadHotPixelMap, C::FileSave, C::FileSaveFlat,
                                         C::FileLoadNextAutosaved, C::FileDelete, C::FileSelectDarkFrame,
                                         C::FileSelectFlatField, C::FileSaveFits, C::FileSaveRgbFits, C::FileQuickSaveFits,
                                         C::FileEditAutosaveFitsText, C::ShowFitsDetails, C::FileSaveTiff,
                                         C::CreateHotPixelMap, C::ApplyHotPixelMap,
                                         C::SetProgramDefaults,
                                         C::ShowImageCentre,
                                         C::PrintSetup,
                                         C::Print,
                                         C::Exit,
                                         C::UndoLastFilter,
                                         C::UndoLastColourFilter,
                                         C::Copy,
                                         C::FitToWindow,
                                         C::BinHighResDisplay,
                                         C::FalseColourPalette,
                                         C::AutoContrast,
                                         C::MaxPaletteStretch,
                                         C::ProcessingHistory,
                                         C::Label,
                                         C::Help,
                                         C::About,
                                         C::UseDisplayStretch,
                                         C::DontUseDisplayStretch,
                                         C::MaxStretchToggle,
                                         C::MaxStretchDo,
                                         C::RedisplayRequest,
                                         C::CameraInterface,
                                         C::SubFrameSelection,
                                         C::SubtractDarkFrame,
                                         C::ApplyFlatField,
                                         C::Histogram,
                                         C::IntensityPlot3D,
                                         C::RowIntensityPlot,
                                         C::ShowValues,
                                         C::PickGuideStar,
                                         C::FocusFrameCentre,
                                         C::DefaultFocusFrameCentre,
                                         C::PickSubFrame,
                                         C::DefaultSubFrameCentre,
                                         C::Photometry,
                                         C::MergeImages,
                                         C::ZoomIn,
                                         C::ZoomOut,
                                         C::ActualSize,
                                         C::ScreenAutoStretch,
                                         C::NightVision,
                                         C::AutoGuiderCamera,
                                         C::StartAutoGuidingPosted,
                                         C::StartAutoGuiding,
                                         C::TrainAutoGuiding};

TEST(MainWindow, FrameHasTheProgramTitleAndPlace)
{
    Shell s;
    // With no file loaded the title ends in "(Untitled)".
    EXPECT_EQ(s.frame->windowTitle(), QStringLiteral("KOR_T53K_USB - (Untitled)"));
    // frameGeometry includes the window decoration, so this checks that the outer frame sits at
    // the screen origin, while geometry checks the client area's size.
    EXPECT_EQ(s.frame->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(s.frame->geometry().size(), QSize(1024, 768));
    // Only the file's base name reaches the title; the directories of the path are dropped once
    // Redisplay runs.
    s.t.program.files.currentFileName = "/data/night/M42.FIT";
    s.t.program.Redisplay();
    EXPECT_EQ(s.frame->windowTitle(), QStringLiteral("KOR_T53K_USB - M42.FIT"));
}

// One pass over the whole command map: each item's place, text, hint, shortcut and enabled state.
TEST(MainWindow, CommandMapItemsTextsHintsShortcutsAndEnabling)
{
    // Menus are keyed by their exact text, ampersands and padding included, so "&Label    " must
    // keep its trailing spaces to match.
    Shell s;
    std::vector<QString> menuTitles;
    std::map<QString, std::vector<QAction*>> menus;
    for (QAction* top : s.frame->menuBar()->actions()) {
        menuTitles.push_back(top->text());
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                menus[top->text()].push_back(item);
    }
    EXPECT_EQ(menuTitles, (std::vector<QString>{"&File", "&Edit", "&View", "&Colour", "&Label    ", "Co&ntrast",
                                                "Filte&rs", "&Merging", "&Histogram", "Hel&p"}));

    // Counts, per menu, how many table items have been matched so far; each table item must be the
    // next action in its menu, so the table's order is the menus' order.
    std::map<QString, std::size_t> position;
    for (const CommandInfo& info : commandTable()) {
        SCOPED_TRACE(info.text);
        QAction* act = s.frame->action(info.id);
        // Every command in the table must have an action, whether or not it appears in any menu.
        ASSERT_NE(act, nullptr);
        EXPECT_EQ(act->text(), QString::fromLatin1(info.text));
        EXPECT_EQ(act->statusTip(), QString::fromLatin1(info.hint));
        EXPECT_EQ(act->shortcut(), QKeySequence(QString::fromLatin1(info.shortcut)));
        // A command missing from kShellBound, such as TelescopeControl, is expected disabled
        // whatever its rule says.
        const bool bound = kShellBound.count(info.id) != 0;
        const bool allowed = info.rule != EnableRule::TelescopeSet; // telescope type 'n' at first start
        // "Dont use Display Stretch" is hidden (and so disabled) while the flag is clear.
        const bool shown = info.id != C::DontUseDisplayStretch;
        // Worked case: FileOpen is bound, is not DontUseDisplayStretch, and if its rule is neither
        // TelescopeSet nor PictureShown it is expected enabled; Copy is bound yet starts disabled,
        // as the copy test below also shows.
        EXPECT_EQ(act->isEnabled(), bound && allowed && shown && info.rule != EnableRule::PictureShown);
        // Items with a null or empty menu name belong to no menu and are left out of the ordering
        // check.
        if (info.menu && info.menu[0] != '\0') {
            // Items sit in their menu in table order.
            const auto& items = menus[QString::fromLatin1(info.menu)];
            const std::size_t at = position[QString::fromLatin1(info.menu)]++;
            ASSERT_LT(at, items.size());
            EXPECT_EQ(items[at], act);
        }
    }
    // Each menu must hold exactly the table's items, so a separator or an extra action in a menu
    // would make the counts differ.
    for (const auto& [title, items] : menus)
        EXPECT_EQ(items.size(), position[title]) << title.toStdString();
}

TEST(MainWindow, AcceleratorTableAndLabelOnlyShortcuts)
{
    Shell s;
    // The complete set of 22 real shortcuts, keyed by the text QKeySequence::toString produces.
    const std::vector<std::pair<const char*, CommandId>> accelerators = {{"Ctrl+Z", C::CameraInterface},
                                                                         {"Alt+X", C::Exit},
                                                                         {"Ctrl+H", C::Histogram},
                                                                         {"Ctrl+Q", C::FileQuickSaveFits},
                                                                         {"Ctrl+K", C::PickGuideStar},
                                                                         {"Ctrl+A", C::FileLoadNextAutosaved},
                                                                         {"Ctrl+G", C::AutoGuiderCamera},
                                                                         {"Ctrl+O", C::FileOpen},
                                                                         {"Ctrl+F", C::FileSaveFits},
                                                                         {"Ctrl+S", C::FileSave},
                                                                         {"Ctrl+N", C::NormalStretch},
                                                                         {"Ctrl+B", C::RemoveBackground},
                                                                         {"Ctrl+L", C::NonLinearStretch},
                                                                         {"Ctrl+U", C::UnsharpMask},
                                                                         {"Ctrl+D", C::SubtractDarkFrame},
                                                                         {"Ctrl+M", C::MergeImages},
                                                                         {"Ctrl+V", C::UndoLastColourFilter},
                                                                         {"Ctrl+W", C::BinHighResDisplay},
                                                                         {"Ctrl+R", C::FileSaveRgbFits},
                                                                         {"Ctrl++", C::ZoomIn},
                                                                         {"Ctrl+-", C::ZoomOut},
                                                                         {"Ctrl+0", C::ActualSize}};
    // Two commands sharing a shortcut would collapse into one map entry here, and the size check
    // below would then fail.
    std::map<QString, CommandId> byKey;
    for (const CommandInfo& info : commandTable())
        if (!s.frame->action(info.id)->shortcut().isEmpty())
            byKey[s.frame->action(info.id)->shortcut().toString()] = info.id;
    // Equal sizes mean no command carries a shortcut beyond the 22 listed.
    ASSERT_EQ(byKey.size(), accelerators.size());
    for (const auto& [key, id] : accelerators)
        EXPECT_EQ(byKey[QString::fromLatin1(key)], id) << key;
    // "CTL+C", "CTL+B" and "Shift+Ins" are labels only.
    for (CommandId id : {C::SynthesizeColour, C::SetColourBalance, C::Copy})
        EXPECT_TRUE(s.frame->action(id)->shortcut().isEmpty());
}

TEST(MainWindow, ToolBarOrderAndTwoStateButtons)
{
    Shell s;
    // Separators, untitled actions and hidden actions are skipped, so Telescope Control and "Dont
    // use Display Stretch" are absent at first start.
    std::vector<QString> order;
    for (QAction* act : s.frame->toolBar()->actions())
        if (!act->isSeparator() && !act->text().isEmpty() && act->isVisible())
            order.push_back(act->text().section('\t', 0, 0).trimmed());
    EXPECT_EQ(order, (std::vector<QString>{"&Save...",
                                           "S&ave as FITS file...",
                                           "&Open...",
                                           "KOR T53K Camera &Interface",
                                           "AutoGuider Camera",
                                           "Bin High Res Display",
                                           "Use Display Stretch",
                                           "Max Palette Stretch",
                                           "Set Program Defa&ults",
                                           "&Photometry of Image",
                                           "Show &Values",
                                           "&Synthesize Colour Image",
                                           "Set Colour &Balance",
                                           "&Apply Anti-Alias Filter",
                                           "&Low Pass Colour Filter",
                                           "&Normal Stretch",
                                           "N&on-Linear Stretch",
                                           "&Power Law Stretch",
                                           "&Remove Background",
                                           "&Unsharp masking HPF",
                                           "&Median Filter - Noise Reduction",
                                           "&Subtract Image (Dark Frame)",
                                           "Apply &Flat Field",
                                           "Merge two Images &together"}));

    QAction* bin = s.frame->action(C::BinHighResDisplay);
    // Comparing icon cache keys shows that a different glyph was set, without comparing pixels.
    const qint64 offGlyph = bin->icon().cacheKey();
    // Triggering the two-state action sets the workspace flag, checks the action and changes its
    // icon in one step.
    bin->trigger();
    EXPECT_TRUE(s.t.program.workspace.BinDisplay);
    EXPECT_TRUE(bin->isChecked());
    EXPECT_NE(bin->icon().cacheKey(), offGlyph);
    EXPECT_EQ(s.t.program.workspace.DisplayWidth, 1950);

    // The stretch on/off pair shows one action at a time; triggering the visible one hides it and
    // shows the other.
    QAction* use = s.frame->action(C::UseDisplayStretch);
    QAction* dont = s.frame->action(C::DontUseDisplayStretch);
    EXPECT_TRUE(use->isVisible());
    EXPECT_FALSE(dont->isVisible());
    use->trigger();
    EXPECT_TRUE(s.t.program.workspace.DisplayStretch);
    EXPECT_FALSE(use->isVisible());
    EXPECT_TRUE(dont->isVisible());
    dont->trigger();
    EXPECT_FALSE(s.t.program.workspace.DisplayStretch);
}

TEST(MainWindow, TelescopeItemsFollowTheTelescopeType)
{
    // Empty handlers make these commands count as bound, so only their TelescopeSet rule decides
    // their state.
    Shell s;
    // Bound as the telescope subsystem will bind them, so only the rule decides.
    for (CommandId id : {C::StartAutoGuiding, C::TrainAutoGuiding, C::TelescopeControl})
        s.frame->commands().bind(id, [] {});
    // Binding alone does not recompute enabling; updateCommandStates must run before the states
    // are read.
    s.frame->updateCommandStates();
    // Returns false both when the button is hidden and when it is not in the toolbar at all.
    const auto telescopeButtonVisible = [&] {
        for (QAction* act : s.frame->toolBar()->actions())
            if (act->text() == QStringLiteral("Telescope &Control"))
                return act->isVisible();
        return false;
    };
    EXPECT_FALSE(telescopeButtonVisible());
    for (CommandId id : {C::StartAutoGuiding, C::TrainAutoGuiding, C::TelescopeControl})
        EXPECT_FALSE(s.frame->action(id)->isEnabled());

    // Changing the setting has no effect until updateTelescopeButton runs, which here both shows
    // the toolbar button and enables the three items.
    s.t.program.settings.telescopeType = 'l';
    s.frame->updateTelescopeButton();
    EXPECT_TRUE(telescopeButtonVisible());
    for (CommandId id : {C::StartAutoGuiding, C::TrainAutoGuiding, C::TelescopeControl})
        EXPECT_TRUE(s.frame->action(id)->isEnabled());
    // Only the toolbar button hides with telescope type 'n'; the menu item's visibility does not
    // change.
    EXPECT_TRUE(s.frame->action(C::TelescopeControl)->isVisible()); // the menu item stays either way
}

TEST(MainWindow, CopyIsEnabledOnceAPictureIsShownAndCopiesIt)
{
    Shell s;
    QAction* copy = s.frame->action(C::Copy);
    // Copy follows the PictureShown rule, so it stays disabled until Redisplay has shown a
    // picture.
    EXPECT_FALSE(copy->isEnabled());
    s.t.program.workspace.BinDisplay = true;
    // BinDisplay is set before Redisplay, so the picture drawn, and then copied, is the binned one
    // of 1950 by 1308.
    s.t.program.Redisplay();
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(1950, 1308));
    // The expected red value is 2000 * 25 / 256, which integer division makes 195.
    EXPECT_EQ(QColor(image.pixel(3, 1000)).red(), 2000 * 25 / 256);
    // The display bitmap file on disk must exist once the picture has been shown and copied.
    EXPECT_TRUE(std::filesystem::exists(s.t.program.paths.displayBitmap()));
}

// Finds a status bar label by its exact text; when none matches it records a failure and returns
// null, so callers check the pointer before using it.
QLabel* statusLabel(TKOR_T53KFrame& frame, const QString& text)
{
    for (QLabel* label : frame.statusBar()->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    ADD_FAILURE() << "no status bar label " << text.toStdString();
    return nullptr;
}

// What the status bar shows: a hint while one is up, else its standing text.
QString shownStatus(TKOR_T53KFrame& frame)
{
    // A temporary message, such as a menu hint, takes precedence over the standing labels.
    QStatusBar* bar = frame.statusBar();
    if (!bar->currentMessage().isEmpty())
        return bar->currentMessage();
    QString shown;
    // The three lock indicators are left out, so the result is only the standing text.
    for (QLabel* label : bar->findChildren<QLabel*>())
        if (label->isVisible() && label->text() != "CAPS" && label->text() != "NUM" && label->text() != "OVR")
            shown += label->text();
    return shown;
}

// A key press as the window system delivers it: to the frame's window, which
// passes it on to the widget with the focus.
void pressKey(TKOR_T53KFrame& frame, int key)
{
    // Both press and release are sent, as the window system would deliver them.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    // Sending to the QWindow rather than to a widget makes Qt route the key to the focus widget,
    // which is the path under test.
    QCoreApplication::sendEvent(frame.windowHandle(), &press);
    QCoreApplication::sendEvent(frame.windowHandle(), &release);
}

// However far the press travels from the window to the widget with the focus
// (none, the image window, a field of a dialog-like child), it counts once.
TEST(MainWindow, EachLockKeyPressTogglesItsIndicatorOnce)
{
    Shell s;
    // A line edit parented to the status bar serves as a focused field inside the frame; the
    // status bar owns it.
    auto* field = new QLineEdit(s.frame->statusBar());
    const std::pair<const char*, QWidget*> focusTargets[] = {
        {"no focus", nullptr}, {"image window", s.frame->client()}, {"edit field", field}};
    for (const auto& [where, target] : focusTargets) {
        // For the "no focus" case, any widget still focused from an earlier round loses its focus.
        if (target)
            target->setFocus();
        else if (QWidget* focused = s.frame->focusWidget())
            focused->clearFocus();
        // Each lock key toggles its own indicator, which shows its state through isEnabled.
        for (const auto& [key, caption] : {std::pair{Qt::Key_CapsLock, "CAPS"}, std::pair{Qt::Key_NumLock, "NUM"},
                                           std::pair{Qt::Key_Insert, "OVR"}}) {
            SCOPED_TRACE(testing::Message() << caption << " with " << where);
            QLabel* indicator = statusLabel(*s.frame, QString::fromLatin1(caption));
            ASSERT_NE(indicator, nullptr);
            // Two presses per key bring the indicator back to disabled, so every focus target
            // starts from the same state; a press counted twice would leave it wrong here.
            EXPECT_FALSE(indicator->isEnabled());
            pressKey(*s.frame, key);
            EXPECT_TRUE(indicator->isEnabled());
            pressKey(*s.frame, key);
            EXPECT_FALSE(indicator->isEnabled());
        }
    }
    // Other keys leave them alone.
    pressKey(*s.frame, Qt::Key_A);
    EXPECT_FALSE(statusLabel(*s.frame, "CAPS")->isEnabled());
}

TEST(MainWindow, MenuHintCoversTheStartupTextUntilTheMenuCloses)
{
    Shell s;
    // The standing text shown when no hint is up.
    const QString startup = QStringLiteral("KOR T53K Camera Control and Image processing program");
    EXPECT_EQ(shownStatus(*s.frame), startup);
    QAction* fileMenu = s.frame->menuBar()->actions().at(0);
    ASSERT_NE(fileMenu->menu(), nullptr);
    // Activating the File menu and then an item makes the frame show that item's status tip as a
    // temporary message.
    s.frame->menuBar()->setActiveAction(fileMenu);
    fileMenu->menu()->setActiveAction(s.frame->action(C::FileOpen));
    EXPECT_EQ(shownStatus(*s.frame), QStringLiteral("Get an image from Disk"));
    // An item without a hint must not leave the previous hint showing; the startup text returns
    // instead.
    fileMenu->menu()->setActiveAction(s.frame->action(C::FileSaveTiff)); // an item without a hint
    EXPECT_EQ(shownStatus(*s.frame), startup);
    fileMenu->menu()->setActiveAction(s.frame->action(C::FileSave));
    EXPECT_EQ(shownStatus(*s.frame), QStringLiteral("Save Image in Raw data format"));
    // Hiding the menu clears the hint and restores the startup text.
    fileMenu->menu()->hide();
    EXPECT_EQ(shownStatus(*s.frame), startup);
}

TEST(MainWindow, HelpThatCannotStartShowsWinHelpFailedWithTheStopIcon)
{
    Shell s;
    // Help cannot start in the test environment, so the one result is a free-text message with the
    // Stop icon and no catalogue code.
    s.frame->runCommand(C::Help);
    ASSERT_EQ(s.t.messages.messages.size(), 1u);
    EXPECT_EQ(s.t.messages.messages[0],
              (Message{Message::kFreeText, "KOR_T53K", "WinHelp failed!", MessageIcon::Stop}));
}

// The box the user sees: the stop sign where the notice asks for it, and no
// icon on catalogue messages.
TEST(QtMessageSinkTest, BoxCarriesTheNoticesIcon)
{
    Shell s;
    // QtMessageSink shows a modal box, so the show call below does not return until the box is
    // closed.
    QtMessageSink sink;
    // A free-text notice asking for Stop becomes a Critical box; a catalogue message carries no
    // icon.
    const std::pair<Message, QMessageBox::Icon> cases[] = {
        {Message{Message::kFreeText, "KOR_T53K", "WinHelp failed!", MessageIcon::Stop}, QMessageBox::Critical},
        {Message{kMsgNotColour, kProgramTitle, "Image Not Colour Converted"}, QMessageBox::NoIcon},
    };
    for (const auto& [message, icon] : cases) {
        SCOPED_TRACE(message.text);
        // Starting from Question, an icon no case expects, means a box that was never found cannot
        // pass by accident.
        QMessageBox::Icon seen = QMessageBox::Question;
        QString title, text;
        // The zero-delay timer fires inside the modal box's event loop: it reads the active box,
        // records what it shows and clicks Ok so that show returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->icon();
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        sink.show(message);
        EXPECT_EQ(seen, icon);
        EXPECT_EQ(title.toStdString(), message.title);
        EXPECT_EQ(text.toStdString(), message.text);
    }
}

TEST(ProgramDefaults, ControlsWriteAtOnceAndBadDirectoryIsRefused)
{
    test::TestProgram t;
    t.program.startUp();
    // Each control writes its setting as soon as it is clicked, before any Save.
    TProgramDefaultsDialog dialog(t.program);
    const auto radio = [&](const char* text) {
        for (auto* b : dialog.findChildren<QRadioButton*>())
            if (b->text() == QString::fromLatin1(text))
                return b;
        return static_cast<QRadioButton*>(nullptr);
    };
    radio("Red")->click();
    EXPECT_EQ(t.program.settings.windowBackground, 'r');
    radio("Meade LX200 (Tm)")->click();
    EXPECT_EQ(t.program.settings.telescopeType, 'l');
    radio("0.5 pixel")->click();
    // The "0.5 pixel" choice is stored in milli-pixels, as 500.
    EXPECT_EQ(t.program.settings.driftThresholdMilliPixels, 500);
    for (auto* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Swap e/w direction"))
            box->click();
        if (box->text() == QStringLiteral("AO Unit Available"))
            box->click();
        if (box->text() == QStringLiteral("Unsigned Int FITs Format")) {
            EXPECT_FALSE(box->isEnabled());
        }
    }
    // After "Swap e/w direction" the drive directions read n, s, w, e.
    EXPECT_EQ(t.program.settings.driveDirections, (std::array<char, 4>{'n', 's', 'w', 'e'}));
    EXPECT_EQ(t.program.settings.aoUnitAvailable, 'y');
    // Checking "AO Unit Available" also sets the guide drive to 'A'.
    EXPECT_EQ(t.program.settings.guideDrive, 'A');

    // A directory below a plain file can never be created: message 52, and the dialog stays open.
    const auto file = t.dir.path() / "plain";
    // A plain file is created first, so a directory path below it can never be made.
    std::ofstream(file) << "x";
    dialog.autosaveDirEdit()->setText(QString::fromStdString((file / "sub").string()));
    dialog.show();
    // saveChanges refuses the path with kMsgInvalidDirectory, keeps the dialog open and leaves
    // AutosaveDir empty.
    dialog.saveChanges();
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgInvalidDirectory});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(t.program.settings.AutosaveDir, "");

    const auto good = t.dir.path() / "images";
    dialog.autosaveDirEdit()->setText(QString::fromStdString(good.string()));
    // With a creatable path the dialog is accepted, the setting takes the path and the directory
    // exists on disk afterwards.
    dialog.saveChanges();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(t.program.settings.AutosaveDir, good.string());
    EXPECT_TRUE(std::filesystem::is_directory(good));
}

TEST(StretchDisplay, PagingJumpsToTheEndsAndEveryChangeRedisplays)
{
    auto ws = std::make_unique<Workspace>();
    DisplayStretchSettings stretch;
    int toggles = 0, applies = 0;
    // The two callbacks count display toggles and redisplays, so the test can see how many changes
    // redisplay.
    TStretchDisplayDialog dialog(
        stretch, *ws, [&] { ++toggles; }, [&] { ++applies; });
    // A page step jumps the power straight to an end of its range: upward it reaches 50, downward
    // 2.
    dialog.powerBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(stretch.power, 50);
    dialog.powerBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(stretch.power, 2);
    // A single step moves by one, from 2 to 3.
    dialog.powerBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(stretch.power, 3);
    dialog.blackBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(stretch.black, 1);
    dialog.activate()->click();
    EXPECT_EQ(toggles, 1);
    // Four slider changes and the activate click give five redisplays; the click alone also
    // toggles once.
    EXPECT_EQ(applies, 5);
}

} // namespace
} // namespace kor
