// The about box (see aboutform.h).
#include "shell/aboutform.h"

#include "controls/dialogresizing.h"
#include "uibase/apphelpers.h"
#include "uibase/formhelp.h"
#include "uibase/textbridge.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

QImage drawaboutpicture()
{
    QImage image(512, 128, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 128);
    ground.setColorAt(0, QColor(20, 24, 40));
    ground.setColorAt(1, QColor(4, 6, 14));
    p.fillRect(image.rect(), ground);
    // Four slanted stripes in the family's red, yellow, green and cyan.
    const QColor stripes[] = {QColor(215, 0, 0), QColor(215, 215, 0), QColor(0, 215, 0), QColor(0, 215, 215)};
    for (int i = 0; i < 4; ++i) {
        QPainterPath band;
        const int x = 380 + i * 22;
        band.moveTo(x, 128);
        band.lineTo(x + 22, 128);
        band.lineTo(x + 22 + 90, 0);
        band.lineTo(x + 90, 0);
        band.closeSubpath();
        p.fillPath(band, stripes[i]);
    }
    // The name, with a soft shadow, and what the program is.
    QFont title("Sans Serif");
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0, 0, 0, 160));
    p.drawText(QRect(26, 14, 360, 70), Qt::AlignLeft | Qt::AlignVCenter, "Tamsel");
    p.setPen(QColor(240, 240, 240));
    p.drawText(QRect(24, 12, 360, 70), Qt::AlignLeft | Qt::AlignVCenter, "Tamsel");
    QFont subtitle("Sans Serif");
    subtitle.setPixelSize(15);
    p.setFont(subtitle);
    p.setPen(QColor(170, 190, 230));
    p.drawText(QRect(26, 84, 360, 24), Qt::AlignLeft | Qt::AlignVCenter, "Z80 assembler for the ZX Spectrum family");
    return image;
}

Taboutform::Taboutform(QWidget* parent) : QDialog(parent)
{
    setObjectName("aboutform");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    picture_ = new QLabel(this);
    picture_->setObjectName("AboutImage");
    picture_->setFixedSize(512, 128);
    picture_->setScaledContents(true);
    layout->addWidget(picture_);
    version_ = new QLabel(this);
    version_->setObjectName("versionlabel");
    version_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    version_->setWordWrap(true);
    layout->addWidget(version_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(512, 235);
    OnShowModal = [](Taboutform& form) { return form.exec(); };
    resizer_ = new TDialogResizing(this);
}

void Taboutform::setup(const QImage& picture, const std::string& productname)
{
    picture_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
    std::string version;
    getversionstring(programfilename(), true, version);
    version_->setText(toqstring("version " + version) +
                      "\n\nA Z80 assembler with the framework of Spectrum files around it: tape, snapshot, disk, "
                      "screen and BASIC files read into blocks, edited and written back.\n"
                      "A member of the Vorrekhaus family of Spectrum tools.");
    setWindowTitle(toqstring("About " + productname + " ..."));
}

void Taboutform::showbox()
{
    // Centred on the main window.
    if (QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    if (OnShowModal)
        OnShowModal(*this);
}

void Taboutform::keyPressEvent(QKeyEvent* event)
{
    if (handlehelpkey(this, event))
        return;
    QDialog::keyPressEvent(event);
}
