// The registry on INI files. A registry key is a group of the settings file
// whose path components are the key names (with "%" and "/" escaped so that
// any name survives); a key that holds nothing yet keeps a marker entry "%"
// so that it exists, as an empty registry key does. A value is stored as
// text with its kind in front: "s:" Windows-1252 text as UTF-8, "i:" a
// decimal integer, "b:" hexadecimal bytes.
#include "platform/saferegistry.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "platform/settingsfile.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string userfolderoverride;
std::string systemfolderoverride;

const char* const keymarker = "%";
const char* const defaultvaluename = "%@";

// A registry name (Windows-1252) as one path component of the file's keys.
std::string escapename(std::string_view name)
{
    if (name.empty())
        return defaultvaluename;
    std::string utf8 = cp1252toutf8(name);
    std::string out;
    for (char c : utf8) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out.push_back(c);
    }
    return out;
}

std::string unescapename(const std::string& component)
{
    if (component == defaultvaluename)
        return std::string();
    std::string out;
    for (size_t i = 0; i < component.size(); ++i) {
        if (component[i] == '%' && component.compare(i, 3, "%25") == 0) {
            out.push_back('%');
            i += 2;
        } else if (component[i] == '%' && component.compare(i, 3, "%2F") == 0) {
            out.push_back('/');
            i += 2;
        } else {
            out.push_back(component[i]);
        }
    }
    return utf8tocp1252(out);
}

std::string joingroup(const std::string& group, const std::string& component)
{
    return group.empty() ? component : group + "/" + component;
}

std::vector<std::string> children(const Tsettingsfile& s, const std::string& group, bool groups)
{
    return groups ? s.childgroups(group) : s.childkeys(group);
}

// The existing child whose name equals component without regard to A-Z case.
bool findchild(const Tsettingsfile& s, const std::string& group, const std::string& component, bool groups,
               std::string& found)
{
    for (const std::string& name : children(s, group, groups)) {
        if (sametext(name, component)) {
            found = name;
            return true;
        }
    }
    return false;
}

std::string environmentfolder(const char* name)
{
    const char* v = std::getenv(name);
    if (v && v[0] == '/')
        return v;
    return std::string();
}

std::string homefolder()
{
    std::string home = environmentfolder("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

const char* const storename = "/Vorrekhaus/registry.ini";

// Says a text once a run for each file and kind of trouble.
bool firsttime(const std::string& path, char kind)
{
    static std::mutex guard;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> lock(guard);
    return said.insert(std::string(1, kind) + path).second;
}

// Why a file could not be read, in the program's words.
std::string readerrortext(int error)
{
    switch (error) {
    case EISDIR:
    case ENODEV: return "it is not a regular file";
    case EACCES:
    case EPERM: return "permission denied";
    case EFBIG: return "it is too large to be a settings file";
    default: return std::strerror(error);
    }
}

// What became of a settings file found damaged: a copy of it kept aside
// (its name), or none (empty): then nothing is written over it this run.
struct Tdamagedstore {
    std::string copy;
};

std::mutex damagedguard;
std::map<std::string, Tdamagedstore> damagedstores;

// Keeps the damaged file's bytes beside it, as NAME.damaged (or -2 to -9
// when that holds other bytes); the name of the copy, empty when none could
// be written.
std::string keepdamagedcopy(const std::string& path)
{
    std::string bytes;
    if (!readwholefile(path, bytes))
        return {};
    for (int n = 1; n <= 9; ++n) {
        const std::string copy = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        struct stat st {};
        if (::lstat(copy.c_str(), &st) == 0) {
            std::string held;
            if (S_ISREG(st.st_mode) && readwholefile(copy, held) && held == bytes)
                return copy;
            continue;
        }
        // Only this user may read the copy, as the settings themselves.
        if (writewholefile(copy, bytes, nullptr, wk_privatefile))
            return copy;
        return {};
    }
    return {};
}

// "line 7", "lines 3 and 9", "lines 3, 9, 12 and 4 more".
std::string linenumbers(const std::vector<int32_t>& lines)
{
    constexpr size_t shown = 5;
    std::string text = lines.size() == 1 ? "line " : "lines ";
    const size_t listed = std::min(lines.size(), shown);
    for (size_t k = 0; k < listed; ++k) {
        if (k > 0)
            text += k + 1 == listed && lines.size() <= shown ? " and " : ", ";
        text += std::to_string(lines[k]);
    }
    if (lines.size() > shown)
        text += " and " + std::to_string(lines.size() - shown) + " more";
    return text;
}

// A settings file of which some lines cannot be read is said once a run,
// with the lines: what can be read of it is used, the rest of the settings
// start from their defaults, and the damaged file is kept aside before the
// next write puts a sound one in its place (which holds no line left out).
// A file damaged again later in the run (another program wrote it) is kept
// aside again, unsaid. Where no copy can be kept, nothing is written over
// it this run.
void checkdamagedstore(const Tsettingsfile& settings, bool userstore)
{
    const std::string& path = settings.path();
    const std::vector<int32_t> damaged = settings.damagedlines();
    if (damaged.empty())
        return;
    std::string copy;
    {
        const std::lock_guard<std::mutex> lock(damagedguard);
        const bool said = damagedstores.count(path) != 0;
        copy = userstore ? keepdamagedcopy(path) : std::string();
        damagedstores[path] = {copy};
        if (said)
            return;
    }
    std::string text = "The settings file \"" + filenametext(path) + "\" is damaged: " + linenumbers(damaged) +
                       " cannot be read. The settings that can be read from it are used, the others start from "
                       "their defaults.";
    if (!userstore)
        text += " The program does not change this file.";
    else if (!copy.empty())
        text += " The damaged file is kept as \"" + filenametext(copy) +
                "\"; the settings are saved anew in its place.";
    else
        text += " No copy of the damaged file could be kept beside it, so the program keeps no changes to the "
                "settings this time.";
    showmessage(text, mk_warning);
}

// A file that cannot be read (the user may not read it, or no regular file
// stands at its name) is said once a run; its settings start from their
// defaults and nothing is written over it.
bool readablestore(const Tsettingsfile& settings)
{
    if (settings.readerror() == 0)
        return true;
    if (firsttime(settings.path(), 'r'))
        showmessage("The settings could not be read from \"" + filenametext(settings.path()) +
                        "\": " + readerrortext(settings.readerror()) +
                        ". The program goes on with its default settings and keeps no changes to them.",
                    mk_warning);
    return false;
}

// Whether writes may go to the file: not over a damaged file of which no
// copy could be kept.
bool writablestore(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(damagedguard);
    const auto found = damagedstores.find(path);
    return found == damagedstores.end() || !found->second.copy.empty();
}

}  // namespace

void TSafeRegistry::setstorefolders(const std::string& userfolder, const std::string& systemfolder)
{
    userfolderoverride = userfolder;
    systemfolderoverride = systemfolder;
}

std::string TSafeRegistry::storefile(Tregistryroot root)
{
    if (root == HKEY_CURRENT_USER) {
        if (!userfolderoverride.empty())
            return userfolderoverride + storename;
        std::string config = environmentfolder("XDG_CONFIG_HOME");
        if (config.empty())
            config = homefolder() + "/.config";
        return config + storename;
    }
    if (!systemfolderoverride.empty())
        return systemfolderoverride + storename;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs) {
        for (const std::string& dir : splitstrings(dirs, ':')) {
            struct stat st {};
            if (!dir.empty() && dir[0] == '/' && ::stat((dir + storename).c_str(), &st) == 0)
                return dir + storename;
        }
    }
    return std::string("/etc/xdg") + storename;
}

TSafeRegistry::TSafeRegistry() = default;

TSafeRegistry::~TSafeRegistry()
{
    closekey();
}

void TSafeRegistry::setrootkey(Tregistryroot root)
{
    if (root == root_)
        return;
    closekey();
    settings_.reset();
    root_ = root;
}

bool TSafeRegistry::ensuresettings()
{
    const std::string path = storefile(root_);
    if (!settings_ || settings_->path() != path)
        settings_ = settingsfileof(path);
    // Looked at before every opening: the file may have been replaced
    // meanwhile; what another program wrote is taken in.
    settings_->sync(false);
    if (!readablestore(*settings_)) {
        group_.clear();
        open_ = false;
        return false;
    }
    checkdamagedstore(*settings_, root_ == HKEY_CURRENT_USER);
    return true;
}

bool TSafeRegistry::sync()
{
    if (!settings_)
        return false;
    if (settings_->sync())
        return true;
    if (settings_->readerror() != 0)
        readablestore(*settings_);
    else if (firsttime(settings_->path(), 'w'))
        showmessage("The settings could not be saved in \"" + filenametext(settings_->path()) +
                        "\": " + writeerrortext(settings_->writeerror()) +
                        ". Changes to them last only until the program ends.",
                    mk_warning);
    return false;
}

bool TSafeRegistry::resolvegroup(const std::string& key, bool create, std::string& group) const
{
    if (!settings_)
        return false;
    bool absolute = !key.empty() && key[0] == '\\';
    std::string current = (absolute || !open_) ? std::string() : group_;
    for (const std::string& name : splitstrings(key, '\\')) {
        if (name.empty())
            continue;
        std::string component = escapename(name);
        std::string found;
        if (findchild(*settings_, current, component, true, found))
            current = joingroup(current, found);
        else if (create)
            current = joingroup(current, component);
        else
            return false;
    }
    group = current;
    return true;
}

bool TSafeRegistry::open(const std::string& key, bool cancreate, bool readonly)
{
    if (!ensuresettings())
        return false;
    std::string group;
    if (resolvegroup(key, false, group)) {
        group_ = group;
        open_ = true;
        readonly_ = readonly || root_ == HKEY_LOCAL_MACHINE;
        return true;
    }
    if (!cancreate || readonly || root_ == HKEY_LOCAL_MACHINE || !writablestore(storefile(root_)))
        return false;
    // Create every missing level with a marker, so each exists on its own.
    bool absolute = !key.empty() && key[0] == '\\';
    std::string current = (absolute || !open_) ? std::string() : group_;
    for (const std::string& name : splitstrings(key, '\\')) {
        if (name.empty())
            continue;
        std::string component = escapename(name);
        std::string found;
        if (findchild(*settings_, current, component, true, found)) {
            current = joingroup(current, found);
        } else {
            current = joingroup(current, component);
            settings_->setvalue(joingroup(current, keymarker), "");
        }
    }
    // A key that could not be written (said once) is there for the rest of
    // the run all the same, as are the values written into it.
    sync();
    group_ = current;
    open_ = true;
    readonly_ = false;
    return true;
}

bool TSafeRegistry::openkey(const std::string& key, bool cancreate)
{
    return open(key, cancreate, false);
}

bool TSafeRegistry::openkeyreadonly(const std::string& key)
{
    return open(key, false, true);
}

void TSafeRegistry::closekey()
{
    // What could not be written is tried once more.
    if (settings_ && settings_->pending())
        sync();
    group_.clear();
    open_ = false;
    readonly_ = false;
}

std::string TSafeRegistry::currentpath() const
{
    TStringList parts = splitstrings(group_, '/');
    for (std::string& p : parts)
        p = unescapename(p);
    return joinstringswithchar(parts, '\\');
}

bool TSafeRegistry::keyexists(const std::string& key) const
{
    const_cast<TSafeRegistry*>(this)->ensuresettings();
    std::string group;
    return resolvegroup(key, false, group);
}

std::string TSafeRegistry::valuekey(const std::string& name) const
{
    std::string component = escapename(name);
    std::string found;
    if (settings_ && findchild(*settings_, group_, component, false, found))
        return joingroup(group_, found);
    return joingroup(group_, component);
}

bool TSafeRegistry::valueexists(const std::string& name) const
{
    if (!open_ || !settings_)
        return false;
    std::string found;
    return findchild(*settings_, group_, escapename(name), false, found);
}

bool TSafeRegistry::deletevalue(const std::string& name)
{
    if (readonly_ || root_ == HKEY_LOCAL_MACHINE || !valueexists(name) || !writablestore(storefile(root_)))
        return false;
    settings_->remove(valuekey(name));
    return sync();
}

bool TSafeRegistry::deletekey(const std::string& key)
{
    if (readonly_ || root_ == HKEY_LOCAL_MACHINE || !ensuresettings() || !writablestore(storefile(root_)))
        return false;
    std::string group;
    if (!resolvegroup(key, false, group) || group.empty())
        return false;
    settings_->remove(group);
    return sync();
}

void TSafeRegistry::getvaluenames(TStringList& names) const
{
    names.clear();
    if (!const_cast<TSafeRegistry*>(this)->ensuresettings())
        return;
    for (const std::string& key : children(*settings_, group_, false))
        if (key != keymarker)
            names.push_back(unescapename(key));
}

void TSafeRegistry::getkeynames(TStringList& names) const
{
    names.clear();
    if (!const_cast<TSafeRegistry*>(this)->ensuresettings())
        return;
    for (const std::string& key : children(*settings_, group_, true))
        names.push_back(unescapename(key));
}

bool TSafeRegistry::readtyped(const std::string& name, char kind, std::string& payload) const
{
    if (!open_ || !settings_)
        return false;
    std::string found;
    if (!findchild(*settings_, group_, escapename(name), false, found))
        return false;
    // A hand-edited value with an unquoted comma comes back as a list, its
    // items joined by ", ".
    std::string s;
    if (!settings_->value(joingroup(group_, found), s))
        return false;
    if (s.size() < 2 || s[0] != kind || s[1] != ':')
        return false;
    payload = s.substr(2);
    return true;
}

bool TSafeRegistry::writetyped(const std::string& name, char kind, const std::string& payload)
{
    // Without an open key there is nowhere to write: the value would land
    // outside every key, where no reader looks.
    if (!open_ || readonly_ || root_ == HKEY_LOCAL_MACHINE || !settings_ || !writablestore(storefile(root_)))
        return false;
    settings_->setvalue(valuekey(name), std::string(1, kind) + ":" + payload);
    return sync();
}

bool TSafeRegistry::readstring(const std::string& name, std::string& value) const
{
    std::string payload;
    if (!readtyped(name, 's', payload))
        return false;
    value = utf8tocp1252(payload);
    return true;
}

bool TSafeRegistry::readinteger(const std::string& name, int32_t& value) const
{
    std::string payload;
    if (!readtyped(name, 'i', payload))
        return false;
    int32_t v = 0;
    auto r = std::from_chars(payload.data(), payload.data() + payload.size(), v);
    if (r.ec != std::errc() || r.ptr != payload.data() + payload.size())
        return false;
    value = v;
    return true;
}

bool TSafeRegistry::readbool(const std::string& name, bool& value) const
{
    int32_t v;
    if (!readinteger(name, v))
        return false;
    value = v != 0;
    return true;
}

bool TSafeRegistry::readbinarydata(const std::string& name, std::string& data) const
{
    std::string payload;
    if (!readtyped(name, 'b', payload) || payload.size() % 2 != 0)
        return false;
    std::string bytes;
    for (size_t i = 0; i < payload.size(); i += 2) {
        int64_t v = hextovalue(std::string_view(payload).substr(i, 2));
        if (v < 0)
            return false;
        bytes.push_back(static_cast<char>(v));
    }
    data = std::move(bytes);
    return true;
}

std::string TSafeRegistry::readstringdefault(const std::string& name, const std::string& defaultvalue) const
{
    std::string value;
    return readstring(name, value) ? value : defaultvalue;
}

int32_t TSafeRegistry::readintegerdefault(const std::string& name, int32_t defaultvalue) const
{
    int32_t value;
    return readinteger(name, value) ? value : defaultvalue;
}

bool TSafeRegistry::writestring(const std::string& name, std::string_view value)
{
    return writetyped(name, 's', cp1252toutf8(value));
}

bool TSafeRegistry::writeinteger(const std::string& name, int32_t value)
{
    return writetyped(name, 'i', std::to_string(value));
}

bool TSafeRegistry::writebool(const std::string& name, bool value)
{
    return writeinteger(name, value ? 1 : 0);
}

bool TSafeRegistry::writebinarydata(const std::string& name, std::string_view data)
{
    std::string hex;
    hex.reserve(data.size() * 2);
    for (unsigned char b : data)
        hex += inttohex(b, 2);
    return writetyped(name, 'b', hex);
}
