// Tamsel: a Z80 assembler with the framework of Spectrum files around it.
// The program's entry: the application object, the message boxes and the
// progress window behind the core's interfaces, the help pages, and the forms
// in their order (main window first, the application's main form, then the
// progress window); the message loop runs until the main window closes.
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "platform/archives.h"
#include "platform/familytransport.h"
#include "platform/system.h"
#include "shell/mainform.h"
#include "shell/progressbarform.h"
#include "uibase/apphelpers.h"
#include "uibase/messagebox.h"
#include "uibase/windowsettings.h"

#include <QFileInfo>

namespace {

// The help pages ship beside the program, or in the installed data folder.
std::string findhelpfile()
{
    const std::string folder = programfolder();
    for (const std::string& candidate : {folder + "help/index.html", folder + "../share/tamsel/help/index.html"})
        if (QFileInfo::exists(QString::fromStdString(candidate)))
            return candidate;
    return folder + "help/index.html";
}

} // namespace

int main(int argc, char* argv[])
{
    // A save past the file-size limit fails with a message instead of
    // ending the program.
    ignorefilesizesignal();
    TApplication app(argc, argv);
    QApplication::setApplicationName("Tamsel");
    // No display name: Qt would append it to every caption, which already
    // begins with the program's name.
    QApplication::setOrganizationName("Vorrekhaus");
    QApplication::setApplicationVersion(TAMSEL_VERSION);
    setcommandline(argc, argv);

    // Every window stays on its screen, also when it grows.
    keepwindowsonscreen();
    TMessageBoxSink messageboxes;
    installmessagesink(&messageboxes);
    sethelpfile(findhelpfile());
    // Archive members extracted by copies of the program that were killed
    // are removed; the main window clears this run's own when it closes.
    createtempfolder();
    // So are the sockets and window descriptions of copies that were killed.
    removestalefamilyfiles();

    int result;
    {
        Tmainform mainform;
        TProgressbarForm progressform;
        progressform.setmainwindow(&mainform);
        installprogress(&progressform);
        mainform.show();
        result = app.exec();
        installprogress(nullptr);
    }
    installmessagesink(nullptr);
    return result;
}
