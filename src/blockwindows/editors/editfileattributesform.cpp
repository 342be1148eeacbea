// The file-attribute dialog (see editfileattributesform.h).
#include "blockwindows/editors/editfileattributesform.h"

#include "controls/modalrun.h"
#include "uibase/apphelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int fileattributeshelpcontext = 242;

} // namespace

TEditFileAttributesForm::TEditFileAttributesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("editfileattributesform");
    setWindowTitle("Edit file attributes...");
    sethelpcontext(this, fileattributeshelpcontext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select the file attributes:", this));
    auto box = [&](const char* name, const char* caption) {
        auto* check = new QCheckBox(caption, this);
        check->setObjectName(name);
        layout->addWidget(check);
        return check;
    };
    ReadOnlyCheckBox = box("ReadOnlyCheckBox", "read-only (R)");
    HiddenCheckBox = box("HiddenCheckBox", "hidden (H)");
    ArchiveCheckBox = box("ArchiveCheckBox", "archive (A)");
    QDialogButtonBox* buttons = okcancelbuttons(*this);
    layout->addWidget(buttons);
}

bool TEditFileAttributesForm::execute(std::string& attributes, bool readonlyenabled, bool hiddenenabled,
                                      bool archiveenabled)
{
    const std::array<std::pair<QCheckBox*, bool>, 3> boxes = {
        {{ReadOnlyCheckBox, readonlyenabled}, {HiddenCheckBox, hiddenenabled}, {ArchiveCheckBox, archiveenabled}}};
    const char letters[] = "RHA";
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i].first->setChecked(attributes.find(letters[i]) != std::string::npos);
        boxes[i].first->setEnabled(boxes[i].second);
    }
    if (runmodal(*this) != QDialog::Accepted)
        return false;
    attributes.clear();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].first->isEnabled() && boxes[i].first->isChecked())
            attributes.push_back(letters[i]);
    return true;
}
