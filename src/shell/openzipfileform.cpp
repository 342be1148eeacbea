// The archive member chooser (see openzipfileform.h).
#include "shell/openzipfileform.h"

#include "common/messages.h"
#include "controls/modalrun.h"
#include "controls/viewfit.h"
#include "model/loadmessagesink.h"
#include "uibase/apphelpers.h"
#include "uibase/textbridge.h"
#include "uibase/windowsettings.h"

#include <QAbstractFileIconProvider>
#include <QLayout>
#include <QActionGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int openzipfilehelpcontext = 105;

struct Tcolumnrow {
    const char* caption;
    int width;  // 0: the view's default
};
const Tcolumnrow columns[] = {
    {"File name:", 200}, {"Size:", 75}, {"Type:", 100}, {"Time:", 75}, {"Attrs:", 0}, {"CRC:", 80},
};
static_assert(std::size(columns) == TArchiveMemberModel::columncount);

QIcon membericon(const std::string& name)
{
    static const QAbstractFileIconProvider provider;
    return provider.icon(QFileInfo(QString::fromStdString(memberbasename(name))));
}

// Items of the icon and list views no wider than the view: a long name is
// cut in its middle there too, where it would make one item wider than
// any screen.
class Tfittingitems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(parent()))
            size.setWidth(std::min(size.width(), std::max(view->viewport()->width() - 8, 32)));
        return size;
    }
};

} // namespace

// ---- The member rows ---------------------------------------------------------------

void TArchiveMemberModel::setmembers(const TStringList& members)
{
    beginResetModel();
    members_ = members;
    endResetModel();
}

int TArchiveMemberModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(members_.size());
}

int TArchiveMemberModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columncount;
}

QVariant TArchiveMemberModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const std::string& line = members_[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return pathtoqstring(getfield(line, index.column() + mf_name, memberfieldseparator));
    if (role == Qt::DecorationRole && index.column() == cl_name)
        return membericon(getfield(line, mf_name, memberfieldseparator));
    if (role == Qt::TextAlignmentRole && index.column() == cl_size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant TArchiveMemberModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columncount)
        return QString(columns[section].caption);
    return QVariant();
}

// ---- The dialog --------------------------------------------------------------------

TOpenZipFileForm::TOpenZipFileForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("OpenZipFileForm");
    setWindowTitle("Open compressed file...");
    sethelpcontext(this, openzipfilehelpcontext);
    members = new TArchiveMemberModel(this);

    FileListView = new QTreeView(this);
    FileListView->setObjectName("FileListView");
    FileListView->setRootIsDecorated(false);
    FileListView->setModel(members);
    FileListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // A name cut for want of room keeps its start and its extension.
    FileListView->setTextElideMode(Qt::ElideMiddle);
    for (int c = 0; c < TArchiveMemberModel::columncount; ++c)
        if (columns[c].width)
            FileListView->setColumnWidth(c, columns[c].width);
    FileIconView = new QListView(this);
    FileIconView->setObjectName("FileIconView");
    FileIconView->setModel(members);
    FileIconView->setSelectionModel(FileListView->selectionModel());
    FileIconView->setSelectionMode(QAbstractItemView::SingleSelection);
    FileIconView->setTextElideMode(Qt::ElideMiddle);
    FileIconView->setItemDelegate(new Tfittingitems(FileIconView));
    views_ = new QStackedWidget(this);
    views_->addWidget(FileListView);
    views_->addWidget(FileIconView);

    auto* toolbar = new QToolBar(this);
    auto* group = new QActionGroup(this);
    auto action = [&](const char* name, const char* hint) {
        QAction* a = toolbar->addAction(hint);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { setview(a); });
        return a;
    };
    LargesymbolsAction = action("LargesymbolsAction", "large symbols");
    SmallsymbolsAction = action("SmallsymbolsAction", "small symbols");
    ListAction = action("ListAction", "list");
    DetailsAction = action("DetailsAction", "details");
    DetailsAction->setChecked(true);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    OKButton->setEnabled(false);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    connect(OKButton, &QPushButton::clicked, this, [this] {
        const QModelIndexList selected = FileListView->selectionModel()->selectedIndexes();
        if (!selected.isEmpty())
            choose(selected.first());
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FileListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TOpenZipFileForm::selectionchanged);
    connect(FileListView, &QAbstractItemView::doubleClicked, this, &TOpenZipFileForm::choose);
    connect(FileIconView, &QAbstractItemView::doubleClicked, this, &TOpenZipFileForm::choose);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(views_, 1);
    NotesLabel = new QLabel(this);
    NotesLabel->setObjectName("NotesLabel");
    NotesLabel->setWordWrap(true);
    NotesLabel->hide();
    layout->addWidget(NotesLabel);
    layout->addLayout(buttons);
    resize(620, 360);
}

void TOpenZipFileForm::setview(QAction* action)
{
    if (action == DetailsAction) {
        views_->setCurrentWidget(FileListView);
        return;
    }
    const bool icons = action != ListAction;
    FileIconView->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    const int size = action == LargesymbolsAction ? 32 : 16;
    FileIconView->setIconSize(QSize(size, size));
    views_->setCurrentWidget(FileIconView);
    // Large icons are laid out again after the switch.
    if (action == LargesymbolsAction)
        FileIconView->doItemsLayout();
}

void TOpenZipFileForm::selectionchanged()
{
    OKButton->setEnabled(FileListView->selectionModel()->hasSelection());
}

void TOpenZipFileForm::choose(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    chosen_ = memberofline(members->member(index.row()));
    accept();
}

void TOpenZipFileForm::setnotes(const std::string& notes)
{
    NotesLabel->setText(messagetoqstring(notes));
    NotesLabel->setVisible(!notes.empty());
}

Tarchivemember TOpenZipFileForm::chosen() const
{
    return chosen_;
}

void TOpenZipFileForm::fitcolumns()
{
    QHeaderView* header = FileListView->header();
    // The columns as wide as the members' texts (a time stamp is wider than
    // the design's 75 pixels).
    widencolumnstotexts(FileListView, header);
    // The list's room when the dialog is as wide as its screen lets it. A
    // name that fits it is shown whole (the other columns scroll into sight,
    // as in every list); names that cannot be shown whole on the screen at
    // all are cut in their middle, their column taking what the other
    // columns leave, so that those stay in sight (never less than the
    // design width, where the screen leaves no more). The stack of views is
    // laid out by the dialog before it is shown; the list fills it once shown.
    if (QLayout* outer = layout())
        outer->activate();
    const int beside = width() - views_->width();
    const int room = roomonscreen(this).width() - beside;
    const int frame = 2 * FileListView->frameWidth() +
                      FileListView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FileListView);
    const int name = header->sectionSize(TArchiveMemberModel::cl_name);
    const int others = widthforcolumns(FileListView, header) - name;
    if (name + frame > room)
        header->resizeSection(TArchiveMemberModel::cl_name,
                              std::max(room - others, columns[TArchiveMemberModel::cl_name].width));
    growforwidth(this, FileListView, widthforcolumns(FileListView, header));
}

Tarchivemember TOpenZipFileForm::execute(const std::string& archivename, const std::string& filter, QWidget* parent)
{
    Tcompressedfile archive;
    switch (archive.readdirectory(archivename, true, filter, true)) {
    case arl_listed:
        break;
    case arl_nomember:
        // An archive that merely holds nothing to open says so.
        if (archive.lasterror().empty()) {
            showmessage(archivelistmessages[arl_nomember], mk_information);
            return Tarchivemember();
        }
        // A listing that failed (damaged, unpacking beyond the cap) is a
        // failed read, said as every one is.
        [[fallthrough]];
    default:
        // Protected, or of a kind that cannot be read: the reason is named.
        showmessage(loadfailuretext(archivename, archive.lasterror()), mk_error);
        return Tarchivemember();
    }
    TOpenZipFileForm form(parent);
    form.members->setmembers(archive.members());
    form.setnotes(archive.listingnotes());
    form.fitcolumns();
    form.chosen_ = Tarchivemember();
    if (runmodal(form) != QDialog::Accepted)
        return Tarchivemember();
    return form.chosen();
}
