// The docking size grip and the tool window that carries it. TDockingSizeGrip
// is a small triangle in one corner of its target control; dragging it resizes
// the target from that corner (an eastern corner widens it to the right, a
// western one moves its left edge, and so on). TTBSizeGripToolWindow is a
// dockable tool window whose grip sits in the corner that points away from
// the dock it is in (south-east at a top or left dock, north-east at a bottom
// dock, south-west at a right dock), and is hidden while the window floats.
#pragma once

#include <QColor>
#include <QDockWidget>
#include <QLine>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QWidget>

#include <functional>
#include <vector>

enum TSizeGripCorner { sgc_northwest, sgc_northeast, sgc_southwest, sgc_southeast };

class TDockingSizeGrip : public QWidget {
    Q_OBJECT
public:
    // A new grip is 16 x 16 in the south-east corner; an owner that is a
    // widget becomes its target.
    explicit TDockingSizeGrip(QWidget* owner);

    QWidget* TargetControl() const { return target_; }
    void settargetcontrol(QWidget* target);
    TSizeGripCorner Corner() const { return corner_; }
    void setcorner(TSizeGripCorner corner);
    const QColor& Color() const { return colour_; }
    void setcolor(const QColor& colour);

    // Moves the grip into its corner of the target and in front.
    void updateposition();
    // Resizes the target from the grip's corner by (dx, dy).
    void resizetarget(int dx, int dy);
    // The size cursor inside the grip, the default one outside.
    void updatecursor(int x, int y);
    void createregion();
    // The three corners of the grip's triangle.
    QPolygon regionpoints() const;
    // The lines paint draws: groups of three from the corner outwards, the
    // first two of each group shadowed, the third light.
    struct Tgripline {
        QLine line;
        bool light;
    };
    std::vector<Tgripline> griplines() const;
    bool dragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool eastern() const { return corner_ == sgc_northeast || corner_ == sgc_southeast; }
    bool southern() const { return corner_ == sgc_southwest || corner_ == sgc_southeast; }

    QPointer<QWidget> owner_;
    QPointer<QWidget> target_;
    TSizeGripCorner corner_ = sgc_southeast;
    QColor colour_;
    bool dragging_ = false;
    QPoint start_;
};

class TTBSizeGripToolWindow : public QDockWidget {
    Q_OBJECT
public:
    explicit TTBSizeGripToolWindow(const QString& title, QWidget* parent = nullptr);

    TDockingSizeGrip* grip() const { return grip_; }
    // Places the grip by the dock the window is in; then OnDockChanged.
    void dockchanged();
    std::function<void(TTBSizeGripToolWindow&)> OnDockChanged;
    // The width at which the title shows whole beside the title bar's
    // buttons; the window is never narrower.
    int titlewidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TDockingSizeGrip* grip_;
};
