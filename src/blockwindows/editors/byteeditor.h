// The byte editor: a control that shows and edits a byte string as a table of
// eight bytes a row, with the address of each row, the bytes in decimal,
// hexadecimal or character form and a text column. It keeps a byte selection
// of its own (the table's row selection is not used), colours byte ranges
// (areas), reports size and selection in a status bar, changes one byte
// through an input box, deletes the selected bytes, inserts or appends files
// and typed byte sequences and saves the selection to a file. The data-block
// composer embeds it for the data of a block.
//
// Every offset is checked against the bytes held: an area or a selection
// that no longer fits (the data shrank) paints nothing wrong, and the row
// arithmetic takes a row width of 0 as no rows, never dividing by it.
#pragma once

#include "controls/numberspinbox.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QStatusBar>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;
class TByteEditor;
class TByteEditorModel;

enum TByteDisplayMode : uint8_t { bd_decimal, bd_hexadecimal, bd_ascii };

// Bytes shown in a row of the editor.
constexpr int bytesperrow = 8;

// Rows needed for size bytes at perrow bytes a row; 0 for no bytes or a row
// width below 1.
int64_t byterowcount(int64_t size, int perrow);
// The byte offset of a byte cell (column 0..perrow-1) of a row, clamped to
// the last byte; -1 without bytes, outside the row or for a width below 1.
int64_t byteatcell(int64_t row, int column, int64_t size, int perrow);

// A sequence of bytes typed as text. Decimal and hexadecimal mode: digits of
// the radix build a number, a double quote switches a quoted section (whose
// characters are taken as they are) on and off, any other character ends the
// pending number; a number above 255 fails the whole sequence (its digits in
// toolarge, when given). Character mode takes every character unchanged.
void parsebytesequence(const std::string& text, TByteDisplayMode mode, bool& ok, std::string& bytes,
                       std::string* toolarge = nullptr);
// One character gives its code, "#" and a number that number; else -1.
int parsetextcell(const std::string& text);
// The character for codes 33..126, else "#" and the decimal code.
std::string formattextcell(uint8_t byte);
std::string deletelinefeeds(std::string text);

// A coloured range of the editor's bytes. Start stays inside the bytes,
// Count inside what follows Start; a change repaints the editor.
class TByteArea {
public:
    explicit TByteArea(TByteEditor* editor);
    virtual ~TByteArea() = default;

    int Start() const { return start_; }
    void setStart(int start);
    int Count() const { return count_; }
    void setCount(int count);
    int Stop() const { return start_ + count_ - 1; }
    void setStop(int stop);
    QColor TextColor() const { return textcolor_; }
    void setTextColor(const QColor& colour);
    QColor CellColor() const { return cellcolor_; }
    void setCellColor(const QColor& colour);
    // Copies Start and Count.
    void assign(const TByteArea& other);
    bool contains(int64_t offset) const { return count_ > 0 && offset >= start_ && offset - start_ < count_; }

private:
    void changed();
    TByteEditor* editor_;
    int start_ = 0;
    int count_ = 0;
    QColor textcolor_;
    QColor cellcolor_;
};

class TByteEditor : public QTableView {
    Q_OBJECT
public:
    explicit TByteEditor(QWidget* parent = nullptr);
    ~TByteEditor() override;

    // ---- Properties.
    const std::string& DataBlock() const { return data_; }
    void setDataBlock(const std::string& bytes);
    int DataSize() const { return int(data_.size()); }
    void setDataSize(int size);
    bool Denied = false;
    int32_t StartAddress() const { return startaddress_; }
    void setStartAddress(int32_t address);
    int SelStart() const { return selstart_; }
    void setSelStart(int offset);
    int SelStop() const { return selstop_; }
    void setSelStop(int offset);
    TByteDisplayMode DisplayMode() const { return displaymode_; }
    void setDisplayMode(TByteDisplayMode mode);
    QColor SelectionColor, SelectionTextColor;
    QStatusBar* StatusBar() const { return statusbar_; }
    void setStatusBar(QStatusBar* bar);
    QString TextPreviewFontName;
    QString OpenFilter = "all files (*)", OpenDefaultExt;
    int OpenFilterIndex = 1;
    QString SaveFilter = "all files (*)", SaveDefaultExt;
    int SaveFilterIndex = 1;

    // ---- Areas.
    const std::vector<std::unique_ptr<TByteArea>>& Areas() const { return areas_; }
    // Adds an area of the editor's area kind.
    TByteArea& addarea();
    void clearareas();

    // ---- Events.
    std::function<void(TByteEditor&)> OnDatablockChanged;
    std::function<void(TByteEditor&, bool valid, int selmin, int selmax)> OnSelectionChanged;
    // May veto the new size or change it.
    std::function<void(TByteEditor&, int& newsize, bool& canchange)> OnDatablockSizeChanging;
    std::function<void(TByteEditor&, std::string& newvalue, bool& canchange)> OnDatablockChanging;
    // File choosers (the desktop's dialogs unless replaced); empty cancels.
    std::function<std::string()> OnChooseOpenFile;
    std::function<std::string()> OnChooseSaveFile;

    // ---- Operations.
    // The bytes; null when there are none.
    std::string* getdatapointer() { return data_.empty() ? nullptr : &data_; }
    // Orders a and b; true when both lie inside the bytes, else 0 and -1.
    bool getselection(int a, int b, int& first, int& last) const;
    bool getselection(int& first, int& last) const { return getselection(selstart_, selstop_, first, last); }
    // Asks for a new value of the one selected byte.
    void changevalue();
    bool deleteselection();
    void makebytevisible(int offset);
    bool loadfile(bool striplinefeeds);
    // The file whose bytes the last load, insert or add read.
    const std::string& lastopened() const { return lastopened_; }
    bool insertfile(bool striplinefeeds);
    bool addfile();
    bool insertbuffer();
    bool addbuffer();
    bool saveselection();
    void selectAll() override;

    // The status text as the status bar shows it.
    QString statustext() const;
    // The idle work: the status bar rewritten, the selection reported.
    void applicationidle();
    // The cell the mouse pointer is over (hover rows are drawn bold).
    int hoverrow() const { return hoverrow_; }

    // Texts of a row: its address and byte cells in the display mode.
    QString addresstext(int64_t offset) const;
    QString celltext(int64_t offset) const;
    static QString modename(TByteDisplayMode mode);

    void repaintbytes();

protected:
    // The area kind of this editor; a derived editor gives its own.
    virtual std::unique_ptr<TByteArea> newarea();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void datachanged(bool lengthchanged);
    // The input box for the byte at offset, starting from text (its value, or
    // the first character typed).
    void editbyte(int offset, const QString& text, bool typed);
    // Puts the selection on the byte at offset, or with extend moves its
    // far end there; the byte is scrolled into sight and framed.
    void movecursor(int offset, bool extend);
    // Whether a typed character opens the box for the byte under the keys.
    bool beginsvalue(QChar c) const;
    void markdirty(bool selection);
    // Inserts bytes before offset (appends for -1) and selects them.
    bool placebytes(const std::string& bytes, int offset);
    bool readchosenfile(std::string& bytes);
    bool runinsertbuffer(const QString& caption, std::string& bytes);

    std::string data_;
    int32_t startaddress_ = 0;
    int selstart_ = -1;
    int selstop_ = -1;
    TByteDisplayMode displaymode_ = bd_decimal;
    QPointer<QStatusBar> statusbar_;
    std::vector<std::unique_ptr<TByteArea>> areas_;
    TByteEditorModel* model_;
    std::string lastopened_, lastsaved_;
    // The selection was put on a byte (a press on an empty cell past the last
    // byte selects that byte but changes nothing by a double click).
    bool lastpressondata_ = false;
    Qt::KeyboardModifiers shift_;
    int hoverrow_ = -1;
    bool statusdirty_ = true;
    bool selectiondirty_ = false;
    bool idlepending_ = false;
};

// The dialog that asks for a byte sequence and how often to repeat it.
class Tinsertbufferform : public QDialog {
    Q_OBJECT
public:
    explicit Tinsertbufferform(QWidget* parent = nullptr);
    // True after OK with a sequence that parses in the mode.
    bool execute(TByteDisplayMode mode, const QString& caption, int& count, std::string& bytes);

    QPlainTextEdit* BufferMemo;
    TNumberSpinBox* RepetitionsEdit;
};
