#include "camera/CameraCommands.h"
#include "camera/CameraPanelDialog.h"
#include "settings/ProgramDefaultsDialog.h"
#include "support/TestProgram.h"

#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kor {
namespace {

// What a 1366 x 768 laptop screen leaves a dialog once the desktop's panel
// and the window's title bar have taken their share.
constexpr int kRoomWidth = 1366;
constexpr int kRoomHeight = 720;

// Each dialog, laid out at its preferred size, fits the laptop screen with its
// closing buttons inside it.
TEST(LaptopScreen, DialogsFitWithTheirButtonsInView)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    // The simulated camera found: the panel shows its cooler and the simulator's own check box too.
    p.settings.showInterfaceDetails = 'n';
    p.useSimulator = true;
    FindCamera(p);
    ReadFirmwareVersion(p);

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* closingButton;
    };
    const Case cases[] = {
        {"camera panel", [&] { return std::make_unique<TCameraPanelDialog>(p); }, "Take Photo"},
        {"program defaults", [&] { return std::make_unique<TProgramDefaultsDialog>(p); }, "Save Changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> dialog = c.make();
        const QSize hint = dialog->sizeHint();
        EXPECT_LE(hint.width(), kRoomWidth);
        EXPECT_LE(hint.height(), kRoomHeight);
        dialog->resize(hint);
        dialog->show();
        QPushButton* button = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromLatin1(c.closingButton))
                button = b;
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        const QRect inDialog(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog));
        EXPECT_LE(inDialog.bottom(), kRoomHeight);
    }
}

} // namespace
} // namespace kor
