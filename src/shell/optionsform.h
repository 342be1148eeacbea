// The options dialog: a tree of pages on the left (assembler, block, screen
// detection, display and applications settings), the page on the right, OK
// and Cancel below. The caller's settings come in by reference, fill the
// controls, and go back only when the dialog closes with OK; the dialog
// stores nothing itself. Its Applications page holds the execution options
// (the association table), whose edits count at once and are saved when the
// dialog is destroyed, OK or not. The editor and display pages take no input.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class TDialogResizing;
class TExecutionOptionsForm;

constexpr int optionshelpcontext = 160;

class Toptionsform : public QDialog {
    Q_OBJECT
public:
    explicit Toptionsform(QWidget* parent = nullptr);
    ~Toptionsform() override;

    // True on OK, when the values have been written back.
    bool execute(bool& explodeafterloading, bool& selectfirstscreen, bool& screens6912, bool& autoexpand,
                 std::string& autoexpandsizes, bool& pzxcompatibility, std::string& romlabelsfile, int& layout,
                 int32_t& undorange);

    TExecutionOptionsForm* executionoptions() const { return executionform_; }
    TDialogResizing* resizer() const { return resizer_; }
    // The page a tree node shows.
    void SettingsTreeChange();
    void autoexpand_CheckBoxClick();
    // After the browse dialog: the chosen name, told when no such file exists.
    void RomLabelsEditAfterDialog(const std::string& name);

    // Runs the dialog modally (tests answer it themselves).
    std::function<int(Toptionsform&)> OnShowModal;
    // The browse dialog of the ROM labels file; empty when cancelled.
    std::function<std::string(const std::string& current)> OnChooseRomLabelsFile;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makepage(const char* name, const char* title);

    QTreeWidget* tree_;
    QStackedWidget* pages_;
    QCheckBox *autoexplode_, *pzxcompatibility_, *seescreens_, *autoexpand_, *autoselectscreen_;
    QLineEdit *autoexpandvalues_, *romlabels_;
    QToolButton* romlabelsbrowse_;
    QRadioButton *layoutsmall_, *layoutmedium_, *layoutlarge_;
    QDoubleSpinBox* undorange_;
    TExecutionOptionsForm* executionform_;
    TDialogResizing* resizer_;
};
