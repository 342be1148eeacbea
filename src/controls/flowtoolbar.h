// A toolbar whose buttons wrap. The buttons of its actions stand side by side
// as far as its width goes and go on in further rows below, so that in a
// narrow window none hides behind a ">>" button or past the window's edge.
// Actions are added as to any widget (addAction, addActions), each at the
// end; a separator parts two groups and is left out where it would start or end a row; a
// hidden action takes no place.
#pragma once

#include <QLayout>
#include <QWidget>

#include <vector>

class QMainWindow;
class QToolButton;

// The layout behind it: items in rows, each row as tall as its tallest item.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* parent = nullptr);
    ~TFlowLayout() override;

    // A separator item is placed only between two items of one row.
    void addseparator(QWidget* separator);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Titem {
        QLayoutItem* item;
        bool separator;
    };
    // Places the items in the rectangle's width (only measures unless
    // place); the height the rows take.
    int arrange(const QRect& rect, bool place) const;
    std::vector<Titem> items_;
};

class TFlowToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TFlowToolBar(QWidget* parent = nullptr);

    void setToolButtonStyle(Qt::ToolButtonStyle style);
    QAction* addSeparator();
    // The button that stands for the action; null for a separator or an
    // action not on the toolbar.
    QToolButton* buttonof(const QAction* action) const;

protected:
    void actionEvent(QActionEvent* event) override;

private:
    QWidget* widgetof(const QAction* action) const;
    TFlowLayout* layout_;
    Qt::ToolButtonStyle style_ = Qt::ToolButtonIconOnly;
};

// The toolbars of a main window's top area in rows no wider than the window:
// where the toolbars of a row need more than its width, the next one starts
// a row of its own, so that none hides its buttons behind ">>". The window
// keeps this from now on, as it is resized and toolbars are shown or hidden.
// The rows a user made stay; the breaks the window adds are its own, and
// unwraptoolbars takes them out again (before the layout is stored, so that
// a wider screen next time gets one row).
void keeptoolbarswrapped(QMainWindow* window);
void wraptoolbars(QMainWindow* window);
void unwraptoolbars(QMainWindow* window);
