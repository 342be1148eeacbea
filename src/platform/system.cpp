// Linux answers to the program's questions about its system.
#include "platform/system.h"

#include "common/cp1252.h"
#include "common/memorystream.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

// ---- Program folder ---------------------------------------------------------

std::string programfolder()
{
    static const std::string folder = [] {
        char buf[PATH_MAX + 1];
        ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
        std::string path;
        if (n > 0)
            path.assign(buf, static_cast<size_t>(n));
        else if (char* cwd = getcwd(buf, sizeof buf))
            path = std::string(cwd) + "/program";
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    }();
    return folder;
}

// ---- Temporary folder -------------------------------------------------------

namespace {

// True when path is a real folder (not a link) owned by us and closed to others.
bool isprivatefolder(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Makes the folder (0700) when missing; true when it is then private.
bool makeprivatefolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isprivatefolder(path);
}

}  // namespace

std::string absoluteenvironment(const char* name)
{
    const char* v = std::getenv(name);
    if (v && v[0] == '/') {
        std::string s = removetrailingbackslashes(v);
        return s == "/" ? std::string() : s;
    }
    return std::string();
}

std::string gettempdirectory()
{
    std::string runtime = absoluteenvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && isprivatefolder(runtime) && makeprivatefolder(runtime + "/tamsel"))
        return runtime + "/tamsel/";

    std::string base = absoluteenvironment("TMPDIR");
    if (base.empty())
        base = "/tmp";
    std::string fixed = base + "/tamsel-" + std::to_string(geteuid());
    if (makeprivatefolder(fixed))
        return fixed + "/";

    // The fixed name is taken by someone else or open to others: use a fresh
    // folder of our own for the rest of this run.
    static std::string fallback;
    if (!fallback.empty() && fallback.compare(0, fixed.size() + 1, fixed + "-") == 0 && isprivatefolder(fallback))
        return fallback + "/";
    std::string pattern = fixed + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::string();
    fallback = pattern;
    return fallback + "/";
}

// ---- Command line -----------------------------------------------------------

namespace {

bool commandlineset = false;
TStringList commandline;

const char* const knownswitches[] = {"WRITEPROTECTION", "ASDIALOG", "INOSTREL"};

struct Tcommandelement {
    bool isswitch = false;
    bool hasvalue = false;  // exactly one "="
    std::string name;
    std::string value;
};

Tcommandelement parseelement(const std::string& argument, const std::string& wanted)
{
    Tcommandelement e;
    std::string t = trim(argument);
    bool dashes = t.compare(0, 2, "--") == 0;
    if (!dashes && (t.empty() || t[0] != '/'))
        return e;
    std::string body = t.substr(dashes ? 2 : 1);
    size_t eq = body.find('=');
    e.name = trim(body.substr(0, eq));
    if (!dashes) {
        bool known = !wanted.empty() && sametext(e.name, wanted);
        for (const char* k : knownswitches)
            known = known || sametext(e.name, k);
        if (!known)
            return e;  // an absolute path, not a switch
    }
    e.isswitch = true;
    if (eq != std::string::npos && body.find('=', eq + 1) == std::string::npos) {
        e.hasvalue = true;
        e.value = trim(body.substr(eq + 1));
    }
    return e;
}

// The arguments as command-line elements. A switch typed as separate words
// ("/ INOSTREL = YES" gives the shell four arguments) is joined back into one
// element: from an argument that starts with "/", up to three following words
// are taken when together they make a known switch with a value.
TStringList commandelements(const TStringList& arguments, const std::string& wanted)
{
    TStringList elements;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string first = trim(arguments[i]);
        size_t take = 0;  // further words joined to arguments[i]
        if (!first.empty() && first[0] == '/') {
            Tcommandelement alone = parseelement(arguments[i], wanted);
            if (!(alone.isswitch && alone.hasvalue && !alone.value.empty())) {
                std::string joined = arguments[i];
                size_t emptyvalue = 0;
                for (size_t k = 1; k <= 3 && i + k < arguments.size(); ++k) {
                    joined += " " + arguments[i + k];
                    Tcommandelement e = parseelement(joined, wanted);
                    if (!e.isswitch || !e.hasvalue)
                        continue;
                    if (!e.value.empty()) {
                        take = k;
                        break;
                    }
                    emptyvalue = k;  // "/ NAME =" with nothing after it yet
                }
                if (take == 0 && !alone.hasvalue)
                    take = emptyvalue;
            }
        }
        std::string element = arguments[i];
        for (size_t k = 1; k <= take; ++k)
            element += " " + arguments[i + k];
        elements.push_back(element);
        i += take;
    }
    return elements;
}

}  // namespace

void setcommandline(int argc, const char* const* argv)
{
    TStringList args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    setcommandline(args);
}

void setcommandline(const TStringList& arguments)
{
    commandline = arguments;
    commandlineset = true;
}

const TStringList& commandlinearguments()
{
    if (!commandlineset) {
        std::string bytes;
        readwholefile("/proc/self/cmdline", bytes);
        TStringList args;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\0', start);
            if (end == std::string::npos)
                end = bytes.size();
            args.emplace_back(bytes, start, end - start);
            start = end + 1;
        }
        if (!args.empty())
            args.erase(args.begin());
        setcommandline(args);
    }
    return commandline;
}

bool getcommandlineparameter(const TStringList& arguments, const std::string& name, std::string& value)
{
    value.clear();
    std::string wanted = trim(name);
    if (wanted.empty()) {
        TStringList parts;
        for (const std::string& a : commandelements(arguments, wanted))
            if (!parseelement(a, std::string()).isswitch)
                parts.push_back(a);
        value = trim(joinstringswithchar(parts, ' '));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = trim(value.substr(1, value.size() - 2));
        return true;
    }
    for (const std::string& a : commandelements(arguments, wanted)) {
        Tcommandelement e = parseelement(a, wanted);
        if (e.isswitch && e.hasvalue && sametext(e.name, wanted)) {
            value = e.value;
            return true;
        }
    }
    return false;
}

bool getcommandlineparameter(const std::string& name, std::string& value)
{
    return getcommandlineparameter(commandlinearguments(), name, value);
}

// ---- Files ------------------------------------------------------------------

std::string getshortfilename(const std::string& filename)
{
    struct stat st;
    if (filename.empty() || stat(filename.c_str(), &st) != 0)
        return std::string();
    return filename;
}

void clearreadonlyattribute(const std::string& filename)
{
    struct stat st;
    if (stat(filename.c_str(), &st) != 0)
        return;
    if (!(st.st_mode & S_IWUSR))
        chmod(filename.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

bool getfilesize(const std::string& filename, int64_t& size, bool /*clearreadonly*/)
{
    return whyunreadable(filename, size) == ur_none;
}

Tunreadable whyunreadable(const std::string& filename, int64_t& size)
{
    size = 0;
    // Non-blocking, so that a named pipe given as a file cannot hang the open.
    int fd = openforreading(filename, O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        // A folder the user may not read is a folder all the same.
        if (stat(filename.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return ur_folder;
        switch (error) {
        case ENOENT:
            // The name itself is there: a link to nothing.
            return lstat(filename.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ur_danglinglink : ur_missing;
        case ENOTDIR:
            return ur_missing;
        case EACCES:
        case EPERM:
            return ur_denied;
        case EISDIR:
            return ur_folder;
        case ENXIO:
        case ENODEV:
            return ur_notplain;
        case ELOOP:
            return ur_linkloop;
        default:
            return ur_other;
        }
    }
    struct stat st;
    const bool found = fstat(fd, &st) == 0;
    close(fd);
    if (!found)
        return ur_other;
    if (S_ISDIR(st.st_mode))
        return ur_folder;
    if (!S_ISREG(st.st_mode))
        return ur_notplain;
    size = static_cast<int64_t>(st.st_size);
    return ur_none;
}

// ---- System version ---------------------------------------------------------

bool getosversioninfo(Tosversioninfo& info)
{
    info = Tosversioninfo();
    utsname u;
    if (uname(&u) != 0)
        return false;
    uint32_t numbers[3] = {0, 0, 0};
    const char* p = u.release;
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        bool any = false;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            any = true;
            ++p;
            if (v > 100000000)
                break;
        }
        if (!any)
            break;
        numbers[i] = v;
        if (*p != '.')
            break;
        ++p;
    }
    info.size = 156;
    info.majorversion = numbers[0];
    info.minorversion = numbers[1];
    info.buildnumber = numbers[2];
    info.platformid = 2;
    info.csdversion = (std::string(u.sysname) + " " + u.version).substr(0, 127);
    info.producttype = 1;
    return true;
}

uint32_t getosplatformid()
{
    Tosversioninfo info;
    return getosversioninfo(info) ? info.platformid : 0;
}
