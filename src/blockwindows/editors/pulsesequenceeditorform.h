// The pulse-sequence editor: a sequence of pulse lengths in T-states (TZX and
// PZX pulse blocks) or of symbol numbers (the streams of a TZX generalized
// data block), kept by the composer as one line of text ("855 *3, 1710"),
// edited as a table of one row per entry with a repeat count. A status line
// shows the number of rows and of pulses or symbols against the maximum the
// caller gives; OK stays off while the total exceeds it.
//
// Values are never cut to fit: a cell takes every character typed or pasted,
// and a text that is no decimal number within the limits of its column
// ("0x10", "1,000", "-5", a line break) is refused with a message that quotes
// it, the cell keeping what it held. The
// limits are those the tape formats can store: repeats 1 to 65535 (a 16-bit
// count, as TZX 19h stores them); durations 0 to 65535 T-states where the
// list is bounded by a maximum (the pulse lists of TZX symbol definitions
// and PZX data blocks are 16-bit values), else 0 to 2147483647 (a PZX pulse),
// the status line then warning that durations above 65535 or more than 255
// pulses are no TZX pulse sequence when the caller asks for that warning; in
// symbol mode the numbers of the symbols given. A list read in that breaks
// those limits is flagged in the status line and cannot be confirmed.
#pragma once

#include "common/utility.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QKeyEvent;
class TDatabaseGrid;
class TDialogResizing;

class TPulseSequenceEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TPulseSequenceEditorForm(QWidget* parent = nullptr);
    ~TPulseSequenceEditorForm() override;

    // True on OK with the sequence replaced by the table's text; false on
    // Cancel with the sequence unchanged. maximum: the highest total of
    // pulses or symbols (0 none); writerepeats: runs written "%d *%d";
    // parserepeats: equal neighbours and "*" counts merged into one row;
    // warnnontzx: the status line says when the list is no TZX pulse
    // sequence; symbolnames: the names of symbols 0, 1, ... (symbol mode), or
    // none.
    bool execute(std::string& sequence, int32_t maximum, bool writerepeats, bool parserepeats, bool warnnontzx,
                 const TStringList* symbolnames);

    // The largest value the value column takes now.
    int32_t maximumvalue() const;
    // Why a value cannot stand in a column (empty when it can).
    std::string valueerror(int column, const std::string& text) const;

    // The handlers and helpers, named as on the form.
    void AddActionExecute();
    void InsertActionExecute();
    void DeleteActionExecute();
    // Recomputes the status line and whether OK is enabled.
    void ApplicationEvents1Idle();
    void addline();
    void numberlines();
    void setcellvalue(int column, int row, const std::string& text);

    TDatabaseGrid* PulseEditor;
    QLabel* StaticText1;
    QPushButton* okbutton;
    QPushButton* BitBtn2;
    QAction *InsertAction, *AddAction, *DeleteAction;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PulseEditorKeyDown(QKeyEvent* key, bool& handled);
    void parsesequence(const std::string& sequence, bool parserepeats);
    std::string buildsequence(bool writerepeats) const;
    void addrow(int64_t value, int64_t count);

    int32_t maximumtotal_ = 0;
    bool warnnontzx_ = false;
    bool symbolmode_ = false;
    int symbolcount_ = 0;
    std::unique_ptr<TDatabaseGrid> symbolnames_;
    QComboBox* lookup_;
    TDialogResizing* resizer_;
};
