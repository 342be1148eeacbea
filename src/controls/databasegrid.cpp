// The table grid (see databasegrid.h).
#include "controls/databasegrid.h"

#include "common/messages.h"
#include "common/utility.h"
#include "controls/valueentry.h"
#include "uibase/textbridge.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The items of a "|"-separated list, empty ones included.
TStringList items(const std::string& list)
{
    TStringList result;
    const int n = getfieldcount(list, '|');
    for (int i = 1; i <= n; ++i)
        result.push_back(getfield(list, i, '|'));
    return result;
}

std::string join(const TStringList& list)
{
    return joinstringswithchar(list, '|');
}

// Characters with a meaning in a Qt input mask; as literals they need "\".
bool inputmaskspecial(char c)
{
    return std::string_view("AaNnXx90Dd#HhBb><!\\[]{};").find(c) != std::string_view::npos;
}

} // namespace

QString editmasktoinputmask(const std::string& mask)
{
    const std::string body = getfield(mask, 1, ';');
    const std::string blank = getfield(mask, 3, ';');
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        switch (c) {
        case '9': out += '0'; break;  // optional digit
        case '0': out += '9'; break;  // required digit
        case '#': out += '#'; break;
        case 'L': out += 'A'; break;  // required letter
        case 'l': out += 'a'; break;
        case 'A': out += 'N'; break;  // required letter or digit
        case 'a': out += 'n'; break;
        case 'C': out += 'X'; break;  // required character
        case 'c': out += 'x'; break;
        case '!': break;               // blanks trimmed: no counterpart
        case '_': out += ' '; break;
        case '>':
            if (i + 1 < body.size() && body[i + 1] == '<') {
                out += '!';
                ++i;
            } else {
                out += '>';
            }
            break;
        case '<': out += '<'; break;
        case '\\':
            if (i + 1 < body.size()) {
                ++i;
                out += '\\';
                out += body[i];
            }
            break;
        default:
            if (inputmaskspecial(c))
                out += '\\';
            out += c;
            break;
        }
    }
    if (out.empty())
        return QString();
    if (!blank.empty()) {
        out += ';';
        out += blank[0];
    }
    return toqstring(out);
}

// ---- The delegate -----------------------------------------------------------

TDatabaseGridDelegate::TDatabaseGridDelegate(TDatabaseGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget* TDatabaseGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // A cell keeps a pasted text whole: Qt cuts one at 32,767 characters.
    editor->setMaxLength(std::numeric_limits<int>::max());
    std::string mask;
    if (grid_->OnGetEditMask)
        grid_->OnGetEditMask(*grid_, index.column(), index.row() + 1, mask);
    editor->setInputMask(editmasktoinputmask(mask));
    (void)option;
    return editor;
}

void TDatabaseGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // In a button column the editor leaves the cell's right end to the button.
    if (const QAbstractButton* button = grid_->Button(); button && grid_->isbuttoncolumn(index.column()))
        editor->resize(std::max(1, editor->width() - button->width()), editor->height());
}

void TDatabaseGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    std::string text = grid_->cell(index.column(), index.row() + 1);
    if (grid_->OnGetEditText)
        grid_->OnGetEditText(*grid_, index.column(), index.row() + 1, text);
    line->setText(toqstring(text));
}

void TDatabaseGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || grid_->ReadOnlyDatabase())
        return;
    const int column = index.column(), row = index.row() + 1;
    grid_->lastcommitrefused_ = true;
    // The text as typed: the model refuses a character its cells cannot hold.
    QString typed = line->text();
    // A list cell takes an entry named whole.
    if (grid_->lookuppossible(column, row) && cp1252texterror("", typed.toStdString()).empty()) {
        std::string value, message;
        if (!grid_->lookuptextvalue(column, row, fromqstring(typed), value, message)) {
            grid_->refusalsaid_ = true;
            showmessage(message, mk_error);
            return;
        }
        typed = toqstring(value);
    }
    if (!model->setData(index, typed, Qt::EditRole)) {
        // The cell keeps the value it had; the user is told why.
        const std::string& reason = grid_->gridmodel()->lasterror();
        if (!reason.empty()) {
            grid_->refusalsaid_ = true;
            showmessage(reason, mk_error);
        }
        return;
    }
    grid_->lastcommitrefused_ = false;
    const std::string text = fromqstring(typed);
    grid_->editwritten(column, row, text);
}

void TDatabaseGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int column = index.column(), row = index.row() + 1;
    const std::string value = grid_->cell(column, row);
    // The record's colour, unless the cell is drawn as selected.
    if (!(opt.state & QStyle::State_Selected))
        opt.backgroundBrush = grid_->cellcolour(column, row);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const std::string name = grid_->gridmodel()->columnname(column);

    auto background = [&] {
        QStyleOptionViewItem plain = opt;
        plain.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, opt.widget);
    };
    if (grid_->isownerdrawcolumn(column) && (grid_->OnOwnerDrawCellEx || grid_->OnOwnerDrawCell)) {
        bool defaultdrawing = false;
        background();
        painter->save();
        if (grid_->OnOwnerDrawCellEx) {
            defaultdrawing = true;
            grid_->OnOwnerDrawCellEx(*grid_, column, row, name, value, opt.rect, *painter, defaultdrawing);
        } else {
            grid_->OnOwnerDrawCell(*grid_, column, row, name, value, opt.rect, *painter);
        }
        painter->restore();
        if (!defaultdrawing)
            return;
    }

    const bool file = grid_->gridmodel()->columntype(column) == ct_file && grid_->ShortenFileNames();
    auto shortened = [&](const std::string& text) {
        if (!file)
            return text;
        const QFontMetrics metrics(opt.font);
        return shortenpath(text, [&metrics](const std::string& t) { return metrics.horizontalAdvance(toqstring(t)); },
                           opt.rect.width() - 4);
    };
    TDatabaseGrid* lookup = nullptr;
    std::string resultcolumn;
    if (grid_->lookuppossible(column, row) && grid_->getlookupgrid(column, row, lookup, resultcolumn)) {
        opt.text = toqstring(shortened(lookup->lookupvalue(value, resultcolumn, false)));
    } else if (grid_->WrapText() && getfieldcount(value, '\r') >= 2) {
        // One trimmed line below the other, as far as the row reaches.
        background();
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        const int height = QFontMetrics(opt.font).height();
        int y = opt.rect.top() + 2;
        const int lines = getfieldcount(value, '\r');
        for (int i = 1; i <= lines && y <= opt.rect.bottom(); ++i, y += height)
            painter->drawText(QRect(opt.rect.left() + 2, y, opt.rect.width() - 4, height), Qt::AlignLeft,
                              toqstring(trim(getfield(value, i, '\r'))));
        painter->restore();
        return;
    } else if (file) {
        opt.text = toqstring(shortened(value));
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

bool TDatabaseGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (grid_->OnKeyDown) {
            bool handled = false;
            grid_->OnKeyDown(*grid_, key, handled);
            if (handled)
                return true;
        }
        const QString text = key->text();
        if (grid_->OnKeyPress && text.size() == 1 && text[0].isPrint()) {
            QChar c = text[0];
            const QModelIndex current = grid_->currentIndex();
            grid_->OnKeyPress(*grid_, current.column(), current.row() + 1, c);
            if (c.isNull())
                return true;
            if (c != text[0]) {
                editor->insert(QString(c));
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- The grid ---------------------------------------------------------------

TDatabaseGrid::TDatabaseGrid(QWidget* parent) : QTableView(parent)
{
    model_ = new TDatabaseGridModel(this);
    setModel(model_);
    delegate_ = new TDatabaseGridDelegate(this);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setSectionsMovable(false);
    verticalHeader()->setSectionsMovable(false);
    markedcolor_ = palette().color(QPalette::Base);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TDatabaseGrid::columnmoved);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &TDatabaseGrid::rowmoved);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placecontrols(); });
}

TDatabaseGrid::~TDatabaseGrid() = default;

// ---- Column lists

void TDatabaseGrid::setdatabasecolumns(const std::string& names)
{
    databasecolumns_ = names;
    const TStringList list = items(names);
    model_->setcolumncount(std::max<int>(1, static_cast<int>(list.size())));
    for (int c = 0; c < model_->columncount(); ++c)
        model_->setcolumnname(c, c < static_cast<int>(list.size()) ? list[static_cast<size_t>(c)] : std::string());
    setcolumnheaders(columnheaders_);
    setcolumntypes(columntypes_);
    setlookupcolumns(lookupcolumns_);
    setbuttoncolumns(buttoncolumns_);
    setdeniedcolumns(deniedcolumns_);
    setownerdrawcolumns(ownerdrawcolumns_);
    setwraptext(wraptext_);
    setalwaysperformlookup(alwaysperformlookup_);
    setprimarykeycolumn(primarykeycolumn_);
    sethaschanged(true);
    lineschanged();
}

void TDatabaseGrid::setcolumnheaders(const std::string& headers)
{
    const int n = model_->columncount();
    if (headers.empty()) {
        columnheaders_.clear();
        for (int c = 0; c < n; ++c)
            model_->setcolumnheader(c, std::string(), false);
        return;
    }
    TStringList list = items(headers);
    list.resize(static_cast<size_t>(n));
    columnheaders_ = join(list);
    for (int c = 0; c < n; ++c)
        model_->setcolumnheader(c, list[static_cast<size_t>(c)], true);
}

void TDatabaseGrid::setlookupcolumns(const std::string& names)
{
    lookupcolumns_ = normalizecolumnlist(names);
    placecontrols();
    viewport()->update();
}

void TDatabaseGrid::setbuttoncolumns(const std::string& names)
{
    buttoncolumns_ = normalizecolumnlist(names);
    placecontrols();
}

void TDatabaseGrid::setdeniedcolumns(const std::string& names)
{
    deniedcolumns_ = normalizecolumnlist(names);
    placecontrols();
}

void TDatabaseGrid::setownerdrawcolumns(const std::string& names)
{
    ownerdrawcolumns_ = normalizecolumnlist(names);
    viewport()->update();
}

void TDatabaseGrid::setcolumntypes(const std::string& types)
{
    TStringList list;
    const int key = columnindex(primarykeycolumn_);
    for (int c = 0; c < model_->columncount(); ++c) {
        Tcolumntype type = columntypefromname(getfield(types, c + 1, '|'));
        if (c == key)
            type = ct_number;
        model_->setcolumntype(c, type);
        list.push_back(columntypenames[type]);
    }
    columntypes_ = join(list);
}

void TDatabaseGrid::setprimarykeycolumn(const std::string& name)
{
    const int c = columnindex(name);
    primarykeycolumn_ = c >= 0 ? model_->columnname(c) : std::string();
    model_->setkeycolumn(c);
    setcolumntypes(columntypes_);
}

// ---- Flags

void TDatabaseGrid::setwraptext(bool on)
{
    wraptext_ = on;
    viewport()->update();
}

void TDatabaseGrid::setalwaysperformlookup(bool on)
{
    alwaysperformlookup_ = on;
    placecontrols();
    viewport()->update();
}

void TDatabaseGrid::setrecordcount(int count)
{
    if (count < 1)
        return;
    model_->setrecordcount(count);
    placecontrols();
}

void TDatabaseGrid::setmodified(bool on)
{
    if (modified_ == on)
        return;
    modified_ = on;
    if (OnModified)
        OnModified(*this);
}

void TDatabaseGrid::setshortenfilenames(bool on)
{
    shortenfilenames_ = on;
    viewport()->update();
}

void TDatabaseGrid::sethaschanged(bool on)
{
    haschanged_ = on;
    if (on)
        setmodified(true);
    if (OnHasChanged)
        OnHasChanged(*this);
}

void TDatabaseGrid::setautoinitprimarykey(bool on)
{
    autoinitprimarykey_ = on;
    applyautoinitprimarykey();
}

void TDatabaseGrid::applyautoinitprimarykey()
{
    const int key = columnindex(primarykeycolumn_);
    if (autoinitprimarykey_ && key >= 0 && isemptydatabase())
        model_->setcell(key, 1, "1");
}

void TDatabaseGrid::setreadonlydatabase(bool on)
{
    readonlydatabase_ = on;
    model_->setreadonly(on);
    placecontrols();
}

void TDatabaseGrid::setmarkedcolor(const QColor& colour)
{
    markedcolor_ = colour;
    viewport()->update();
}

void TDatabaseGrid::setmarkedids(const std::string& ids)
{
    markedids_ = ids;
    viewport()->update();
    if (OnMarksChanged)
        OnMarksChanged(*this);
}

void TDatabaseGrid::setcolumnsmovable(bool on)
{
    horizontalHeader()->setSectionsMovable(on);
}

void TDatabaseGrid::setrowsmovable(bool on)
{
    verticalHeader()->setSectionsMovable(on);
}

// ---- Controls over the current cell

void TDatabaseGrid::setlookupcombobox(QComboBox* combobox)
{
    if (combobox_)
        combobox_->disconnect(this);
    combobox_ = combobox;
    if (combobox_) {
        combobox_->setParent(viewport());
        combobox_->setEditable(false);
        combobox_->hide();
        verticalHeader()->setDefaultSectionSize(combobox_->sizeHint().height());
        connect(combobox_, &QComboBox::activated, this, [this](int index) {
            comboboxchanged(index);
            setFocus();
        });
        combobox_->installEventFilter(this);
        combobox_->view()->installEventFilter(this);
    }
    placecontrols();
}

void TDatabaseGrid::setbutton(QAbstractButton* button)
{
    button_ = button;
    if (button_) {
        button_->setParent(viewport());
        button_->resize(button_->width(), verticalHeader()->defaultSectionSize());
        button_->hide();
        // What was typed goes into the cell before the button acts on it.
        connect(button_, &QAbstractButton::pressed, this, &TDatabaseGrid::buttonpressed, Qt::UniqueConnection);
    }
    placecontrols();
}

void TDatabaseGrid::buttonpressed()
{
    seteditormode(false);
}

int TDatabaseGrid::sizeHintForColumn(int column) const
{
    // The texts, and in a button column the button beside the current one.
    const int texts = QTableView::sizeHintForColumn(column);
    return button_ && isbuttoncolumn(column) ? texts + button_->width() : texts;
}

void TDatabaseGrid::comboboxchanged(int index)
{
    if (readonlydatabase_ || fillingcombobox_ || !combobox_ || index < 0)
        return;
    const int c = col(), r = row();
    if (c < 0 || r < 1)
        return;
    const std::string value = fromqstring(combobox_->itemData(index).toString());
    const std::string old = cell(c, r);
    model_->setcell(c, r, value);
    sethaschanged(true);
    if (changedonedited_ || old != value)
        if (OnCellValueChanged)
            OnCellValueChanged(*this, c, r, model_->columnname(c), value);
}

namespace {

// Whether a key ends a search typed into a list cell: any key but a
// character, Backspace or a modifier held for the next character (Return
// takes the entry found, an arrow or Tab leaves it).
bool endssearch(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return false;
    default: {
        const QString text = event->text();
        return !(text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 126);
    }
    }
}

} // namespace

void TDatabaseGrid::comboboxtypeahead(QKeyEvent* event)
{
    if (!combobox_)
        return;
    const int c = col(), r = row();
    // The value the cell held when this search began, for a search that
    // ends in no entry.
    if (typeahead_.empty())
        typeaheadstart_ = cell(c, r);
    if (event->key() == Qt::Key_Backspace) {
        // Takes back a character of the search; the cell keeps the entry
        // the user chose (an empty search picked the list's first entry).
        if (!typeahead_.empty())
            typeahead_.pop_back();
        return;
    } else {
        const QString text = event->text();
        if (text.size() != 1 || text[0].unicode() < 32 || text[0].unicode() > 126)
            return;
        typeahead_ += static_cast<char>(text[0].unicode());
    }
    const std::string search = uppercase(typeahead_);
    bool found = false;
    for (int i = 0; i < combobox_->count() && !found; ++i) {
        if (uppercase(fromqstring(combobox_->itemText(i))).starts_with(search)) {
            found = true;
            if (combobox_->view()->isVisible()) {
                // The open list moves its highlight; Enter takes it.
                combobox_->view()->setCurrentIndex(combobox_->model()->index(i, 0));
            } else {
                combobox_->setCurrentIndex(i);
                comboboxchanged(i);
            }
        }
    }
    if (found || typeahead_.empty())
        return;
    // No entry begins with what was typed: the cell holds what it held
    // before the search, not the entry of the characters before, and the
    // text goes on in the cell's editor, to be taken or refused whole when
    // the entry ends (refused at its first key, "256" was said as "2").
    const std::string typed = typeahead_;
    typeahead_.clear();
    combobox_->hidePopup();
    if (cell(c, r) != typeaheadstart_) {
        model_->setcell(c, r, typeaheadstart_);
        if (OnCellValueChanged)
            OnCellValueChanged(*this, c, r, model_->columnname(c), typeaheadstart_);
    }
    filllookupitems(c, r);
    typeintolistcell(typed);
}

void TDatabaseGrid::typeintolistcell(const std::string& typed)
{
    setFocus();
    typingentry_ = true;
    edit(currentIndex(), AllEditTriggers, nullptr);
    typingentry_ = false;
    if (QLineEdit* editor = celleditor()) {
        editor->setText(toqstring(typed));
        editor->setFocus();
    }
}

void TDatabaseGrid::pastelookup()
{
    const int c = col(), r = row();
    if (readonlydatabase_ || c < 0 || r < 1 || isdenied(c))
        return;
    typeahead_.clear();
    combobox_->hidePopup();
    std::string value, message;
    if (!lookuptextvalue(c, r, fromqstring(QApplication::clipboard()->text()), value, message)) {
        showmessage(message, mk_error);
        return;
    }
    const std::string old = cell(c, r);
    model_->setcell(c, r, value);
    sethaschanged(true);
    if ((changedonedited_ || old != value) && OnCellValueChanged)
        OnCellValueChanged(*this, c, r, model_->columnname(c), value);
    filllookupitems(c, r);
}

bool TDatabaseGrid::eventFilter(QObject* object, QEvent* event)
{
    if (combobox_ && (object == combobox_ || object == combobox_->view()) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (endssearch(key))
            typeahead_.clear();
        const QString text = key->text();
        const bool typed = key->key() == Qt::Key_Backspace ||
                           (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 126);
        if (QLineEdit* editor = celleditor(); typed && editor) {
            // Keys that come to the list while the cell's editor is open
            // belong to the editor.
            QCoreApplication::sendEvent(editor, key);
            return true;
        }
        if (key->matches(QKeySequence::Paste) && !celleditor() && lookuppossible(col(), row())) {
            setFocus();
            pastelookup();
            return true;
        }
        if (typed && lookuppossible(col(), row())) {
            if (numberedlookup(col(), row())) {
                // A number typed into a list of numbers is typed into the
                // cell, and taken or refused whole when the entry ends.
                setFocus();
                edit(currentIndex(), AnyKeyPressed, key);
            } else {
                comboboxtypeahead(key);
            }
            return true;
        }
    }
    return QTableView::eventFilter(object, event);
}

// ---- Cells

int TDatabaseGrid::col() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

int TDatabaseGrid::row() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void TDatabaseGrid::setcurrentcell(int column, int row)
{
    if (column < 0 || column >= model_->columncount() || row < 1 || row > model_->recordcount())
        return;
    setCurrentIndex(model_->index(row - 1, column));
}

bool TDatabaseGrid::editormode() const
{
    return state() == QAbstractItemView::EditingState && celleditor();
}

QLineEdit* TDatabaseGrid::celleditor() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? qobject_cast<QLineEdit*>(indexWidget(current)) : nullptr;
}

void TDatabaseGrid::seteditormode(bool on)
{
    if (on) {
        if (!editormode() && currentIndex().isValid())
            QTableView::edit(currentIndex());
        return;
    }
    if (QLineEdit* editor = celleditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// ---- Column helpers

int TDatabaseGrid::columnindex(const std::string& name) const
{
    for (int c = 0; c < model_->columncount(); ++c)
        if (sametext(model_->columnname(c), name))
            return c;
    return -1;
}

bool TDatabaseGrid::incolumnlist(const std::string& name, const std::string& list) const
{
    for (const std::string& item : items(list))
        if (sametext(item, name))
            return true;
    return false;
}

std::string TDatabaseGrid::addtocolumnlist(const std::string& name, const std::string& list, bool& ok) const
{
    const int c = columnindex(name);
    ok = c >= 0;
    if (!ok || incolumnlist(name, list))
        return list;
    return list.empty() ? model_->columnname(c) : list + "|" + model_->columnname(c);
}

std::string TDatabaseGrid::removefromcolumnlist(const std::string& name, const std::string& list)
{
    TStringList kept;
    for (const std::string& item : items(list))
        if (!sametext(item, name))
            kept.push_back(item);
    return join(kept);
}

std::string TDatabaseGrid::normalizecolumnlist(const std::string& list) const
{
    TStringList kept;
    for (const std::string& item : items(list)) {
        const int c = columnindex(item);
        if (c >= 0)
            kept.push_back(model_->columnname(c));
    }
    return join(kept);
}

std::string TDatabaseGrid::currentcolumnname() const
{
    return model_->columnname(col());
}

std::string TDatabaseGrid::movecolumnitem(const std::string& list, int from, int to)
{
    TStringList l = items(list);
    const int n = static_cast<int>(l.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return list;
    std::string item = l[static_cast<size_t>(from)];
    l.erase(l.begin() + from);
    l.insert(l.begin() + to, item);
    return join(l);
}

// ---- Records

bool TDatabaseGrid::isemptyrecord(int row, bool ignorekey) const
{
    if (row < 1 || row > model_->recordcount())
        return false;
    const int key = ignorekey ? columnindex(primarykeycolumn_) : -1;
    for (int c = 0; c < model_->columncount(); ++c)
        if (c != key && !cell(c, row).empty())
            return false;
    return true;
}

bool TDatabaseGrid::isemptydatabase() const
{
    return model_->recordcount() == 1 && isemptyrecord(1, true);
}

void TDatabaseGrid::clearrecord(int row)
{
    if (readonlydatabase_ || row < 1 || row > model_->recordcount())
        return;
    const int c = col();
    const bool hadtext = c >= 0 && !cell(c, row).empty();
    model_->clearrecordcells(row);
    applyautoinitprimarykey();
    sethaschanged(true);
    if (hadtext && OnCellValueChanged)
        OnCellValueChanged(*this, c, row, model_->columnname(c), cell(c, row));
    placecontrols();
}

int TDatabaseGrid::newrecord(int position)
{
    const int count = model_->recordcount();
    if (position < 0) {
        if (const int empty = model_->firstemptyrecord())
            return empty;
        model_->insertemptyrecord(count + 1);
        return count + 1;
    }
    if (position >= 1 && position <= count) {
        model_->insertemptyrecord(position);
        return position;
    }
    model_->insertemptyrecord(count + 1);
    return count + 1;
}

void TDatabaseGrid::insertrecord(const std::string& values, int position)
{
    if (readonlydatabase_)
        return;
    const int r = newrecord(position);
    TStringList list = items(values);
    if (list.empty())
        list.push_back(std::string());
    for (int c = 0; c < std::min<int>(static_cast<int>(list.size()), model_->columncount()); ++c)
        model_->setcell(c, r, list[static_cast<size_t>(c)]);
    sethaschanged(true);
    lineschanged();
}

void TDatabaseGrid::insertnamedrecord(const std::string& names, const std::string& values, int position)
{
    if (readonlydatabase_)
        return;
    const int r = newrecord(position);
    const TStringList list = items(names);
    for (size_t i = 0; i < list.size(); ++i) {
        const int c = columnindex(list[i]);
        if (c >= 0)
            model_->setcell(c, r, getfield(values, static_cast<int>(i) + 1, '|'));
    }
    lineschanged();
}

void TDatabaseGrid::deleterecord(int index)
{
    if (readonlydatabase_)
        return;
    const int count = model_->recordcount();
    if (count > 1) {
        index = std::clamp(index, 1, count);
        unmarkrecord(index);
        model_->removerecord(index);
    } else {
        model_->clearrecordcells(1);
        applyautoinitprimarykey();
    }
    sethaschanged(true);
    placecontrols();
    lineschanged();
}

void TDatabaseGrid::lineschanged()
{
    if (OnLinesChanged)
        OnLinesChanged(*this);
}

// ---- Lookup and marks

bool TDatabaseGrid::islookupcolumn(int column) const
{
    return alwaysperformlookup_ || incolumnlist(model_->columnname(column), lookupcolumns_);
}

bool TDatabaseGrid::lookuppossible(int column, int row) const
{
    if (!combobox_ || !OnLookUpColumnChange || column < 0 || column >= model_->columncount())
        return false;
    bool possible = islookupcolumn(column);
    if (OnOwnerLookUpPossible)
        OnOwnerLookUpPossible(const_cast<TDatabaseGrid&>(*this), column, row, model_->columnname(column),
                              cell(column, row), possible);
    return possible;
}

bool TDatabaseGrid::getlookupgrid(int column, int row, TDatabaseGrid*& grid, std::string& resultcolumn) const
{
    grid = nullptr;
    resultcolumn.clear();
    if (!OnLookUpColumnChange)
        return false;
    OnLookUpColumnChange(const_cast<TDatabaseGrid&>(*this), model_->columnname(column), column, row, grid,
                         resultcolumn);
    return grid && !resultcolumn.empty() && !grid->isemptydatabase();
}

std::string TDatabaseGrid::lookupvalue(const std::string& key, const std::string& columnname, bool follow) const
{
    const int c = columnindex(columnname);
    const int k = columnindex(primarykeycolumn_);
    if (c < 0 || k < 0)
        return std::string();
    for (int r = 1; r <= model_->recordcount(); ++r) {
        if (!sametext(cell(k, r), key))
            continue;
        std::string result = cell(c, r);
        TDatabaseGrid* grid = nullptr;
        std::string resultcolumn;
        if (follow && lookuppossible(c, row()) && getlookupgrid(c, row(), grid, resultcolumn))
            result = grid->lookupvalue(result, resultcolumn, false);
        return result;
    }
    return std::string();
}

bool TDatabaseGrid::lookupitems(int column, int row, std::vector<Tlookupitem>& items) const
{
    items.clear();
    TDatabaseGrid* grid = nullptr;
    std::string resultcolumn;
    if (!lookuppossible(column, row) || !getlookupgrid(column, row, grid, resultcolumn))
        return false;
    const int key = grid->columnindex(grid->PrimaryKeyColumn());
    if (key >= 0)
        for (int r = 1; r <= grid->RecordCount(); ++r) {
            const std::string id = grid->cell(key, r);
            items.push_back({id, grid->lookupvalue(id, resultcolumn, false)});
        }
    return true;
}

bool TDatabaseGrid::numberedlookup(int column, int row) const
{
    std::vector<Tlookupitem> items;
    if (!lookupitems(column, row, items))
        return false;
    // Every entry whose text begins with a digit shows its own id first ("25
    // (custom)" is 25); an entry named by a word ("Connected") may stand
    // among them.
    bool numbered = false;
    for (const Tlookupitem& item : items) {
        if (item.text.empty() || item.text[0] < '0' || item.text[0] > '9')
            continue;
        int64_t id;
        if (!readnumbercell(item.id, id) ||
            !(item.text == item.id || item.text.starts_with(item.id + " ")))
            return false;
        numbered = true;
    }
    return numbered;
}

bool TDatabaseGrid::lookuptextvalue(int column, int row, const std::string& text, std::string& value,
                                    std::string& message) const
{
    value.clear();
    message.clear();
    std::vector<Tlookupitem> items;
    lookupitems(column, row, items);
    // An entry as the list shows it stands for its id ("Connected" for -1).
    const std::string typed = trim(text);
    for (const Tlookupitem& item : items)
        if (!typed.empty() && sametext(typed, item.text)) {
            value = item.id;
            return gridmodel()->validate(column, row, value, message);
        }
    const std::string quoted = "The value " + quotedvalue(typed.empty() ? text : typed) + " is no entry of the list";
    if (!numberedlookup(column, row)) {
        message = quoted + ": type an entry whole as the list shows it, or pick one from the list.";
        return false;
    }
    // In a list of numbers, a number is the id it names, as typed.
    if (!gridmodel()->validate(column, row, text, message))
        return false;
    int64_t number, id, lowest = INT64_MAX, highest = INT64_MIN;
    const bool isnumber = readnumbercell(text, number);
    for (const Tlookupitem& item : items) {
        if (!readnumbercell(item.id, id))
            continue;
        if (isnumber && id == number) {
            value = text;
            return true;
        }
        lowest = std::min(lowest, id);
        highest = std::max(highest, id);
    }
    message = quoted;
    if (lowest <= highest)
        message += ": type the number of an entry, " + std::to_string(lowest) + " to " + std::to_string(highest);
    message += ".";
    return false;
}

void TDatabaseGrid::filllookupitems(int column, int row)
{
    if (!combobox_)
        return;
    std::vector<Tlookupitem> entries;
    if (!lookupitems(column, row, entries)) {
        typeahead_.clear();
        return;
    }
    // The list of the cell as it is now: the cell before it may have had
    // another list (another row kind, another hardware type) that holds the
    // same ids.
    std::vector<std::pair<QString, QString>> items;
    for (const Tlookupitem& entry : entries)
        items.emplace_back(toqstring(entry.text), toqstring(entry.id));
    bool same = combobox_->count() == int(items.size());
    for (int i = 0; same && i < combobox_->count(); ++i)
        same = combobox_->itemText(i) == items[size_t(i)].first &&
               combobox_->itemData(i).toString() == items[size_t(i)].second;
    fillingcombobox_ = true;
    if (!same) {
        typeahead_.clear();
        combobox_->clear();
        for (const auto& [text, id] : items)
            combobox_->addItem(text, id);
    }
    combobox_->setCurrentIndex(combobox_->findData(toqstring(cell(column, row))));
    fillingcombobox_ = false;
}

bool TDatabaseGrid::ismarked(int row) const
{
    const int key = columnindex(primarykeycolumn_);
    if (row < 1 || row > model_->recordcount() || key < 0)
        return false;
    const std::string ids = std::string("|").append(markedids_).append("|");
    return ids.find(std::string("|").append(cell(key, row)).append("|")) != std::string::npos;
}

void TDatabaseGrid::unmarkrecord(int row)
{
    if (!ismarked(row))
        return;
    const std::string id = cell(columnindex(primarykeycolumn_), row);
    TStringList list = items(markedids_);
    auto at = std::find(list.begin(), list.end(), id);
    if (at != list.end())
        list.erase(at);
    setmarkedids(join(list));
}

QColor TDatabaseGrid::cellcolour(int column, int row) const
{
    const QColor base = palette().color(QPalette::Base);
    const bool marked = ismarked(row);
    if (OnGetCellColor) {
        QColor colour = base;
        OnGetCellColor(const_cast<TDatabaseGrid&>(*this), column, row, marked, colour);
        if (colour != base)
            return colour;
    }
    return marked ? markedcolor_ : base;
}

// ---- Layout

QRect TDatabaseGrid::cellrect(int column, int row) const
{
    if (column < 0 || row < 1 || column >= model_->columncount() || row > model_->recordcount())
        return QRect();
    return visualRect(model_->index(row - 1, column));
}

void TDatabaseGrid::placecontrols()
{
    const int c = col(), r = row();
    placecombobox(c, r);
    placebutton(c, r);
}

void TDatabaseGrid::placecombobox(int column, int row)
{
    if (!combobox_)
        return;
    const QRect rect = cellrect(column, row);
    // The cell's editor, typing a number into a list of numbers, stands
    // over the cell in its place.
    const bool visible = rect.isValid() && lookuppossible(column, row) && !isdenied(column) && !readonlydatabase_ &&
                         !editormode();
    if (!visible) {
        combobox_->hide();
        return;
    }
    combobox_->setGeometry(rect);
    combobox_->setFont(font());
    filllookupitems(column, row);
    fillingcombobox_ = true;
    QPalette p = combobox_->palette();
    p.setColor(QPalette::Button, cellcolour(column, row));
    p.setColor(QPalette::Base, cellcolour(column, row));
    combobox_->setPalette(p);
    fillingcombobox_ = false;
    combobox_->raise();
    combobox_->show();
}

void TDatabaseGrid::placebutton(int column, int row)
{
    if (!button_)
        return;
    // Also beside the cell's editor: hidden while the cell was typed into,
    // the button's first click only put the caret into the cell.
    const QRect rect = cellrect(column, row);
    const bool visible = rect.isValid() && isbuttoncolumn(column) && !readonlydatabase_;
    if (!visible) {
        button_->hide();
        return;
    }
    const int width = button_->width();
    button_->setGeometry(rect.right() + 1 - width, rect.top(), width, rect.height());
    button_->raise();
    button_->show();
}

std::string TDatabaseGrid::getcolumnwidths() const
{
    TStringList list;
    for (int c = 0; c < model_->columncount(); ++c)
        list.push_back(inttotext(columnwidth(c)));
    return join(list);
}

void TDatabaseGrid::setcolumnwidths(const std::string& widths)
{
    const TStringList list = items(widths);
    for (int i = 0; i < std::min<int>(static_cast<int>(list.size()), model_->columncount()); ++i) {
        const int32_t width = texttointeger(list[static_cast<size_t>(i)], -1);
        if (width >= 0)
            setcolumnwidth(i, width);
    }
}

int TDatabaseGrid::columnwidth(int column) const
{
    if (column < 0 || column >= model_->columncount() || isColumnHidden(column))
        return 0;
    return columnWidth(column);
}

void TDatabaseGrid::setcolumnwidth(int column, int width)
{
    if (column < 0 || column >= model_->columncount())
        return;
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
}

// ---- Events of the view

bool TDatabaseGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && (trigger & editTriggers() || trigger == AllEditTriggers)) {
        // Read-only tables, denied and lookup columns take no typing; a list
        // of numbers takes a number typed.
        const int row = index.row() + 1;
        editrefused_ = readonlydatabase_ || isdenied(index.column()) ||
                       (lookuppossible(index.column(), row) && !numberedlookup(index.column(), row) && !typingentry_);
        if (editrefused_)
            return false;
        // The value the cell held when its editing began (the editor is
        // filled again whenever the cell changes, the remembered value not).
        if (!editormode())
            editvalue_ = cell(index.column(), index.row() + 1);
    }
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened)
        placecontrols();
    return opened;
}

void TDatabaseGrid::editwritten(int column, int row, const std::string& text)
{
    sethaschanged(true);
    if (OnSetEditText)
        OnSetEditText(*this, column, row, text);
    if ((changedonedited_ || text != editvalue_) && OnCellValueChanged)
        OnCellValueChanged(*this, column, row, model_->columnname(column), text);
}

void TDatabaseGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const int c = col(), r = row();
    QTableView::closeEditor(editor, hint);
    // An editor whose text was refused closes behind the message, which had
    // the keys: the grid takes them again, so typing goes on in the cell.
    if (std::exchange(refusalsaid_, false))
        setFocus();
    if (OnLostEditorFocus)
        OnLostEditorFocus(*this, c, r, model_->columnname(c), editor, editor);
    placecontrols();
}

void TDatabaseGrid::keyPressEvent(QKeyEvent* event)
{
    // A search ends with the key that takes or leaves its entry: the next
    // search starts afresh from the entry the cell holds then.
    if (endssearch(event))
        typeahead_.clear();
    if (OnKeyDown) {
        bool handled = false;
        OnKeyDown(*this, event, handled);
        if (handled) {
            event->accept();
            return;
        }
    }
    const int c = col(), r = row();
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && allowcelldeletion_ &&
        !readonlydatabase_ && !editormode() && c >= 0 && !isdenied(c)) {
        model_->setcell(c, r, std::string());
        sethaschanged(true);
        applyautoinitprimarykey();
        placecontrols();
        event->accept();
        return;
    }
    // Typing on a lookup cell picks from its list; on a list of numbers it
    // opens the cell's editor. A paste names an entry whole.
    if (c >= 0 && !editormode() && event->matches(QKeySequence::Paste) && lookuppossible(c, r)) {
        pastelookup();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (c >= 0 && combobox_ && combobox_->isVisible() && lookuppossible(c, r) && !numberedlookup(c, r) &&
        (event->key() == Qt::Key_Backspace || (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 126))) {
        comboboxtypeahead(event);
        event->accept();
        return;
    }
    // A key that opens the editor reaches it, and OnKeyPress there.
    QTableView::keyPressEvent(event);
}

void TDatabaseGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    lastcolumn_ = current.column();
    lastrow_ = current.row() + 1;
    if (OnCellPositionChanged)
        OnCellPositionChanged(*this, model_->columnname(lastcolumn_), lastcolumn_, lastrow_);
    typeahead_.clear();
    filllookupitems(lastcolumn_, lastrow_);
    placecontrols();
}

void TDatabaseGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (OnTopLeftChanged)
        OnTopLeftChanged(*this);
    placecontrols();
}

void TDatabaseGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placecontrols();
}

void TDatabaseGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // The first cell is selected once, when the grid is first shown.
    if (selectonshow_) {
        selectonshow_ = false;
        if (!currentIndex().isValid())
            setcurrentcell(0, 1);
    }
    placecontrols();
}

void TDatabaseGrid::columnmoved(int logical, int oldvisual, int newvisual)
{
    (void)logical;
    // The header's order goes back to the model's: the model moves the
    // column itself, cells, name, type and header along.
    QHeaderView* header = horizontalHeader();
    std::vector<int> widths;
    for (int c = 0; c < model_->columncount(); ++c)
        widths.push_back(columnwidth(c));
    {
        const QSignalBlocker blocker(header);
        header->moveSection(newvisual, oldvisual);
    }
    const int from = oldvisual, to = newvisual;
    model_->movecolumn(from, to);
    const int w = widths[static_cast<size_t>(from)];
    widths.erase(widths.begin() + from);
    widths.insert(widths.begin() + to, w);
    for (int c = 0; c < model_->columncount(); ++c)
        setcolumnwidth(c, widths[static_cast<size_t>(c)]);
    columntypes_ = movecolumnitem(columntypes_, from, to);
    if (!columnheaders_.empty())
        columnheaders_ = movecolumnitem(columnheaders_, from, to);
    setdatabasecolumns(movecolumnitem(databasecolumns_, from, to));
    sethaschanged(true);
    placecontrols();
}

void TDatabaseGrid::rowmoved(int logical, int oldvisual, int newvisual)
{
    (void)logical;
    QHeaderView* header = verticalHeader();
    {
        const QSignalBlocker blocker(header);
        header->moveSection(newvisual, oldvisual);
    }
    model_->moverecord(oldvisual + 1, newvisual + 1);
    if (sortingmodifies_)
        sethaschanged(true);
    placecontrols();
}
