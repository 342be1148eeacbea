// The byte editor (see byteeditor.h).
#include "blockwindows/editors/byteeditor.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/filetypes.h"
#include "model/loadmessagesink.h"
#include "platform/system.h"
#include "controls/filedialogs.h"
#include "controls/modalrun.h"
#include "controls/numberspinbox.h"
#include "controls/valueentry.h"
#include "uibase/apphelpers.h"
#include "uibase/formhelp.h"
#include "uibase/helppages.h"
#include "uibase/textbridge.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Help context that the buffer dialog registers through sethelpcontext in its constructor.
constexpr int insertbufferhelpcontext = 110;
// Files read into the editor are block data: far beyond any block they are
// refused rather than filling the memory.
constexpr int64_t maxfilesize = 16 * 1024 * 1024;

// Columns of a row: the address first, then one column per byte, then the text preview; bc_count
// is the total. With bytesperrow of 8, say, the bytes fill columns 1 to 8, the text sits in column
// 9 and bc_count is 10.
enum Tbytecolumn : int { bc_address = 0, bc_firstbyte = 1, bc_text = bc_firstbyte + bytesperrow, bc_count };

// Clamps to lo..hi, taking lo when the range is empty (hi below lo).
int clampto(int64_t value, int64_t lo, int64_t hi)
{
    // The value is clamped in 64 bits and only then narrowed to int. On empty data a caller
    // passing size - 1 as hi gets hi = -1 below lo = 0, so the result is 0.
    if (hi < lo)
        return int(lo);
    return int(std::clamp(value, lo, hi));
}

// Entry n (from 1) of a dialog filter "a (*.x);;b (*.y)"; empty when none.
QString nthfilter(const QString& filter, int n)
{
    // Entries are numbered from 1, as the dialogs' filter index is. An n of 0, or one past the
    // last entry, yields an empty string and so no preselected filter.
    const QStringList entries = filter.split(";;");
    return n >= 1 && n <= entries.size() ? entries[n - 1] : QString();
}

} // namespace

// ---- Byte sequences -------------------------------------------------------------

int64_t byterowcount(int64_t size, int perrow)
{
    // Rounds up so that a partial last row still gets a row: 17 bytes at 8 per row give (17 + 7) /
    // 8 = 3 rows.
    if (size <= 0 || perrow < 1)
        return 0;
    return (size + perrow - 1) / perrow;
}

// A cell past the end of the last row maps to the last byte, not to -1. With 10 bytes at 8 per
// row, row 1 column 5 gives 13, clamped to 9. Only a bad row, column or empty data yields -1.
int64_t byteatcell(int64_t row, int column, int64_t size, int perrow)
{
    if (size <= 0 || perrow < 1 || row < 0 || column < 0 || column >= perrow)
        return -1;
    return std::min(row * perrow + column, size - 1);
}

// Both outputs are reset first, so a caller never sees bytes from an earlier call.
void parsebytesequence(const std::string& text, TByteDisplayMode mode, bool& ok, std::string& bytes,
                       std::string* toolarge)
{
    ok = true;
    bytes.clear();
    // In ascii mode the text is the bytes, unchanged.
    if (mode == bd_ascii) {
        bytes = text;
        return;
    }
    // Outside quotes, each run of digits of the radix is one byte, and any other character ends
    // the run. In decimal mode a letter such as 'A' has a digit value of 10, not below the radix,
    // so it only separates. Hexadecimal "41 42\"hi\"" gives 0x41, 0x42, 'h', 'i'.
    const int radix = mode == bd_hexadecimal ? 16 : 10;
    bool quoted = false;
    int value = -1;  // the pending number, -1 none
    auto flush = [&] {
        if (value >= 0)
            bytes.push_back(char(uint8_t(value)));
        value = -1;
    };
    auto isdigit = [radix](char c) {
        const int digit = hexdigitvalue(c);
        return digit >= 0 && digit < radix;
    };
    size_t start = 0;  // where the pending number began
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quote ends any pending number, then switches literal mode. A quote that is never
        // closed makes the rest of the text literal.
        if (c == '"') {
            flush();
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            bytes.push_back(c);
            continue;
        }
        if (isdigit(c)) {
            if (value < 0)
                start = i;
            // Digits with no separator between them add up to one number. The check below runs
            // after every digit, so the value is at most 255 before the multiply and cannot
            // overflow an int.
            value = (value < 0 ? 0 : value) * radix + hexdigitvalue(c);
            // Hexadecimal "1FF" grows 1, 31, 511. At 511 the parse fails, the bytes gathered so
            // far are dropped, and toolarge gets the whole digit run "1FF": from the run's start
            // to the first non-digit, not only the digits read so far.
            if (value > 255) {
                ok = false;
                bytes.clear();
                if (toolarge) {
                    size_t end = i;
                    while (end < text.size() && isdigit(text[end]))
                        ++end;
                    *toolarge = text.substr(start, end - start);
                }
                return;
            }
        } else {
            flush();
        }
    }
    // The number that ends the text is flushed here, since no separator follows it.
    flush();
}

// Reverses formattextcell. A single character is its own byte, so "#" alone gives 35. "#65" gives
// 65. "#300", "AB" and "" give -1.
int parsetextcell(const std::string& text)
{
    if (text.size() == 1)
        return uint8_t(text[0]);
    if (text.size() > 1 && text[0] == '#') {
        // texttointeger returns -1 here when the text after '#' is not a number; the range check
        // then turns that into a refusal.
        const int32_t value = texttointeger(text.substr(1), -1);
        return value >= 0 && value <= 255 ? value : -1;
    }
    return -1;
}

std::string formattextcell(uint8_t byte)
{
    // Only 33..126 are shown as themselves. The space, 32, becomes "#32", so a cell never looks
    // empty.
    if (byte >= 33 && byte <= 126)
        return std::string(1, char(byte));
    return "#" + inttotext(byte);
}

std::string deletelinefeeds(std::string text)
{
    // Only line feeds are removed; carriage returns stay among the bytes.
    std::erase(text, '\n');
    return text;
}

// ---- Areas ---------------------------------------------------------------------------

TByteArea::TByteArea(TByteEditor* editor) : editor_(editor)
{
    // An area made without an editor takes its colours from the application palette.
    const QPalette palette = editor ? editor->palette() : QApplication::palette();
    textcolor_ = palette.color(QPalette::WindowText);
    cellcolor_ = palette.color(QPalette::Base);
}

void TByteArea::changed()
{
    if (editor_)
        editor_->repaintbytes();
}

// Start is clamped to an existing byte, and count is then cut to the bytes left from there. With
// 10 bytes, start 12 becomes 9, and a count of 5 becomes 1. On empty data both are 0.
void TByteArea::setStart(int start)
{
    const int size = editor_ ? editor_->DataSize() : 0;
    start_ = clampto(start, 0, size - 1);
    count_ = clampto(count_, 0, size - start_);
    changed();
}

void TByteArea::setCount(int count)
{
    const int size = editor_ ? editor_->DataSize() : 0;
    // Clamped against the current start; a count that would run past the data's end is cut to
    // reach the last byte.
    count_ = clampto(count, 0, size - start_);
    changed();
}

void TByteArea::setStop(int stop)
{
    // Computed in 64 bits, so a large stop cannot overflow before it is narrowed. A stop below the
    // start gives a count of 0 or less, and setCount clamps that to 0.
    setCount(int(std::clamp<int64_t>(int64_t(stop) - start_ + 1, INT32_MIN, INT32_MAX)));
}

void TByteArea::setTextColor(const QColor& colour)
{
    textcolor_ = colour;
    changed();
}

void TByteArea::setCellColor(const QColor& colour)
{
    cellcolor_ = colour;
    changed();
}

void TByteArea::assign(const TByteArea& other)
{
    // Start goes first so the count is clamped against the new start, not against this area's old
    // one.
    setStart(other.Start());
    setCount(other.Count());
}

// ---- The rows -----------------------------------------------------------------------

class TByteEditorModel : public QAbstractTableModel {
public:
    // The editor is the model's QObject parent, so the model goes with it.
    explicit TByteEditorModel(TByteEditor* editor) : QAbstractTableModel(editor), editor_(editor) {}

    // A flat table: no index has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : bc_count; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows follow the bytes: a new count resets, otherwise a repaint.
    void follow()
    {
        const int rows = int(byterowcount(editor_->DataSize(), bytesperrow));
        if (rows != rows_) {
            beginResetModel();
            rows_ = rows;
            endResetModel();
        } else if (rows_ > 0) {
            emit dataChanged(index(0, 0), index(rows_ - 1, bc_count - 1));
        }
    }
    void repaintrow(int row)
    {
        // The hover row is -1 when the mouse is outside any row; that value and stale rows are
        // ignored.
        if (row >= 0 && row < rows_)
            emit dataChanged(index(row, 0), index(row, bc_count - 1));
    }

private:
    TByteEditor* editor_;
    int rows_ = 0;
};

QVariant TByteEditorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == bc_address)
        return QString("address");
    if (section == bc_text)
        return QString("text");
    // Byte columns are labelled by their offset within the row, "+0" onwards.
    if (section > bc_address && section < bc_text)
        return "+" + QString::number(section - bc_firstbyte);
    return {};
}

QVariant TByteEditorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_)
        return {};
    const int64_t row = index.row();
    const int column = index.column();
    const std::string& bytes = editor_->DataBlock();
    const int64_t size = int64_t(bytes.size());
    const bool bytecell = column >= bc_firstbyte && column < bc_text;
    // Cells after the last byte of the final row are byte cells without data: they show nothing
    // and get no colours.
    const int64_t offset = row * bytesperrow + (column - bc_firstbyte);
    const bool ondata = bytecell && offset < size;
    int first, last;
    const bool selected = ondata && editor_->getselection(first, last) && offset >= first && offset <= last;
    // The row under the mouse shows selected bytes differently: bold and underlined, in normal
    // colours instead of the selection colours.
    const bool hover = row == editor_->hoverrow();
    switch (role) {
    case Qt::DisplayRole:
        if (column == bc_address)
            return editor_->addresstext(row * bytesperrow);
        if (ondata)
            return editor_->celltext(offset);
        if (column == bc_text) {
            std::string text;
            // The text column previews the row's bytes, with '.' for every byte outside 33..126,
            // the space included.
            for (int64_t k = row * bytesperrow; k < std::min(size, (row + 1) * bytesperrow); ++k) {
                const uint8_t c = uint8_t(bytes[size_t(k)]);
                text.push_back(c >= 33 && c <= 126 ? char(c) : '.');
            }
            return toqstring(text);
        }
        return {};
    case Qt::TextAlignmentRole:
        return bytecell ? QVariant(Qt::AlignCenter) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // The selection colour wins over any area. Otherwise the first area in the list that holds
        // the byte gives the colour, so earlier areas cover later ones where they overlap.
        if (selected && !hover)
            return editor_->SelectionColor;
        if (ondata)
            for (const auto& area : editor_->Areas())
                if (area->contains(offset))
                    return area->CellColor();
        return {};
    case Qt::ForegroundRole:
        if (selected)
            return hover ? editor_->palette().color(QPalette::WindowText) : editor_->SelectionTextColor;
        if (ondata)
            for (const auto& area : editor_->Areas())
                if (area->contains(offset))
                    return area->TextColor();
        return {};
    case Qt::FontRole: {
        QFont font = editor_->font();
        // The preview font applies only to the text column, and only when a name is set.
        if (column == bc_text && !editor_->TextPreviewFontName.isEmpty())
            font.setFamily(editor_->TextPreviewFontName);
        if (selected) {
            font.setBold(true);
            font.setUnderline(hover);
        }
        return font;
    }
    default:
        return {};
    }
}

// ---- The editor ---------------------------------------------------------------------

TByteEditor::TByteEditor(QWidget* parent) : QTableView(parent)
{
    setObjectName("ByteEditor");
    // F1 here opens the editor's own page, in whatever window it stands.
    sethelpcontext(this, hc_byteeditor);
    SelectionColor = palette().color(QPalette::Highlight);
    SelectionTextColor = palette().color(QPalette::HighlightedText);
    model_ = new TByteEditorModel(this);
    setModel(model_);
    // The view's own selection and editing stay off. The editor keeps the selection in selstart_
    // and selstop_, the model draws it through the roles, and edits go through the popup in
    // editbyte.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    // Tracking delivers moves with no button held, which the hover row needs.
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The design's widths, or more where the font needs it: an address of
    // eight digits, a byte as "#255", a row of eight of the font's widest
    // characters, each with the room the cell draws beside its text.
    const int room = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (char c = 33; c <= 126; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    horizontalHeader()->resizeSection(bc_address, std::max(60, metrics.horizontalAdvance("99999999") + room));
    for (int c = bc_firstbyte; c < bc_text; ++c)
        horizontalHeader()->resizeSection(c, std::max(40, metrics.horizontalAdvance("#255") + room));
    horizontalHeader()->resizeSection(bc_text, std::max(110, widest * bytesperrow + room));
    for (int c = 0; c < bc_count; ++c)
        horizontalHeader()->resizeSection(
            c, std::max(horizontalHeader()->sectionSize(c), horizontalHeader()->sectionSizeHint(c)));
    // The default chooser opens at the last file read, with the OpenFilterIndex-th filter
    // preselected. An empty name means the dialog was cancelled.
    OnChooseOpenFile = [this] {
        QString selected = nthfilter(OpenFilter, OpenFilterIndex);
        return chooseopenfile(this, "Open file", QString::fromStdString(lastopened_), OpenFilter, &selected)
            .toStdString();
    };
    OnChooseSaveFile = [this] {
        QString selected = nthfilter(SaveFilter, SaveFilterIndex);
        std::string name =
            choosesavefile(this, "Save selection", QString::fromStdString(lastsaved_), SaveFilter, &selected)
                .toStdString();
        // The desktop's dialog does not add the extension by itself.
        if (!name.empty() && getfileextension(name).empty() && !SaveDefaultExt.isEmpty())
            name += "." + fromqstring(SaveDefaultExt);
        return name;
    };
}

// The areas are held by unique_ptr in areas_ and are released with the editor.
TByteEditor::~TByteEditor() = default;

std::unique_ptr<TByteArea> TByteEditor::newarea()
{
    return std::make_unique<TByteArea>(this);
}

// The area stays owned by areas_. The reference stays valid when more areas are added, because
// each area lives on its own heap block, but it dangles after clearareas.
TByteArea& TByteEditor::addarea()
{
    areas_.push_back(newarea());
    return *areas_.back();
}

void TByteEditor::clearareas()
{
    // Repainting drops the colours of the removed areas.
    areas_.clear();
    repaintbytes();
}

void TByteEditor::repaintbytes()
{
    model_->follow();
}

// Many calls within one pass of the event loop lead to one applicationidle run. The selection flag
// only accumulates, so a later call with false keeps an earlier true.
void TByteEditor::markdirty(bool selection)
{
    statusdirty_ = true;
    selectiondirty_ = selectiondirty_ || selection;
    // Qt has no idle event: one run follows once the queue is empty.
    if (!idlepending_) {
        idlepending_ = true;
        // The editor is the timer's context, so a callback still queued when the editor is
        // destroyed does not run.
        QTimer::singleShot(0, this, [this] { applicationidle(); });
    }
}

// A new length can leave the selected offsets beyond the data, so the selection is dropped and the
// change is reported. The repaint comes before the handler, so the handler already finds the new
// row count.
void TByteEditor::datachanged(bool lengthchanged)
{
    if (lengthchanged) {
        selstart_ = selstop_ = -1;
        selectiondirty_ = true;
    }
    repaintbytes();
    markdirty(lengthchanged);
    if (OnDatablockChanged)
        OnDatablockChanged(*this);
}

// OnDatablockChanging may rewrite the value or refuse it. Content equal to the present bytes
// changes nothing and fires no events. Callers find a refusal or a rewrite by comparing data_ with
// what they passed.
void TByteEditor::setDataBlock(const std::string& bytes)
{
    std::string value = bytes;
    bool canchange = true;
    if (OnDatablockChanging)
        OnDatablockChanging(*this, value, canchange);
    if (!canchange || value == data_)
        return;
    const bool lengthchanged = value.size() != data_.size();
    data_ = std::move(value);
    datachanged(lengthchanged);
}

// Clamped both before and after the handler, since the handler may set a negative size. Growing
// pads with zero bytes and shrinking cuts from the end; both count as a change of length and drop
// the selection.
void TByteEditor::setDataSize(int size)
{
    size = std::max(size, 0);
    bool canchange = true;
    if (OnDatablockSizeChanging)
        OnDatablockSizeChanging(*this, size, canchange);
    size = std::max(size, 0);
    if (!canchange || size_t(size) == data_.size())
        return;
    data_.resize(size_t(size), '\0');
    datachanged(true);
}

// Only the addresses change, so the selection stays.
void TByteEditor::setStartAddress(int32_t address)
{
    if (address == startaddress_)
        return;
    startaddress_ = address;
    datachanged(false);
}

void TByteEditor::setSelStart(int offset)
{
    // -1 means no selection end. With 10 bytes an offset of 20 becomes 9; on empty data the range
    // is -1..-1, so every value becomes -1.
    selstart_ = clampto(offset, -1, int64_t(data_.size()) - 1);
    markdirty(true);
    repaintbytes();
}

void TByteEditor::setSelStop(int offset)
{
    selstop_ = clampto(offset, -1, int64_t(data_.size()) - 1);
    markdirty(true);
    repaintbytes();
}

void TByteEditor::setDisplayMode(TByteDisplayMode mode)
{
    displaymode_ = mode;
    markdirty(false);
    repaintbytes();
}

void TByteEditor::setStatusBar(QStatusBar* bar)
{
    statusbar_ = bar;
    markdirty(false);
}

// The ends are ordered: 7 and 3 give 3..7. If either end lies outside the data, the result is
// 0..-1, so a loop from first to last does nothing.
bool TByteEditor::getselection(int a, int b, int& first, int& last) const
{
    first = std::min(a, b);
    last = std::max(a, b);
    const int size = DataSize();
    if (first >= 0 && last < size)
        return true;
    first = 0;
    last = -1;
    return false;
}

void TByteEditor::selectAll()
{
    // On empty data both ends become -1, so nothing is selected.
    setSelStart(0);
    setSelStop(DataSize() - 1);
}

QString TByteEditor::modename(TByteDisplayMode mode)
{
    return mode == bd_hexadecimal ? "hexadecimal" : mode == bd_ascii ? "ascii" : "decimal";
}

QString TByteEditor::addresstext(int64_t offset) const
{
    const int64_t address = int64_t(startaddress_) + offset;
    // Hexadecimal is used only for non-negative addresses; a negative address is shown in decimal
    // in every mode.
    if (displaymode_ == bd_hexadecimal && address >= 0)
        return toqstring(inttohex(uint64_t(address), 1));
    return toqstring(inttotext(address));
}

QString TByteEditor::celltext(int64_t offset) const
{
    if (offset < 0 || offset >= int64_t(data_.size()))
        return {};
    const uint8_t byte = uint8_t(data_[size_t(offset)]);
    switch (displaymode_) {
    case bd_hexadecimal:
        return toqstring(inttohex(byte, 2));
    case bd_ascii:
        return toqstring(formattextcell(byte));
    default:
        return QString::number(byte);
    }
}

// For 20 bytes at start address 0 in decimal mode, with bytes 3..7 selected, the text is "20
// bytes;  selected byte(s): 3...7 (=5 bytes)".
QString TByteEditor::statustext() const
{
    if (data_.empty())
        return "empty";
    QString text = QString::number(data_.size()) + " bytes";
    int first, last;
    if (getselection(first, last)) {
        text += ";  selected byte(s): " + addresstext(first);
        if (last > first)
            text += "..." + addresstext(last) + " (=" + QString::number(last - first + 1) + " bytes)";
    }
    return text;
}

void TByteEditor::applicationidle()
{
    // The pending flag is cleared first, so a markdirty made by the handlers below schedules a new
    // run instead of being lost.
    idlepending_ = false;
    if (statusdirty_) {
        statusdirty_ = false;
        if (statusbar_)
            statusbar_->showMessage(statustext());
    }
    if (selectiondirty_) {
        selectiondirty_ = false;
        int first, last;
        const bool valid = getselection(first, last);
        if (OnSelectionChanged)
            OnSelectionChanged(*this, valid, first, last);
    }
}

void TByteEditor::makebytevisible(int offset)
{
    if (offset >= 0 && offset < DataSize())
        scrollTo(model_->index(offset / bytesperrow, bc_firstbyte + offset % bytesperrow));
}

// ---- Mouse and keys ---------------------------------------------------------------------

void TByteEditor::mousePressEvent(QMouseEvent* event)
{
    // The press is not passed to QTableView, so the view never moves its own selection; the editor
    // does that below.
    shift_ = event->modifiers();
    markdirty(false);
    const QModelIndex index = indexAt(event->position().toPoint());
    lastpressondata_ = false;
    if (!index.isValid() || index.column() < bc_firstbyte || index.column() >= bc_text)
        return;
    // cell is the raw cell offset, and offset is that cell clamped to the last byte. With 10 bytes
    // at 8 per row, a click on row 1 column 5 selects byte 9 but leaves lastpressondata_ false, so
    // Enter or a double-click opens no box.
    const int64_t cell = int64_t(index.row()) * bytesperrow + (index.column() - bc_firstbyte);
    const int64_t offset = byteatcell(index.row(), index.column() - bc_firstbyte, DataSize(), bytesperrow);
    if (offset < 0)
        return;
    lastpressondata_ = cell < DataSize();
    int first, last;
    // Shift extends only an existing selection: the start stays and the stop moves. Without a
    // selection, Shift acts as a plain click.
    if ((event->modifiers() & Qt::ShiftModifier) && getselection(first, last)) {
        setSelStop(int(offset));
    } else {
        setSelStart(int(offset));
        setSelStop(int(offset));
    }
    // The focus frame stands on the byte selected, where the keys go on.
    setCurrentIndex(model_->index(int(offset / bytesperrow), bc_firstbyte + int(offset % bytesperrow)));
}

void TByteEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press runs first so the byte under the mouse is selected before changevalue checks for a
    // single byte pressed on data.
    mousePressEvent(event);
    changevalue();
}

void TByteEditor::mouseMoveEvent(QMouseEvent* event)
{
    // rowAt gives -1 below the last row. Both the old and the new row are repainted so the hover
    // look moves with the mouse.
    const int row = rowAt(int(event->position().y()));
    if (row != hoverrow_) {
        const int old = hoverrow_;
        hoverrow_ = row;
        model_->repaintrow(old);
        model_->repaintrow(row);
    }
    QTableView::mouseMoveEvent(event);
}

void TByteEditor::leaveEvent(QEvent* event)
{
    const int old = hoverrow_;
    hoverrow_ = -1;
    model_->repaintrow(old);
    QTableView::leaveEvent(event);
}

void TByteEditor::movecursor(int offset, bool extend)
{
    const int size = DataSize();
    if (size <= 0)
        return;
    // Any target, even far past either end, lands on a byte. The selection start stays when
    // extending, and lastpressondata_ becomes true so Enter then edits the byte reached.
    offset = int(clampto(offset, 0, int64_t(size) - 1));
    int first, last;
    if (extend && getselection(first, last)) {
        setSelStop(offset);
    } else {
        setSelStart(offset);
        setSelStop(offset);
    }
    lastpressondata_ = true;
    makebytevisible(offset);
    setCurrentIndex(model_->index(offset / bytesperrow, bc_firstbyte + offset % bytesperrow));
}

bool TByteEditor::beginsvalue(QChar c) const
{
    // Every character but a blank begins an answer, also one that is no
    // value of the display mode: the box says why it is refused, where a key
    // that opened nothing would be lost without a word ("$1F" typed in
    // hexadecimal mode became "1F").
    return c.isPrint() && !c.isSpace();
}

void TByteEditor::keyPressEvent(QKeyEvent* event)
{
    if (handlehelpkey(this, event))
        return;
    shift_ = event->modifiers();
    markdirty(false);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        changevalue();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        deleteselection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // The keys move the selection as in a desktop hex editor: with Shift its
    // far end, from the byte the keys moved last (the first byte before any).
    const int size = DataSize();
    int first, last;
    const bool selected = getselection(first, last);
    // at is the selection's stop, the end the keys moved last. With no selection it is -1, and row
    // falls back to 0.
    const int at = selected ? selstop_ : -1;
    const int row = std::max(at, 0) / bytesperrow;
    // One page is as many whole rows as the viewport shows, at least one. rowHeight(0) is guarded
    // because it can be 0 when there are no rows.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0))) * bytesperrow;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    int to = -1;
    switch (event->key()) {
    case Qt::Key_Left: to = at - 1; break;
    case Qt::Key_Right: to = at + 1; break;
    case Qt::Key_Up: to = at - bytesperrow; break;
    // Down and PageDown from no selection go to byte 0; without this, -1 + bytesperrow would skip
    // the first row's bytes.
    case Qt::Key_Down: to = at < 0 ? 0 : at + bytesperrow; break;
    case Qt::Key_PageUp: to = at - page; break;
    case Qt::Key_PageDown: to = at < 0 ? 0 : at + page; break;
    // With 8 per row and at = 13, Home goes to 8 and End to min(size - 1, 15). With Control they
    // go to the first and last byte.
    case Qt::Key_Home: to = control ? 0 : row * bytesperrow; break;
    case Qt::Key_End: to = control ? size - 1 : std::min(size - 1, row * bytesperrow + bytesperrow - 1); break;
    default: {
        // A character that begins a value edits the byte under the keys.
        const QString text = event->text();
        // Only a single printable character typed without Control or Alt starts an edit. The byte
        // under the keys, or byte 0 with no selection, is selected and the box opens holding the
        // typed character.
        if (text.size() == 1 && !control && !(event->modifiers() & Qt::AltModifier) && beginsvalue(text[0])) {
            if (size > 0) {
                movecursor(std::max(at, 0), false);
                editbyte(std::max(at, 0), text, true);
            }
            return;
        }
        // Other keys, such as Tab, keep the view's behaviour.
        QTableView::keyPressEvent(event);
        return;
    }
    }
    if (size > 0) {
        // A step past either end stops at it; a key with no selection yet
        // begins at the first byte.
        if (at < 0 && to < 0)
            to = 0;
        movecursor(to, extend);
    }
}

// ---- Editing ---------------------------------------------------------------------------------

void TByteEditor::changevalue()
{
    int first, last;
    // Opens only for exactly one selected byte reached by a press on data or by the keys. Denied
    // blocks it. The box starts with the byte's present text.
    if (Denied || !getselection(first, last) || first != last || !lastpressondata_)
        return;
    editbyte(first, celltext(first), false);
}

void TByteEditor::editbyte(int first, const QString& text, bool typed)
{
    if (Denied || first < 0 || first >= DataSize())
        return;
    // The byte asked for is in sight, the box opened over it.
    makebytevisible(first);
    // The box is placed at the cell's bottom-left corner, mapped to screen coordinates.
    const QRect cell = visualRect(model_->index(first / bytesperrow, bc_firstbyte + first % bytesperrow));
    QString value = text;
    if (!inputquerypopup(this, viewport()->mapToGlobal(cell.bottomLeft()),
                         "Change value (" + modename(displaymode_) + ")",
                         "new value for address " + addresstext(first) + ":", value, !typed))
        return;
    // A character Windows-1252 lacks is kept as typed ("ж" is no "?"), to
    // be refused by what it is.
    const std::string answer = trim(filenametext(value.toStdString()));
    // Every answer is said in the radix shown: a hexadecimal entry is told
    // the range in hexadecimal. A byte typed in decimal or hexadecimal reads
    // as a byte of the "Edit bytes" and "Find bytes" lists does.
    int64_t parsed;
    std::string message;
    if (displaymode_ == bd_ascii) {
        // In ascii mode "A" gives 65 and "#7" gives 7, while "AB" is refused with the message
        // below.
        parsed = parsetextcell(answer);
        if (parsed < 0 || parsed > 255)
            message = quotedvalue(answer) + " is no byte: type one character, or # and a code from 0 to 255.";
    } else {
        // An empty hexadecimal answer is the byte 0.
        uint8_t byte = 0;
        if (!(answer.empty() && displaymode_ == bd_hexadecimal))
            readbytetext(answer, displaymode_ == bd_hexadecimal ? br_hexadecimal : br_decimal, byte, message);
        parsed = byte;
    }
    if (!message.empty()) {
        // Said, not dropped: the byte keeps its value.
        showmessage(message, mk_error);
        return;
    }
    // The byte is written straight into data_, without OnDatablockChanging. datachanged(false)
    // then repaints and fires OnDatablockChanged, and the selection stays.
    data_[size_t(first)] = char(uint8_t(parsed));
    datachanged(false);
}

bool TByteEditor::deleteselection()
{
    int first, last;
    if (!getselection(first, last))
        return false;
    // Any answer other than yes, cancel included, keeps the bytes.
    if (askquestion("Do you really want to delete the selected bytes?", qb_yesnocancel, qa_no) != qa_yes)
        return false;
    std::string bytes = data_;
    bytes.erase(size_t(first), size_t(last - first + 1));
    // The deletion goes through setDataBlock so OnDatablockChanging can refuse or rewrite it;
    // either case returns false here.
    setDataBlock(bytes);
    if (data_ != bytes)
        return false;
    selstart_ = selstop_ = -1;
    markdirty(true);
    repaintbytes();
    return true;
}

bool TByteEditor::placebytes(const std::string& bytes, int offset)
{
    std::string joined = data_;
    // An offset of -1 appends. Otherwise the bytes go before the byte at offset: with 10 bytes,
    // inserting 3 at offset 4 gives 13 bytes with the new ones at 4..6, and those become the
    // selection.
    const size_t at = offset < 0 ? joined.size() : size_t(offset);
    joined.insert(at, bytes);
    setDataBlock(joined);
    // Success is judged by the length only, so a handler that rewrites the bytes but keeps the
    // length still counts as success.
    if (data_.size() != joined.size())
        return false;
    // Empty bytes change nothing: setDataBlock sees equal content, and the selection is left as it
    // was.
    if (!bytes.empty()) {
        setSelStart(int(at));
        setSelStop(int(at + bytes.size() - 1));
        makebytevisible(int(at));
    }
    return true;
}

bool TByteEditor::readchosenfile(std::string& bytes)
{
    const std::string name = OnChooseOpenFile ? OnChooseOpenFile() : std::string();
    if (name.empty())
        return false;
    auto toobig = [&name](int64_t size) {
        if (size <= maxfilesize)
            return false;
        showmessage("File \"" + filenametext(name) + "\" is too big for the byte editor.", mk_error);
        return true;
    };
    // A file too big is refused before a byte of it is read.
    int64_t size = 0;
    // The size is checked before reading only when getfilesize finds it. Otherwise the file is
    // read, and its size is checked below.
    if (getfilesize(name, size, false) && toobig(size))
        return false;
    TMemoryStream stream;
    if (!stream.loadfromfile(name)) {
        showmessage(loadfailuretext(name, unreadablereason(name)), mk_error);
        return false;
    }
    if (toobig(int64_t(stream.size())))
        return false;
    // The name is remembered only for a file read in full, and the next open dialog starts there.
    lastopened_ = name;
    bytes = std::move(stream.bytes());
    return true;
}

bool TByteEditor::loadfile(bool striplinefeeds)
{
    std::string bytes;
    if (!readchosenfile(bytes))
        return false;
    if (striplinefeeds)
        bytes = deletelinefeeds(std::move(bytes));
    setDataBlock(bytes);
    // False when the handler refused or rewrote the bytes. A file equal to the present block
    // returns true without any event.
    return data_ == bytes;
}

bool TByteEditor::insertfile(bool striplinefeeds)
{
    int first, last;
    std::string bytes;
    // Inserting needs a selection; without one no file dialog opens. The file's bytes go before
    // the first selected byte.
    if (!getselection(first, last) || !readchosenfile(bytes))
        return false;
    if (striplinefeeds)
        bytes = deletelinefeeds(std::move(bytes));
    return placebytes(bytes, first);
}

bool TByteEditor::addfile()
{
    std::string bytes;
    // Appends at the end, with or without a selection.
    return readchosenfile(bytes) && placebytes(bytes, -1);
}

bool TByteEditor::runinsertbuffer(const QString& caption, std::string& bytes)
{
    Tinsertbufferform form(this);
    int count = 0;
    std::string sequence;
    if (!form.execute(displaymode_, caption, count, sequence))
        return false;
    bytes.clear();
    // The sequence is repeated count times: "01 02" three times gives 6 bytes. An empty sequence
    // gives no bytes, whatever the count.
    for (int k = 0; k < count; ++k)
        bytes += sequence;
    return true;
}

bool TByteEditor::insertbuffer()
{
    int first, last;
    std::string bytes;
    return getselection(first, last) &&
           runinsertbuffer("Insert a buffer (" + modename(displaymode_) + ")...", bytes) &&
           placebytes(bytes, first);
}

bool TByteEditor::addbuffer()
{
    std::string bytes;
    return runinsertbuffer("Add a buffer (" + modename(displaymode_) + ")...", bytes) && placebytes(bytes, -1);
}

bool TByteEditor::saveselection()
{
    int first, last;
    if (!getselection(first, last))
        return false;
    const std::string name = OnChooseSaveFile ? OnChooseSaveFile() : std::string();
    if (name.empty())
        return false;
    int error = 0;
    // Only the selected bytes are written, first through last. The name is remembered only after a
    // successful write.
    if (!writewholefile(name, std::string_view(data_).substr(size_t(first), size_t(last - first + 1)), &error)) {
        showmessage("File \"" + filenametext(name) + "\" could not be written (" + writeerrortext(error) + ").",
                    mk_error);
        return false;
    }
    lastsaved_ = name;
    return true;
}

// ---- The buffer dialog ------------------------------------------------------------------------

Tinsertbufferform::Tinsertbufferform(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("insertbufferform");
    setWindowTitle("Insert a buffer...");
    sethelpcontext(this, insertbufferhelpcontext);
    setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Byte or sequence of bytes:", this));
    BufferMemo = new QPlainTextEdit(this);
    BufferMemo->setObjectName("BufferMemo");
    layout->addWidget(BufferMemo, 1);
    layout->addWidget(new QLabel("Number of repetitions:", this));
    RepetitionsEdit = new TNumberSpinBox(this);
    RepetitionsEdit->setObjectName("RepetitionsEdit");
    RepetitionsEdit->setfieldname("Number of repetitions");
    // Repetitions run from 1 to 65535, so a confirmed dialog always yields at least one copy of
    // the sequence.
    RepetitionsEdit->setRange(1, 65535);
    layout->addWidget(RepetitionsEdit);
    QDialogButtonBox* buttons = okcancelbuttons(*this);
    layout->addWidget(buttons);
}

bool Tinsertbufferform::execute(TByteDisplayMode mode, const QString& caption, int& count, std::string& bytes)
{
    // The fields are reset on every run, so nothing typed in an earlier run carries over. An empty
    // caption keeps the previous title.
    if (!caption.isEmpty())
        setWindowTitle(caption);
    BufferMemo->clear();
    RepetitionsEdit->setValue(1);
    if (runmodal(*this) != QDialog::Accepted)
        return false;
    // A character the bytes cannot hold is said, not taken as "?"; a number
    // beyond a byte is quoted.
    const QString typed = BufferMemo->toPlainText();
    // Text is checked against Windows-1252 before parsing, so a character the bytes cannot hold is
    // refused by name instead of being turned into another byte.
    const std::string lacking = cp1252texterror("The text", typed.toStdString());
    if (!lacking.empty()) {
        showmessage("Error in byte sequence! " + lacking, mk_error);
        return false;
    }
    bool ok;
    std::string toolarge;
    // Quoted text and ascii mode keep characters as bytes. A number over 255 fails the parse, and
    // its full digit run is shown in the message.
    parsebytesequence(fromqstring(typed), mode, ok, bytes, &toolarge);
    if (!ok) {
        showmessage("Error in byte sequence! " +
                        outofrangetext("The value", toolarge, 256, 255,
                                       mode == bd_hexadecimal ? "a byte holds 00 to FF." : "a byte holds 0 to 255."),
                    mk_error);
        return false;
    }
    // count is set only when the dialog was confirmed and the bytes parsed.
    count = RepetitionsEdit->value();
    return true;
}
