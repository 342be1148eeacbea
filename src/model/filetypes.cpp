// The table of the 87 file types and the dialog filters built from it.
#include "model/filetypes.h"

#include "model/spectrumfilename.h"

#include <vector>

namespace {

constexpr uint16_t fg(int group) { return filegroupbit(group); }

}  // namespace

const std::string_view filegroupnames[14] = {
    "All supported files",   "All snapshot files",      "All tape files",
    "All disk image files",  "All microdrive files",    "All picture files",
    "All screen files",      "All character set files", "All BASIC program files",
    "All BASin files",       "All text files",          "All compressed archives",
    "All Spectrum files",    "All files"};

// Row 24 stores "dsk" as its second extension but does not count it, so a
// ".dsk" name stays a +3 disk image.
const filetypedescriptor filetypetable[filetypecount] = {
    {"", 0, 0, {"", ""}},  // 0 no known type
    {"Simple tape files (*.tap;*.blk)", fg(2) | fg(12), 2, {"tap", "blk"}},  // 1
    {"Complex tape files (*.tzx)", fg(2) | fg(12), 1, {"tzx", ""}},  // 2
    {"Perfect tape files (*.pzx)", fg(2) | fg(12), 1, {"pzx", ""}},  // 3
    {"Z80 snapshot files (*.z80)", fg(1) | fg(12), 1, {"z80", ""}},  // 4
    {"Mirage Microdriver snapshots (*.sna)", fg(1) | fg(12), 1, {"sna", ""}},  // 5
    {"Spectaculator snapshot files (*.szx)", fg(1) | fg(12), 1, {"szx", ""}},  // 6
    {"ZIP-compressed files (*.zip)", fg(11), 1, {"zip", ""}},  // 7
    {"RAR-compressed files (*.rar)", fg(11), 1, {"rar", ""}},  // 8
    {"LZH-compressed files (*.lzh)", fg(11), 1, {"lzh", ""}},  // 9
    {"Microdrive files (*.mdr)", fg(4) | fg(12), 1, {"mdr", ""}},  // 10
    {"Screen files (*.scr)", fg(6) | fg(12), 1, {"scr", ""}},  // 11
    {"Timex Screen files (*.mlt)", fg(6) | fg(12), 1, {"mlt", ""}},  // 12
    {"SevenUp pictures (*.sev)", fg(5) | fg(12), 1, {"sev", ""}},  // 13
    {"Text/Ascii files (*.txt;*.asc)", fg(10) | fg(12), 2, {"txt", "asc"}},  // 14
    {"Poke files (*.pok)", fg(12), 1, {"pok", ""}},  // 15
    {"BASin code files (*.bsc)", fg(9) | fg(12), 1, {"bsc", ""}},  // 16
    {"BASin data files (*.bsd)", fg(9) | fg(12), 1, {"bsd", ""}},  // 17
    {"BASin BASIC files (*.bas)", fg(8) | fg(9) | fg(12), 1, {"bas", ""}},  // 18
    {"Big character files (*.chx)", fg(7) | fg(12), 1, {"chx", ""}},  // 19
    {"+3 Disk image files (*.dsk)", fg(3) | fg(12), 1, {"dsk", ""}},  // 20
    {"TR-DOS disk image files (*.trd)", fg(3) | fg(12), 1, {"trd", ""}},  // 21
    {"TR-DOS image files (*.scl)", fg(3) | fg(12), 1, {"scl", ""}},  // 22
    {"M.G.T./Disciple/PlusD files (*.mgt)", fg(3) | fg(12), 1, {"mgt", ""}},  // 23
    {"Disciple/PlusD image files (*.img;*.dsk)", fg(3) | fg(12), 1, {"img", "dsk"}},  // 24
    {"TR-DOS hobeta BASIC files (*.$b)", fg(3) | fg(8) | fg(12), 1, {"$b", ""}},  // 25
    {"TR-DOS hobeta code files (*.$c)", fg(3) | fg(12), 1, {"$c", ""}},  // 26
    {"TR-DOS hobeta data files (*.$d)", fg(3) | fg(12), 1, {"$d", ""}},  // 27
    {"CSW recording files (*.csw)", fg(2) | fg(12), 1, {"csw", ""}},  // 28
    {"8x8 character sets (*.chr)", fg(7) | fg(12), 1, {"chr", ""}},  // 29
    {"8x8 character sets (*.ch8)", fg(7) | fg(12), 1, {"ch8", ""}},  // 30
    {"6x8 character sets (*.ch6)", fg(7) | fg(12), 1, {"ch6", ""}},  // 31
    {"4x8 character sets (*.ch4)", fg(7) | fg(12), 1, {"ch4", ""}},  // 32
    {"Windows bitmaps (*.bmp)", fg(5) | fg(12), 1, {"bmp", ""}},  // 33
    {"GIF image files (*.gif)", fg(5) | fg(12), 1, {"gif", ""}},  // 34
    {"JPG image files (*.jpg;*.jpeg)", fg(5) | fg(12), 2, {"jpg", "jpeg"}},  // 35
    {"PNG image files (*.png)", fg(5) | fg(12), 1, {"png", ""}},  // 36
    {"Warajevo tape files (*.tap;*.tapw)", fg(2) | fg(12), 2, {"tap", "tapw"}},  // 37
    {"ARJ-compressed files (*.arj)", fg(11), 1, {"arj", ""}},  // 38
    {"Cabinet-compressed files (*.cab)", fg(11), 1, {"cab", ""}},  // 39
    {"LHA-compressed files (*.lha)", fg(11), 1, {"lha", ""}},  // 40
    {"ACE-compressed files (*.ace)", fg(11), 1, {"ace", ""}},  // 41
    {"ARC-compressed files (*.arc)", fg(11), 1, {"arc", ""}},  // 42
    {"Super level loader traps (*.slt)", fg(1) | fg(12), 1, {"slt", ""}},  // 43
    {"Archimedes snapshot files (*.ach)", fg(1) | fg(12), 1, {"ach", ""}},  // 44
    {"Sinclair snapshot files (*.sit)", fg(1) | fg(12), 1, {"sit", ""}},  // 45
    {"ZX snapshot files (*.snp)", fg(1) | fg(12), 1, {"snp", ""}},  // 46
    {"SpecEm snapshot files (*.prg)", fg(1) | fg(12), 1, {"prg", ""}},  // 47
    {"KGB snapshot files (*.zx)", fg(1) | fg(12), 1, {"zx", ""}},  // 48
    {"SPECTRUM snapshot files (*.sp)", fg(1) | fg(12), 1, {"sp", ""}},  // 49
    {"SpecEmu snapshot files (*.sem)", fg(1) | fg(12), 1, {"sem", ""}},  // 50
    {"Spectrum raw code files (*.raw)", fg(1) | fg(12), 1, {"raw", ""}},  // 51
    {"Specci snapshot files (*.snx)", fg(1) | fg(12), 1, {"snx", ""}},  // 52
    {"Old Drovan (DOS) files (*.dvo)", fg(10) | fg(12), 1, {"dvo", ""}},  // 53
    {"Old Drovan (DOS) libraries (*.dvl)", fg(10) | fg(12), 1, {"dvl", ""}},  // 54
    {"Vorrekhaus meta files (*.vrm)", fg(12), 1, {"vrm", ""}},  // 55
    {"Drovan files (*.dvn)", fg(10) | fg(12), 1, {"dvn", ""}},  // 56
    {"Fennick pictures (*.fnp)", fg(5) | fg(12), 1, {"fnp", ""}},  // 57
    {"Fennick map (*.fnm)", fg(5) | fg(12), 1, {"fnm", ""}},  // 58
    {"Hexadecimal file (*.hex)", 0, 1, {"hex", ""}},  // 59
    {"Assembler data file (*.asm)", 0, 1, {"asm", ""}},  // 60
    {"TAR-compressed files (*.tar)", fg(11), 1, {"tar", ""}},  // 61
    {"TBZ-compressed files (*.tbz)", fg(11), 1, {"tbz", ""}},  // 62
    {"TGZ-compressed files (*.tgz)", fg(11), 1, {"tgz", ""}},  // 63
    {"Binary files (*.bin)", 0, 1, {"bin", ""}},  // 64
    {"Bifrost*ZXodus ctile files (*.ctile)", fg(5) | fg(12), 2, {"ctile", "cti"}},  // 65
    {"Nirvana btile files (*.btile)", fg(5) | fg(12), 2, {"btile", "bti"}},  // 66
    {"Black Hole-compressed files (*.bh)", fg(11), 1, {"bh", ""}},  // 67
    {"BZ-compressed files (*.bz)", fg(11), 1, {"bz", ""}},  // 68
    {"BZ2-compressed files (*.bz2)", fg(11), 1, {"bz2", ""}},  // 69
    {"ENC-compressed files (*.enc)", fg(11), 1, {"enc", ""}},  // 70
    {"GZ-compressed files (*.gz)", fg(11), 1, {"gz", ""}},  // 71
    {"JAR-compressed files (*.jar)", fg(11), 1, {"jar", ""}},  // 72
    {"MBF-compressed files (*.mbf)", fg(11), 1, {"mbf", ""}},  // 73
    {"MIM-compressed files (*.mim)", fg(11), 1, {"mim", ""}},  // 74
    {"PAK-compressed files (*.pak)", fg(11), 1, {"pak", ""}},  // 75
    {"PK3-compressed files (*.pk3)", fg(11), 1, {"pk3", ""}},  // 76
    {"PK_-compressed files (*.pk_)", fg(11), 1, {"pk_", ""}},  // 77
    {"UUE-compressed files (*.uue)", fg(11), 1, {"uue", ""}},  // 78
    {"UU-compressed files (*.uu)", fg(11), 1, {"uu", ""}},  // 79
    {"WAR-compressed files (*.war)", fg(11), 1, {"war", ""}},  // 80
    {"XXE-compressed files (*.xxe)", fg(11), 1, {"xxe", ""}},  // 81
    {"Z-compressed files (*.z)", fg(11), 1, {"z", ""}},  // 82
    {"ZAP-compressed files (*.zap)", fg(11), 1, {"zap", ""}},  // 83
    {"ZOO-compressed files (*.zoo)", fg(11), 1, {"zoo", ""}},  // 84
    {"ZTV-compressed files (*.ztv)", fg(11), 1, {"ztv", ""}},  // 85
    {"FZX character sets (*.fzx)", fg(7) | fg(12), 1, {"fzx", ""}},  // 86
    {"XZ-compressed files (*.xz)", fg(11), 1, {"xz", ""}},  // 87
};

namespace {

char lowcase(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool sameextension(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowcase(a[i]) != lowcase(b[i]))
            return false;
    return true;
}

bool listsextension(const filetypedescriptor& row, std::string_view extension)
{
    for (int i = 0; i < row.extensioncount && i < 2; ++i)
        if (sameextension(row.extensions[i], extension))
            return true;
    return false;
}

bool takespart(int type, const filetypeset& types, uint16_t flags)
{
    return types.test(size_t(type)) || (filetypetable[type].groups & flags) != 0;
}

std::string maskof(std::string_view extension)
{
    std::string mask = "*.";
    mask.append(extension);
    return mask;
}

size_t folderend(std::string_view filename)
{
    size_t pos = filename.find_last_of("/\\");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

struct Tfilterentry {
    std::string caption;
    std::string mask;
};

std::vector<Tfilterentry> buildfilter(const filetypeset& types, uint16_t flags)
{
    std::vector<Tfilterentry> entries;
    for (int bit = 1; bit <= 11; ++bit) {
        std::string masks;
        int count = 0;
        for (int type = 0; type < filetypecount; ++type) {
            const filetypedescriptor& row = filetypetable[type];
            if (!takespart(type, types, flags) || !(row.groups & filegroupbit(bit)))
                continue;
            ++count;
            for (int i = 0; i < row.extensioncount && i < 2; ++i) {
                std::string mask = maskof(row.extensions[i]);
                if (masks.size() + mask.size() < 250 && masks.find(mask + ";") == std::string::npos)
                    masks.append(mask).push_back(';');
            }
        }
        if (count > 1) {
            if (!masks.empty())
                masks.pop_back();
            entries.push_back(
                {std::string(filegroupnames[bit]) + " (" + masks + ")", masks});
        }
    }
    std::vector<std::string> supported;
    size_t supportedlength = 0;  // the collected masks with one separator each
    for (int type = 0; type < filetypecount; ++type) {
        const filetypedescriptor& row = filetypetable[type];
        if (!takespart(type, types, flags) || row.extensioncount < 1)
            continue;
        std::string mask = maskof(row.extensions[0]);
        if (row.extensioncount > 1)
            mask += ";" + maskof(row.extensions[1]);
        entries.push_back({std::string(row.description), mask});
        if (flags & filegroupbit(fg_allsupported)) {
            for (int i = 0; i < row.extensioncount && i < 2; ++i) {
                std::string single = maskof(row.extensions[i]);
                bool known = false;
                for (const std::string& s : supported)
                    known = known || s == single;
                if (!known && supportedlength + single.size() < 250) {
                    supported.push_back(single);
                    supportedlength += single.size() + 1;
                }
            }
        }
    }
    if ((flags & filegroupbit(fg_allsupported)) && !supported.empty()) {
        std::string joined;
        for (const std::string& s : supported) {
            if (!joined.empty())
                joined.push_back(';');
            joined.append(s);
        }
        entries.insert(entries.begin(),
                       {std::string(filegroupnames[fg_allsupported]) + " (" + joined + ")", joined});
    }
    if (flags & filegroupbit(fg_allfiles))
        entries.push_back({"All files (*.*)", "*.*"});
    return entries;
}

}  // namespace

std::string getfileextension(std::string_view filename)
{
    std::string_view base = filename.substr(folderend(filename));
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return std::string(base.substr(dot + 1));
}

filetype getfiletype(std::string_view filename)
{
    std::string extension = getfileextension(filename);
    if (extension.empty())
        return 0;
    for (int type = 0; type < filetypecount; ++type)
        if (listsextension(filetypetable[type], extension))
            return filetype(type);
    return 0;
}

uint16_t getfilegroups(std::string_view filename)
{
    std::string extension = getfileextension(filename);
    uint16_t groups = 0;
    if (extension.empty())
        return 0;
    for (int type = 0; type < filetypecount; ++type)
        if (listsextension(filetypetable[type], extension))
            groups |= filetypetable[type].groups;
    return groups;
}

bool isarchivefile(std::string_view filename)
{
    return (getfilegroups(filename) & filegroupbit(fg_archives)) != 0;
}

void getfilefilter(const filetypeset& types, uint16_t flags, std::string& filter)
{
    filter.clear();
    for (const Tfilterentry& entry : buildfilter(types, flags)) {
        if (!filter.empty())
            filter.push_back('|');
        filter.append(entry.caption).push_back('|');
        filter.append(entry.mask);
    }
}

void getfilemask(const filetypeset& types, uint16_t flags, std::string& mask)
{
    mask.clear();
    if (flags & filegroupbit(fg_allfiles)) {
        mask = "*.*";
        return;
    }
    for (int type = 0; type < filetypecount; ++type) {
        if (!takespart(type, types, flags))
            continue;
        const filetypedescriptor& row = filetypetable[type];
        for (int i = 0; i < row.extensioncount && i < 2; ++i) {
            if (!mask.empty())
                mask.push_back(';');
            mask.append(maskof(row.extensions[i]));
        }
    }
}

void setupfiledialog(Tfiledialogsetup& dialog, std::string_view filename, filetype type,
                     const filetypeset& types, uint16_t flags)
{
    dialog.filename.assign(filename);
    const std::vector<Tfilterentry> entries = buildfilter(types, flags);
    getfilefilter(types, flags, dialog.filter);
    const filetypedescriptor& row = filetypetable[type < filetypecount ? type : 0];
    const std::string firstextension =
        row.extensioncount > 0 ? std::string(row.extensions[0]) : std::string();
    if (flags & filegroupbit(fg_allsupported)) {
        dialog.filterindex = 1;
        dialog.defaultext = firstextension;
        return;
    }
    for (size_t e = 0; e < entries.size(); ++e) {
        std::string_view masks = entries[e].mask;
        size_t start = 0;
        while (start <= masks.size()) {
            size_t end = masks.find(';', start);
            if (end == std::string_view::npos)
                end = masks.size();
            std::string_view item = masks.substr(start, end - start);
            if (item.substr(0, 2) == "*.")
                item.remove_prefix(2);
            if (listsextension(row, item)) {
                dialog.filterindex = int(e) + 1;
                dialog.defaultext = firstextension;
            }
            start = end + 1;
        }
    }
}

void preparefiledialog(Tfiledialogsetup& dialog, const TSpectrumFileName& name,
                       const filetypeset& types, uint16_t flags)
{
    std::string_view full = name.filename();
    size_t start = name.fromarchive() ? folderend(full) : 0;
    std::string_view base = full.substr(start);
    size_t dot = base.rfind('.');
    size_t folder = folderend(base);
    if (dot != std::string_view::npos && dot >= folder)
        base = base.substr(0, dot);
    setupfiledialog(dialog, base, name.filetype(), types, flags);
}
