// A small colour picker: a field of every hue (across) and saturation (down)
// at the chosen intensity, with an intensity bar under it. Clicking or
// dragging in the field picks hue and saturation, in the bar the intensity;
// each pick reports the new colour. The tool tip names the colour under the
// mouse as "RGB(r, g, b)" and "Hex: #rrggbb". Setting the colour from the
// program moves the markers without reporting it.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class TColourPicker : public QWidget {
    Q_OBJECT
public:
    explicit TColourPicker(QWidget* parent = nullptr);

    QColor selectedcolour() const { return QColor::fromHsv(hue_, saturation_, value_); }
    void setselectedcolour(const QColor& colour);
    // The colour a point of the widget picks (invalid outside field and bar).
    QColor colourat(const QPoint& point) const;
    // The field and the bar, in widget coordinates.
    QRect fieldrect() const;
    QRect barrect() const;

    QSize sizeHint() const override { return {160, 140}; }
    QSize minimumSizeHint() const override { return {93, 85}; }

signals:
    void colourchanged(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Tdragging { drag_none, drag_field, drag_bar };
    void pick(const QPoint& point, bool report);
    static QString colourtext(const QColor& colour);

    int hue_ = 0;         // 0..359
    int saturation_ = 0;  // 0..255
    int value_ = 255;     // 0..255
    Tdragging dragging_ = drag_none;
    QImage field_;  // drawn at full intensity, darkened when painted
};
