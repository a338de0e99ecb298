/*
 * Builds the FITS DETAILS form from the program's settings and its current FITS observation, and
 * writes the entries back only through storeFields. The text fields pass through card checks: line
 * breaks become blanks, then each field is checked for non-ASCII characters, cut to its limit, and
 * its quoted length is measured. The date and the three numbers are checked next, and only then
 * are all values assigned together. The UT offset bar keeps its label in step as it moves. The
 * check boxes bypass storeFields and write their flags as soon as they are toggled.
 */
#include "files/FitsDetailsDialog.h"

#include "files/FitsFile.h"
#include "files/FitsText.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kor {

namespace {

QString number(double value)
{
    // "%f" always gives six decimals, so a focal length of 12.5 appears as "12.500000".
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return QString::fromLatin1(text);
}

// The field as a number; an entry that is no number leaves the value as it was.
double numberFrom(const QLineEdit* field, double previous)
{
    const QByteArray text = field->text().toLatin1();
    char* end = nullptr;
    // strtod reads the leading number and ignores the rest, so "12.5in" gives 12.5, while "" or
    // "abc" leave end at the start. Words such as "inf" or "nan" are accepted here, which is why
    // storeFields checks the result for finiteness.
    const double value = std::strtod(text.constData(), &end);
    return end == text.constData() ? previous : value;
}

// The text with its line breaks (and tabs) as blanks: a header card has no
// room for them.
QString withBlanksForBreaks(QString text)
{
    // The pair is replaced first, so a CR-LF break becomes one blank rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar br :
         {QChar(u'\n'), QChar(u'\r'), QChar(u'\t'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(br, QLatin1Char(' '));
    return text;
}

// The first character a header card cannot hold, if any.
std::optional<char32_t> firstNonCardCharacter(const QString& text)
{
    // Walking UCS-4 reports a character outside the basic plane as one code point rather than a
    // surrogate half. The test ch > 0x7f comes before the narrowing cast, so a wide character
    // cannot alias an ASCII one.
    for (const char32_t ch : text.toUcs4())
        if (ch > 0x7f || !isCardCharacter(char(ch)))
            return ch;
    return std::nullopt;
}

// A character as the message names it: itself in quotes, or its code when
// it cannot be seen.
QString shown(char32_t ch)
{
    if (QChar::isPrint(ch))
        return QStringLiteral("\"") + QString::fromUcs4(&ch, 1) + QStringLiteral("\"");
    // An invisible character is named by its hex code, padded to four digits: a vertical tab (0xB)
    // shows as U+000B.
    return QStringLiteral("U+") + QString::number(uint(ch), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

std::string limited(const QString& text, std::size_t limit)
{
    // The cut counts UTF-8 bytes, but storeFields calls this only after firstNonCardCharacter
    // passed, so every byte is one character.
    return text.toStdString().substr(0, limit);
}

QLineEdit* lineEdit(const std::string& text, std::size_t limit)
{
    auto* edit = new QLineEdit(QString::fromStdString(text));
    // Typing stops at the stored limit, so a date field accepts no more than kFitsDateLength
    // characters.
    edit->setMaxLength(int(limit));
    return edit;
}

} // namespace

// Every widget is created without a parent. The dialog owns them once the layout built on this
// takes them in at the end.
TFitsDetailsDialog::TFitsDetailsDialog(Program& program, QWidget* parent) : QDialog(parent), m_program(program)
{
    const Settings& s = program.settings;
    const FitsObservation& fits = program.files.fits;
    setWindowTitle(QStringLiteral("FITS DETAILS"));

    m_object = lineEdit(s.fitsObject, kFitsTextLength);
    m_observer = lineEdit(s.fitsObserver, kFitsTextLength);
    m_origin = lineEdit(s.fitsOrigin, kFitsTextLength);
    m_telescope = lineEdit(s.fitsTelescope, kFitsTextLength);
    m_focalLength = new QLineEdit(number(s.fitsFocalLengthInches));
    m_aperture = new QLineEdit(number(s.fitsApertureSquareInches));
    m_filter = lineEdit(s.fitsFilter, kFitsTextLength);
    m_instrument = lineEdit(s.fitsInstrument, kFitsTextLength);
    m_history = new QPlainTextEdit(QString::fromStdString(s.fitsHistory));
    m_comments = new QPlainTextEdit(QString::fromStdString(s.fitsComment));
    m_date = lineEdit(fits.date, kFitsDateLength);
    m_time = lineEdit(fits.time, kFitsTimeLength);
    m_exposure = new QLineEdit(number(fits.exposureSeconds));

    m_utOffset = new QScrollBar(Qt::Horizontal);
    m_utOffset->setRange(-kUtOffsetLimitHours, kUtOffsetLimitHours);
    m_utOffset->setSingleStep(1);
    m_utOffset->setPageStep(1);
    const int offset = s.utOffsetHours;
    // A stored offset outside the bar's range is not clamped; the bar starts at 0 instead.
    m_utOffset->setValue(offset < -kUtOffsetLimitHours || offset > kUtOffsetLimitHours ? 0 : offset);
    m_utOffsetValue = new QLabel(QString::number(m_utOffset->value()));
    connect(m_utOffset, &QScrollBar::valueChanged, this,
            [this](int value) { m_utOffsetValue->setText(QString::number(value)); });

    m_eightBit = new QCheckBox(QStringLiteral("8 bit integer (16 bit default)"));
    m_eightBit->setChecked(fits.eightBit);
    // This writes straight into the program's state, so Abort does not undo a toggle.
    connect(m_eightBit, &QCheckBox::toggled, this, [this](bool on) { m_program.files.fits.eightBit = on; });
    m_unsigned = new QCheckBox(QStringLiteral("Unsigned Integer Format"));
    m_unsigned->setChecked(isSet(s.unsignedIntFits));
    // The box is hidden, yet it stays connected, so a programmatic toggle still sets
    // unsignedIntFits to 'y' or 'n'.
    m_unsigned->setVisible(false);
    connect(m_unsigned, &QCheckBox::toggled, this,
            [this](bool on) { m_program.settings.unsignedIntFits = on ? 'y' : 'n'; });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Object:"), m_object);
    form->addRow(QStringLiteral("Observer:"), m_observer);
    form->addRow(QStringLiteral("Origin:"), m_origin);
    form->addRow(QStringLiteral("Telescope:"), m_telescope);
    form->addRow(QStringLiteral("Focal Len (ins):"), m_focalLength);
    form->addRow(QStringLiteral("Aperture (Sq. ins):"), m_aperture);
    form->addRow(QStringLiteral("Filter:"), m_filter);
    form->addRow(QStringLiteral("Instrumentation:"), m_instrument);
    form->addRow(QStringLiteral("History:"), m_history);
    form->addRow(QStringLiteral("Comments:"), m_comments);
    form->addRow(QStringLiteral("Date:"), m_date);
    form->addRow(QStringLiteral("Time:"), m_time);
    form->addRow(QStringLiteral("Exposure (secs):"), m_exposure);
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(m_utOffset, 1);
    offsetRow->addWidget(m_utOffsetValue);
    form->addRow(QStringLiteral("Time Difference to UT in Hrs:"), offsetRow);

    auto* continueButton = new QPushButton(QStringLiteral("Continue"));
    auto* abortButton = new QPushButton(QStringLiteral("Abort"));
    continueButton->setDefault(true);
    connect(continueButton, &QPushButton::clicked, this, [this] {
        // A refused field leaves the dialog open, since only a successful store accepts it.
        if (storeFields())
            accept();
    });
    connect(abortButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(continueButton);
    buttons->addWidget(abortButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_eightBit);
    layout->addWidget(m_unsigned);
    layout->addLayout(buttons);
}

bool TFitsDetailsDialog::storeFields()
{
    Settings& s = m_program.settings;
    FitsObservation& fits = m_program.files.fits;
    struct TextField {
        const char* label;
        QString text;
        std::size_t limit;   // characters kept
        // This is compared with the text after doubleQuotes. For example, O'Brien needs 8 columns,
        // not 7.
        std::size_t columns; // room in the cards, each quote counting twice
        std::string stored = {};
    };
    TextField texts[] = {
        {"Object:", m_object->text(), kFitsTextLength, kFitsCardTextColumns},
        {"Observer:", m_observer->text(), kFitsTextLength, kFitsCardTextColumns},
        {"Origin:", m_origin->text(), kFitsTextLength, kFitsCardTextColumns},
        {"Telescope:", m_telescope->text(), kFitsTextLength, kFitsCardTextColumns},
        {"Filter:", m_filter->text(), kFitsTextLength, kFitsCardTextColumns},
        {"Instrumentation:", m_instrument->text(), kFitsTextLength, kFitsCardTextColumns},
        {"History:", withBlanksForBreaks(m_history->toPlainText()), kFitsLongTextLength, kFitsLongTextColumns},
        {"Comments:", withBlanksForBreaks(m_comments->toPlainText()), kFitsLongTextLength, kFitsLongTextColumns},
        {"Date:", m_date->text(), kFitsDateLength, kFitsCardTextColumns},
        {"Time:", m_time->text(), kFitsTimeLength, kFitsCardTextColumns},
    };
    // The first refused field ends the check with its message. Only the local stored strings have
    // been filled so far, so no program value changes.
    for (TextField& field : texts) {
        const QString label = QString::fromLatin1(field.label);
        if (const auto ch = firstNonCardCharacter(field.text)) {
            ShowMessage(m_program.messages, kMsgOwnText,
                        QStringLiteral("Sorry, %1 in \"%2\" cannot be written into a FITS header.\n\n"
                                       "Please use plain letters, digits, blanks and punctuation (ASCII) only.")
                            .arg(shown(*ch), label)
                            .toStdString());
            return false;
        }
        // The text is cut to its limit before the quote check, so an over-long entry is shortened
        // silently. It is refused only if its doubled quotes still overflow the columns.
        field.stored = limited(field.text, field.limit);
        if (doubleQuotes(field.stored).size() > field.columns) {
            ShowMessage(m_program.messages, kMsgOwnText,
                        QStringLiteral("Sorry, \"%1\" is too long for a FITS header: it holds %2 characters, "
                                       "each quote counting twice.")
                            .arg(label)
                            .arg(field.columns)
                            .toStdString());
            return false;
        }
    }
    // An empty date is filled in when a file is saved.
    if (const std::string& date = texts[8].stored; !date.empty() && !isFitsDate(date)) {
        ShowMessage(m_program.messages, kMsgOwnText,
                    "Sorry, \"Date:\" must be a date written as YYYY-MM-DD, for example 2014-01-07, or left empty.");
        return false;
    }
    struct NumberField {
        const char* label;
        const QLineEdit* edit;
        double previous;
        double value = 0;
    };
    NumberField numbers[] = {
        {"Focal Len (ins):", m_focalLength, s.fitsFocalLengthInches},
        {"Aperture (Sq. ins):", m_aperture, s.fitsApertureSquareInches},
        {"Exposure (secs):", m_exposure, fits.exposureSeconds},
    };
    for (NumberField& n : numbers) {
        // Each value falls back to its current program value when the entry is not a number, so
        // clearing a field keeps the old figure.
        n.value = numberFrom(n.edit, n.previous);
        if (!std::isfinite(n.value)) {
            ShowMessage(m_program.messages, kMsgOwnText,
                        std::string("Sorry, \"") + n.label + "\" must be a finite number.");
            return false;
        }
    }

    // All assignments happen only after every check has passed. The indices follow the order of
    // texts and numbers.
    s.fitsObject = texts[0].stored;
    s.fitsObserver = texts[1].stored;
    s.fitsOrigin = texts[2].stored;
    s.fitsTelescope = texts[3].stored;
    s.fitsFilter = texts[4].stored;
    s.fitsInstrument = texts[5].stored;
    s.fitsHistory = texts[6].stored;
    s.fitsComment = texts[7].stored;
    fits.date = texts[8].stored;
    fits.time = texts[9].stored;
    s.fitsFocalLengthInches = numbers[0].value;
    s.fitsApertureSquareInches = numbers[1].value;
    fits.exposureSeconds = numbers[2].value;
    // The bar's range is ±kUtOffsetLimitHours, so the value fits the 16-bit setting.
    s.utOffsetHours = std::int16_t(m_utOffset->value());
    return true;
}

} // namespace kor
