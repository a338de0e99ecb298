#pragma once

#include <QDialog>

#include <filesystem>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kor {

class Program;

// "MERGE IMAGES": the modeless window of "Merge two Images together". It shows
// which image the next click marks and the two marks, holds "Average",
// "Centre" and "Superimpose", and merges or cancels. While it is open it takes
// the clicks the picture hands to merging; closing it in any way ends merging.
class TMergeDialog : public QDialog {
    Q_OBJECT
public:
    TMergeDialog(Program& program, QWidget* parent = nullptr);
    ~TMergeDialog() override;

    // Shows the marks, the image the next mark belongs to and the choices.
    void refresh();

    QRadioButton* originalImage;
    QRadioButton* mergeImage;
    QLineEdit* firstX;
    QLineEdit* firstY;
    QLineEdit* secondX;
    QLineEdit* secondY;
    QCheckBox* average;
    QCheckBox* centre;
    QCheckBox* superimpose;
    QPushButton* mergeButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;

    void reject() override;

private:
    void merge();
    void cancel();

    Program& m_program;
    bool m_refreshing = false;
};

// "Merge two Images &together" (Ctrl+M): refused with messages 35, 30 or 31;
// otherwise merging starts and the window opens.
void mergeImagesCommand(Program& program, QWidget* parent);

// "Open" while merging: the chosen file becomes the image to merge, and the
// merge window shows that the next mark is the loaded image's.
void openMergePartner(Program& program, QWidget* parent, const std::filesystem::path& path);

} // namespace kor
