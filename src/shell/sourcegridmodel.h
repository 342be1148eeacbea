// The rows of the source editor: one source line per row with its label,
// statements and comment, and the results of the last assembly (address,
// statement lengths, T-states, bytes). The model keeps the rules of the grid:
// the row count that always ends in one empty row, the range of selected rows,
// the modified and assembled states, the view mode of numbers and bytes, cell
// validation, separating and connecting statements, and the source text form of
// rows. The assembler's line events read and write rows through getsourceline
// and putsourceline. Rows are counted from 1 ("lines"); model row r is line r+1.
#pragma once

#include "shell/decodelist.h"
#include "shell/sourcelanguage.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

enum Tsourcecolumn {
    sc_line,
    sc_address,
    sc_lengths,
    sc_ts,
    sc_bytes,
    sc_labels,
    sc_commands,
    sc_comments,
    sc_count
};

// The characters of a text that Windows-1252 has no form for, the one
// namer of them: each once in the order they first come, quoted in the
// program's message form (see filenametext), the first few of them; empty
// when every character has a form. With firstrow, the row the text's first
// line goes to, each is followed by the rows it stands in, the first few
// (a quote of rows 3 and 4 as: "x" (rows 3, 4)).
std::string unholdablecharacters(const QString& text, int firstrow = 0);

// Marker characters at the front of a Commands cell (never shown).
constexpr char markererror = '\x05';
constexpr char markerchanged = '\x06';

// What the code does with a row's labels (its colours): a row whose label
// is called, or one of whose labels is (the label of a body made anew at
// each call of a macro or turn of a loop), is a call target, also where it
// is jumped to as well; else one jumped to is a jump target.
enum Trowtarget : int8_t { rt_unknown = -1, rt_none = 0, rt_call = 1, rt_jump = 2 };

struct Tsourcerow {
    int32_t address = -1; // -1: no address
    std::string lengths;  // statement lengths, decimal, blank-separated
    std::string ts;       // T-states as text
    std::string bytes;
    std::string labels;   // without ":"
    std::string commands; // with an optional marker
    std::string comments; // without ";"
    // The label's full name as the last assembly resolved it ("main.loc"
    // for ".loc" under "main:"), by which the row's colour is looked up;
    // empty when it is the label as typed, or when the label has changed
    // since.
    std::string labelname;
    // The other full names the label took in the last assembly (the label
    // of a macro's or a loop's body is made anew at each run of it), each
    // followed by "\n"; cleared with labelname.
    std::string labelnames;
    // The last assembly went by the row (IF, an ELSE taken before it, a
    // macro never called): its label defines nothing, until it changes.
    bool leftout = false;
    // What the code does with the row's labels, as the label table said
    // when the last assembly ended (noterowtargets); rt_unknown until then
    // and since the label changed.
    Trowtarget target = rt_unknown;
    // The full name of the row's label: labelname, or the label as typed.
    const std::string& fullname() const { return labelname.empty() ? labels : labelname; }
    // Whether the row's label is or became the label of that full name.
    bool defines(std::string_view name) const;
    // Calls f with each full name the row's label is or became.
    template <typename F>
    void eachname(F f) const
    {
        if (!labels.empty() && !leftout)
            f(std::string_view(fullname()));
        for (size_t at = 0, end; (end = labelnames.find('\n', at)) != std::string::npos; at = end + 1)
            f(std::string_view(labelnames).substr(at, end - at));
    }
    void clearlabelnames()
    {
        labelname.clear();
        labelnames.clear();
        leftout = false;
        target = rt_unknown;
    }
};

// The place of a text's first character that Windows-1252, and so a row,
// has no form for; -1 when there is none.
qsizetype firstunholdable(const QString& text);

// T-state text of a pair: empty, "n" or "n/m".
std::string tstostring(int32_t normal, int32_t alternative);
void stringtots(const std::string& text, int32_t& normal, int32_t& alternative);
std::vector<uint16_t> lengthstowords(const std::string& text);
std::string wordstolengths(const std::vector<uint16_t>& lengths);
int64_t sumwords(const std::vector<uint16_t>& lengths);

class TSourceGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSourceGridModel(QObject* parent = nullptr);

    static const char* columnheader(int column);
    // Column by its header text, -1 when none.
    static int findcolumn(const std::string& header);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setlanguage(const Tsourcelanguage& language) { language_ = language; }
    const Tsourcelanguage& language() const { return language_; }

    // Rows.
    int getlinecount() const { return static_cast<int>(rows_.size()); }
    void setlinecount(int n);
    int lastusedrow() const;
    // The idle rule: exactly one empty row after the last used row, the
    // current row and the selection. True when the count changed.
    bool adjustrowcount();
    const Tsourcerow& row(int line) const; // line must be in 1..getlinecount()
    // Stored text of a cell (the address as its number in decimal view, the
    // line number for Line); empty outside the grid.
    std::string cell(int line, int column) const;
    void setcell(int line, int column, const std::string& text);
    void setaddress(int line, int32_t address);
    // Text as shown and as offered to the cell editor.
    std::string displaytext(int line, int column) const;
    std::string edittext(int line, int column) const;
    // Validation when a cell editor is left; false when nothing changed: a
    // text as the editor was given it, or one refused whole (cellrefused;
    // the row keeps what it held): statements longer than the assembler
    // takes, a label or a row that would read back otherwise from its saved
    // line. A comment typed after the statements goes to the Comments cell.
    // setData refuses characters outside Windows-1252 before this.
    bool validatecell(int line, int column, const std::string& text);

    void insertline(int line);
    // count empty rows before line (1..line count + 1); no state changes.
    void insertemptylines(int before, int count);
    void clearline(int line);
    void deleteline(int line);
    bool deleteselection();
    // Cuts the grid to two empty rows, the state of a new document.
    void clearall();

    // Current cell (the view tells the model, the model paints it).
    void setcurrent(int line, int column);
    int currentline() const { return currentline_; }
    int currentcolumn() const { return currentcolumn_; }

    // The range of selected rows: two ends, -1 when unset.
    bool getselection(int& first, int& last) const;
    bool hasselection() const
    {
        int a, b;
        return getselection(a, b);
    }
    void setselectionstart(int line);
    void setselectionend(int line);
    void setselection(int start, int end);
    void resetselection();
    int selectionstart() const { return selstart_; }
    int selectionend() const { return selend_; }

    // States.
    bool modified() const { return modified_; }
    bool assembled() const { return assembled_; }
    void setmodified(bool m);
    void setassembled(bool a);
    int getviewmode() const { return viewmode_; }
    void setviewmode(int mode);

    // Entries into rows.
    void putlines(const Tdecodelist& list, int first, bool onlyifnotempty);
    void insertlines(const Tdecodelist& list);
    // Replaces every row by one row per entry (a loaded file).
    void loadlines(const Tdecodelist& list);

    bool canseparatecommands() const;
    bool separatecommands();
    bool connectcommands();

    // The assembler's line events.
    bool getsourceline(int line, std::string& label, int32_t& address, std::string& bytes, std::string& commands,
                       std::vector<uint16_t>& lengths) const;
    void putsourceline(int line, int32_t address, const std::string& bytes, const std::string& commands,
                       int32_t tsnormal, int32_t tsalternative, const std::vector<uint16_t>& lengths);
    // The full name the assembler gave the row's label (empty: none), and
    // every name it became (Tputlabelevent).
    void putsourcelabel(int line, std::string_view name, const std::vector<std::string_view>& names);
    // Each row takes what the code does with its labels from the label
    // table as it stands now (after a run, or when the table changed).
    void noterowtargets();
    // What the code does with the row's labels by the label table now.
    Trowtarget rowtarget(const Tsourcerow& r) const;
    // The Bytes cells of every row in row order.
    std::string allbytes() const;

    // Source text: the rows first..last (either order) as text lines.
    bool formatsourcelines(int first, int last, std::vector<std::string>& lines) const;
    // Text lines into entries; a run of empty lines gives one empty entry.
    bool parsesourcelines(const std::vector<std::string>& lines, Tdecodelist& list) const;
    // The same for the lines of a whole decoded text (decodetextinplace),
    // cut in place without a string per line.
    bool parsesourcetext(std::string_view text, Tdecodelist& list) const;

signals:
    void modifiedchanged(bool modified);
    void assembledchanged(bool assembled);
    // Rows are about to be restructured: an open cell editor must close first.
    void restructuring();
    // A typed cell was refused: characters the rows cannot hold, a label
    // the saved source would read otherwise, a row longer than the
    // assembler takes. The cell keeps what it held; the text typed goes
    // back to the view with the message (in the program's message form,
    // characters outside Windows-1252 marked as filenametext marks them).
    void cellrefused(int line, int column, const QString& typed, const std::string& message);

private:
    void parsesourceline(std::string_view line, Tlinestate& state, bool& previousempty, Tdecodelist& list) const;
    // A text line cut as the assembler reads a source line.
    bool splitline(std::string_view line, std::string& label, std::string& statements, Tlinestate& state,
                   std::string& comment) const;
    // Whether a row of these cells reads back as itself from the line a
    // save writes for it (given in line when asked).
    bool readsback(const std::string& labels, const std::string& commands, const std::string& comments,
                   std::string* line = nullptr) const;
    // The same for a cell typed: false, with the row refused, when not.
    bool rowreadsback(int line, int column, const std::string& typed, const std::string& labels,
                      const std::string& commands, const std::string& comments);
    // A typed Commands text cut as its saved line is read: the statements,
    // and the comment after them (empty when none).
    void splitcomment(const std::string& text, std::string& statements, std::string& comment) const;

    bool validline(int line) const { return line >= 1 && line <= getlinecount(); }
    static std::string& cellref(Tsourcerow& row, int column);
    void repaint();
    void repaintrows(int first, int last);
    void removerows(int first, int last);
    void insertemptyrows(int before, int count);
    bool rowused(const Tsourcerow& row) const;

    std::vector<Tsourcerow> rows_;
    Tsourcelanguage language_;
    bool modified_ = false;
    bool assembled_ = true;
    int viewmode_ = 0;
    int selstart_ = -1;
    int selend_ = -1;
    int currentline_ = 1;
    int currentcolumn_ = sc_commands;
};
