// The pulse-sequence editor (see pulsesequenceeditorform.h).
#include "blockwindows/editors/pulsesequenceeditorform.h"

#include "common/messages.h"
#include "common/progress.h"
#include "controls/databasegrid.h"
#include "controls/dialogresizing.h"
#include "controls/modalrun.h"
#include "controls/valueentry.h"
#include "uibase/apphelpers.h"
#include "uibase/helppages.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace {

enum Tpulsecolumn : int { pc_entry = 0, pc_value = 1, pc_repeats = 2 };

// The limits of the tape formats (see the header).
constexpr int32_t maxrepeats = 65535;     // a 16-bit count
constexpr int32_t maxtzxpulse = 65535;    // a 16-bit pulse length
constexpr int32_t maxpzxpulse = INT32_MAX;  // a 31-bit PZX pulse length
constexpr int32_t maxtzxpulses = 255;     // the count byte of TZX 13h

const char* const unitwords[2] = {"pulses", "symbols"};

// The number of a cell, or -1 when it is empty or not a number.
int64_t cellnumber(const std::string& text)
{
    const std::string trimmed = trim(text);
    if (trimmed.empty())
        return -1;
    const int32_t a = texttointeger(trimmed, -1), b = texttointeger(trimmed, -2);
    return a == b ? a : -1;
}

} // namespace

TPulseSequenceEditorForm::TPulseSequenceEditorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("pulsesequenceeditorform");
    setWindowTitle("Pulse sequence editor...");
    sethelpcontext(this, hc_pulseeditor);
    QFont arial("Arial");
    arial.setPixelSize(13);
    setFont(arial);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("ToolBar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto make = [this, toolbar](const char* name, const char* caption, const char* hint) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        toolbar->addAction(action);
        return action;
    };
    InsertAction = make("InsertAction", "Insert", "inserts a new line at cursor position");
    AddAction = make("AddAction", "Add", "appends a new line at the end of the list");
    DeleteAction = make("DeleteAction", "Delete", "deletes the current line");
    connect(InsertAction, &QAction::triggered, this, &TPulseSequenceEditorForm::InsertActionExecute);
    connect(AddAction, &QAction::triggered, this, &TPulseSequenceEditorForm::AddActionExecute);
    connect(DeleteAction, &QAction::triggered, this, &TPulseSequenceEditorForm::DeleteActionExecute);

    PulseEditor = new TDatabaseGrid(this);
    PulseEditor->setObjectName("PulseEditor");
    PulseEditor->setdatabasecolumns("Entry|Duration|Repeats");
    PulseEditor->setprimarykeycolumn("Entry");
    PulseEditor->setdeniedcolumns("Entry");
    PulseEditor->setcolumntypes("Number|Number|Number");
    PulseEditor->setcolumnwidths("64|105|109");
    PulseEditor->verticalHeader()->hide();
    PulseEditor->verticalHeader()->setDefaultSectionSize(22);
    lookup_ = new QComboBox(this);
    lookup_->setObjectName("LookUpCombobox");
    PulseEditor->setlookupcombobox(lookup_);
    PulseEditor->verticalHeader()->setDefaultSectionSize(std::max(22, lookup_->sizeHint().height()));
    PulseEditor->OnCellValueChanged = [this](TDatabaseGrid&, int column, int row, const std::string&,
                                             const std::string& value) { setcellvalue(column, row, value); };
    PulseEditor->OnSetEditText = [this](TDatabaseGrid&, int column, int row, const std::string& text) {
        setcellvalue(column, row, text);
    };
    PulseEditor->OnLostEditorFocus = [this](TDatabaseGrid& grid, int column, int row, const std::string&, QWidget*,
                                            QWidget*) { setcellvalue(column, row, grid.cell(column, row)); };
    PulseEditor->OnKeyDown = [this](TDatabaseGrid&, QKeyEvent* key, bool& handled) { PulseEditorKeyDown(key, handled); };
    PulseEditor->OnLookUpColumnChange = [this](TDatabaseGrid&, const std::string&, int, int, TDatabaseGrid*& grid,
                                               std::string& resultcolumn) {
        // PulseEditorLookUpColumnChange
        grid = symbolnames_.get();
        resultcolumn = "Value";
    };
    // A typed value the formats cannot hold is refused, not cut to fit.
    PulseEditor->gridmodel()->OnValidate = [this](int column, int, const std::string& text, std::string& message) {
        message = valueerror(column, text);
        return message.empty();
    };
    TDatabaseGridModel* cells = PulseEditor->gridmodel();
    connect(cells, &QAbstractItemModel::dataChanged, this, &TPulseSequenceEditorForm::ApplicationEvents1Idle);
    connect(cells, &QAbstractItemModel::rowsInserted, this, &TPulseSequenceEditorForm::ApplicationEvents1Idle);
    connect(cells, &QAbstractItemModel::rowsRemoved, this, &TPulseSequenceEditorForm::ApplicationEvents1Idle);
    connect(cells, &QAbstractItemModel::modelReset, this, &TPulseSequenceEditorForm::ApplicationEvents1Idle);

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setAlignment(Qt::AlignCenter);

    okbutton = new QPushButton("&OK", this);
    okbutton->setObjectName("okbutton");
    okbutton->setDefault(false);
    okbutton->setAutoDefault(false);
    BitBtn2 = new QPushButton("&Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);
    connect(okbutton, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okbutton);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(PulseEditor, 1);
    layout->addWidget(StaticText1);
    layout->addLayout(buttons);
    resize(328, 277);
    resizer_ = new TDialogResizing(this);
}

TPulseSequenceEditorForm::~TPulseSequenceEditorForm()
{
    PulseEditor->OnLookUpColumnChange = nullptr;
}

int32_t TPulseSequenceEditorForm::maximumvalue() const
{
    if (symbolmode_)
        return std::max(0, symbolcount_ - 1);
    return maximumtotal_ > 0 ? maxtzxpulse : maxpzxpulse;
}

std::string TPulseSequenceEditorForm::valueerror(int column, const std::string& text) const
{
    if (column != pc_value && column != pc_repeats)
        return {};
    if (column == pc_repeats)
        return numbertexterror("The repeat count", text, 1, maxrepeats, true,
                               "an entry is repeated 1 to " + inttotext(maxrepeats) + " times.");
    if (symbolmode_) {
        int64_t value;
        if (!trim(text).empty() && (!readnumbercell(text, value) || value < 0 || value >= symbolcount_))
            return "There is no symbol " + quotedvalue(trim(text)) + ": the symbols are numbered 0 to " +
                   inttotext(symbolcount_ - 1) + ".";
        return {};
    }
    const int32_t maximum = maximumvalue();
    return numbertexterror("The duration", text, 0, maximum, true,
                           "a pulse of this list lasts 0 to " + inttotext(maximum) + " T-states.");
}

bool TPulseSequenceEditorForm::execute(std::string& sequence, int32_t maximum, bool writerepeats, bool parserepeats,
                                       bool warnnontzx, const TStringList* symbolnames)
{
    maximumtotal_ = std::max(0, maximum);
    warnnontzx_ = warnnontzx;

    // The lookup list of the symbols, for this call only.
    symbolnames_ = std::make_unique<TDatabaseGrid>();
    symbolnames_->setdatabasecolumns("ID|Value");
    symbolnames_->setprimarykeycolumn("ID");
    symbolmode_ = symbolnames != nullptr;
    symbolcount_ = 0;
    if (symbolmode_) {
        for (const std::string& name : *symbolnames)
            symbolnames_->addrecord(inttotext(symbolcount_++) + "|" + name);
        PulseEditor->setdatabasecolumns("Entry|Symbol|Repeats");
        PulseEditor->setlookupcolumns("Symbol");
    } else {
        PulseEditor->setdatabasecolumns("Entry|Duration|Repeats");
        PulseEditor->setlookupcolumns("");
    }
    PulseEditor->setcolumntypes("Number|Number|Number");
    PulseEditor->setcolumnwidths("64|105|109");

    // One empty record to start from.
    while (PulseEditor->RecordCount() > 1)
        PulseEditor->deleterecord(PulseEditor->RecordCount());
    PulseEditor->clearrecord(1);
    parsesequence(sequence, parserepeats);
    numberlines();
    ApplicationEvents1Idle();

    const bool confirmed = runmodal(*this) == QDialog::Accepted;
    if (confirmed) {
        if (PulseEditor->editormode())
            PulseEditor->seteditormode(false);
        sequence = buildsequence(writerepeats);
    }
    PulseEditor->setlookupcolumns("");
    symbolnames_.reset();
    return confirmed;
}

void TPulseSequenceEditorForm::addrow(int64_t value, int64_t count)
{
    const int row = PulseEditor->newrecord(-1);
    PulseEditor->setcell(pc_entry, row, inttotext(row));
    PulseEditor->setcell(pc_value, row, inttotext(value));
    if (count >= 0)
        PulseEditor->setcell(pc_repeats, row, inttotext(count));
}

void TPulseSequenceEditorForm::parsesequence(const std::string& sequence, bool parserepeats)
{
    if (sequence.empty())
        return;
    TProgressRun run(progress(), "Evaluating pulse string...", int64_t(sequence.size()), false);
    size_t consumed = 0;
    // The entry text without a leading "#" (symbol numbers carry one).
    auto number = [](const std::string& text) {
        std::string value = trim(text);
        if (!value.empty() && value[0] == '#')
            value.erase(0, 1);
        return cellnumber(value);
    };
    int64_t current = -1, count = 0;
    const TStringList entries = splitstrings(sequence, ',');
    for (const std::string& entry : entries) {
        consumed = std::min(sequence.size(), consumed + entry.size() + 1);
        run.set(int64_t(consumed));
        if (!parserepeats) {
            addrow(number(entry), -1);
            continue;
        }
        int64_t value, repeats = 1;
        const size_t star = entry.find('*');
        if (star == std::string::npos) {
            value = number(entry);
            if (value < 0)
                continue;
        } else {
            value = number(entry.substr(0, star));
            repeats = cellnumber(entry.substr(star + 1));
            if (value < 0 || repeats < 1)
                continue;
        }
        // Equal neighbours, written out or with "*", merge into one row.
        if (value == current) {
            count += repeats;
            continue;
        }
        if (current >= 0)
            addrow(current, count);
        current = value;
        count = repeats;
    }
    if (parserepeats && current >= 0)
        addrow(current, count);
}

std::string TPulseSequenceEditorForm::buildsequence(bool writerepeats) const
{
    const char* prefix = symbolmode_ ? "#" : "";
    TStringList entries;
    for (int row = 1; row <= PulseEditor->RecordCount(); ++row) {
        const int64_t value = cellnumber(PulseEditor->cell(pc_value, row));
        const int64_t count = cellnumber(PulseEditor->cell(pc_repeats, row));
        if (value < 0)
            continue;
        const std::string item = prefix + inttotext(value);
        if (count < 2)
            entries.push_back(item);
        else if (writerepeats)
            entries.push_back(item + " *" + inttotext(count));
        else
            entries.insert(entries.end(), size_t(count), item);
    }
    return joinstrings(entries, ", ");
}

void TPulseSequenceEditorForm::ApplicationEvents1Idle()
{
    // The total, counted until it passes 255; the first value the formats
    // cannot hold.
    int64_t total = 0;
    bool nontzx = false;
    int badrow = 0;
    std::string bad;
    const int rows = PulseEditor->RecordCount();
    for (int row = 1; row <= rows; ++row) {
        const std::string valuetext = PulseEditor->cell(pc_value, row);
        const int64_t value = cellnumber(valuetext);
        // An entry of an unparsed list that is no number is left out of the
        // text, not refused.
        if (badrow == 0) {
            for (int column : {pc_value, pc_repeats}) {
                if (column == pc_value && value < 0)
                    continue;
                std::string error = valueerror(column, PulseEditor->cell(column, row));
                if (!error.empty()) {
                    badrow = row;
                    bad = std::move(error);
                    break;
                }
            }
        }
        if (!symbolmode_ && value > maxtzxpulse)
            nontzx = true;
        if (value < 0 || total > maxtzxpulses)
            continue;
        const int64_t count = cellnumber(PulseEditor->cell(pc_repeats, row));
        total += count < 1 ? 1 : count;
    }
    std::string totaltext = total <= maxtzxpulses ? inttotext(total) : ">255";
    if (warnnontzx_ && (total > maxtzxpulses || nontzx))
        totaltext += " (non-TZX!)";
    const std::string maximumtext = maximumtotal_ > 0 ? "(max=" + inttotext(maximumtotal_) + ")" : std::string();
    std::string status =
        inttotext(rows) + " lines, " + totaltext + " " + unitwords[symbolmode_ ? 1 : 0] + " " + maximumtext;
    const bool toomany = maximumtotal_ > 0 && total > maximumtotal_;
    if (badrow > 0)
        status = "Line " + inttotext(badrow) + ": " + bad;
    const bool refused = toomany || badrow > 0;
    okbutton->setEnabled(!refused);
    StaticText1->setText(toqstring(status));
    QFont font = StaticText1->font();
    font.setBold(refused);
    StaticText1->setFont(font);
    QPalette colours = StaticText1->palette();
    colours.setColor(QPalette::WindowText, refused ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
    StaticText1->setPalette(colours);
}

void TPulseSequenceEditorForm::setcellvalue(int column, int row, const std::string& text)
{
    // Typed values arrive checked (decimal digits); this writes them back
    // without the blanks around them (" 7" as 7).
    if (PulseEditor->editormode() || (column != pc_value && column != pc_repeats))
        return;
    const std::string trimmed = trim(text);
    int64_t number;
    if (trimmed.empty() || !valueerror(column, trimmed).empty() || !readnumbercell(trimmed, number))
        return;
    const std::string plain = inttotext(number);
    if (PulseEditor->cell(column, row) != plain)
        PulseEditor->setcell(column, row, plain);
}

void TPulseSequenceEditorForm::PulseEditorKeyDown(QKeyEvent* key, bool& handled)
{
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return;
    handled = true;
    const int column = PulseEditor->col(), row = PulseEditor->row();
    // A typed value goes to the grid first; one that is refused keeps the
    // cursor on its cell, to be typed again.
    if (PulseEditor->editormode()) {
        PulseEditor->seteditormode(false);
        if (PulseEditor->lastcommitrefused()) {
            PulseEditor->setcurrentcell(column, row);
            return;
        }
    }
    if (column < pc_repeats)
        PulseEditor->setcurrentcell(column + 1, row);
    else if (row < PulseEditor->RecordCount())
        PulseEditor->setcurrentcell(pc_value, row + 1);
    else
        addline();
}

void TPulseSequenceEditorForm::addline()
{
    if (PulseEditor->editormode())
        PulseEditor->seteditormode(false);
    const int row = PulseEditor->newrecord(PulseEditor->RecordCount() + 1);
    numberlines();
    PulseEditor->setcurrentcell(pc_value, row);
}

void TPulseSequenceEditorForm::AddActionExecute()
{
    addline();
}

void TPulseSequenceEditorForm::InsertActionExecute()
{
    if (PulseEditor->editormode())
        PulseEditor->seteditormode(false);
    const int row = std::max(1, PulseEditor->row());
    PulseEditor->newrecord(row);
    numberlines();
    PulseEditor->setcurrentcell(pc_value, row);
}

void TPulseSequenceEditorForm::DeleteActionExecute()
{
    if (PulseEditor->editormode())
        PulseEditor->seteditormode(false);
    const int row = std::max(1, PulseEditor->row());
    PulseEditor->deleterecord(row);
    numberlines();
    PulseEditor->setcurrentcell(pc_value, std::min(row, PulseEditor->RecordCount()));
}

void TPulseSequenceEditorForm::numberlines()
{
    for (int row = 1; row <= PulseEditor->RecordCount(); ++row)
        PulseEditor->setcell(pc_entry, row, inttotext(row));
    const int row = std::max(1, PulseEditor->row());
    PulseEditor->setcurrentcell(pc_value, std::min(row, PulseEditor->RecordCount()));
    ApplicationEvents1Idle();
}

void TPulseSequenceEditorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow
    PulseEditor->setFocus();
    PulseEditor->setcurrentcell(pc_value, 1);
}
