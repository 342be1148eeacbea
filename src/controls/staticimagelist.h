// TStaticImageList: the image list of the toolbars and menus. It holds square
// images of one size and draws them in the states an action has: a disabled
// image embossed in the colours of a button face, an unchecked image of a
// checkable kind in grey, a border around each image where asked. Which
// images are checkable is one character per image index in CheckableIcons
// (any character but "-"). The list tells its owner of changes through
// OnChange, held back while the change lock is raised (rescaling changes
// every image and tells once). An image list may have a source that draws its
// images at any size: rescaled, it draws them again instead of stretching.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPalette>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class TRgbaImage;

class TStaticImageList : public QObject {
    Q_OBJECT
public:
    explicit TStaticImageList(QObject* parent = nullptr, int size = 16);

    int width() const { return width_; }
    int height() const { return height_; }
    int count() const { return static_cast<int>(images_.size()); }
    // A new image size empties the list (as the platform's lists do); a list
    // with a source draws its images again at the new size.
    void setsize(int width, int height);
    // Adds an image, scaled to the list's size when it has another; answers its index.
    int add(const QImage& image);
    void clear();
    // The image at an index; an empty image outside the list.
    const QImage& image(int index) const;
    // The images drawn by source at the list's size, now and after each resize.
    void setimagesource(int count, std::function<QImage(int index, int size)> source);
    bool hasimagesource() const { return static_cast<bool>(source_); }
    QImage drawsourceimage(int index, int size) const;

    const std::string& CheckableIcons() const { return checkableicons_; }
    void setcheckableicons(const std::string& icons);
    bool DrawBorder() const { return drawborder_; }
    void setdrawborder(bool on);
    const QColor& BorderColor() const { return bordercolor_; }
    void setbordercolor(const QColor& colour);
    bool Transparent() const { return transparent_; }
    void settransparent(bool on);
    bool ischeckable(int index) const;

    // Change notification: reaches OnChange only while the lock is 0.
    void change();
    void lockchanges() { ++changelock_; }
    void unlockchanges();
    int32_t changelock() const { return changelock_; }
    std::function<void(TStaticImageList&)> OnChange;

    // Draws an image in the state of its action at (x, y).
    void draw(QPainter& painter, int x, int y, int index, bool enabled, bool selected, bool checked) const;
    // The image as draw paints it, on a transparent ground.
    QImage stateimage(int index, bool enabled, bool checked) const;
    // An icon with the disabled and the unchecked image beside the normal one,
    // for actions, menus and buttons.
    QIcon icon(int index) const;

    // (77 R + 151 G + 28 B) / 256 in all three channels; alpha stays.
    static QImage grey(const QImage& image);
    // The image's ink (opaque pixels that are not light) drawn once in the
    // highlight colour one pixel down and right, once in the shadow colour in
    // place, on the button face (transparent when transparent is set).
    static QImage emboss(const QImage& image, const QPalette& palette, bool transparent);

signals:
    void changed();

private:
    int width_, height_;
    std::vector<QImage> images_;
    std::function<QImage(int, int)> source_;
    int sourcecount_ = 0;
    std::string checkableicons_;
    bool drawborder_ = false;
    QColor bordercolor_ = QColor(255, 0, 0);
    bool transparent_ = true;
    int32_t changelock_ = 0;
    QImage none_;
};

// A copy of an image of the core (same pixel layout as ARGB32).
QImage toqimage(const TRgbaImage& image);
// Fills the list with the 288 block-type icons, drawn at the list's size and
// drawn again whenever the list is rescaled.
void useblockimages(TStaticImageList& list);
