// The program the desktop associates with a document, found the way the
// desktop finds it: xdg-mime names the document's type and that type's
// default application, whose desktop file's Exec line names the program.
// The programs asked are started with an argument list, never a shell. Kept
// apart from the system routines, which need no Qt, so that a program that
// uses only those (the assembler on the command line) carries no Qt.
#include "platform/association.h"
#include "platform/system.h"

#include "common/cp1252.h"
#include "common/utility.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a program with an argument list (never a shell) and answers its output,
// or empty when it cannot run, fails or takes too long.
std::string runforoutput(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::string();
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, arguments, QIODevice::ReadOnly);
    if (!p.waitForStarted(5000))
        return std::string();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return std::string();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::string();
    QByteArray out = p.readAllStandardOutput();
    std::string s(out.constData(), static_cast<size_t>(out.size()));
    size_t nl = s.find('\n');
    return trim(s.substr(0, nl));
}

// The first word of a desktop file's Exec line, quotes and escapes taken off.
std::string execprogram(const std::string& exec)
{
    std::string t = trim(exec);
    std::string word;
    if (!t.empty() && t[0] == '"') {
        for (size_t i = 1; i < t.size() && t[i] != '"'; ++i) {
            if (t[i] == '\\' && i + 1 < t.size())
                ++i;
            word.push_back(t[i]);
        }
    } else {
        word = t.substr(0, t.find_first_of(" \t"));
    }
    return word;
}

std::string findexecline(const std::string& desktopfile)
{
    TStringList lines;
    Ttextformat format;
    if (!readtextfile(desktopfile, lines, format))
        return std::string();
    bool inentry = false;
    for (const std::string& raw : lines) {
        std::string line = trim(raw);
        if (!line.empty() && line[0] == '[') {
            inentry = line == "[Desktop Entry]";
            continue;
        }
        if (!inentry)
            continue;
        size_t eq = line.find('=');
        if (eq != std::string::npos && trim(line.substr(0, eq)) == "Exec")
            return trim(line.substr(eq + 1));
    }
    return std::string();
}

// Desktop file ids map "-" to subfolders: "vendor-app.desktop" may live in
// applications/vendor/app.desktop.
std::string finddesktopfile(const std::string& id)
{
    TStringList dirs;
    std::string datahome = absoluteenvironment("XDG_DATA_HOME");
    if (datahome.empty()) {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/')
            datahome = std::string(home) + "/.local/share";
    }
    if (!datahome.empty())
        dirs.push_back(datahome);
    const char* datadirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& d : splitstrings(datadirs && *datadirs ? datadirs : "/usr/local/share:/usr/share", ':'))
        if (!d.empty() && d[0] == '/')
            dirs.push_back(d);
    for (const std::string& dir : dirs) {
        std::string candidate = id;
        while (true) {
            std::string path = dir + "/applications/" + candidate;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return path;
            size_t dash = candidate.find('-');
            if (dash == std::string::npos)
                break;
            candidate[dash] = '/';
        }
    }
    return std::string();
}

}  // namespace

bool findassociatedprogram(const std::string& document, const std::string& folder, std::string& program)
{
    program.clear();
    if (document.empty())
        return false;
    std::string path = document;
    std::string dir = removetrailingbackslashes(folder);
    if (path[0] != '/' && !dir.empty())
        path = dir == "/" ? "/" + path : dir + "/" + path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    std::string mimetype = runforoutput(QStringLiteral("xdg-mime"),
                                        {QStringLiteral("query"), QStringLiteral("filetype"), QString::fromStdString(path)});
    if (mimetype.empty())
        return false;
    std::string desktopid = runforoutput(QStringLiteral("xdg-mime"),
                                         {QStringLiteral("query"), QStringLiteral("default"), QString::fromStdString(mimetype)});
    if (desktopid.empty() || desktopid.find('/') != std::string::npos)
        return false;
    std::string desktopfile = finddesktopfile(desktopid);
    if (desktopfile.empty())
        return false;
    std::string exe = execprogram(findexecline(desktopfile));
    if (exe.empty())
        return false;
    std::string resolved;
    if (exe[0] == '/') {
        if (access(exe.c_str(), X_OK) == 0)
            resolved = exe;
    } else {
        resolved = QStandardPaths::findExecutable(QString::fromStdString(exe)).toStdString();
    }
    if (resolved.empty())
        return false;
    program = resolved;
    return true;
}
