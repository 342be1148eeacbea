// The options dialog (see optionsform.h).
#include "shell/optionsform.h"

#include "common/messages.h"
#include "controls/databasegrid.h"
#include "controls/dialogresizing.h"
#include "controls/editenabling.h"
#include "controls/filedialogs.h"
#include "controls/viewfit.h"
#include "formats/basic/loadergenerators.h"
#include "shell/executionoptions.h"
#include "uibase/apphelpers.h"
#include "uibase/formhelp.h"
#include "uibase/textbridge.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Page indices in the order makepage is called below, since each call appends to pages_; the tree
// nodes store these values, so reordering either side without the other shows the wrong page.
enum Tpage { pg_editor, pg_block, pg_screens, pg_display, pg_applications, pg_assembler, pg_betabasic };

// Adds the box to the page's existing layout, so the page must come from makepage; a null hint
// leaves the box without a tooltip.
QCheckBox* checkbox(QWidget* page, const char* name, const char* caption, const char* hint)
{
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(name);
    if (hint)
        box->setToolTip(hint);
    page->layout()->addWidget(box);
    return box;
}

// A field keeps whatever is typed or pasted into it whole: Qt's line edit
// cuts a text at 32,767 characters without a word.
void keepwholetext(QLineEdit* edit)
{
    edit->setMaxLength(std::numeric_limits<int>::max());
}

} // namespace

// The page's index in pages_ equals the number of earlier calls, which is what Tpage relies on; a
// null title adds no heading label, as for the applications page.
QWidget* Toptionsform::makepage(const char* name, const char* title)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    if (title) {
        auto* label = new QLabel(title, page);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    pages_->addWidget(page);
    return page;
}

Toptionsform::Toptionsform(QWidget* parent) : QDialog(parent)
{
    setObjectName("optionsform");
    setWindowTitle("Options");
    // A tool window with only the system menu and close button, and the size grip lets the user
    // enlarge it past the fixed starting size.
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    sethelpcontext(this, optionshelpcontext);
    resize(555, 290);
    // By default the dialog runs through QDialog::exec; execute only compares the result with
    // QDialog::Accepted, so a replacement can answer without showing anything.
    OnShowModal = [](Toptionsform& form) { return form.exec(); };
    // The version string goes into the browse dialog's caption, so "3.1" asks for a "Beta BASIC
    // 3.1 tape file"; the current edit text is passed as the starting name.
    OnChooseBetaBasicFile = [this](const std::string& version, const std::string& current) {
        return chooseopenfile(this, toqstring("Beta BASIC " + version + " tape file"),
                                            QString::fromStdString(current),
                                            "Tape files (*.tap *.TAP *.tzx *.TZX);;All files (*)")
            .toStdString();
    };
    OnChooseRomLabelsFile = [this](const std::string& current) {
        return chooseopenfile(this, "Include file with ROM labels", QString::fromStdString(current),
                                            "Assembler source (*.asm *.ASM);;All files (*)")
            .toStdString();
    };

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    tree_ = new QTreeWidget(splitter);
    tree_->setObjectName("SettingsTree");
    tree_->setHeaderHidden(true);
    pages_ = new QStackedWidget(splitter);
    pages_->setObjectName("SettingsPageList");
    // Extra width on resizing goes to the page side; the tree keeps the width set at the end of
    // the constructor.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    // The pages in the order of the page list; the first is shown by no node.
    QWidget* editor = makepage("EditorSettingsPage", "Editor settings:");
    auto* undopanel = new QGroupBox("Undo range:", editor);
    auto* undolayout = new QHBoxLayout(undopanel);
    undorange_ = new QDoubleSpinBox(undopanel);
    undorange_->setObjectName("UndoRangeEdit");
    undorange_->setDecimals(1);
    undorange_->setRange(0, 1000000);
    undolayout->addWidget(undorange_);
    editor->layout()->addWidget(undopanel);
    // The page is built but disabled, so its value is still filled in and read back by execute
    // without the user changing it.
    editor->setEnabled(false);

    QWidget* block = makepage("BlockSettingsPage", "Block settings");
    autoexplode_ = checkbox(block, "autoexplodefiles_CheckBox", "automatically explode datablocks, if possible",
                            "toggle automatic block explosion after loading");
    pzxcompatibility_ =
        checkbox(block, "PZXcompatibilitymode_CheckBox", "enable compatibility mode for PZX file loading", nullptr);

    QWidget* screens = makepage("AutomaticScreenBlockDetectionPage", "Automatic screen block detection");
    seescreens_ = checkbox(screens, "seescreens_CheckBox", "see 6912 bytes blocks as screens",
                           "sees all blocks with 6912 bytes as screen blocks");
    autoexpand_ = checkbox(screens, "autoexpand_CheckBox", "auto-expand following blocks to 6912:",
                           "enable/disable automatic block expanding for following sizes");
    autoexpandvalues_ = new QLineEdit(screens);
    autoexpandvalues_->setObjectName("autoexpandvalues_Edit");
    keepwholetext(autoexpandvalues_);
    autoexpandvalues_->setToolTip("enter values, separated by semicolons");
    screens->layout()->addWidget(autoexpandvalues_);
    autoselectscreen_ = checkbox(screens, "autoselectscreen_CheckBox", "auto-select first screen block",
                                 "auto-select the first screen block");
    // clicked fires only on user clicks, not on setChecked, so execute calls
    // autoexpand_CheckBoxClick itself to match the edit's state to the loaded value.
    connect(autoexpand_, &QCheckBox::clicked, this, &Toptionsform::autoexpand_CheckBoxClick);

    QWidget* display = makepage("DisplayOptionsPage", "Layout style:");
    layoutsmall_ = new QRadioButton("Small icons (16 x 16 pixels) and fonts", display);
    layoutsmall_->setObjectName("LayoutButtonSmall");
    layoutmedium_ = new QRadioButton("Medium icons (24 x 24 pixels) and fonts", display);
    layoutmedium_->setObjectName("LayoutButtonMedium");
    layoutlarge_ = new QRadioButton("Large icons (32 x 32 pixels) and fonts", display);
    layoutlarge_->setObjectName("LayoutButtonLarge");
    for (QRadioButton* b : {layoutsmall_, layoutmedium_, layoutlarge_})
        display->layout()->addWidget(b);
    display->setEnabled(false);

    QWidget* applications = makepage("ApplicationsPage", nullptr);
    // Zero margins let the execution options form fill the whole page.
    applications->layout()->setContentsMargins(0, 0, 0, 0);
    executionform_ = new TExecutionOptionsForm(applications);
    applications->layout()->addWidget(executionform_);

    QWidget* assembler = makepage("AssemblerSettingsPage", "Assembler settings:");
    auto* rompanel = new QGroupBox("Include file with ROM labels:", assembler);
    auto* romlayout = new QHBoxLayout(rompanel);
    romlabels_ = new QLineEdit(rompanel);
    romlabels_->setObjectName("RomLabelsEdit");
    keepwholetext(romlabels_);
    romlabelsbrowse_ = new QToolButton(rompanel);
    romlabelsbrowse_->setObjectName("RomLabelsBrowseButton");
    romlabelsbrowse_->setText("...");
    romlayout->addWidget(romlabels_, 1);
    romlayout->addWidget(romlabelsbrowse_);
    assembler->layout()->addWidget(rompanel);
    // Passes the edit's current text to the browse callback; with no callback set, the button does
    // nothing.
    connect(romlabelsbrowse_, &QToolButton::clicked, this, [this] {
        if (OnChooseRomLabelsFile)
            RomLabelsEditAfterDialog(OnChooseRomLabelsFile(fromqstring(romlabels_->text())));
    });
    // The user's own Beta BASIC tape files, one per interpreter version.
    QWidget* betabasic = makepage("BetaBasicSettingsPage", "Beta BASIC files:");
    auto* betalabel = new QLabel("The Beta BASIC loaders take the interpreter from a tape file of your own copy, "
                                 "as its line 1 saves it.",
                                 betabasic);
    betalabel->setWordWrap(true);
    betabasic->layout()->addWidget(betalabel);
    auto* betagrid = new QGridLayout;
    const std::vector<std::string_view> settings = betabasicsettings();
    // One label, edit and browse button per version, each on its own grid row k; the edit's index
    // in betabasicedits_ is k, matching the order of betabasicsettings().
    for (size_t k = 0; k < settings.size(); ++k) {
        const std::string setting(settings[k]);
        std::string name;
        // Object names keep only letters and digits of the setting, so "3.1" yields
        // "BetaBasic31Edit" and "BetaBasic31BrowseButton".
        for (char c : setting)
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        auto* label = new QLabel(toqstring("Beta BASIC " + setting + ":"), betabasic);
        auto* edit = new QLineEdit(betabasic);
        edit->setObjectName(toqstring("BetaBasic" + name + "Edit"));
        keepwholetext(edit);
        auto* browse = new QToolButton(betabasic);
        browse->setObjectName(toqstring("BetaBasic" + name + "BrowseButton"));
        browse->setText("...");
        label->setBuddy(edit);
        betagrid->addWidget(label, int(k), 0);
        betagrid->addWidget(edit, int(k), 1);
        betagrid->addWidget(browse, int(k), 2);
        betabasicedits_.push_back(edit);
        // k and setting are captured by value, so each button keeps its own version after the loop
        // ends.
        connect(browse, &QToolButton::clicked, this, [this, k, setting] {
            if (OnChooseBetaBasicFile)
                BetaBasicEditAfterDialog(int(k), OnChooseBetaBasicFile(setting, fromqstring(betabasicedits_[k]->text())));
        });
    }
    // The cast relies on makepage giving every page a QVBoxLayout.
    static_cast<QVBoxLayout*>(betabasic->layout())->addLayout(betagrid);

    // The stretch is added after every page is filled, so each page's controls stay packed at the
    // top; widgets added afterwards would land below the stretch.
    for (int p = 0; p < pages_->count(); ++p)
        static_cast<QVBoxLayout*>(pages_->widget(p)->layout())->addStretch(1);

    // Parent nodes show the page of their first child ("General options" shows the assembler
    // page); no node maps to pg_editor.
    const struct {
        const char* caption;
        int page;
        bool child;
    } nodes[] = {
        {"General options", pg_assembler, false}, {"Assembler settings", pg_assembler, true},
        {"Beta BASIC files", pg_betabasic, true},
        {"File options", pg_block, false},        {"Block settings", pg_block, true},
        {"Automatic screen block detection", pg_screens, true},
        {"View settings", pg_display, false},     {"Display", pg_display, true},
        {"Applications", pg_applications, false},
    };
    QTreeWidgetItem* parentitem = nullptr;
    for (const auto& node : nodes) {
        // A child hangs under the most recent non-child node; a child listed before any parent
        // would become a top-level node.
        auto* item = node.child && parentitem ? new QTreeWidgetItem(parentitem) : new QTreeWidgetItem(tree_);
        item->setText(0, node.caption);
        item->setData(0, Qt::UserRole, node.page);
        if (!node.child)
            parentitem = item;
    }
    tree_->expandAll();
    // The dialog opens on the editor page, which the tree cannot reselect once another node is
    // chosen.
    pages_->setCurrentIndex(pg_editor);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &Toptionsform::SettingsTreeChange);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("okbutton");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelbutton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The dialog opens as wide as its page tree and its widest page need:
    // every node's caption whole, every column of the applications whole.
    const int scrollbar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
    // The cast reaches sizeHintForColumn through QAbstractItemView, where it is public; the frame
    // on both sides and a vertical scrollbar's width are added so no caption is cut when the
    // scrollbar appears.
    const int treewidth =
        static_cast<const QAbstractItemView*>(tree_)->sizeHintForColumn(0) + 2 * tree_->frameWidth() + scrollbar;
    const TDatabaseGrid* applicationslist = executionform_->applicationstable();
    const int pagewidth =
        std::max(pages_->sizeHint().width(), widthforcolumns(applicationslist, applicationslist->horizontalHeader()));
    splitter->setSizes({treewidth, pagewidth});
    const QMargins margins = layout->contentsMargins();
    // The dialog only grows: if the tree, handle, page and margins fit within the current width,
    // it keeps its starting size.
    resize(std::max(width(), margins.left() + treewidth + splitter->handleWidth() + pagewidth + margins.right()),
           height());

    resizer_ = new TDialogResizing(this);
}

Toptionsform::~Toptionsform() = default;

void Toptionsform::SettingsTreeChange()
{
    // With no current item, the shown page stays as it is.
    if (QTreeWidgetItem* item = tree_->currentItem())
        pages_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
}

void Toptionsform::autoexpand_CheckBoxClick()
{
    if (autoexpand_->isChecked())
        enableedit(nullptr, autoexpandvalues_);
    else
        disableedit(nullptr, autoexpandvalues_);
}

void Toptionsform::RomLabelsEditAfterDialog(const std::string& name)
{
    // An empty name, the cancelled browse, leaves the edit unchanged and warns of nothing.
    if (name.empty())
        return;
    romlabels_->setText(QString::fromStdString(name));
    // A missing file is warned about but its name stays in the edit, and OK still returns it.
    if (!QFileInfo::exists(QString::fromStdString(name)))
        showmessage("Selected ROM file\r\n" + filenametext(name) + "\r\ndoes not exist!", mk_warning);
}

void Toptionsform::BetaBasicEditAfterDialog(int index, const std::string& name)
{
    // An empty name or an index outside the edits is ignored, leaving every edit as it was.
    if (name.empty() || index < 0 || size_t(index) >= betabasicedits_.size())
        return;
    betabasicedits_[size_t(index)]->setText(QString::fromStdString(name));
    std::string message;
    // The name is kept even when the check fails; the message filled in by checkbetabasicfile is
    // shown as a warning.
    if (checkbetabasicfile(betabasicsettings()[size_t(index)], name, message) != bbr_ok)
        showmessage(message, mk_warning);
}

bool Toptionsform::execute(bool& explodeafterloading, bool& selectfirstscreen, bool& screens6912, bool& autoexpand,
                           std::string& autoexpandsizes, bool& pzxcompatibility, std::string& romlabelsfile,
                           int& layout, int32_t& undorange, std::vector<std::string>& betabasicfiles)
{
    // The caller's vector is resized to one entry per version before the dialog runs, even when it
    // is then cancelled: missing entries start empty and extra ones are dropped.
    betabasicfiles.resize(betabasicedits_.size());
    for (size_t k = 0; k < betabasicedits_.size(); ++k)
        betabasicedits_[k]->setText(QString::fromStdString(betabasicfiles[k]));
    romlabels_->setText(QString::fromStdString(romlabelsfile));
    autoexplode_->setChecked(explodeafterloading);
    autoselectscreen_->setChecked(selectfirstscreen);
    seescreens_->setChecked(screens6912);
    autoexpand_->setChecked(autoexpand);
    pzxcompatibility_->setChecked(pzxcompatibility);
    autoexpandvalues_->setText(toqstring(autoexpandsizes));
    // Enables or disables the sizes edit to match the loaded check state, since setChecked does
    // not emit clicked.
    autoexpand_CheckBoxClick();
    // Any layout other than 1 or 2 selects small icons, so 5 shows as small and comes back as 0 on
    // OK.
    layoutmedium_->setChecked(layout == 1);
    layoutlarge_->setChecked(layout == 2);
    layoutsmall_->setChecked(layout != 1 && layout != 2);
    // The spin box clamps to 0 through 1,000,000, so a negative undo range shows as 0 and is
    // returned as 0 on OK.
    undorange_->setValue(undorange);

    // Without a modal callback, or on any result but Accepted, nothing is written back and the
    // caller's values, apart from the resized vector, stay as they were.
    if (!OnShowModal || OnShowModal(*this) != QDialog::Accepted)
        return false;
    // The one-decimal value is cut toward zero, so 12.7 is stored as 12.
    undorange = static_cast<int32_t>(std::trunc(undorange_->value()));
    explodeafterloading = autoexplode_->isChecked();
    selectfirstscreen = autoselectscreen_->isChecked();
    screens6912 = seescreens_->isChecked();
    autoexpand = autoexpand_->isChecked();
    // The sizes text is returned untrimmed, unlike the file names below.
    autoexpandsizes = fromqstring(autoexpandvalues_->text());
    // The name in the edit, typed or chosen: what the user sees is what counts.
    romlabelsfile = romlabels_->text().trimmed().toStdString();
    pzxcompatibility = pzxcompatibility_->isChecked();
    // The inverse of the mapping above: medium is 1, large 2, anything else 0.
    layout = layoutmedium_->isChecked() ? 1 : layoutlarge_->isChecked() ? 2 : 0;
    for (size_t k = 0; k < betabasicedits_.size(); ++k)
        betabasicfiles[k] = betabasicedits_[k]->text().trimmed().toStdString();
    return true;
}

void Toptionsform::keyPressEvent(QKeyEvent* event)
{
    // The help key is handled first; every other key, Escape included, takes QDialog's usual
    // handling.
    if (handlehelpkey(this, event))
        return;
    QDialog::keyPressEvent(event);
}
