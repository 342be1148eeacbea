// Tamsel: a Z80 assembler with the framework of Spectrum files around it.
// The program's entry: sets up the application object and opens the main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tamsel");
    QApplication::setOrganizationName("Vorrekhaus");
    QApplication::setApplicationVersion(TAMSEL_VERSION);

    QMainWindow window;
    window.setObjectName("mainform");
    window.setWindowTitle("Tamsel    ");
    window.resize(900, 600);
    window.show();
    return app.exec();
}
