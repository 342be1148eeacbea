// The grid that edits the source rows: a table view over TSourceGridModel
// that keeps a cell editor open on the current cell, selects whole rows by
// mouse drag and Shift movement (painted by the model), shows the row number
// in the Line column and a small "..." button over the current Bytes cell.
#pragma once

#include "shell/sourcegridmodel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QToolButton;

class TSourceGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    // Enter in the cell editor: the row below becomes current.
    void enterpressed();

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;
};

class TSourceGridView : public QTableView {
    Q_OBJECT
public:
    explicit TSourceGridView(QWidget* parent = nullptr);

    void setsourcemodel(TSourceGridModel* model);
    TSourceGridModel* sourcemodel() const { return model_; }

    // Column widths in pixels; 0 hides a column.
    int columnwidth(int column) const;
    void setcolumnwidth(int column, int width);

    void stopediting();
    void startediting();
    // Tells the cells refused since the event loop last ran, each by its
    // message, and gives the last one's typed text back into its cell's
    // editor; false when there was none. The view does so by itself once
    // the event loop runs; a command that would lose the text asks first.
    bool tellrefusals();
    // Stops editing for a command that works on the rows with the typed text
    // in them; editing resumes at the next idle, and on the same cell the
    // caret stands where it stood, nothing selected (a key typed next goes
    // on with the text instead of replacing it).
    void suspendediting();
    bool editing() const;
    // The open cell editor, or null.
    QLineEdit* celleditor() const;
    // Moves the current cell; stops editing first.
    void gotocell(int line, int column);
    // gotoline: line in 1..line count becomes current, the grid takes the focus.
    void gotoline(int line);

    // Work for the idle handler of the main window.
    bool editingpending = false;
    // After a document is loaded no cell is in edit mode: the grid shows the
    // current cell until the user types, clicks or moves in it, so that a
    // shortcut pressed next lands nowhere but in its action. Activation and
    // focus bring editing back (resumeediting) only when it is not held;
    // every other request for editing ends the hold.
    void holdediting();
    void resumeediting();
    bool editingheld() const { return editingheld_; }
    // A key with Ctrl or Alt (or a function key) that reached the grid or
    // its cell editor although it is a shortcut of the window (Qt gave it to
    // the focused widget because it did not take the window for the active
    // one): the window runs its action and answers true. Keys the cell
    // editor takes as its own (copy, cut, moving by words) stay its own.
    std::function<bool(const QKeySequence& keys)> OnShortcutKey;
    bool runshortcutkey(QWidget* editor, QKeyEvent* event);
    bool bytesbuttonpending = false;
    bool mouseselecting = false;
    void placebytesbutton();
    QToolButton* bytesbutton() const { return bytesbutton_; }
    // The click of the bytes button (editing one row's bytes).
    std::function<void()> OnEditBytes;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void enterpressed();
    int datarowat(const QPoint& point, bool& datacell) const;
    // A typed cell the model refused: its message is told, and its text
    // given back, once the event loop runs again.
    void cellrefused(int line, int column, const QString& typed, const std::string& message);
    struct Trefusal {
        int line = -1, column = -1;
        QString typed;
        std::string message;
        bool stale = false; // its row moved or went since
    };
    std::vector<Trefusal> refusals_;
    bool telling_ = false;
    // The text last given back, while it stands in its editor unchanged.
    Trefusal toldagain_;

    QPointer<TSourceGridModel> model_;
    bool editingheld_ = false;
    // Where the caret stood when editing was suspended (row -1: nowhere).
    struct Tcaret {
        int row = -1, column = -1, position = 0;
    } caret_;
    TSourceGridDelegate* delegate_;
    QToolButton* bytesbutton_;
};
