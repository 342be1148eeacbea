// Execution options: which outside program runs a file (an emulator, a
// viewer, any tool). An association table holds one standard record for every
// file and special records for single extensions, each with an application,
// its parameters and a start directory; placeholders in them stand for parts
// of the application's path (the program the desktop associates with the
// file) and of the file's path. The table lives in the settings under
// "Software\Vorrekhaus\Applications", shared by the family's programs; the
// user edits it on the Applications page of the options dialog, whose
// TExecutionOptionsForm holds it until the program ends (and saves it then).
//
// Running a file never goes through a shell: the program and each argument
// are handed to the system as a list. The parameters are split into arguments
// first (blanks separate them, double quotes keep blanks inside one, two
// double quotes inside quotes stand for one) and the placeholders are
// replaced inside each argument, so a file name with blanks, quotes or ";"
// stays one argument. A replacement is never searched for placeholders again.
// Settings written on Windows are ported: "\" in the application and start
// directory texts is "/", and a path on a drive letter is refused with a
// message, as no such drive exists here. There are no 8.3 names: a short
// form is the path itself, empty when the file does not exist.
#pragma once

#include "common/utility.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TDatabaseGrid;
class TElidedLabel;
class TSafeRegistry;

constexpr int variablecount = 16;
// The placeholders, matched without regard to letter case: file, directory,
// path (directory and "/"), full path of the application's short and long
// path, then of the destination file's.
extern const char* const variablenames[variablecount];
// The menu captions of the four parts.
extern const char* const variablecaptions[4];
constexpr int applicationshelpcontext = 60;

// Expands the placeholders of value: application is the program's path,
// destination the file's path.
void replacevariables(std::string& value, const std::string& application, const std::string& destination);
// Parameters split into arguments (see above).
TStringList splitparameters(const std::string& parameters);
// A path stored on Windows: "\" becomes "/" (the rest stays).
std::string portpathtext(const std::string& text);
// "C:\..." or "c:/...": a path no drive of this system holds.
bool isdriveletterpath(const std::string& text);

// What a run comes to.
enum Texecuteresult : uint8_t { er_started, er_noapplication, er_windowspath, er_notstarted, er_count };
extern const char* const executemessages[er_count];

struct Texternalcommand {
    std::string program;
    TStringList arguments;
    std::string directory;
    bool operator==(const Texternalcommand&) const = default;
};

// Starts the command detached: the program with its argument list, in the
// directory when one is given. A program that is a document (a file without
// the right to run that is no script or executable) is opened by the
// desktop (xdg-open) as the system's "open" verb would. The message says
// what went wrong, naming the program and why (empty when started). A
// program started joins startedprograms() (platform/startedprocess.h).
Texecuteresult startexternalcommand(const Texternalcommand& command, std::string& message);

// The question about the programs started that still run when this program
// ends, and what is said of those that could not be ended.
enum Tstartedprogrammessage : uint8_t { spm_stillrun, spm_notended, spm_count };
const char* startedprogrammessage(Tstartedprogrammessage code);
// Programs started that still run are not left behind unasked: Yes ends
// them, No leaves them running, Cancel answers false (the program stays).
bool querystartedprograms();

class TExecutionOptionsForm : public QWidget {
    Q_OBJECT
public:
    // Builds the tables and reads the association table from the settings.
    explicit TExecutionOptionsForm(QWidget* parent = nullptr);
    // Saves the association table.
    ~TExecutionOptionsForm() override;

    // What to run for a file: its extension's record (the standard one when
    // it has none), with the placeholders replaced. file becomes the target
    // of a symbolic link. tolerant: a file without an associated program is
    // no failure. True when any of the three results is not empty.
    bool getapplication(std::string& file, std::string& application, std::string& parameters,
                        std::string& startdirectory, bool tolerant);
    // Application, a blank and the parameters; empty when there is nothing.
    std::string getcommandline(const std::string& file);
    // The same record as a command to start: parameters split, then filled.
    bool getexternalcommand(std::string& file, Texternalcommand& command, bool tolerant);
    // Runs the program for a file; the message when it could not.
    Texecuteresult runfile(const std::string& file, std::string& message);

    // The first special record (2..) whose extension is this one (letter case
    // ignored); 1 for an empty or unknown extension.
    int findextension(const std::string& extension) const;
    void loadapplications(TSafeRegistry& registry);
    void saveapplications(TSafeRegistry& registry);
    void fillformattables();
    void updatepreview(int row);

    TDatabaseGrid* applicationstable() const { return applicationstable_; }
    TDatabaseGrid* formatstable() const { return formatstable_; }
    TElidedLabel* previewlabel() const { return previewlabel_; }
    QMenu* variablemenu() const { return variablemenu_; }
    // The placeholder menu for the current cell (empty outside the three
    // columns it serves).
    void buildvariablemenu();
    void insertvariableclick(const std::string& caption);

    QAction *AddRecordAction, *CopyRecordAction, *DeleteAction;

    // Where the program the desktop associates with a file comes from
    // (findassociatedprogram unless replaced).
    std::function<bool(const std::string& document, const std::string& folder, std::string& program)>
        OnFindAssociatedProgram;
    // The choosers of the "..." button; an empty answer changes nothing.
    std::function<std::string()> OnChooseApplication;
    std::function<std::string()> OnChooseDirectory;
    // The menu is shown here (tests replace it); by default it pops up.
    std::function<void(QMenu& menu, const QPoint& global)> OnPopupMenu;

private:
    void AddRecordActionExecute();
    void CopyRecordActionExecute();
    void DeleteActionExecute();
    void ApplicationsTableCellPositionChanged(int column, int row);
    void ApplicationsTableCellValueChanged(int column, int row, const std::string& name);
    void searchfolder_buttonClick();
    void addvariablemenu(QMenu* menu, const char* caption, int first);
    void setdenied(int row);
    bool lookupcommand(std::string& file, int& row, std::string& associated, bool tolerant);

    TDatabaseGrid* applicationstable_;
    TDatabaseGrid* formatstable_;
    QComboBox* combobox_;
    QToolButton* searchbutton_;
    TElidedLabel* previewlabel_;
    QMenu* variablemenu_;
};
