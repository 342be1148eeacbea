// The settings store that stands in for the Windows registry. Keys keep their
// registry names ("Software\Vorrekhaus\Tamsel\Settings") and live in INI files
// of the form QSettings reads and writes (settingsfile.h), written through
// the one safe save: HKEY_CURRENT_USER in
// $XDG_CONFIG_HOME/Vorrekhaus/registry.ini (~/.config by default), and
// HKEY_LOCAL_MACHINE, read-only, in Vorrekhaus/registry.ini of the first folder
// of $XDG_CONFIG_DIRS that has one (/etc/xdg by default). Every value carries
// its kind (string, integer, binary), so a read of the wrong kind is detected.
// Key and value names compare without regard to the case of A-Z, as the
// registry's do. No call throws: the plain reads answer false on failure and
// the ...default reads answer the caller's default. What cannot be read (a
// file the user may not read, no regular file, lines left out) and what
// cannot be written is said once a run for each file, naming it; a file that
// could not be read is never written over.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Tsettingsfile;

enum Tregistryroot { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class TSafeRegistry {
public:
    TSafeRegistry();
    ~TSafeRegistry();
    TSafeRegistry(const TSafeRegistry&) = delete;
    TSafeRegistry& operator=(const TSafeRegistry&) = delete;

    // Changing the root closes the open key.
    Tregistryroot rootkey() const { return root_; }
    void setrootkey(Tregistryroot root);

    // Opens a key: a name starting with "\" from the root, any other relative
    // to the open key. With cancreate, missing keys are created (never under
    // HKEY_LOCAL_MACHINE, which is read-only).
    bool openkey(const std::string& key, bool cancreate);
    // Opens an existing key for reading; every write then fails.
    bool openkeyreadonly(const std::string& key);
    // Writes what is pending and closes the key.
    void closekey();
    bool hasopenkey() const { return open_; }
    // The open key's path, "\"-separated, without a leading "\".
    std::string currentpath() const;

    bool keyexists(const std::string& key) const;
    bool valueexists(const std::string& name) const;
    bool deletevalue(const std::string& name);
    // Deletes the key with all its subkeys and values.
    bool deletekey(const std::string& key);
    void getvaluenames(TStringList& names) const;
    void getkeynames(TStringList& names) const;

    // Reads that answer false when the value is missing or of another kind.
    bool readstring(const std::string& name, std::string& value) const;
    bool readinteger(const std::string& name, int32_t& value) const;
    bool readbool(const std::string& name, bool& value) const;  // an integer, not 0
    bool readbinarydata(const std::string& name, std::string& data) const;

    // Reads that never fail: the default for a missing value, a value of
    // another kind, no open key, or any other failure.
    std::string readstringdefault(const std::string& name, const std::string& defaultvalue) const;
    int32_t readintegerdefault(const std::string& name, int32_t defaultvalue) const;

    // Writes into the open key; false without one, read-only, or when the
    // file cannot be written. Texts are Windows-1252 bytes.
    bool writestring(const std::string& name, std::string_view value);
    bool writeinteger(const std::string& name, int32_t value);
    bool writebool(const std::string& name, bool value);
    bool writebinarydata(const std::string& name, std::string_view data);

    // Where the two roots are kept. Tests point both at a temporary folder; an
    // empty folder returns to the standard locations.
    static void setstorefolders(const std::string& userfolder, const std::string& systemfolder);
    static std::string storefile(Tregistryroot root);

private:
    bool open(const std::string& key, bool cancreate, bool readonly);
    bool ensuresettings();
    // Takes in what another program wrote and writes what was changed;
    // false when the change could not be written (said once).
    bool sync();
    // The settings file's group of a key path relative to the open key or absolute;
    // false when it does not exist (or cannot be created).
    bool resolvegroup(const std::string& key, bool create, std::string& group) const;
    std::string valuekey(const std::string& name) const;
    bool readtyped(const std::string& name, char kind, std::string& payload) const;
    bool writetyped(const std::string& name, char kind, const std::string& payload);

    Tregistryroot root_ = HKEY_CURRENT_USER;
    std::shared_ptr<Tsettingsfile> settings_;
    std::string group_;  // the open key as a group of the settings file
    bool open_ = false;
    bool readonly_ = false;
};
