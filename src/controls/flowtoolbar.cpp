// A toolbar whose buttons wrap (see flowtoolbar.h).
#include "controls/flowtoolbar.h"

#include <QAction>
#include <QActionEvent>
#include <QFrame>
#include <QMainWindow>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// ---- The layout

TFlowLayout::TFlowLayout(QWidget* parent) : QLayout(parent)
{
    // With no margins the buttons start at the edges, and the one-pixel spacing is the gap both
    // between the items of a row and between rows.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(1);
}

TFlowLayout::~TFlowLayout()
{
    // Only the items the layout still holds are deleted; an item handed out by takeAt belongs to
    // its taker.
    for (const Titem& entry : items_)
        delete entry.item;
}

void TFlowLayout::addseparator(QWidget* separator)
{
    // addChildWidget makes the line a child of the layout's widget. The entry is flagged so that
    // arrange may leave it out, and invalidate makes the next layout pass place it.
    addChildWidget(separator);
    items_.push_back({new QWidgetItem(separator), true});
    invalidate();
}

void TFlowLayout::addItem(QLayoutItem* item)
{
    // Items added through addWidget arrive here and are never treated as separators.
    items_.push_back({item, false});
}

QLayoutItem* TFlowLayout::itemAt(int index) const
{
    // An index outside the list answers null.
    return index >= 0 && index < count() ? items_[size_t(index)].item : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index)
{
    // The entry leaves the list without its item being deleted, so the caller owns the item from
    // here on.
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[size_t(index)].item;
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

int TFlowLayout::heightForWidth(int width) const
{
    // Only measures. For example, at width 100 with three visible buttons 40 wide and 24 tall and
    // a gap of 1, the buttons stand at x 0 and 41, and the third (82 + 40 > 100) starts a row at y
    // 25, so the answer is 25 + 24 = 49.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const
{
    // The widest item, in one row of its own; a button is never squeezed.
    QSize size;
    // Hidden items (isEmpty) are skipped, so a hidden wide button does not widen the minimum.
    for (const Titem& entry : items_)
        if (!entry.item->isEmpty())
            size = size.expandedTo(entry.item->sizeHint());
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

QSize TFlowLayout::sizeHint() const
{
    // Every item in one row.
    int width = 0, height = 0;
    for (const Titem& entry : items_)
        if (!entry.item->isEmpty()) {
            // Visible separators count here even where arrange would drop them, so the hint can be
            // wider than what is placed.
            width += (width > 0 ? spacing() : 0) + entry.item->sizeHint().width();
            height = std::max(height, entry.item->sizeHint().height());
        }
    return QSize(width, height).grownBy(contentsMargins());
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // QLayout::setGeometry keeps the rectangle first; arrange then gives every item its place.
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    // A separator line has no height of its own: it is as tall as the buttons.
    int buttonheight = 0;
    // Only visible non-separator items count. With none, separators get height 0.
    for (const Titem& entry : items_)
        if (!entry.separator && !entry.item->isEmpty())
            buttonheight = std::max(buttonheight, entry.item->sizeHint().height());
    int x = inner.x(), y = inner.y(), rowheight = 0;
    bool rowempty = true, afterseparator = false;
    for (size_t k = 0; k < items_.size(); ++k) {
        QLayoutItem* item = items_[k].item;
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        if (items_[k].separator) {
            size.setHeight(buttonheight);
            // Only between two items of one row: the next item must fit
            // after it.
            int next = -1;
            // Finds the width of the next visible non-separator item, which may lie past further
            // separators.
            for (size_t j = k + 1; j < items_.size() && next < 0; ++j)
                if (!items_[j].item->isEmpty() && !items_[j].separator)
                    next = items_[j].item->sizeHint().width();
            // A separator is dropped at the start of a row, right after a placed separator, when
            // no visible item follows, or when it and the next item would overrun the row. A
            // dropped separator gets an empty rectangle so it leaves no trace, and the next item
            // then wraps by the rule below.
            if (rowempty || afterseparator || next < 0 || x + size.width() + gap + next > inner.right() + 1) {
                if (place)
                    item->setGeometry(QRect());
                continue;
            }
        } else if (!rowempty && x + size.width() > inner.right() + 1) {
            x = inner.x();
            y += rowheight + gap;
            rowheight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        // The gap is added after every item; it matters only if another item follows in the row.
        x += size.width() + gap;
        rowheight = std::max(rowheight, size.height());
        rowempty = false;
        afterseparator = items_[k].separator;
    }
    // The height is relative to the rectangle's top. With nothing visible it is just the top and
    // bottom margins.
    return y + rowheight - rect.y() + contentsMargins().bottom();
}

// ---- The toolbar

TFlowToolBar::TFlowToolBar(QWidget* parent) : QWidget(parent), layout_(new TFlowLayout(this))
{
    // As tall as its rows at the width it is given (a fixed height would
    // be the one row's).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout give the bar as many rows as its width needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TFlowToolBar::setToolButtonStyle(Qt::ToolButtonStyle style)
{
    // The style is kept for buttons made later, as well as set on those already there.
    style_ = style;
    for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        button->setToolButtonStyle(style);
}

QAction* TFlowToolBar::addSeparator()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // addAction raises ActionAdded, which makes the line; the action is a child of the toolbar.
    addAction(separator);
    return separator;
}

QWidget* TFlowToolBar::widgetof(const QAction* action) const
{
    // Each widget carries its action in the "action" property set when it was made, so the search
    // is linear over the items.
    for (int k = 0; k < layout_->count(); ++k)
        if (QWidget* widget = layout_->itemAt(k)->widget();
            widget && widget->property("action").value<QAction*>() == action)
            return widget;
    return nullptr;
}

QToolButton* TFlowToolBar::buttonof(const QAction* action) const
{
    // A separator's widget is a QFrame, so the cast answers null for it.
    return qobject_cast<QToolButton*>(widgetof(action));
}

void TFlowToolBar::actionEvent(QActionEvent* event)
{
    QAction* action = event->action();
    switch (event->type()) {
    case QEvent::ActionAdded: {
        QWidget* widget;
        if (action->isSeparator()) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            widget = line;
            widget->setProperty("action", QVariant::fromValue(action));
            layout_->addseparator(widget);
        } else {
            auto* button = new QToolButton(this);
            button->setObjectName(action->objectName() + "Button");
            // The default action gives the button the action's text, icon and trigger.
            button->setDefaultAction(action);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setToolButtonStyle(style_);
            widget = button;
            widget->setProperty("action", QVariant::fromValue(action));
            layout_->addWidget(widget);
        }
        widget->setVisible(action->isVisible());
        break;
    }
    case QEvent::ActionChanged:
        // Only a change of visibility relayouts; other changes of the action (text, enabled) are
        // left to the button itself.
        if (QWidget* widget = widgetof(action); widget && widget->isHidden() == action->isVisible()) {
            widget->setVisible(action->isVisible());
            layout_->invalidate();
        }
        break;
    case QEvent::ActionRemoved:
        // For an action with no widget, widgetof answers null and the delete does nothing.
        delete widgetof(action);
        break;
    default:
        break;
    }
    QWidget::actionEvent(event);
}

// ---- Toolbars of a main window in rows

namespace {

// Marks a toolbar before which the window, not the user, put a row break.
constexpr const char* wrapbreak = "tamsel_wrapbreak";

// Wraps the window's toolbars again once the events of a change are through
// (a toolbar shown or hidden, the window resized).
class Ttoolbarwrapper final : public QObject {
public:
    // As a child of the window, the wrapper lives as long as the window.
    explicit Ttoolbarwrapper(QMainWindow* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool toolbar = qobject_cast<QToolBar*>(object) && object->parent() == window_ &&
                             (type == QEvent::ShowToParent || type == QEvent::HideToParent);
        if ((object == window_ && type == QEvent::Resize) || toolbar)
            schedule();
        // Every event goes on to its target; the filter only watches.
        return false;
    }

private:
    void schedule()
    {
        // Many events in one pass, such as a run of resizes, cause a single queued wrap.
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag is cleared before wrapping, so events the wrapping itself raises can
                // schedule another pass.
                pending_ = false;
                wraptoolbars(window_);
            },
            Qt::QueuedConnection);
    }
    QMainWindow* window_;
    bool pending_ = false;
};

} // namespace

void keeptoolbarswrapped(QMainWindow* window)
{
    auto* wrapper = new Ttoolbarwrapper(window);
    window->installEventFilter(wrapper);
    // Only toolbars that exist at this call are watched for being shown or hidden.
    for (QToolBar* toolbar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        toolbar->installEventFilter(wrapper);
    wraptoolbars(window);
}

void unwraptoolbars(QMainWindow* window)
{
    for (QToolBar* toolbar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (toolbar->property(wrapbreak).toBool()) {
            window->removeToolBarBreak(toolbar);
            toolbar->setProperty(wrapbreak, false);
        }
}

void wraptoolbars(QMainWindow* window)
{
    // Starting from the user's rows alone makes each pass independent of the last one.
    unwraptoolbars(window);
    // The top area's toolbars in their order, row by row and left to right
    // (before the window is first laid out, in the order they were made).
    std::vector<QToolBar*> toolbars;
    for (QToolBar* toolbar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (!toolbar->isHidden() && !toolbar->isFloating() &&
            window->toolBarArea(toolbar) == Qt::TopToolBarArea)
            toolbars.push_back(toolbar);
    // Sorting by y and then x, stably, keeps the creation order for toolbars not yet placed, which
    // all share one position.
    std::stable_sort(toolbars.begin(), toolbars.end(), [](const QToolBar* a, const QToolBar* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    int row = 0;
    for (QToolBar* toolbar : toolbars) {
        if (window->toolBarBreak(toolbar))
            row = 0;
        const int width = toolbar->sizeHint().width();
        // For example, with a window 800 wide and three toolbars 300 wide, the third gives 600 +
        // 300 > 800 and starts a row. Spacing between toolbars is not counted, and a toolbar wider
        // than the window never gets a break before it when it stands first.
        if (row > 0 && row + width > window->width()) {
            window->insertToolBarBreak(toolbar);
            toolbar->setProperty(wrapbreak, true);
            row = 0;
        }
        row += width;
    }
}
