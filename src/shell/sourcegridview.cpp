// The source grid view (see sourcegridview.h).
#include "shell/sourcegridview.h"

#include "common/messages.h"
#include "uibase/textbridge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleHints>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

constexpr int fixedcolumns = 4; // Line, Address, Lengths, TS

const int creationwidths[sc_count] = {50, 100, 100, 0, 120, 100, 200, 150};

bool navigationkey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// A blinking caret repaints its line edit twice a second, and a line edit
// lays out and draws every character of its text at each paint: a fifth of
// a second for a row of a million characters, so an open long row kept a
// core busy while nothing happened. While a cell editor holds more than
// this, the caret stands still (the program's caret flash time is 0) and
// nothing repaints it until something happens.
constexpr qsizetype stillcaretlength = 16384;

class TCellEditor final : public QLineEdit {
public:
    explicit TCellEditor(QWidget* parent) : QLineEdit(parent)
    {
        connect(this, &QLineEdit::textChanged, this, [this] { still(text().size() > stillcaretlength); });
    }
    ~TCellEditor() override { still(false); }
    // The view closes an editor at once and deletes it later.
    void closing() { still(false); }

private:
    void still(bool on)
    {
        if (on == stilled_)
            return;
        stilled_ = on;
        QStyleHints* hints = QGuiApplication::styleHints();
        if (on && stilledcount++ == 0) {
            flashtime = hints->cursorFlashTime();
            hints->setCursorFlashTime(0);
        } else if (!on && --stilledcount == 0) {
            hints->setCursorFlashTime(flashtime);
        }
    }
    bool stilled_ = false;
    // The editors holding the caret still, and the flash time from before
    // the first of them.
    static inline int stilledcount = 0;
    static inline int flashtime = 0;
};

} // namespace

QWidget* TSourceGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new TCellEditor(parent);
    editor->setObjectName("celleditor");
    editor->setFrame(false);
    // A line editor cuts its text at 32,767 characters unless told
    // otherwise; a row holds as many as the assembler takes (and one
    // loaded longer stays whole until it is changed: the grid refuses it
    // then, with the assembler's message, rather than cut it).
    editor->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

void TSourceGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (auto* cell = dynamic_cast<TCellEditor*>(editor))
        cell->closing();
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TSourceGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Only when the editor opens: a repaint of the row must not undo typing,
    // nor move the caret the user placed.
    if (line && !line->isModified())
        if (const QString text = index.data(Qt::EditRole).toString(); text != line->text())
            line->setText(text);
}

void TSourceGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void TSourceGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == sc_line) {
        option->text = QString::number(index.row() + 1);
        option->features |= QStyleOptionViewItem::HasDisplay;
    }
}

bool TSourceGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // Pasting is the window's: several lines become rows, one goes into the cell.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* view = qobject_cast<TSourceGridView*>(parent());
        if (view && view->runshortcutkey(qobject_cast<QWidget*>(object), key))
            return true;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (auto* editor = qobject_cast<QWidget*>(object)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            emit enterpressed();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

TSourceGridView::TSourceGridView(QWidget* parent) : QTableView(parent)
{
    setObjectName("editornew");
    delegate_ = new TSourceGridDelegate(this);
    setItemDelegate(delegate_);
    connect(delegate_, &TSourceGridDelegate::enterpressed, this, &TSourceGridView::enterpressed);
    // Rows are selected by the grid's own rules and painted by the model.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->hide();
    // Every row has the same height, so 100,000 rows cost no measuring.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);

    bytesbutton_ = new QToolButton(viewport());
    bytesbutton_->setObjectName("bytesbutton");
    bytesbutton_->setText("...");
    bytesbutton_->setToolTip("edit bytes");
    bytesbutton_->hide();
    connect(bytesbutton_, &QToolButton::clicked, this, [this] {
        if (OnEditBytes)
            OnEditBytes();
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { bytesbuttonpending = true; });
}

void TSourceGridView::setsourcemodel(TSourceGridModel* model)
{
    model_ = model;
    setModel(model);
    for (int c = 0; c < sc_count; ++c)
        setcolumnwidth(c, creationwidths[c]);
    connect(model, &TSourceGridModel::restructuring, this, &TSourceGridView::stopediting);
    connect(model, &TSourceGridModel::cellrefused, this, &TSourceGridView::cellrefused);
    // A refused cell whose row moved (rows came or went before it) or went
    // gets no text back; rows added or dropped after it change nothing.
    for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, change, this, [this](const QModelIndex&, int first, int) {
            for (Trefusal& refusal : refusals_)
                refusal.stale = refusal.stale || first + 1 <= refusal.line;
        });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        for (Trefusal& refusal : refusals_)
            refusal.stale = true;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        gotocell(model_->currentline(), model_->currentcolumn());
    });
    gotocell(1, sc_commands);
}

void TSourceGridView::cellrefused(int line, int column, const QString& typed, const std::string& message)
{
    // Told once the cell editor that typed it has closed.
    refusals_.push_back({line, column, typed, message, false});
    QMetaObject::invokeMethod(this, [this] { tellrefusals(); }, Qt::QueuedConnection);
}

bool TSourceGridView::tellrefusals()
{
    if (refusals_.empty() || telling_)
        return false;
    // The messages are boxes the user answers; meanwhile the idle work goes
    // on (rows added after the current one), and what it does to the rows
    // is noted on the refusals still held.
    telling_ = true;
    for (size_t i = 0; i < refusals_.size(); ++i) {
        // The text given back and refused again as it was (the window lost
        // the activation, and editing stopped) is told once.
        const Trefusal& refusal = refusals_[i];
        if (refusal.line != toldagain_.line || refusal.column != toldagain_.column ||
            refusal.typed != toldagain_.typed)
            showmessage(refusal.message, mk_error);
    }
    const Trefusal last = refusals_.back();
    refusals_.clear();
    telling_ = false;
    toldagain_ = {};
    // The text typed comes back into its cell's editor, to be mended or
    // given up with Escape.
    if (last.stale || !model_ || last.line > model_->getlinecount())
        return true;
    gotocell(last.line, last.column);
    setFocus();
    startediting();
    QLineEdit* editor = celleditor();
    if (!editor)
        return true;
    editor->setText(last.typed);
    editor->setModified(true);
    toldagain_ = last;
    connect(editor, &QLineEdit::textChanged, this, [this] { toldagain_ = {}; });
    // The caret on the first character the row cannot hold, else at the end.
    const qsizetype first = firstunholdable(last.typed);
    editor->setCursorPosition(static_cast<int>(first >= 0 ? first : last.typed.size()));
    editor->deselect();
    return true;
}

int TSourceGridView::columnwidth(int column) const
{
    if (column < 0 || column >= sc_count || isColumnHidden(column))
        return 0;
    return columnWidth(column);
}

void TSourceGridView::setcolumnwidth(int column, int width)
{
    if (column < 0 || column >= sc_count)
        return;
    if (width <= 0) {
        setColumnHidden(column, true);
        return;
    }
    setColumnHidden(column, false);
    setColumnWidth(column, width);
}

bool TSourceGridView::editing() const { return state() == QAbstractItemView::EditingState && celleditor(); }

QLineEdit* TSourceGridView::celleditor() const
{
    QModelIndex current = currentIndex();
    if (!current.isValid())
        return nullptr;
    return qobject_cast<QLineEdit*>(indexWidget(current));
}

void TSourceGridView::stopediting()
{
    QModelIndex current = currentIndex();
    QWidget* editor = current.isValid() ? indexWidget(current) : nullptr;
    if (!editor || state() != QAbstractItemView::EditingState)
        return;
    // What was typed goes into the model before the editor closes.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSourceGridView::suspendediting()
{
    if (QLineEdit* editor = celleditor(); editor && editing())
        caret_ = {currentIndex().row(), currentIndex().column(), editor->cursorPosition()};
    stopediting();
    editingpending = true;
}

void TSourceGridView::holdediting()
{
    stopediting();
    editingpending = false;
    editingheld_ = true;
}

void TSourceGridView::resumeediting()
{
    if (!editingheld_)
        editingpending = true;
}

bool TSourceGridView::runshortcutkey(QWidget* editor, QKeyEvent* event)
{
    if (!OnShortcutKey || event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
    const bool functionkey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !functionkey)
        return false;
    if (editor) {
        QKeyEvent override(QEvent::ShortcutOverride, key, event->modifiers(), event->text());
        override.ignore();
        QCoreApplication::sendEvent(editor, &override);
        if (override.isAccepted())
            return false;
    }
    return OnShortcutKey(QKeySequence(event->keyCombination()));
}

void TSourceGridView::startediting()
{
    editingheld_ = false;
    const Tcaret caret = caret_;
    caret_ = Tcaret();
    QModelIndex current = currentIndex();
    if (!current.isValid() || !(model()->flags(current) & Qt::ItemIsEditable) || editing())
        return;
    edit(current);
    if (QLineEdit* editor = celleditor(); editor && caret.row == current.row() && caret.column == current.column()) {
        editor->deselect();
        editor->setCursorPosition(std::min(caret.position, int(editor->text().size())));
    }
}

void TSourceGridView::gotocell(int line, int column)
{
    if (!model_ || line < 1 || line > model_->getlinecount())
        return;
    stopediting();
    setCurrentIndex(model_->index(line - 1, column));
    model_->setcurrent(line, column);
}

void TSourceGridView::gotoline(int line)
{
    if (!model_ || line < 1 || line > model_->getlinecount())
        return;
    gotocell(line, currentIndex().isValid() ? currentIndex().column() : sc_commands);
    scrollTo(currentIndex());
    setFocus();
    editingpending = true;
}

void TSourceGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (model_ && current.isValid())
        model_->setcurrent(current.row() + 1, current.column());
    bytesbuttonpending = true;
}

int TSourceGridView::datarowat(const QPoint& point, bool& datacell) const
{
    QModelIndex index = indexAt(point);
    datacell = index.isValid() && index.column() >= fixedcolumns;
    return index.isValid() ? index.row() + 1 : -1;
}

void TSourceGridView::mousePressEvent(QMouseEvent* event)
{
    editingheld_ = false;
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !model_)
        return;
    bool datacell;
    int line = datarowat(event->position().toPoint(), datacell);
    if (line < 1)
        return;
    model_->setselection(line, line);
    mouseselecting = datacell;
    if (datacell)
        stopediting();
}

void TSourceGridView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    if (!mouseselecting || !model_ || model_->selectionstart() < 0)
        return;
    bool datacell;
    int line = datarowat(event->position().toPoint(), datacell);
    if (line >= 1 && datacell)
        model_->setselectionend(line);
}

void TSourceGridView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && mouseselecting && model_) {
        bool datacell;
        int line = datarowat(event->position().toPoint(), datacell);
        if (line >= 1 && datacell)
            model_->setselectionend(line);
        mouseselecting = false;
        editingpending = true;
    }
    bytesbuttonpending = true;
}

void TSourceGridView::keyPressEvent(QKeyEvent* event)
{
    if (runshortcutkey(nullptr, event))
        return;
    editingheld_ = false;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        enterpressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TSourceGridView::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    if (!model_)
        return;
    const int key = event->key();
    const int line = model_->currentline();
    if (event->modifiers() == Qt::NoModifier &&
        (navigationkey(key) || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Left ||
         key == Qt::Key_Right)) {
        model_->setselection(line, line);
    } else if (event->modifiers() == Qt::ShiftModifier && navigationkey(key)) {
        // The range stretches from where the Shift movement began to the current row.
        if (model_->selectionend() < 0)
            model_->setselectionend(line);
        model_->setselectionstart(line);
    }
}

void TSourceGridView::enterpressed()
{
    if (!model_)
        return;
    stopediting();
    int line = model_->currentline();
    // The row count rule keeps a row below the current one.
    model_->adjustrowcount();
    gotocell(line + 1, currentIndex().isValid() ? currentIndex().column() : sc_commands);
    model_->setselection(line + 1, line + 1);
    editingpending = true;
}

void TSourceGridView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    resumeediting();
}

void TSourceGridView::placebytesbutton()
{
    QModelIndex current = currentIndex();
    if (!model_ || model_->hasselection() || !current.isValid() || current.column() != sc_bytes) {
        bytesbutton_->hide();
        return;
    }
    QRect cell = visualRect(current);
    int width = bytesbutton_->sizeHint().width();
    if (cell.width() <= width) {
        bytesbutton_->hide();
        return;
    }
    bytesbutton_->setGeometry(cell.right() - width + 1, cell.top(), width, cell.height());
    bytesbutton_->show();
}
