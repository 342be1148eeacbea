// The docking size grip and its tool window (see dockingsizegrip.h).
#include "controls/dockingsizegrip.h"

#include <QEnterEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionDockWidget>

#include <algorithm>

TDockingSizeGrip::TDockingSizeGrip(QWidget* owner) : QWidget(owner), owner_(owner)
{
    setObjectName("SizeGrip");
    colour_ = palette().color(QPalette::Button);
    resize(16, 16);
    settargetcontrol(owner);
    createregion();
}

void TDockingSizeGrip::settargetcontrol(QWidget* target)
{
    if (target_)
        target_->removeEventFilter(this);
    target_ = target;
    QWidget* parent = target_ ? target_.data() : owner_.data();
    if (parent && parentWidget() != parent)
        setParent(parent);
    // Qt has no anchors: the grip follows its target's resizes itself.
    if (target_)
        target_->installEventFilter(this);
    updateposition();
}

void TDockingSizeGrip::setcorner(TSizeGripCorner corner)
{
    if (corner == corner_)
        return;
    corner_ = corner;
    createregion();
    updateposition();
}

void TDockingSizeGrip::setcolor(const QColor& colour)
{
    colour_ = colour;
    update();
}

QPolygon TDockingSizeGrip::regionpoints() const
{
    const int w = width(), h = height();
    switch (corner_) {
    case sgc_northwest: return QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(0, h)});
    case sgc_northeast: return QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w, h)});
    case sgc_southwest: return QPolygon({QPoint(0, 0), QPoint(0, h), QPoint(w, h)});
    case sgc_southeast:
    default: return QPolygon({QPoint(w, 0), QPoint(w, h), QPoint(0, h)});
    }
}

void TDockingSizeGrip::createregion()
{
    setMask(QRegion(regionpoints()));
}

void TDockingSizeGrip::updateposition()
{
    if (!target_)
        return;
    const QRect client = target_->contentsRect();
    const int left = eastern() ? client.right() + 1 - width() : client.left();
    const int top = southern() ? client.bottom() + 1 - height() : client.top();
    move(left, top);
    update();
    raise();
}

void TDockingSizeGrip::resizetarget(int dx, int dy)
{
    if (!target_)
        return;
    QRect g = target_->geometry();
    if (eastern())
        g.setWidth(g.width() + dx);
    else
        g.setLeft(g.left() + dx);
    if (southern())
        g.setHeight(g.height() + dy);
    else
        g.setTop(g.top() + dy);
    auto* dock = qobject_cast<QDockWidget*>(target_.data());
    auto* window = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr;
    if (dock && window && !dock->isFloating()) {
        // A docked window takes its size from the main window's dock layout.
        window->resizeDocks({dock}, {g.width()}, Qt::Horizontal);
        window->resizeDocks({dock}, {g.height()}, Qt::Vertical);
        return;
    }
    target_->setGeometry(g);
}

void TDockingSizeGrip::updatecursor(int x, int y)
{
    if (x > 0 && x <= width() && y > 0 && y <= height())
        setCursor(corner_ == sgc_northwest || corner_ == sgc_southeast ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else
        setCursor(Qt::ArrowCursor);
}

std::vector<TDockingSizeGrip::Tgripline> TDockingSizeGrip::griplines() const
{
    std::vector<Tgripline> lines;
    const int w = width(), h = height();
    const int groups = std::max(w, h) / 4 + 1;
    for (int k = 0; k < groups; ++k)
        for (int j = 1; j <= 3; ++j) {
            const int d = 4 * k + j;
            QLine line;
            switch (corner_) {
            case sgc_northwest: line = QLine(0, d, d, 0); break;
            case sgc_northeast: line = QLine(w, d, w - d, 0); break;
            case sgc_southwest: line = QLine(0, h - d, d, h); break;
            case sgc_southeast: line = QLine(w, h - d, w - d, h); break;
            }
            lines.push_back({line, j == 3});
        }
    return lines;
}

void TDockingSizeGrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    for (const Tgripline& g : griplines()) {
        painter.setPen(palette().color(g.light ? QPalette::Base : QPalette::Dark));
        painter.drawLine(g.line);
    }
}

void TDockingSizeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    start_ = event->position().toPoint();
}

void TDockingSizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!dragging_) {
        updatecursor(at.x(), at.y());
        return;
    }
    // The grip moves with the corner it resizes, so the mouse keeps its place
    // in it and every move is a fresh step from the start point.
    resizetarget(at.x() - start_.x(), at.y() - start_.y());
    updateposition();
}

void TDockingSizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    updatecursor(at.x(), at.y());
    start_ = QPoint();
    dragging_ = false;
    updateposition();
}

void TDockingSizeGrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    createregion();
    update();
}

void TDockingSizeGrip::enterEvent(QEnterEvent* event)
{
    const QPoint at = event->position().toPoint();
    updatecursor(at.x(), at.y());
}

void TDockingSizeGrip::leaveEvent(QEvent*)
{
    if (!dragging_)
        setCursor(Qt::ArrowCursor);
}

bool TDockingSizeGrip::eventFilter(QObject* object, QEvent* event)
{
    if (object == target_ && event->type() == QEvent::Resize)
        updateposition();
    return QWidget::eventFilter(object, event);
}

// ---- The tool window --------------------------------------------------------

TTBSizeGripToolWindow::TTBSizeGripToolWindow(const QString& title, QWidget* parent) : QDockWidget(title, parent)
{
    grip_ = new TDockingSizeGrip(this);
    connect(this, &QDockWidget::topLevelChanged, this, [this] { dockchanged(); });
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { dockchanged(); });
    dockchanged();
    setMinimumWidth(titlewidth());
}

int TTBSizeGripToolWindow::titlewidth() const
{
    // The style's room for the text in a title bar of some width, beside the
    // buttons the window has; the rest of that width is what the bar takes
    // besides the text, frame included.
    constexpr int probe = 1000;
    QStyleOptionDockWidget option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, probe, fontMetrics().height() + 4);
    const int room = style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, this).width();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this);
    return fontMetrics().horizontalAdvance(windowTitle()) + probe - room + frame;
}

void TTBSizeGripToolWindow::changeEvent(QEvent* event)
{
    // Three windows side by side in the bottom dock cut the middle one's
    // title ("Display output wi...").
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        setMinimumWidth(titlewidth());
}

void TTBSizeGripToolWindow::dockchanged()
{
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    const Qt::DockWidgetArea area = window ? window->dockWidgetArea(this) : Qt::NoDockWidgetArea;
    if (isFloating() || area == Qt::NoDockWidgetArea) {
        grip_->hide();
    } else {
        grip_->setcorner(area == Qt::BottomDockWidgetArea ? sgc_northeast
                         : area == Qt::RightDockWidgetArea ? sgc_southwest
                                                           : sgc_southeast);
        grip_->show();
        grip_->updateposition();
    }
    if (OnDockChanged)
        OnDockChanged(*this);
}

void TTBSizeGripToolWindow::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    grip_->updateposition();
}
