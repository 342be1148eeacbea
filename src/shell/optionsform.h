// The options dialog: a tree of pages on the left (assembler, block, screen
// detection, display and applications settings), the page on the right, OK
// and Cancel below. The caller's settings come in by reference, fill the
// controls, and go back only when the dialog closes with OK; the dialog
// stores nothing itself. Its Applications page holds the execution options
// (the association table), whose edits count at once and are saved when the
// dialog is destroyed, OK or not; its Beta BASIC page names the user's own
// Beta BASIC tape files. The editor and display pages take no input.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

    // True on OK, when the values have been written back. betabasicfiles
    // holds the Beta BASIC tape file of each interpreter version, in the
    // order of betabasicsettings().
    bool execute(bool& explodeafterloading, bool& selectfirstscreen, bool& screens6912, bool& autoexpand,
                 std::string& autoexpandsizes, bool& pzxcompatibility, std::string& romlabelsfile, int& layout,
                 int32_t& undorange, std::vector<std::string>& betabasicfiles);

    TExecutionOptionsForm* executionoptions() const { return executionform_; }
    TDialogResizing* resizer() const { return resizer_; }
    // The page a tree node shows.
    void SettingsTreeChange();
    void autoexpand_CheckBoxClick();
    // After the browse dialog: the chosen name, told when no such file exists.
    void RomLabelsEditAfterDialog(const std::string& name);

    // After the browse dialog of a Beta BASIC file (index in the order of
    // the versions): the chosen name, checked for what the loaders take
    // from it, told when it lacks something.
    void BetaBasicEditAfterDialog(int index, const std::string& name);

    // Runs the dialog modally (tests answer it themselves).
    std::function<int(Toptionsform&)> OnShowModal;
    // The browse dialog of the ROM labels file; empty when cancelled.
    std::function<std::string(const std::string& current)> OnChooseRomLabelsFile;
    // The browse dialog of a Beta BASIC file, for the version ("3.1").
    std::function<std::string(const std::string& version, const std::string& current)> OnChooseBetaBasicFile;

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
    std::vector<QLineEdit*> betabasicedits_;
    TExecutionOptionsForm* executionform_;
    TDialogResizing* resizer_;
};
