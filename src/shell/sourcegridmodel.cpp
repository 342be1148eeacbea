// The rows of the source editor (see sourcegridmodel.h).
#include "shell/sourcegridmodel.h"

#include "assembler/asmerrors.h"
#include "assembler/statementlist.h"
#include "assembler/z80assembler.h"
#include "common/cp1252.h"
#include "common/messages.h"
#include "shell/mainmessages.h"
#include "uibase/textbridge.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

// Indexed by the sc_ column numbers. The column layout in the settings is also keyed by these
// texts, so a renamed header no longer matches a saved entry, and that column's saved width is
// then ignored.
const char* const headers[sc_count] = {"Line",  "Address", "Lengths",  "TS",
                                       "Bytes", "Labels",  "Commands", "Comments"};

// The first four columns are fixed: they show results and are never edited.
bool fixedcolumn(int column) { return column >= sc_line && column <= sc_ts; }

// displaytext uses this to strip the one-character state marker that the Commands cell keeps in
// front of its statements. Colouring in data() reads that marker.
std::string withoutmarker(const std::string& commands)
{
    if (!commands.empty() && (commands[0] == markererror || commands[0] == markerchanged))
        return commands.substr(1);
    return commands;
}

// What a cell shows of a long text: more than any screen holds, but the
// view lays the whole text out at every paint to cut it to the cell, which
// took seconds for a row of a megabyte (a DEFB of 500,000 values, the bytes
// of a long loop).
constexpr size_t maxshowncharacters = 4096;

// A text longer than width stays whole, so a saved line is only aligned up to the widths that
// formatsourcelines passes in.
std::string padright(const std::string& text, size_t width)
{
    std::string out = text;
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

// Calls f(place, code point) for each character of a text, a pair of
// surrogates as one; f answers false to stop.
template <typename F>
void eachcodepoint(const QString& text, F f)
{
    // The place passed to f is the index of the high surrogate of a pair, and the extra step skips
    // its low half. A surrogate that is not part of a pair is passed as its own code unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (!f(i, pair ? QChar::surrogateToUcs4(c, text[i + 1]) : char32_t(c.unicode())))
            return;
        i += pair ? 1 : 0;
    }
}

// Characters below 0x80 always pass. Any other character passes only if unicodetocp1252 finds a
// Windows-1252 byte for it; that byte is not used here.
bool holdable(char32_t codepoint)
{
    unsigned char byte;
    return codepoint < 0x80 || unicodetocp1252(codepoint, byte);
}

} // namespace

// Lists each distinct character without a Windows-1252 form, in order of first appearance and
// quoted. At most eight characters are listed, each with up to three of its rows, and the rest are
// counted as "and N more". An empty result means every character can be held.
std::string unholdablecharacters(const QString& text, int firstrow)
{
    constexpr size_t shown = 8, shownrows = 3;
    struct Tfound {
        char32_t character;
        std::vector<int> rows;
    };
    std::vector<Tfound> found;
    int row = firstrow;
    eachcodepoint(text, [&](qsizetype place, char32_t c) {
        // A line ends at CR LF, CR or LF, as the rows are cut.
        if (c == '\n' && !(place > 0 && text[place - 1] == u'\r'))
            ++row;
        else if (c == '\r')
            ++row;
        if (holdable(c))
            return true;
        auto at = std::find_if(found.begin(), found.end(), [c](const Tfound& f) { return f.character == c; });
        if (at == found.end())
            at = found.insert(found.end(), {c, {}});
        // Rows only grow during the walk, so checking the last recorded row is enough. For
        // example, two bad characters on row 5 record row 5 once.
        if (at->rows.empty() || at->rows.back() != row)
            at->rows.push_back(row);
        return true;
    });
    std::string quoted;
    for (size_t i = 0; i < found.size() && i < shown; ++i) {
        if (i > 0)
            quoted += ", ";
        quoted += "\"" + filenametext(QString::fromUcs4(&found[i].character, 1).toStdString()) + "\"";
        // With firstrow zero or below, row numbers are left out and only the characters are
        // quoted.
        if (firstrow <= 0)
            continue;
        const std::vector<int>& rows = found[i].rows;
        quoted += rows.size() == 1 ? " (row " : " (rows ";
        for (size_t r = 0; r < rows.size() && r < shownrows; ++r)
            quoted += (r > 0 ? ", " : "") + inttotext(rows[r]);
        if (rows.size() > shownrows)
            quoted += " and " + inttotext(static_cast<int64_t>(rows.size() - shownrows)) + " more";
        quoted += ")";
    }
    if (found.size() > shown)
        quoted += " and " + inttotext(static_cast<int64_t>(found.size() - shown)) + " more";
    return quoted;
}

namespace {

// A text quoted in a message: its beginning, when it is long.
std::string shortquote(const std::string& text)
{
    // Cuts after 60 characters: a 61-character text shows its first 60 followed by "...".
    constexpr size_t most = 60;
    return text.size() <= most ? text : text.substr(0, most) + "...";
}

// A row's parts as a saved line writes them: the label with its ":", the
// statements trimmed (which takes the marker), the comment as it stands.
struct Tlineparts {
    std::string label, command, comment;
};

Tlineparts lineparts(const std::string& labels, const std::string& commands, const std::string& comments)
{
    Tlineparts p{labels, trimtext(commands), comments};
    // The grid stores labels without their ":" (validatecell strips it), so the saved form gets
    // exactly one.
    if (!p.label.empty() && p.label.back() != ':')
        p.label += ":";
    return p;
}

// One saved line: the label padded to widthlabel (at least 1), the
// statements to widthcommand where a comment follows them.
std::string sourceline(const Tlineparts& p, size_t widthlabel, size_t widthcommand)
{
    // A line with only a comment starts with "; ", and a row with no parts gives an empty line.
    // For example, label "loop:", command "djnz loop" and comment "wait" with widths 5 and 10 give
    // "loop: djnz loop  ; wait".
    const bool l = !p.label.empty(), c = !p.command.empty(), k = !p.comment.empty();
    if (!l && !c && k)
        return "; " + p.comment;
    if (!l && c && !k)
        return std::string(widthlabel, ' ') + " " + p.command;
    if (!l && c && k)
        return std::string(widthlabel, ' ') + " " + padright(p.command, widthcommand) + " ; " + p.comment;
    if (l && !c && !k)
        return p.label;
    if (l && !c && k)
        return padright(p.label, widthlabel) + " ; " + p.comment;
    if (l && c && !k)
        return padright(p.label, widthlabel) + " " + p.command;
    if (l && c && k)
        return padright(p.label, widthlabel) + " " + padright(p.command, widthcommand) + " ; " + p.comment;
    return {};
}

// Label kinds of the label table that mark call and jump targets.
constexpr int kindromcall = 1;
constexpr int kindromjump = 2;
constexpr int kindcall = 4;
constexpr int kindjump = 5;

} // namespace

// Returns the index in QString code units of the first character that cannot be held (for a pair,
// its high surrogate), or -1. The callback returns false as soon as one is found, which stops the
// walk.
qsizetype firstunholdable(const QString& text)
{
    qsizetype first = -1;
    eachcodepoint(text, [&first](qsizetype place, char32_t c) {
        if (!holdable(c))
            first = place;
        return first < 0;
    });
    return first;
}

// Zero or a negative normal value gives an empty cell. The alternative value is shown only when it
// is positive and differs: (7, 12) gives "7/12" and (4, 4) gives "4".
std::string tstostring(int32_t normal, int32_t alternative)
{
    if (normal <= 0)
        return {};
    if (alternative <= 0 || alternative == normal)
        return inttotext(normal);
    return inttotext(normal) + "/" + inttotext(alternative);
}

// Reads what tstostring writes: "13/8" gives 13 and 8, and "13" gives 13 and 0. Text that cannot
// be read, a second "/", or one half of a pair that fails leaves both values 0.
void stringtots(const std::string& text, int32_t& normal, int32_t& alternative)
{
    normal = 0;
    alternative = 0;
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        int32_t n;
        if (texttoint(text, n))
            normal = n;
        return;
    }
    if (text.find('/', slash + 1) != std::string::npos)
        return;
    int32_t n, a;
    if (texttoint(text.substr(0, slash), n) && texttoint(text.substr(slash + 1), a)) {
        normal = n;
        alternative = a;
    }
}

// Fields are split at single blanks. A field that is not a number from 0 to 65535 becomes 0
// instead of being dropped, so the count of entries always equals the count of fields: "3 x 70000"
// gives 3, 0, 0. An empty text gives no entries.
std::vector<uint16_t> lengthstowords(const std::string& text)
{
    std::vector<uint16_t> result;
    if (text.empty())
        return result;
    size_t from = 0;
    while (true) {
        size_t blank = text.find(' ', from);
        std::string field = text.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
        int32_t v = 0;
        if (!texttoint(field, v) || v < 0 || v > 65535)
            v = 0;
        result.push_back(static_cast<uint16_t>(v));
        if (blank == std::string::npos)
            break;
        from = blank + 1;
    }
    return result;
}

// Joins with single blanks, so lengthstowords reads the text back to the same values.
std::string wordstolengths(const std::vector<uint16_t>& lengths)
{
    std::string out;
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (i > 0)
            out.push_back(' ');
        out += inttotext(lengths[i]);
    }
    return out;
}

// Summed in 64 bits so that many large lengths cannot overflow; separatecommands compares the sum
// with the row's byte count.
int64_t sumwords(const std::vector<uint16_t>& lengths)
{
    int64_t sum = 0;
    for (uint16_t v : lengths)
        sum += v;
    return sum;
}

// A new model holds two empty rows, the same as after clearall.
TSourceGridModel::TSourceGridModel(QObject* parent)
    : QAbstractTableModel(parent), rows_(2), language_(defaultsourcelanguage())
{
}

const char* TSourceGridModel::columnheader(int column)
{
    return column >= 0 && column < sc_count ? headers[column] : "";
}

// Exact, case-sensitive match against the header texts, giving -1 when nothing matches.
// setcolumnlayout relies on the -1.
int TSourceGridModel::findcolumn(const std::string& header)
{
    for (int c = 0; c < sc_count; ++c)
        if (header == headers[c])
            return c;
    return -1;
}

// A flat table: any valid parent has no children.
int TSourceGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : getlinecount();
}

int TSourceGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sc_count;
}

QVariant TSourceGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < sc_count)
        return QString::fromLatin1(headers[section]);
    return QVariant();
}

// Only Labels, Commands and Comments can be edited; the result columns and Bytes are read-only,
// and validatecell refuses them as well.
Qt::ItemFlags TSourceGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!fixedcolumn(index.column()) && index.column() != sc_bytes)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TSourceGridModel::data(const QModelIndex& index, int role) const
{
    // Model rows count from 0 and the grid's lines count from 1, so here and below line is always
    // row + 1.
    if (!index.isValid() || index.row() >= getlinecount() || index.column() >= sc_count)
        return QVariant();
    const int line = index.row() + 1;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The Line column stores nothing; the view paints the row number.
        if (column == sc_line)
            return QVariant();
        if (column == sc_bytes) {
            // A byte shows as one character at least (in a printable run of
            // the character view; two to four in decimal, three in
            // hexadecimal, up to six as "[255]"): the first
            // maxshowncharacters bytes give all that is shown in every view.
            const std::string& bytes = rows_[static_cast<size_t>(line - 1)].bytes;
            if (bytes.size() > maxshowncharacters)
                return toqstring(bytestoviewtext(bytes.substr(0, maxshowncharacters), viewmode_).substr(0, maxshowncharacters));
        }
        // Every other column is built in full first and then cut to maxshowncharacters.
        if (std::string text = displaytext(line, column); text.size() > maxshowncharacters)
            return toqstring(text.substr(0, maxshowncharacters));
        else
            return toqstring(text);
    case Qt::EditRole:
        return toqstring(edittext(line, column));
    case Qt::TextAlignmentRole:
        if (column == sc_line || column == sc_address)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    // These three roles fall through to the colour rules below; every other role ends here.
    case Qt::FontRole:
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
        break;
    default:
        return QVariant();
    }

    // Colours: each rule that applies replaces what an earlier one set; a
    // selected row takes the selection colours and nothing else.
    const QPalette palette = QGuiApplication::palette();
    const Tsourcerow& r = rows_[static_cast<size_t>(line - 1)];
    int first, last;
    // getselection reports only ranges of two or more lines, so a single line is never painted as
    // selected. Within a selected row, the fixed columns keep their usual colours.
    if (getselection(first, last) && line >= first && line <= last && !fixedcolumn(column)) {
        if (role == Qt::ForegroundRole)
            return palette.color(QPalette::HighlightedText);
        if (role == Qt::BackgroundRole)
            return palette.color(QPalette::Highlight);
        return QVariant();
    }
    QVariant foreground, background;
    bool bold = false;
    // The current cell is light yellow and bold. The rules that follow can still replace its
    // colours.
    if (line == currentline_ && column == currentcolumn_) {
        foreground = palette.color(QPalette::WindowText);
        background = QColor(255, 255, 192);
        bold = true;
    }
    // A row marked with an error shows its statements in bold red, and a changed row shows them in
    // blue. While the document is not assembled, the Bytes column is blue.
    if (column == sc_commands && !r.commands.empty() && r.commands[0] == markererror) {
        foreground = QColor(Qt::red);
        bold = true;
    } else if (column == sc_commands && !r.commands.empty() && r.commands[0] == markerchanged) {
        foreground = QColor(Qt::blue);
    } else if (column == sc_bytes && !assembled_) {
        foreground = QColor(Qt::blue);
    }
    // A row whose cached target is rt_unknown (putsourcelabel sets this) is worked out again at
    // each paint until noterowtargets stores it. Call and jump colours come last, so they replace
    // the error, changed and current-cell colours in every column of the row.
    const Trowtarget target = r.target != rt_unknown ? r.target : rowtarget(r);
    if (target == rt_call) {
        foreground = QColor(Qt::blue);
        background = QColor(Qt::cyan);
        bold = true;
    } else if (target == rt_jump) {
        foreground = QColor(Qt::black);
        background = QColor(Qt::yellow);
        bold = true;
    }
    if (role == Qt::ForegroundRole)
        return foreground;
    if (role == Qt::BackgroundRole)
        return background;
    // Only FontRole gets here with bold set; the font is a default QFont with bold on.
    if (bold) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return QVariant();
}

// Only edits are taken: any other role, an invalid index, or a row past the end is refused.
bool TSourceGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= getlinecount())
        return false;
    const QString typed = value.toString();
    // The rows hold Windows-1252 text: a character without a form there is
    // refused by name, not turned into "?".
    if (const std::string characters = unholdablecharacters(typed); !characters.empty()) {
        // The refusal passes the 1-based line, the column, the text as typed and the message.
        // Returning false leaves the cell as it was.
        emit cellrefused(index.row() + 1, index.column(), typed, mainmessage(mm_charactersrefused, {characters}));
        return false;
    }
    // validatecell also returns false when the text changes nothing, so false here does not always
    // mean a refusal.
    return validatecell(index.row() + 1, index.column(), fromqstring(typed));
}

// Does not check the range: callers check line with validline first.
const Tsourcerow& TSourceGridModel::row(int line) const
{
    return rows_[static_cast<size_t>(line - 1)];
}

// Every column not listed, including sc_line and sc_address, maps to the comments. Callers must
// filter those columns out first: setcell refuses column <= sc_address, and cell answers them
// before getting here.
std::string& TSourceGridModel::cellref(Tsourcerow& r, int column)
{
    switch (column) {
    case sc_lengths:
        return r.lengths;
    case sc_ts:
        return r.ts;
    case sc_bytes:
        return r.bytes;
    case sc_labels:
        return r.labels;
    case sc_commands:
        return r.commands;
    default:
        return r.comments;
    }
}

std::string TSourceGridModel::cell(int line, int column) const
{
    if (!validline(line) || column < 0 || column >= sc_count)
        return {};
    const Tsourcerow& r = row(line);
    if (column == sc_line)
        return inttotext(line);
    if (column == sc_address)
        return r.address < 0 ? std::string() : inttotext(r.address);
    // The reference is only read and returned as a copy; nothing is written through it.
    return cellref(const_cast<Tsourcerow&>(r), column);
}

// Does not change the modified or assembled flags. Changing the labels drops the label names
// stored for the row.
void TSourceGridModel::setcell(int line, int column, const std::string& text)
{
    if (!validline(line) || column <= sc_address || column >= sc_count)
        return;
    Tsourcerow& r = rows_[static_cast<size_t>(line - 1)];
    cellref(r, column) = text;
    if (column == sc_labels)
        r.clearlabelnames();
    QModelIndex i = index(line - 1, column);
    emit dataChanged(i, i);
}

// Negative means no address and is stored as -1. Other values are masked into 16 bits, so 70000 is
// stored as 4464.
void TSourceGridModel::setaddress(int line, int32_t address)
{
    if (!validline(line))
        return;
    rows_[static_cast<size_t>(line - 1)].address = address < 0 ? -1 : (address & 0xFFFF);
    QModelIndex i = index(line - 1, sc_address);
    emit dataChanged(i, i);
}

std::string TSourceGridModel::displaytext(int line, int column) const
{
    if (!validline(line))
        return {};
    const Tsourcerow& r = row(line);
    switch (column) {
    case sc_line:
        return inttotext(line);
    case sc_address:
        if (r.address < 0)
            return {};
        // View mode 1 shows four hexadecimal digits; modes 0 and 2 show decimal.
        return viewmode_ == 1 ? hextext(static_cast<uint32_t>(r.address), 4) : inttotext(r.address);
    case sc_bytes:
        return bytestoviewtext(r.bytes, viewmode_);
    case sc_labels:
        // Labels are stored without the ":" and shown with it.
        return r.labels.empty() ? r.labels : r.labels + ":";
    case sc_commands:
        return withoutmarker(r.commands);
    default:
        return cell(line, column);
    }
}

// The editor gets Address and Bytes as they are shown, the commands with leading blanks trimmed,
// and other cells as stored. validatecell compares typed text against this to spot a cell left
// unchanged.
std::string TSourceGridModel::edittext(int line, int column) const
{
    switch (column) {
    case sc_address:
    case sc_bytes:
        return displaytext(line, column);
    case sc_commands:
        return validline(line) ? trimlefttext(row(line).commands) : std::string();
    default:
        return cell(line, column);
    }
}

bool TSourceGridModel::validatecell(int line, int column, const std::string& text)
{
    if (!validline(line))
        return false;
    // A cell left as the editor was given it changes nothing: entering and
    // leaving a row never rewrites it.
    if (text == edittext(line, column))
        return false;
    Tsourcerow& r = rows_[static_cast<size_t>(line - 1)];
    std::string result;
    switch (column) {
    case sc_labels: {
        result = trimtext(text);
        // All trailing colons go, but a lone ":" is kept: "loop::" becomes "loop".
        while (result.size() > 1 && result.back() == ':')
            result.pop_back();
        if (result == r.labels)
            return false;
        // The run would take a label the saved source reads otherwise.
        if (!readsback(result, {}, {})) {
            emit cellrefused(line, column, toqstring(text), mainmessage(mm_labelrefused, {shortquote(result)}));
            return false;
        }
        // rowreadsback emits its own refusal, so nothing more is emitted here.
        if (!rowreadsback(line, column, text, result, r.commands, r.comments))
            return false;
        r.labels = result;
        r.clearlabelnames();
        setmodified(true);
        setassembled(false);
        break;
    }
    case sc_commands: {
        if (text == r.commands)
            return false;
        // A comment after the statements (";", "//" or "/*" outside
        // quotes) goes to the Comments cell, where the saved line puts it
        // when it is read again: the row runs what its saved line means.
        std::string statements, comment;
        splitcomment(text, statements, comment);
        // A language may normalize the statements; without that, they are only trimmed.
        std::string normal = language_.normalizeline ? language_.normalizeline(statements) : trimtext(statements);
        if (trimtext(normal).size() > maxlinelength) {
            // Longer than the assembler takes: the row keeps what it held,
            // and the view tells the user why.
            emit cellrefused(line, column, toqstring(text), assemblermessage(ae_linetoolong));
            return false;
        }
        // A row marked with an error keeps that marker through edits until something rewrites the
        // commands. Any other edited row gets the changed marker and shows blue.
        char marker = !r.commands.empty() && r.commands[0] == markererror ? markererror : markerchanged;
        result = std::string(1, marker) + normal;
        if (result == r.commands && comment.empty())
            return false;
        // The moved comment goes in front of the existing one: typing "ld a,1 ; set" into a row
        // whose comment is "old" leaves the comment "set ; old".
        if (!comment.empty())
            comment = r.comments.empty() ? comment : comment + " ; " + r.comments;
        else
            comment = r.comments;
        if (!rowreadsback(line, column, text, r.labels, result, comment))
            return false;
        r.commands = result;
        r.comments = comment;
        setmodified(true);
        setassembled(false);
        break;
    }
    case sc_comments:
        // A comment edit marks the document modified but keeps it assembled, because the bytes
        // still match the statements.
        if (text == r.comments || !rowreadsback(line, column, text, r.labels, r.commands, text))
            return false;
        r.comments = text;
        setmodified(true);
        break;
    default:
        return false;
    }
    // The whole row is repainted, since commands, comments and colours can all have changed.
    emit dataChanged(index(line - 1, 0), index(line - 1, sc_count - 1));
    return true;
}

bool TSourceGridModel::splitline(std::string_view line, std::string& label, std::string& statements,
                                 Tlinestate& state, std::string& comment) const
{
    // A language may provide its own line splitter; otherwise the common splitsourceline is used.
    return language_.splitsourceline ? language_.splitsourceline(line, label, statements, state, comment)
                                     : splitsourceline(line, label, statements, state, comment);
}

bool TSourceGridModel::readsback(const std::string& labels, const std::string& commands,
                                 const std::string& comments, std::string* line) const
{
    // The row as formatsourcelines writes it, read as a loaded line is
    // (parsesourceline).
    const Tlineparts parts = lineparts(labels, commands, comments);
    // The widths are the row's own sizes, so only the single separating blanks are added.
    const std::string text = sourceline(parts, std::max<size_t>(parts.label.size(), 1), parts.command.size());
    if (line)
        *line = text;
    // A line that comes out blank reads back as nothing. It is accepted only if the row really is
    // empty.
    if (trimview(text).empty())
        return trimtext(labels).empty() && parts.command.empty() && trimtext(comments).empty();
    Tlinestate state;
    std::string label, statements, comment;
    splitline(text, label, statements, state, comment);
    // The row reads back only if label, statements and comment come back unchanged and the line
    // does not leave the reader inside a block comment. A line that opens a block comment would
    // change how the following saved lines are read.
    return trimtext(label) == labels && trimtext(statements) == parts.command &&
           trimtext(comment) == trimtext(comments) && !state.blockcomment;
}

bool TSourceGridModel::rowreadsback(int line, int column, const std::string& typed, const std::string& labels,
                                    const std::string& commands, const std::string& comments)
{
    // An unclosed quote of the statements pairs with a quote of the
    // comment on a saved line ("db \"" and a comment "\"" read back as
    // DEFB of five bytes): such a row is refused with the line it would be.
    std::string saved;
    if (readsback(labels, commands, comments, &saved))
        return true;
    emit cellrefused(line, column, toqstring(typed), mainmessage(mm_rowrefused, {shortquote(trimtext(saved))}));
    return false;
}

void TSourceGridModel::splitcomment(const std::string& text, std::string& statements, std::string& comment) const
{
    // Behind the label a saved line holds the statements: one blank in
    // front reads the text from there.
    Tlinestate state;
    std::string label;
    splitline(" " + text, label, statements, state, comment);
    // The statements keep any trailing blanks and the comment is fully trimmed. validatecell trims
    // the statements again when it normalizes them.
    statements = trimlefttext(statements);
    comment = trimtext(comment);
}

bool TSourceGridModel::rowused(const Tsourcerow& r) const
{
    // A cell counts when it holds more than blanks and control characters; the
    // address counts by its two stored bytes, low byte first.
    if (r.address >= 0 && ((r.address & 0xFF) > 32 || ((r.address >> 8) & 0xFF) > 32))
        return true;
    for (const std::string* s : {&r.lengths, &r.ts, &r.bytes, &r.labels, &r.commands, &r.comments})
        for (char c : *s)
            if (static_cast<uint8_t>(c) > 32)
                return true;
    return false;
}

// Returns one past the last row in use, so adjustrowcount keeps an empty row after the content. A
// grid with no used rows gives 1.
int TSourceGridModel::lastusedrow() const
{
    for (int line = getlinecount(); line >= 1; --line)
        if (rowused(row(line)))
            return line + 1;
    return 1;
}

// before is the 1-based line the first new row takes. Nothing is range-checked here and no
// restructuring signal is sent; callers check the range and emit it first.
void TSourceGridModel::insertemptyrows(int before, int count)
{
    if (count <= 0)
        return;
    beginInsertRows(QModelIndex(), before - 1, before - 1 + count - 1);
    rows_.insert(rows_.begin() + (before - 1), static_cast<size_t>(count), Tsourcerow());
    endInsertRows();
}

void TSourceGridModel::insertemptylines(int before, int count)
{
    if (before < 1 || before > getlinecount() + 1 || count <= 0)
        return;
    emit restructuring();
    insertemptyrows(before, count);
}

// Removes lines first to last, inclusive and 1-based, with no range check. The current line is
// pulled back inside the grid if it now lies past the end.
void TSourceGridModel::removerows(int first, int last)
{
    if (first > last)
        return;
    beginRemoveRows(QModelIndex(), first - 1, last - 1);
    rows_.erase(rows_.begin() + (first - 1), rows_.begin() + last);
    endRemoveRows();
    if (currentline_ > getlinecount())
        currentline_ = std::max(1, getlinecount());
}

// Growing adds empty rows at the end without a restructuring signal. Shrinking never goes below
// one row; when the grid shrinks to one row, that row is emptied if it holds anything.
void TSourceGridModel::setlinecount(int n)
{
    int count = getlinecount();
    if (n > count) {
        insertemptyrows(count + 1, n - count);
        return;
    }
    if (n < count) {
        n = std::max(n, 1);
        emit restructuring();
        removerows(n + 1, count);
        if (n == 1 && rowused(rows_[0])) {
            rows_[0] = Tsourcerow();
            emit dataChanged(index(0, 0), index(0, sc_count - 1));
        }
    }
}

bool TSourceGridModel::adjustrowcount()
{
    int first, last;
    int wanted = std::max(currentline_ + 1, lastusedrow());
    wanted = std::max(wanted, getselection(first, last) ? last : 1);
    if (wanted == getlinecount())
        return false;
    setlinecount(wanted);
    return true;
}

void TSourceGridModel::repaint()
{
    if (getlinecount() > 0)
        emit dataChanged(index(0, 0), index(getlinecount() - 1, sc_count - 1));
}

// The range is clamped to the grid first, and an empty range repaints nothing.
void TSourceGridModel::repaintrows(int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, getlinecount());
    if (first <= last)
        emit dataChanged(index(first - 1, 0), index(last - 1, sc_count - 1));
}

// The empty row goes in at line and pushes that row down. The assembled flag stays as it is,
// because an empty row adds no bytes.
void TSourceGridModel::insertline(int line)
{
    if (!validline(line))
        return;
    emit restructuring();
    insertemptyrows(line, 1);
    selstart_ = selend_ = currentline_;
    setmodified(true);
    repaint();
}

void TSourceGridModel::clearline(int line)
{
    if (!validline(line))
        return;
    rows_[static_cast<size_t>(line - 1)] = Tsourcerow();
    repaintrows(line, line);
    setmodified(true);
    setassembled(false);
}

// The grid never has zero rows: deleting the only row empties it instead of removing it.
void TSourceGridModel::deleteline(int line)
{
    if (getlinecount() == 1) {
        clearline(1);
        return;
    }
    if (!validline(line))
        return;
    emit restructuring();
    removerows(line, line);
    selstart_ = selend_ = currentline_;
    repaint();
    setmodified(true);
    setassembled(false);
}

bool TSourceGridModel::deleteselection()
{
    int first, last;
    if (!getselection(first, last) || first < 1 || last > getlinecount())
        return false;
    emit restructuring();
    if (first == 1 && last == getlinecount()) {
        // The grid keeps one row: the others go, that one is emptied.
        removerows(2, last);
        rows_[0] = Tsourcerow();
    } else {
        removerows(first, last);
    }
    // The current line becomes the first deleted line, or the last remaining line when the
    // deletion reached the end. The selection collapses onto it.
    currentline_ = std::min(first, getlinecount());
    selstart_ = selend_ = currentline_;
    repaint();
    setmodified(true);
    setassembled(false);
    return true;
}

void TSourceGridModel::clearall()
{
    emit restructuring();
    beginResetModel();
    rows_.assign(2, Tsourcerow());
    currentline_ = 1;
    currentcolumn_ = sc_commands;
    selstart_ = selend_ = 1;
    endResetModel();
}

// Both the old and the new row are repainted, so the current-cell colours move with the cursor.
void TSourceGridModel::setcurrent(int line, int column)
{
    if (line == currentline_ && column == currentcolumn_)
        return;
    int oldline = currentline_;
    currentline_ = line;
    currentcolumn_ = column;
    repaintrows(oldline, oldline);
    repaintrows(line, line);
}

// first and last are always filled in, even when there is no selection. The result is true only
// when both ends are set (not negative) and differ.
bool TSourceGridModel::getselection(int& first, int& last) const
{
    first = std::min(selstart_, selend_);
    last = std::max(selstart_, selend_);
    return selstart_ >= 0 && selend_ >= 0 && selstart_ != selend_;
}

void TSourceGridModel::setselectionstart(int line)
{
    if (line == selstart_)
        return;
    selstart_ = line;
    repaint();
}

void TSourceGridModel::setselectionend(int line)
{
    if (line == selend_)
        return;
    selend_ = line;
    repaint();
}

void TSourceGridModel::setselection(int start, int end)
{
    selstart_ = start;
    selend_ = end;
    repaint();
}

// Collapses the selection onto the current line. The grid is repainted only if a range had been
// shown.
void TSourceGridModel::resetselection()
{
    if (selstart_ >= 0 || selend_ >= 0) {
        bool wasrange = hasselection();
        selstart_ = selend_ = currentline_;
        if (wasrange)
            repaint();
    }
}

// Setting the document unmodified also marks it assembled; setting it modified leaves the
// assembled flag alone.
void TSourceGridModel::setmodified(bool m)
{
    bool changed = m != modified_;
    modified_ = m;
    if (changed)
        emit modifiedchanged(m);
    if (!m)
        setassembled(true);
}

// The grid is repainted because the colour of the Bytes column depends on this flag.
void TSourceGridModel::setassembled(bool a)
{
    if (a == assembled_)
        return;
    assembled_ = a;
    emit assembledchanged(a);
    repaint();
}

// A mode outside 0 to 2 is ignored, but the grid is still repainted.
void TSourceGridModel::setviewmode(int mode)
{
    if (mode >= 0 && mode <= 2)
        viewmode_ = mode;
    repaint();
}

// Writes entries from line first onward. Lines past the grid are skipped and no rows are added.
// Each written row gets the changed marker, and its length text is left empty for a negative
// length. With onlyifnotempty, an empty label or comment in the entry keeps the row's own. The TS
// column is not touched, and the written range becomes the selection.
void TSourceGridModel::putlines(const Tdecodelist& list, int first, bool onlyifnotempty)
{
    emit restructuring();
    for (int k = 0; k < list.count(); ++k) {
        int line = first + k;
        if (!validline(line))
            continue;
        const Tdecodeentry& e = *list.getentry(k);
        Tsourcerow& r = rows_[static_cast<size_t>(line - 1)];
        r.address = e.address < 0 ? -1 : (e.address & 0xFFFF);
        r.bytes = e.bytes;
        r.commands = std::string(1, markerchanged) + e.command;
        r.lengths = e.length >= 0 ? inttotext(e.length) : std::string();
        if (!onlyifnotempty || !e.label.empty()) {
            r.labels = e.label;
            r.clearlabelnames();
        }
        if (!onlyifnotempty || !e.comment.empty())
            r.comments = e.comment;
    }
    if (list.count() > 0) {
        selstart_ = first;
        selend_ = first + list.count() - 1;
        currentline_ = std::clamp(selend_, 1, getlinecount());
    }
    repaint();
}

// The rows are inserted before the current line, clamped to the grid, and the entries are written
// into them.
void TSourceGridModel::insertlines(const Tdecodelist& list)
{
    if (list.count() == 0)
        return;
    int at = std::clamp(currentline_, 1, getlinecount());
    emit restructuring();
    insertemptyrows(at, list.count());
    putlines(list, at, false);
    // New rows change the document, and the bytes no longer match it.
    setmodified(true);
    setassembled(false);
}

void TSourceGridModel::loadlines(const Tdecodelist& list)
{
    emit restructuring();
    beginResetModel();
    // An empty list still leaves one row.
    rows_.assign(static_cast<size_t>(std::max(1, list.count())), Tsourcerow());
    currentline_ = 1;
    selstart_ = selend_ = 1;
    endResetModel();
    putlines(list, 1, false);
    // A loaded document is read from its top.
    currentline_ = 1;
    selstart_ = selend_ = 1;
    repaint();
}

// Possible only with no range selected, a current line that exists, a language that can count
// statements, and more than one statement in the row.
bool TSourceGridModel::canseparatecommands() const
{
    if (hasselection() || !validline(currentline_) || !language_.countstatements)
        return false;
    return language_.countstatements(row(currentline_).commands) > 1;
}

// The first statement stays in the original row, which keeps its address, label, comment and TS,
// and each further statement goes into a new row below. For example, two statements with lengths
// "2 2" and four bytes become two rows with lengths "2" and "2" and two bytes each. If the lengths
// do not match the statement count, the lengths are cleared; if they do not add up to the byte
// count, the bytes are cleared.
bool TSourceGridModel::separatecommands()
{
    if (!canseparatecommands() || !language_.getstatementtext)
        return false;
    const int current = currentline_;
    const Tsourcerow original = row(current);
    const int n = language_.countstatements(original.commands);
    const std::vector<uint16_t> lengths = lengthstowords(original.lengths);
    const bool lengthsfit = static_cast<int>(lengths.size()) == n;
    const bool bytesfit = static_cast<int64_t>(original.bytes.size()) == sumwords(lengths);

    emit restructuring();
    insertemptyrows(current + 1, n - 1);
    size_t byteposition = 0;
    for (int k = 1; k <= n; ++k) {
        Tsourcerow& r = rows_[static_cast<size_t>(current + k - 2)];
        // A statement whose length is 0 gets no bytes.
        uint16_t length = static_cast<size_t>(k) <= lengths.size() ? lengths[static_cast<size_t>(k) - 1] : 0;
        r.commands = trimtext(language_.getstatementtext(original.commands, k));
        r.lengths = lengthsfit ? inttotext(length) : std::string();
        if (bytesfit && length > 0) {
            r.bytes = original.bytes.substr(byteposition, length);
            byteposition += length;
        } else {
            r.bytes.clear();
        }
    }
    selstart_ = current;
    selend_ = current + n - 1;
    currentline_ = selend_;
    repaint();
    // The rows changed, so closing must ask to save them.
    setmodified(true);
    return true;
}

// The selected rows merge into the first one. Bytes are concatenated, non-empty statements are
// joined with ": ", TS values are added up with addtstates, and non-empty lengths are joined with
// blanks ("2" and "3" give "2 3"). The first row's label and comment stay, and those of the other
// rows are lost.
bool TSourceGridModel::connectcommands()
{
    int first, last;
    if (!getselection(first, last) || first < 1 || last > getlinecount())
        return false;
    std::string bytes;
    std::vector<std::string> commands, lengths;
    bool haslabelorcomment = false;
    Ttstatepair sum;
    for (int line = first; line <= last; ++line) {
        const Tsourcerow& r = row(line);
        bytes += r.bytes;
        if (!trimtext(r.labels).empty() || !trimtext(r.comments).empty())
            haslabelorcomment = true;
        std::string c = trimtext(r.commands);
        if (!c.empty())
            commands.push_back(c);
        Ttstatepair pair;
        stringtots(r.ts, pair.normal, pair.alternative);
        addtstates(sum, pair);
        std::string l = trimtext(r.lengths);
        if (!l.empty())
            lengths.push_back(l);
    }
    // Only "yes" goes ahead; the default answer is cancel.
    if (haslabelorcomment &&
        askquestion("Labels and comments may get lost. Proceed?", qb_yesnocancel, qa_cancel) != qa_yes)
        return false;
    setmodified(true);
    setassembled(false);
    emit restructuring();
    removerows(first + 1, last);
    Tsourcerow& r = rows_[static_cast<size_t>(first - 1)];
    r.bytes = bytes;
    r.commands.clear();
    for (size_t i = 0; i < commands.size(); ++i)
        r.commands += (i > 0 ? ": " : "") + commands[i];
    r.ts = tstostring(sum.normal, sum.alternative);
    r.lengths.clear();
    for (size_t i = 0; i < lengths.size(); ++i)
        r.lengths += (i > 0 ? " " : "") + lengths[i];
    currentline_ = first;
    selstart_ = selend_ = first;
    repaint();
    return true;
}

bool TSourceGridModel::getsourceline(int line, std::string& label, int32_t& address, std::string& bytes,
                                     std::string& commands, std::vector<uint16_t>& lengths) const
{
    // The outputs are cleared first, so a line that does not exist leaves them empty. address is
    // left untouched in that case.
    label.clear();
    bytes.clear();
    commands.clear();
    lengths.clear();
    if (!validline(line))
        return false;
    const Tsourcerow& r = row(line);
    label = r.labels;
    address = r.address;
    bytes = r.bytes;
    commands = r.commands;
    lengths = lengthstowords(r.lengths);
    return true;
}

// Writes the address (masked to 16 bits, or -1 for none), bytes, commands as given (marker
// included), TS text and lengths. The label and comment are not touched.
void TSourceGridModel::putsourceline(int line, int32_t address, const std::string& bytes, const std::string& commands,
                                     int32_t tsnormal, int32_t tsalternative, const std::vector<uint16_t>& lengths)
{
    if (!validline(line))
        return;
    Tsourcerow& r = rows_[static_cast<size_t>(line - 1)];
    r.address = address < 0 ? -1 : (address & 0xFFFF);
    r.bytes = bytes;
    r.commands = commands;
    r.ts = tstostring(tsnormal, tsalternative);
    r.lengths = wordstolengths(lengths);
    repaintrows(line, line);
}

// labelname is kept only when name differs from the stored label. labelnames keeps every other
// name except the row's full name, each followed by a newline, and leftout records that no names
// came. Setting the target to rt_unknown makes data() work it out again.
void TSourceGridModel::putsourcelabel(int line, std::string_view name, const std::vector<std::string_view>& names)
{
    if (!validline(line))
        return;
    Tsourcerow& r = rows_[static_cast<size_t>(line - 1)];
    if (name == r.labels)
        r.labelname.clear();
    else
        r.labelname.assign(name);
    r.labelnames.clear();
    for (const std::string_view other : names)
        if (other != r.fullname()) {
            r.labelnames.append(other);
            r.labelnames += '\n';
        }
    r.leftout = names.empty();
    r.target = rt_unknown;
}

// Checking stops at the first call kind, so a call wins over a jump. Without a labelkind function
// in the language, no row is a target.
Trowtarget TSourceGridModel::rowtarget(const Tsourcerow& r) const
{
    if (!language_.labelkind)
        return rt_none;
    Trowtarget target = rt_none;
    r.eachname([&](std::string_view name) {
        if (target == rt_call)
            return;
        const int kind = language_.labelkind(std::string(name));
        if (kind == kindromcall || kind == kindcall)
            target = rt_call;
        else if (kind == kindromjump || kind == kindjump)
            target = rt_jump;
    });
    return target;
}

// Stores the target of every row, so painting no longer needs to look each one up.
void TSourceGridModel::noterowtargets()
{
    for (Tsourcerow& r : rows_)
        r.target = rowtarget(r);
    repaint();
}

bool Tsourcerow::defines(std::string_view name) const
{
    bool found = false;
    eachname([&](std::string_view one) { found = found || one == name; });
    return found;
}

// The bytes of all rows, concatenated in row order.
std::string TSourceGridModel::allbytes() const
{
    std::string out;
    for (const Tsourcerow& r : rows_)
        out += r.bytes;
    return out;
}

// A reversed range is swapped and the range is clamped to the grid. The widths are those of the
// longest label and statements in the range, so the lines align with each other. The result is
// false when every part in the range is empty, and trailing empty lines are dropped.
bool TSourceGridModel::formatsourcelines(int first, int last, std::vector<std::string>& lines) const
{
    lines.clear();
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 1);
    last = std::min(last, getlinecount());
    std::vector<Tlineparts> parts;
    size_t widthlabel = 0, widthcommand = 0, widthcomment = 0;
    for (int line = first; line <= last; ++line) {
        const Tsourcerow& r = row(line);
        Tlineparts p = lineparts(r.labels, r.commands, r.comments);
        widthlabel = std::max(widthlabel, p.label.size());
        widthcommand = std::max(widthcommand, p.command.size());
        widthcomment = std::max(widthcomment, p.comment.size());
        parts.push_back(std::move(p));
    }
    if (widthlabel == 0 && widthcommand == 0 && widthcomment == 0)
        return false;
    for (const Tlineparts& p : parts)
        lines.push_back(sourceline(p, std::max<size_t>(widthlabel, 1), widthcommand));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return true;
}

// The line state runs across the lines, so a block comment spanning several lines is read as one.
bool TSourceGridModel::parsesourcelines(const std::vector<std::string>& lines, Tdecodelist& list) const
{
    Tlinestate state;
    bool previousempty = false;
    for (const std::string& line : lines)
        parsesourceline(line, state, previousempty, list);
    return true;
}

bool TSourceGridModel::parsesourcetext(std::string_view text, Tdecodelist& list) const
{
    Tlinestate state;
    bool previousempty = false;
    Tlinecutter cutter(text);
    std::string_view line;
    while (cutter.next(line))
        parsesourceline(line, state, previousempty, list);
    return true;
}

void TSourceGridModel::parsesourceline(std::string_view line, Tlinestate& state, bool& previousempty,
                                       Tdecodelist& list) const
{
    // A run of blank lines adds a single empty entry: three blank lines in a row give one.
    if (trimview(line).empty()) {
        if (!previousempty)
            list.addentry(-1, {}, -1, 0, 0, {}, {}, {});
        previousempty = true;
        return;
    }
    previousempty = false;
    std::string label, statements, comment;
    // A line that the splitter rejects adds no entry.
    if (splitline(line, label, statements, state, comment))
        list.addentry(-1, {}, -1, 0, 0, trimtext(comment), trimtext(statements), trimtext(label));
}
