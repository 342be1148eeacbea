// The composer window's value cells: how a cell of the "Value:" column is
// edited by the kind of its row (a drop-down list, a "..." button beside a
// typed or an untyped value, a fixed value, or plain typing), the drop-down
// lists handed to the grid (the hardware ids rebuilt for the hardware type of
// the row's group), and the editors behind the button: file and block
// pickers, the attribute dialog, the pulse-sequence editor for pulse lists
// and symbol streams, the palette loader and editor, and a second composer
// window for POKE and symbol lists, whose records travel as the list text of
// one cell. Every editor leaves the cell as it was when it is cancelled.
#include "blockwindows/composer/composerbuild.h"
#include "blockwindows/composer/composerform.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/editfileattributesform.h"
#include "blockwindows/editors/pulsesequenceeditorform.h"
#include "blockwindows/editors/selectblockform.h"
#include "blockwindows/editors/ulapluspaletteeditorform.h"
#include "common/messages.h"
#include "common/utility.h"
#include "controls/databasegrid.h"
#include "controls/filedialogfilters.h"
#include "controls/filedialogs.h"
#include "formats/disks/dskfiles.h"
#include "formats/pictures/ulapalette.h"
#include "model/spectrumfile.h"
#include "uibase/textbridge.h"

#include <QComboBox>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace {

constexpr const char* lookupresultcolumn = "Value";

// The kinds of the rows that are neither typed nor picked from a list (the
// lookup kinds are those with a list, lookupofparametertype).
struct Tcellkindrow {
    int parametertype;
    Tdatablockcomposerform::Tcellkind kind;
};
constexpr Tcellkindrow cellkinds[] = {
    {pt_read, Tdatablockcomposerform::ck_button},
    {pt_block, Tdatablockcomposerform::ck_button},
    {pt_dskattr, Tdatablockcomposerform::ck_button},
    {pt_mgtattr, Tdatablockcomposerform::ck_button},
    {pt_pulsesequence, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_pulsesequence255, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_pilotsymbolseq, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_datasymbolseq, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_z80sna, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_ulapalette, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_ulabytes, Tdatablockcomposerform::ck_buttonreadonly},
    {pt_pokes, Tdatablockcomposerform::ck_listreadonly},
    {pt_pulsesymbol, Tdatablockcomposerform::ck_listreadonly},
    {pt_datasymbol, Tdatablockcomposerform::ck_listreadonly},
    {pt_fixedvalue, Tdatablockcomposerform::ck_fixed},
    {pt_fixedcharsize, Tdatablockcomposerform::ck_fixed},
};

// What the "..." button of a row kind opens.
struct Tcellbuttonrow {
    int parametertype;
    void (*run)(Tdatablockcomposerform& form, int row);
};

// The labels of the rows the symbol streams take their alphabets from.
constexpr std::string_view pilotsymbolslabel = "pilot/sync symbols";
constexpr std::string_view datasymbolslabel = "data symbols";
constexpr std::string_view totalsymbolstemplate = "{%d total symbols}";

std::string totalsymbolstext(int64_t total) { return "{" + std::to_string(total) + " total symbols}"; }

// A lookup list: one record per entry, the id in "ID", the text in "Value".
void filllookuplist(TDatabaseGrid& grid, const Tlookupentries& entries)
{
    if (entries.empty()) {
        grid.setrecordcount(1);
        grid.clearrecord(1);
        return;
    }
    grid.setrecordcount(int(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        grid.setcell(0, int(i) + 1, std::to_string(entries[i].id));
        grid.setcell(1, int(i) + 1, entries[i].text);
    }
}

std::string bytesof(const Tulaplusdata& data) { return std::string(data.begin(), data.end()); }

}  // namespace

Tdatablockcomposerform::Tcellkind Tdatablockcomposerform::cellkindofparametertype(int parametertype)
{
    if (lookupofparametertype(parametertype) != cl_none)
        return ck_lookup;
    for (const Tcellkindrow& row : cellkinds)
        if (row.parametertype == parametertype)
            return row.kind;
    return ck_plain;
}

void Tdatablockcomposerform::setupcellevents()
{
    reflist_ComboBox = new QComboBox(this);
    reflist_ComboBox->setObjectName("reflist_ComboBox");
    auto* button = new QToolButton(this);
    button->setObjectName("searchfilebutton");
    button->setText("...");
    // As wide as its text: it stands beside the cell's editor.
    button->resize(button->sizeHint().width(), button->height());
    searchfilebutton = button;
    valuelist->setlookupcombobox(reflist_ComboBox);
    valuelist->setbutton(searchfilebutton);
    connect(searchfilebutton, &QAbstractButton::clicked, this, &Tdatablockcomposerform::searchfilebuttonClick);

    for (int list = 0; list < composerlookupcount; ++list) {
        auto grid = std::make_unique<TDatabaseGrid>();
        grid->setdatabasecolumns("ID|Value");
        grid->setprimarykeycolumn("ID");
        filllookuplist(*grid, composerlookupentries(Tcomposerlookup(list)));
        lookuplists[size_t(list)] = std::move(grid);
    }

    valuelist->OnCellPositionChanged = [this](TDatabaseGrid&, const std::string&, int column, int row) {
        valuelistCellPositionChanged(column, row);
    };
    valuelist->OnLookUpColumnChange = [this](TDatabaseGrid&, const std::string&, int column, int row,
                                             TDatabaseGrid*& lookupgrid, std::string& resultcolumn) {
        valuelistLookUpColumnChange(column, row, lookupgrid, resultcolumn);
    };
    valuelist->OnOwnerLookUpPossible = [this](TDatabaseGrid&, int column, int row, const std::string&,
                                              const std::string&, bool& possible) {
        valuelistOwnerLookUpPossible(column, row, possible);
    };
    valuelist->OnGetEditText = [this](TDatabaseGrid&, int column, int row, std::string& text) {
        valuelistGetEditText(column, row, text);
    };
    valuelist->OnSetEditText = [this](TDatabaseGrid&, int column, int row, const std::string&) {
        valuelistSetEditText(column, row);
    };
    valuelist->OnLostEditorFocus = [this](TDatabaseGrid&, int, int, const std::string&, QWidget*, QWidget*) {
        valuelistLostEditorFocus();
    };
    valuelist->OnTopLeftChanged = [this](TDatabaseGrid&) { valuelistTopLeftChanged(); };

    // Names cross as the system spells them (UTF-8), not as text: a name
    // may hold letters Windows-1252 has not.
    OnChooseOpenFile = [this](const Tfiledialogsetup& dialog) {
        QString selected = qtselectedfilter(dialog.filter, dialog.filterindex);
        return chooseopenfile(this, "Open file", QString::fromStdString(dialog.filename),
                              qtfilterstring(dialog.filter), &selected)
            .toStdString();
    };
}

void Tdatablockcomposerform::selectcell(int column, int row)
{
    valuelist->setcurrentcell(column, row);
    // Also when the cell was current already: the rows may belong to
    // another type now.
    valuelistCellPositionChanged(column, row);
}

bool Tdatablockcomposerform::cellkind(int column, int row, Tcellkind& kind) const
{
    kind = ck_plain;
    if (column != 1 || row < 1 || row > composer_->rowcount() || !blockdescriptorof(composer_->currentblocktype))
        return false;
    kind = cellkindofparametertype(composer_->parametertypeofrow(row));
    return true;
}

bool Tdatablockcomposerform::buildhardwareidlist(int hardwaretype, int id)
{
    Tlookupentries entries;
    const bool beyond = ::buildhardwareidlist(hardwaretype, id, entries);
    // The grid is filled again only for another type: the drop-down asks
    // for the list every time it is drawn.
    if (hardwaretype != hardwareidtype_) {
        filllookuplist(*lookuplists[cl_hardwareid], entries);
        hardwareidtype_ = hardwaretype;
    }
    return beyond;
}

void Tdatablockcomposerform::valuelistCellPositionChanged(int column, int row)
{
    Tcellkind kind;
    std::string buttons, lookups, denied = Tdatablockcomposer::parametercolumn;
    if (cellkind(column, row, kind)) {
        const std::string value = Tdatablockcomposer::valuecolumn;
        if (kind == ck_listreadonly)
            valuelist->setRowHeight(row - 1, textrowheight(composer_->valueofrow(row), composer_->textheight,
                                                           Tdatablockcomposer::defaultrowheight));
        if (kind == ck_button || kind == ck_buttonreadonly || kind == ck_listreadonly)
            buttons = value;
        if (kind == ck_lookup)
            lookups = value;
        // A fixed value takes no editor at all: the cell cannot be typed into.
        if (kind == ck_buttonreadonly || kind == ck_listreadonly || kind == ck_fixed)
            denied += "|" + value;
    }
    valuelist->setbuttoncolumns(buttons);
    valuelist->setlookupcolumns(lookups);
    valuelist->setdeniedcolumns(denied);
}

void Tdatablockcomposerform::valuelistLookUpColumnChange(int column, int row, TDatabaseGrid*& lookupgrid,
                                                         std::string& resultcolumn)
{
    lookupgrid = nullptr;
    Tcellkind kind;
    if (!cellkind(column, row, kind) || kind != ck_lookup)
        return;
    const Tcomposerlookup list = lookupofparametertype(composer_->parametertypeofrow(row));
    if (list == cl_none)
        return;
    lookupgrid = lookuplists[size_t(list)].get();
    resultcolumn = lookupresultcolumn;
}

void Tdatablockcomposerform::valuelistOwnerLookUpPossible(int column, int row, bool& possible)
{
    Tcellkind kind;
    if (!cellkind(column, row, kind))
        return;
    possible = kind == ck_lookup;
    if (composer_->parametertypeofrow(row) != pt_hardwareid)
        return;
    int hardwaretype = 0;
    composer_->findhardwaretype(row, hardwaretype);
    const std::string id = composer_->valueofrow(row);
    int64_t number;
    if (!readnumbercell(id, number) || number < 0 || number > INT_MAX)
        number = 0;
    if (buildhardwareidlist(hardwaretype, int(number)) && id != "0")
        valuelist->setcell(1, row, "0");
}

void Tdatablockcomposerform::valuelistGetEditText(int column, int row, std::string& text)
{
    savedcelltext = text;
    savedcolumn_ = column;
    savedrow_ = row;
    Tcellkind kind;
    if (column == 0 || (cellkind(column, row, kind) && kind == ck_fixed))
        return;
    // The window cannot be closed by an action while a value is half typed.
    enableactions(false);
}

void Tdatablockcomposerform::valuelistSetEditText(int column, int row)
{
    // Those cells take no editor (their column is denied); should one have
    // been open, its text is undone.
    Tcellkind kind;
    const bool locked = column == 0 || (cellkind(column, row, kind) && kind == ck_fixed);
    if (locked && column == savedcolumn_ && row == savedrow_)
        valuelist->setcell(column, row, savedcelltext);
}

void Tdatablockcomposerform::valuelistLostEditorFocus()
{
    // The edit is stored (the row normalised it) or dropped: the actions the
    // type offers are back.
    enableactions(Tdatablockcomposer::hasbuilder(composer_->currentblocktype));
    CancelAction->setEnabled(true);
}

void Tdatablockcomposerform::valuelistTopLeftChanged()
{
    // The two columns fit the grid: it never scrolls sideways.
    if (valuelist->horizontalScrollBar()->value() != 0)
        valuelist->horizontalScrollBar()->setValue(0);
}

void Tdatablockcomposerform::searchfilebuttonClick()
{
    static constexpr Tcellbuttonrow buttons[] = {
        {pt_read, [](Tdatablockcomposerform& f, int row) { f.readfilecell(row); }},
        {pt_block, [](Tdatablockcomposerform& f, int row) { f.pickblockcell(row); }},
        {pt_pokes,
         [](Tdatablockcomposerform& f, int row) { f.nestedcomposercell(row, tzxpokeblock, "Editing POKES..."); }},
        {pt_dskattr, [](Tdatablockcomposerform& f, int row) { f.attributecell(row, true); }},
        {pt_mgtattr, [](Tdatablockcomposerform& f, int row) { f.attributecell(row, false); }},
        {pt_pulsesequence, [](Tdatablockcomposerform& f, int row) { f.pulsesequencecell(row, 0, true, true); }},
        {pt_pulsesequence255,
         [](Tdatablockcomposerform& f, int row) { f.pulsesequencecell(row, 255, false, false); }},
        {pt_pulsesymbol,
         [](Tdatablockcomposerform& f, int row) {
             f.nestedcomposercell(row, tzxpilotsyncsymbols, "Editing Pilot/Sync symbols...");
         }},
        {pt_pilotsymbolseq, [](Tdatablockcomposerform& f, int row) { f.pilotstreamcell(row); }},
        {pt_datasymbol,
         [](Tdatablockcomposerform& f, int row) {
             f.nestedcomposercell(row, tzxdatasymbols, "Editing data symbols...");
         }},
        {pt_datasymbolseq, [](Tdatablockcomposerform& f, int row) { f.datastreamcell(row); }},
        {pt_z80sna, [](Tdatablockcomposerform& f, int row) { f.openfilecell(row, pt_z80sna); }},
        {pt_ulapalette, [](Tdatablockcomposerform& f, int row) { f.openfilecell(row, pt_ulapalette); }},
        {pt_ulabytes, [](Tdatablockcomposerform& f, int) { f.palettebytescell(); }},
    };
    const int column = valuelist->col(), row = valuelist->row();
    Tcellkind kind;
    if (!cellkind(column, row, kind))
        return;
    const int type = composer_->parametertypeofrow(row);
    for (const Tcellbuttonrow& button : buttons)
        if (button.parametertype == type) {
            button.run(*this, row);
            return;
        }
}

void Tdatablockcomposerform::writecell(int row, const std::string& text, bool normalise)
{
    // Normalised here once, not again by the grid's change handler.
    const bool writing = writingrows_;
    writingrows_ = true;
    composer_->setrowvalue(row, text, false, false, normalise);
    writingrows_ = writing;
}

void Tdatablockcomposerform::readfilecell(int row)
{
    const blockdescriptortype* descriptor = blockdescriptorof(composer_->currentblocktype);
    if (!descriptor)
        return;
    const bool csw = descriptor->filterindex == cswfilterindex;
    usefilefilter(blockfilefilters[std::min<size_t>(descriptor->filterindex, blockfilefiltercount - 1)], true);

    // The name chosen, and whether the bytes were taken (the size rules may
    // refuse them, and a recording that does not decode gives none).
    std::string chosen;
    bool accepted = false, empty = false;
    const auto choose = ByteEditor->OnChooseOpenFile;
    const auto changing = ByteEditor->OnDatablockChanging;
    ByteEditor->OnChooseOpenFile = [&chosen, &choose] {
        chosen = choose ? choose() : std::string();
        return chosen;
    };
    ByteEditor->OnDatablockChanging = [&accepted, &empty, &changing](TByteEditor& editor, std::string& bytes,
                                                                     bool& canchange) {
        if (changing)
            changing(editor, bytes, canchange);
        accepted = canchange;
        empty = bytes.empty();
    };
    readingcsw = csw;
    ByteEditor->loadfile(descriptor->striplinefeeds != 0);
    readingcsw = false;
    ByteEditor->OnChooseOpenFile = choose;
    ByteEditor->OnDatablockChanging = changing;
    if (!chosen.empty() && accepted && !(csw && empty))
        writecell(row, composer_->filenamecell(chosen), false);
}

void Tdatablockcomposerform::pickblockcell(int row)
{
    if (!targetfile)
        return;
    int64_t shown;
    int number = readnumbercell(composer_->valueofrow(row), shown) && shown >= 0 && shown <= INT_MAX ? int(shown) : 0;
    Tselectblockform picker(this);
    if (!picker.execute(nullptr, *targetfile, Tblockarray(), number, false) || number < 0)
        return;
    writecell(row, std::to_string(number), true);
    selectcell(1, row);
}

void Tdatablockcomposerform::attributecell(int row, bool archive)
{
    const std::string old = composer_->valueofrow(row);
    std::string attributes = old;
    TEditFileAttributesForm dialog(this);
    if (!dialog.execute(attributes, true, true, archive))
        return;
    // The dialog knows the three letters only: a +3DOS user area stays.
    bool readonly, system, hasarchive;
    uint8_t user = 0;
    if (archive && parseplus3attributes(old, readonly, system, hasarchive, user) && user != 0)
        attributes += " U" + std::to_string(user);
    writecell(row, attributes, true);
}

void Tdatablockcomposerform::pulsesequencecell(int row, int32_t maximum, bool writerepeats, bool warnnontzx)
{
    std::string sequence = composer_->valueofrow(row);
    TPulseSequenceEditorForm editor(this);
    if (editor.execute(sequence, maximum, writerepeats, true, warnnontzx, nullptr))
        writecell(row, sequence, false);
}

void Tdatablockcomposerform::nestedcomposercell(int row, int type, const QString& caption)
{
    TSpectrumFile records;
    const std::string list = composer_->valueofrow(row);
    if (type == tzxpokeblock) {
        addpokeblocks(records, list);
    } else {
        int largestpulses = 0, symbolcount = 0;
        addsymbolblocks(type, records, largestpulses, symbolcount, list);
    }
    const Ticonscaling scaling = composer_->outputfile ? composer_->outputfile->BlkImages().IconScaling() : ics_small;
    uint8_t action = ca_cancel;
    Tdatablockcomposerform nested(this);
    if (!nested.execute(scaling, false, uint16_t(type), targetfile, caption, records, singleblockarray(uint16_t(type)),
                        true, action, bem_hidden, 0, 0))
        return;
    // The nested composer has replaced the records with the ones composed.
    std::string composed;
    if (type == tzxpokeblock)
        getallpokeslist(records, composed);
    else
        getallsymbollist(type, records, composed);
    writecell(row, composed, true);
    selectcell(1, row);
}

void Tdatablockcomposerform::pilotstreamcell(int row)
{
    int symbolsrow;
    std::string symbols;
    if (!composer_->findrowbylabel(pilotsymbolslabel, symbolsrow, symbols))
        return;
    const TStringList names = splitlines(symbols);
    if (names.empty()) {
        showmessage("There must be at least one pilot/sync symbol!", mk_error);
        return;
    }
    std::string stream = composer_->valueofrow(row);
    TPulseSequenceEditorForm editor(this);
    if (editor.execute(stream, 0, true, true, false, &names))
        writecell(row, stream, false);
}

void Tdatablockcomposerform::datastreamcell(int row)
{
    int64_t requested = -1;
    std::string values;
    if (parsetemplate(totalsymbolstemplate, trim(composer_->valueofrow(row)), values))
        requested = texttointeger(values, -1);
    int symbolsrow;
    std::string symbols;
    if (!composer_->findrowbylabel(datasymbolslabel, symbolsrow, symbols))
        return;
    TStringList names = splitlines(symbols);
    const int count = int(names.size());
    if (count < 2) {
        showmessage("There must be at least two data symbols!", mk_error);
        return;
    }
    // The stream as the memory editor's bytes hold it, b bits a symbol.
    const int bits = bitspersymbol(count);
    const std::string& bytes = ByteEditor->DataBlock();
    const int64_t available = std::min<int64_t>(int64_t(bytes.size()) * 8 / bits, INT_MAX);
    const int64_t total = requested < 1 || requested > available ? available : requested;
    int smallest = -1, largest = -1;
    std::string stream;
    symbolstotext(bytes, int(total), bits, smallest, largest, stream);
    // Every symbol in the stream gets an entry, also those beyond the list.
    for (int symbol = count; symbol <= largest; ++symbol)
        names.push_back("#" + std::to_string(symbol));
    TPulseSequenceEditorForm editor(this);
    if (!editor.execute(stream, 0, false, false, false, &names))
        return;
    std::string packed;
    texttosymbols(stream, bits, packed);
    composer_->setmemory(packed);
    writecell(row, totalsymbolstext(stream.empty() ? 0 : getfieldcount(stream, ',')), false);
}

void Tdatablockcomposerform::openfilecell(int row, int parametertype)
{
    const std::string current = composer_->filenameof(composer_->valueofrow(row));
    const filetypeset types =
        parametertype == pt_z80sna ? makefiletypeset({ft_z80, ft_sna}) : makefiletypeset({ft_tap});
    Tfiledialogsetup dialog;
    setupfiledialog(dialog, current, getfiletype(current), types, 0);
    const std::string name = OnChooseOpenFile ? OnChooseOpenFile(dialog) : std::string();
    if (name.empty())
        return;
    if (parametertype == pt_z80sna) {
        writecell(row, composer_->filenamecell(name), false);
        return;
    }
    // The tape is read as the file window reads a file: its limits, its
    // display and stop, from its first byte.
    Tulaplusdata palette{};
    Tulaplusloaderresult code;
    {
        TLoadRun run(composer_->loadprogress);
        code = loadulapluspalette(name, palette, true, &composer_->loadprogress);
    }
    if (code != ulr_ok)
        return;
    writecell(row, composer_->filenamecell(name), false);
    composer_->setmemory(bytesof(palette));
}

void Tdatablockcomposerform::palettebytescell()
{
    const std::string& bytes = ByteEditor->DataBlock();
    Tulaplusdata palette{};
    if (bytes.size() != palette.size())
        return;
    std::copy(bytes.begin(), bytes.end(), palette.begin());
    TULAPlusPaletteEditorForm editor(this);
    if (editor.execute(palette))
        composer_->setmemory(bytesof(palette));
}
