// The registry on INI files. A registry key is a QSettings group whose path
// components are the key names (with "%" and "/" escaped so that any name
// survives); a key that holds nothing yet keeps a marker entry "%" so that it
// exists, as an empty registry key does. A value is stored as text with its
// kind in front: "s:" Windows-1252 text as UTF-8, "i:" a decimal integer, "b:"
// hexadecimal bytes.
#include "platform/saferegistry.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <charconv>
#include <cstdlib>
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

QString qs(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// A registry name (Windows-1252) as one QSettings path component.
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

QStringList children(QSettings& s, const std::string& group, bool groups)
{
    if (!group.empty())
        s.beginGroup(qs(group));
    QStringList list = groups ? s.childGroups() : s.childKeys();
    if (!group.empty())
        s.endGroup();
    return list;
}

// The existing child whose name equals component without regard to A-Z case.
bool findchild(QSettings& s, const std::string& group, const std::string& component, bool groups,
               std::string& found)
{
    for (const QString& child : children(s, group, groups)) {
        std::string name = child.toStdString();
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

// QSettings opens its file with a plain blocking open: a named pipe there
// would hang the program for ever, a device would be read without end. Only
// a regular file (or none yet) is opened; anything else is said once per run.
bool usablestore(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    static std::mutex guard;
    static std::set<std::string> reported;
    bool first;
    {
        const std::lock_guard<std::mutex> lock(guard);
        first = reported.insert(path).second;
    }
    if (first)
        showmessage("The settings could not be read: \"" + utf8tocp1252(path) +
                        "\" is not a regular file. The program goes on with its default settings and keeps "
                        "no changes to them.",
                    mk_warning);
    return false;
}

// What became of a settings file found damaged: a copy of it kept aside
// (its name), or none (empty): then nothing is written over it this run.
struct Tdamagedstore {
    std::string copy;
};

std::mutex damagedguard;
std::map<std::string, Tdamagedstore> damagedstores;

// Whether the file holds these bytes.
bool holds(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

// Keeps the damaged file's bytes beside it, as NAME.damaged (or -2 to -9
// when that holds other bytes); the name of the copy, empty when none could
// be written.
std::string keepdamagedcopy(const std::string& path)
{
    QFile file(qs(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    for (int n = 1; n <= 9; ++n) {
        const std::string copy = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const QString name = qs(copy);
        if (QFileInfo::exists(name)) {
            if (holds(name, bytes))
                return copy;
            continue;
        }
        // Only this user may read the copy, as the settings themselves.
        if (writewholefile(copy, std::string_view(bytes.constData(), size_t(bytes.size())), nullptr,
                           wk_privatefile))
            return copy;
        return {};
    }
    return {};
}

// A settings file with lines that cannot be read (cut short, or bytes of
// something else) is said once a run: what can be read of it is used, the
// rest of the settings start from their defaults, and the damaged file is
// kept aside before the next write puts a sound one in its place. Where no
// copy can be kept, nothing is written over it this run.
void checkdamagedstore(QSettings& settings, const std::string& path, bool userstore)
{
    // The file is read on the first look into it; its status follows.
    (void)settings.childGroups();
    if (settings.status() != QSettings::FormatError)
        return;
    {
        const std::lock_guard<std::mutex> lock(damagedguard);
        if (damagedstores.count(path))
            return;
    }
    const std::string copy = userstore ? keepdamagedcopy(path) : std::string();
    {
        const std::lock_guard<std::mutex> lock(damagedguard);
        damagedstores[path] = {copy};
    }
    std::string text = "The settings file \"" + utf8tocp1252(path) +
                       "\" is damaged: the settings that can be read from it are used, the others start from "
                       "their defaults.";
    if (!userstore)
        text += " The program does not change this file.";
    else if (!copy.empty())
        text += " The damaged file is kept as \"" + utf8tocp1252(copy) +
                "\"; the settings are saved anew in its place.";
    else
        text += " No copy of the damaged file could be kept beside it, so the program keeps no changes to the "
                "settings this time.";
    showmessage(text, mk_warning);
}

// Whether what was set reached the file. A file found damaged keeps its
// status of a format error for the life of the store, also once it has
// been written anew: only a failed write counts.
bool written(const QSettings& settings)
{
    return settings.status() != QSettings::AccessError;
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
            if (!dir.empty() && dir[0] == '/' && QFileInfo::exists(qs(dir + storename)))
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
    // Looked at before every opening: the file may have been replaced meanwhile.
    if (!usablestore(storefile(root_))) {
        settings_.reset();
        group_.clear();
        open_ = false;
        return false;
    }
    if (!settings_) {
        settings_ = std::make_unique<QSettings>(qs(storefile(root_)), QSettings::IniFormat);
        checkdamagedstore(*settings_, storefile(root_), root_ == HKEY_CURRENT_USER);
    }
    return true;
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
    settings_->sync();  // takes in what another program wrote meanwhile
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
            settings_->setValue(qs(joingroup(current, keymarker)), QString());
        }
    }
    QDir().mkpath(QFileInfo(qs(storefile(root_))).absolutePath());
    settings_->sync();
    if (!written(*settings_))
        return false;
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
    // A sync reads the file again: it must still be one that may be opened.
    if (settings_ && usablestore(storefile(root_)))
        settings_->sync();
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
    settings_->remove(qs(valuekey(name)));
    settings_->sync();
    return written(*settings_);
}

bool TSafeRegistry::deletekey(const std::string& key)
{
    if (readonly_ || root_ == HKEY_LOCAL_MACHINE || !ensuresettings() || !writablestore(storefile(root_)))
        return false;
    std::string group;
    if (!resolvegroup(key, false, group) || group.empty())
        return false;
    settings_->remove(qs(group));
    settings_->sync();
    return written(*settings_);
}

void TSafeRegistry::getvaluenames(TStringList& names) const
{
    names.clear();
    if (!const_cast<TSafeRegistry*>(this)->ensuresettings())
        return;
    for (const QString& key : children(*settings_, group_, false)) {
        std::string k = key.toStdString();
        if (k != keymarker)
            names.push_back(unescapename(k));
    }
}

void TSafeRegistry::getkeynames(TStringList& names) const
{
    names.clear();
    if (!const_cast<TSafeRegistry*>(this)->ensuresettings())
        return;
    for (const QString& key : children(*settings_, group_, true))
        names.push_back(unescapename(key.toStdString()));
}

bool TSafeRegistry::readtyped(const std::string& name, char kind, std::string& payload) const
{
    if (!open_ || !settings_)
        return false;
    std::string found;
    if (!findchild(*settings_, group_, escapename(name), false, found))
        return false;
    QVariant v = settings_->value(qs(joingroup(group_, found)));
    // A hand-edited value with an unquoted comma comes back as a list.
    QString text = v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", "))
                                                                : v.toString();
    std::string s = text.toStdString();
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
    QDir().mkpath(QFileInfo(qs(storefile(root_))).absolutePath());
    settings_->setValue(qs(valuekey(name)), qs(std::string(1, kind) + ":" + payload));
    settings_->sync();
    return written(*settings_);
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
