// The header changer's dialog (see headerchangerform.h).
#include "blockwindows/editors/headerchangerform.h"

#include "controls/modalrun.h"
#include "controls/rgbapixmap.h"
#include "model/blocktypes.h"
#include "model/machinestate.h"
#include "model/spectrumblockimages.h"
#include "uibase/apphelpers.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int headerchangerhelpcontext = 260;
constexpr int groupiconsize = 32;

struct Theadergroupitem {
    const char* caption;
    uint8_t code;
    uint16_t icon;  // the block type whose icon stands for the group
};
constexpr std::array<Theadergroupitem, 4> headergroupitems = {{
    {"tape headers", hg_tape, tapeprogramheader},
    {"DSK headers", hg_plus3dos, dskprogramheader},
    {"TRD/SCL headers", hg_trdos, trdprogramheader},
    {"MGT/IMG headers", hg_mgt, mgtprogramheader},
}};

QIcon groupicon(uint16_t type)
{
    return QIcon(rgbatopixmap(TSpectrumBlockImages::drawblockicon(type, groupiconsize)));
}

} // namespace

THeaderChangerForm::THeaderChangerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("headerchangerform");
    setWindowTitle("Header changer...");
    sethelpcontext(this, headerchangerhelpcontext);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        "Please select one of the destination file group the headers should be changed to...", this);
    label->setWordWrap(true);
    layout->addWidget(label);
    GroupList = new QListWidget(this);
    GroupList->setObjectName("GroupList");
    GroupList->setViewMode(QListView::IconMode);
    GroupList->setIconSize(QSize(groupiconsize, groupiconsize));
    GroupList->setMovement(QListView::Static);
    GroupList->setResizeMode(QListView::Adjust);
    GroupList->setGridSize(QSize(120, 72));
    for (const Theadergroupitem& item : headergroupitems) {
        auto* row = new QListWidgetItem(groupicon(item.icon), item.caption, GroupList);
        row->setData(Qt::UserRole, int(item.code));
    }
    layout->addWidget(GroupList, 1);
    QDialogButtonBox* buttons = okcancelbuttons(*this);
    connect(GroupList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(540, 200);
}

bool THeaderChangerForm::execute(int& groupcode)
{
    GroupList->setCurrentRow(-1);
    GroupList->clearSelection();
    for (int row = 0; row < GroupList->count(); ++row)
        if (GroupList->item(row)->data(Qt::UserRole).toInt() == groupcode)
            GroupList->setCurrentRow(row);
    if (runmodal(*this) != QDialog::Accepted)
        return false;
    const QListWidgetItem* item = GroupList->currentItem();
    if (!item || !item->isSelected())
        return false;
    groupcode = item->data(Qt::UserRole).toInt();
    return true;
}
