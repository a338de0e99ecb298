#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;

namespace kor {

class Program;

// "FITS DETAILS": the header texts and numbers written with every FITS file.
// "Continue" stores the fields (cut to their limits) and accepts; "Abort"
// rejects and stores nothing. The check boxes change their flags at once.
// A header card holds plain ASCII only: line breaks become blanks, and a
// field with any other character a card cannot hold, a date that is not
// YYYY-MM-DD or a number that is not finite is refused with a message and the
// dialog stays open.
class TFitsDetailsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFitsDetailsDialog(Program& program, QWidget* parent = nullptr);

    QLineEdit* objectField() const { return m_object; }
    QLineEdit* exposureField() const { return m_exposure; }
    QLineEdit* focalLengthField() const { return m_focalLength; }
    QLineEdit* dateField() const { return m_date; }
    QPlainTextEdit* historyField() const { return m_history; }
    QPlainTextEdit* commentsField() const { return m_comments; }
    QScrollBar* utOffsetBar() const { return m_utOffset; }
    QLabel* utOffsetValue() const { return m_utOffsetValue; }
    QCheckBox* eightBitBox() const { return m_eightBit; }

    // Checks every field, then reads them back into the program's values.
    // False (after a message, with nothing stored) when a field is refused.
    bool storeFields();

private:
    Program& m_program;
    QLineEdit* m_object;
    QLineEdit* m_observer;
    QLineEdit* m_origin;
    QLineEdit* m_telescope;
    QLineEdit* m_focalLength;
    QLineEdit* m_aperture;
    QLineEdit* m_filter;
    QLineEdit* m_instrument;
    QPlainTextEdit* m_history;
    QPlainTextEdit* m_comments;
    QLineEdit* m_date;
    QLineEdit* m_time;
    QLineEdit* m_exposure;
    QScrollBar* m_utOffset;
    QLabel* m_utOffsetValue;
    QCheckBox* m_eightBit;
    QCheckBox* m_unsigned;
};

} // namespace kor
