// The about box: the program's picture across the top, the version of the
// program's own file and a few lines about it below, and OK. The picture is
// drawn by the program itself (drawaboutpicture).
#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <string>

class QLabel;
class TDialogResizing;

// The about picture, 512 x 128 pixels: the program's name and what it is on
// a dark ground with the four colour stripes of the Spectrum family.
QImage drawaboutpicture();

class Taboutform : public QDialog {
    Q_OBJECT
public:
    explicit Taboutform(QWidget* parent = nullptr);

    // Once, at the main window's first activation: the picture (none when it
    // is null), the version line and the caption "About <product> ...".
    void setup(const QImage& picture, const std::string& productname);
    QLabel* picturelabel() const { return picture_; }
    QLabel* versionlabel() const { return version_; }
    TDialogResizing* resizer() const { return resizer_; }
    // Shows the box modally.
    void showbox();
    // How the box is run (tests answer it themselves).
    std::function<int(Taboutform&)> OnShowModal;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* picture_;
    QLabel* version_;
    TDialogResizing* resizer_;
};
