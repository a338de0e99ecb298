#include "settings/ProgramDefaultsDialog.h"
#include "files/FitsFile.h"
#include "messages/Messages.h"
#include "settings/SettingsFile.h"
#include "support/TestProgram.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace kor {
namespace {

// The auto-save directory chosen in the dialog is where quick save puts the
// images after the settings have been saved and read again, quotes and all.
TEST(ProgramDefaultsDialog, ChosenAutosaveDirectoryWithAQuoteIsWhereImagesGo)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    const auto chosen = t.dir.path() / "Bob's images";
    {
        TProgramDefaultsDialog dialog(p);
        dialog.autosaveDirEdit()->setText(QString::fromStdString(chosen.string()));
        dialog.saveChanges();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(SaveSettings(p.settings, p.paths), SettingsResult::Ok);

    p.settings = Settings{};
    ASSERT_EQ(LoadSettings(p.settings, p.paths, p.messages), SettingsResult::Ok);
    ASSERT_TRUE(QuickSaveCommand(p));
    EXPECT_TRUE(std::filesystem::exists(chosen / "IMG1.FIT"));
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "Bob"));

    // The quick save wrote the settings again; the next start still finds the directory.
    p.settings = Settings{};
    ASSERT_EQ(LoadSettings(p.settings, p.paths, p.messages), SettingsResult::Ok);
    ASSERT_TRUE(QuickSaveCommand(p));
    EXPECT_TRUE(std::filesystem::exists(chosen / "IMG2.FIT"));
    EXPECT_TRUE(t.messages.messages.empty());
}

// A directory whose stored form (each quote written twice) is longer than the
// file's field is refused: cut to fit, it would name another directory.
TEST(ProgramDefaultsDialog, DirectoryTooLongToKeepIsRefused)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    const std::string base = t.dir.path().string() + "/";
    ASSERT_LT(base.size(), 60u);
    const std::string fits = base + std::string(99 - base.size(), 'a');
    const std::string quoted = base + std::string((99 - base.size()) / 2, '\'') + "ab";

    TProgramDefaultsDialog dialog(p);
    dialog.show();
    dialog.autosaveDirEdit()->setText(QString::fromStdString(quoted));
    dialog.saveChanges();
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_NE(t.messages.messages[0].text.find("too long"), std::string::npos);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(p.settings.AutosaveDir, "");
    EXPECT_FALSE(std::filesystem::exists(quoted));

    dialog.autosaveDirEdit()->setText(QString::fromStdString(fits));
    dialog.saveChanges();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.settings.AutosaveDir, fits);
    Settings loaded;
    ASSERT_EQ(SaveSettings(p.settings, p.paths), SettingsResult::Ok);
    ASSERT_EQ(LoadSettings(loaded, p.paths, t.messages), SettingsResult::Ok);
    EXPECT_EQ(loaded.AutosaveDir, fits);
}

// Beside "PC Com Port" the device the number stands for, following the number
// and KOR_T53K_SERIAL.
TEST(ProgramDefaultsDialog, ShowsTheDeviceOfThePcComPort)
{
    test::TestProgram t;
    ::unsetenv("KOR_T53K_SERIAL");
    t.program.settings.aoPcComPort = 97; // no machine has so many built-in ports: the USB name
    TProgramDefaultsDialog dialog(t.program);
    auto* device = dialog.findChild<QLabel*>(QStringLiteral("pcPortDevice"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->text(), QStringLiteral("/dev/ttyUSB97"));
    QSpinBox* port = nullptr;
    for (auto* spin : dialog.findChildren<QSpinBox*>())
        if (spin->value() == 97)
            port = spin;
    ASSERT_NE(port, nullptr);
    port->setValue(98);
    EXPECT_EQ(device->text(), QStringLiteral("/dev/ttyUSB98"));
    EXPECT_EQ(t.program.settings.aoPcComPort, 98);

    ::setenv("KOR_T53K_SERIAL", "/dev/serial/by-id/usb-adapter", 1);
    port->setValue(2);
    ::unsetenv("KOR_T53K_SERIAL");
    EXPECT_EQ(device->text(), QStringLiteral("/dev/serial/by-id/usb-adapter (KOR_T53K_SERIAL)"));
}

} // namespace
} // namespace kor
