#include "files/FileCommandsWindow.h"
#include "files/HotPixelMap.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace kor {
namespace {

struct Shown {
    QStringList filters;
    QString selected;
};

// The filters of the file dialog `command` opens, and the one it starts on; the dialog is then cancelled.
Shown dialogFilters(void (*command)(QWidget*, Program&), Program& p)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = {dialog->nameFilters(), dialog->selectedNameFilter()};
        dialog->reject();
    });
    command(nullptr, p);
    return shown;
}

QStringList patternsOf(const QString& filter)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\((.*)\\)$")).match(filter);
    return m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(OpenFilter, OpenStartsOnEveryFileItCanReadBeforeTheOwnFilters)
{
    test::TestProgram t;
    Program& p = t.program;
    p.startUp();
    p.files.filterIndex = 2; // a FITS file was chosen last

    const Shown open = dialogFilters(openFileCommand, p);
    ASSERT_EQ(open.filters.size(), 4);
    EXPECT_EQ(open.selected, open.filters[0]);
    EXPECT_EQ(open.filters.mid(1),
              (QStringList{QStringLiteral("Kestrova (~*.*)"), QStringLiteral("FITS files (*.FIT *.fit)"),
                           QStringLiteral("All Files (*)")}));

    // The files the program itself writes and reads back, and a few it does not.
    const QStringList patterns = patternsOf(open.filters[0]);
    struct Case {
        std::string name;
        bool shown;
    };
    const Case cases[] = {
        {"IMG12.FIT", true},
        {"m42.fit", true},
        {"~m42", true},
        {"~m42.raw", true},
        {p.paths.defaultDarkFrame().filename().string(), true},
        {p.paths.defaultFlatField().filename().string(), true},
        {hotPixelMapPath(p).filename().string(), true},
        {p.paths.hotPixelTestMap().filename().string(), true},
        {"m42.tif", false},
        {"notes.txt", false},
        {"KOR_T53K.ini", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QDir::match(patterns, QString::fromStdString(c.name)), c.shown) << c.name;

    // The other image dialogs keep the remembered filter among their own three.
    const Shown save = dialogFilters(saveFileCommand, p);
    EXPECT_EQ(save.filters.size(), 3);
    EXPECT_EQ(save.selected, QStringLiteral("FITS files (*.FIT *.fit)"));
}

} // namespace
} // namespace kor
