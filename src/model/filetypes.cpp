// The table of the file types and the dialog filters built from it.
#include "model/filetypes.h"

#include "common/utility.h"
#include "model/spectrumfilename.h"

#include <vector>

// Indexed by file group: buildfilter takes its per-group captions from positions 1 through 11,
// "All snapshot files" to "All compressed archives", and the combined caption from
// fg_allsupported, while its "All files" entry spells its caption out.
const std::string_view filegroupnames[14] = {
    "All supported files",   "All snapshot files",      "All tape files",
    "All disk image files",  "All microdrive files",    "All picture files",
    "All screen files",      "All character set files", "All BASIC program files",
    "All BASin files",       "All text files",          "All compressed archives",
    "All Spectrum files",    "All files"};

// The IMG row stores "dsk" as its second extension but does not count it, so
// a ".dsk" name stays a +3 disk image.
constexpr filetypedescriptor filetypetable[filetypecount] = {
    {ft_none, "", 0, 0, {"", ""}},
    {ft_tap, "Simple tape files (*.tap;*.blk)", filegroupbits(fg_tapes, fg_spectrum), 2, {"tap", "blk"}},
    {ft_tzx, "Complex tape files (*.tzx)", filegroupbits(fg_tapes, fg_spectrum), 1, {"tzx", ""}},
    {ft_pzx, "Perfect tape files (*.pzx)", filegroupbits(fg_tapes, fg_spectrum), 1, {"pzx", ""}},
    {ft_z80, "Z80 snapshot files (*.z80)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"z80", ""}},
    {ft_sna, "Mirage Microdriver snapshots (*.sna)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"sna", ""}},
    {ft_szx, "Spectaculator snapshot files (*.szx)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"szx", ""}},
    {ft_zip, "ZIP-compressed files (*.zip)", filegroupbits(fg_archives), 1, {"zip", ""}},
    {ft_rar, "RAR-compressed files (*.rar)", filegroupbits(fg_archives), 1, {"rar", ""}},
    {ft_lzh, "LZH-compressed files (*.lzh)", filegroupbits(fg_archives), 1, {"lzh", ""}},
    {ft_mdr, "Microdrive files (*.mdr)", filegroupbits(fg_microdrives, fg_spectrum), 1, {"mdr", ""}},
    {ft_scr, "Screen files (*.scr)", filegroupbits(fg_screens, fg_spectrum), 1, {"scr", ""}},
    {ft_mlt, "Timex Screen files (*.mlt)", filegroupbits(fg_screens, fg_spectrum), 1, {"mlt", ""}},
    {ft_sev, "SevenUp pictures (*.sev)", filegroupbits(fg_pictures, fg_spectrum), 1, {"sev", ""}},
    {ft_txt, "Text/Ascii files (*.txt;*.asc)", filegroupbits(fg_texts, fg_spectrum), 2, {"txt", "asc"}},
    {ft_pok, "Poke files (*.pok)", filegroupbits(fg_spectrum), 1, {"pok", ""}},
    {ft_bsc, "BASin code files (*.bsc)", filegroupbits(fg_basin, fg_spectrum), 1, {"bsc", ""}},
    {ft_bsd, "BASin data files (*.bsd)", filegroupbits(fg_basin, fg_spectrum), 1, {"bsd", ""}},
    {ft_bas, "BASin BASIC files (*.bas)", filegroupbits(fg_basic, fg_basin, fg_spectrum), 1, {"bas", ""}},
    {ft_chx, "Big character files (*.chx)", filegroupbits(fg_charsets, fg_spectrum), 1, {"chx", ""}},
    {ft_dsk, "+3 Disk image files (*.dsk)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"dsk", ""}},
    {ft_trd, "TR-DOS disk image files (*.trd)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"trd", ""}},
    {ft_scl, "TR-DOS image files (*.scl)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"scl", ""}},
    {ft_mgt, "M.G.T./Disciple/PlusD files (*.mgt)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"mgt", ""}},
    {ft_img, "Disciple/PlusD image files (*.img;*.dsk)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"img", "dsk"}},
    {ft_hobetabasic, "TR-DOS hobeta BASIC files (*.$b)",
     filegroupbits(fg_diskimages, fg_basic, fg_spectrum), 1, {"$b", ""}},
    {ft_hobetacode, "TR-DOS hobeta code files (*.$c)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"$c", ""}},
    {ft_hobetadata, "TR-DOS hobeta data files (*.$d)", filegroupbits(fg_diskimages, fg_spectrum), 1, {"$d", ""}},
    {ft_csw, "CSW recording files (*.csw)", filegroupbits(fg_tapes, fg_spectrum), 1, {"csw", ""}},
    {ft_chr, "8x8 character sets (*.chr)", filegroupbits(fg_charsets, fg_spectrum), 1, {"chr", ""}},
    {ft_ch8, "8x8 character sets (*.ch8)", filegroupbits(fg_charsets, fg_spectrum), 1, {"ch8", ""}},
    {ft_ch6, "6x8 character sets (*.ch6)", filegroupbits(fg_charsets, fg_spectrum), 1, {"ch6", ""}},
    {ft_ch4, "4x8 character sets (*.ch4)", filegroupbits(fg_charsets, fg_spectrum), 1, {"ch4", ""}},
    {ft_bmp, "Windows bitmaps (*.bmp)", filegroupbits(fg_pictures, fg_spectrum), 1, {"bmp", ""}},
    {ft_gif, "GIF image files (*.gif)", filegroupbits(fg_pictures, fg_spectrum), 1, {"gif", ""}},
    {ft_jpg, "JPG image files (*.jpg;*.jpeg)", filegroupbits(fg_pictures, fg_spectrum), 2, {"jpg", "jpeg"}},
    {ft_png, "PNG image files (*.png)", filegroupbits(fg_pictures, fg_spectrum), 1, {"png", ""}},
    {ft_warajevo, "Warajevo tape files (*.tap;*.tapw)", filegroupbits(fg_tapes, fg_spectrum), 2, {"tap", "tapw"}},
    {ft_arj, "ARJ-compressed files (*.arj)", filegroupbits(fg_archives), 1, {"arj", ""}},
    {ft_cab, "Cabinet-compressed files (*.cab)", filegroupbits(fg_archives), 1, {"cab", ""}},
    {ft_lha, "LHA-compressed files (*.lha)", filegroupbits(fg_archives), 1, {"lha", ""}},
    {ft_ace, "ACE-compressed files (*.ace)", filegroupbits(fg_archives), 1, {"ace", ""}},
    {ft_arc, "ARC-compressed files (*.arc)", filegroupbits(fg_archives), 1, {"arc", ""}},
    {ft_slt, "Super level loader traps (*.slt)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"slt", ""}},
    {ft_ach, "Archimedes snapshot files (*.ach)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"ach", ""}},
    {ft_sit, "Sinclair snapshot files (*.sit)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"sit", ""}},
    {ft_snp, "ZX snapshot files (*.snp)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"snp", ""}},
    {ft_prg, "SpecEm snapshot files (*.prg)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"prg", ""}},
    {ft_zx, "KGB snapshot files (*.zx)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"zx", ""}},
    {ft_sp, "SPECTRUM snapshot files (*.sp)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"sp", ""}},
    {ft_sem, "SpecEmu snapshot files (*.sem)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"sem", ""}},
    {ft_raw, "Spectrum raw code files (*.raw)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"raw", ""}},
    {ft_snx, "Specci snapshot files (*.snx)", filegroupbits(fg_snapshots, fg_spectrum), 1, {"snx", ""}},
    {ft_dvo, "Old Drovan (DOS) files (*.dvo)", filegroupbits(fg_texts, fg_spectrum), 1, {"dvo", ""}},
    {ft_dvl, "Old Drovan (DOS) libraries (*.dvl)", filegroupbits(fg_texts, fg_spectrum), 1, {"dvl", ""}},
    {ft_vrm, "Vorrekhaus meta files (*.vrm)", filegroupbits(fg_spectrum), 1, {"vrm", ""}},
    {ft_dvn, "Drovan files (*.dvn)", filegroupbits(fg_texts, fg_spectrum), 1, {"dvn", ""}},
    {ft_fnp, "Fennick pictures (*.fnp)", filegroupbits(fg_pictures, fg_spectrum), 1, {"fnp", ""}},
    {ft_fnm, "Fennick map (*.fnm)", filegroupbits(fg_pictures, fg_spectrum), 1, {"fnm", ""}},
    {ft_hex, "Hexadecimal file (*.hex)", 0, 1, {"hex", ""}},
    {ft_asm, "Assembler data file (*.asm)", 0, 1, {"asm", ""}},
    {ft_tar, "TAR-compressed files (*.tar)", filegroupbits(fg_archives), 1, {"tar", ""}},
    {ft_tbz, "TBZ-compressed files (*.tbz)", filegroupbits(fg_archives), 1, {"tbz", ""}},
    {ft_tgz, "TGZ-compressed files (*.tgz)", filegroupbits(fg_archives), 1, {"tgz", ""}},
    {ft_bin, "Binary files (*.bin)", 0, 1, {"bin", ""}},
    {ft_ctile, "Bifrost*ZXodus ctile files (*.ctile)", filegroupbits(fg_pictures, fg_spectrum), 2, {"ctile", "cti"}},
    {ft_btile, "Nirvana btile files (*.btile)", filegroupbits(fg_pictures, fg_spectrum), 2, {"btile", "bti"}},
    {ft_bh, "Black Hole-compressed files (*.bh)", filegroupbits(fg_archives), 1, {"bh", ""}},
    {ft_bz, "BZ-compressed files (*.bz)", filegroupbits(fg_archives), 1, {"bz", ""}},
    {ft_bz2, "BZ2-compressed files (*.bz2)", filegroupbits(fg_archives), 1, {"bz2", ""}},
    {ft_enc, "ENC-compressed files (*.enc)", filegroupbits(fg_archives), 1, {"enc", ""}},
    {ft_gz, "GZ-compressed files (*.gz)", filegroupbits(fg_archives), 1, {"gz", ""}},
    {ft_jar, "JAR-compressed files (*.jar)", filegroupbits(fg_archives), 1, {"jar", ""}},
    {ft_mbf, "MBF-compressed files (*.mbf)", filegroupbits(fg_archives), 1, {"mbf", ""}},
    {ft_mim, "MIM-compressed files (*.mim)", filegroupbits(fg_archives), 1, {"mim", ""}},
    {ft_pak, "PAK-compressed files (*.pak)", filegroupbits(fg_archives), 1, {"pak", ""}},
    {ft_pk3, "PK3-compressed files (*.pk3)", filegroupbits(fg_archives), 1, {"pk3", ""}},
    {ft_pk_, "PK_-compressed files (*.pk_)", filegroupbits(fg_archives), 1, {"pk_", ""}},
    {ft_uue, "UUE-compressed files (*.uue)", filegroupbits(fg_archives), 1, {"uue", ""}},
    {ft_uu, "UU-compressed files (*.uu)", filegroupbits(fg_archives), 1, {"uu", ""}},
    {ft_war, "WAR-compressed files (*.war)", filegroupbits(fg_archives), 1, {"war", ""}},
    {ft_xxe, "XXE-compressed files (*.xxe)", filegroupbits(fg_archives), 1, {"xxe", ""}},
    {ft_z, "Z-compressed files (*.z)", filegroupbits(fg_archives), 1, {"z", ""}},
    {ft_zap, "ZAP-compressed files (*.zap)", filegroupbits(fg_archives), 1, {"zap", ""}},
    {ft_zoo, "ZOO-compressed files (*.zoo)", filegroupbits(fg_archives), 1, {"zoo", ""}},
    {ft_ztv, "ZTV-compressed files (*.ztv)", filegroupbits(fg_archives), 1, {"ztv", ""}},
    {ft_fzx, "FZX character sets (*.fzx)", filegroupbits(fg_charsets, fg_spectrum), 1, {"fzx", ""}},
    {ft_xz, "XZ-compressed files (*.xz)", filegroupbits(fg_archives), 1, {"xz", ""}},
};

namespace {

// A row added, dropped or moved out of place stops the build: a type named
// without its row leaves a zero row at its place, a row without its name is
// one initializer too many.
constexpr bool rowsinplace()
{
    // Checked at compile time: getfiletype turns a row's index into its type, and every other
    // lookup indexes filetypetable by type, so both rely on index and type being equal.
    for (int type = 0; type < filetypecount; ++type)
        if (filetypetable[type].type != type)
            return false;
    return true;
}
static_assert(rowsinplace(), "every row of filetypetable sits at its type's position");

}  // namespace

namespace {

// Only the first extensioncount entries count, capped at the two stored: the IMG row's "dsk" is
// never matched, and the ft_none row, counting none, matches no extension at all; sametext decides
// equality.
bool listsextension(const filetypedescriptor& row, std::string_view extension)
{
    for (int i = 0; i < row.extensioncount && i < 2; ++i)
        if (sametext(row.extensions[i], extension))
            return true;
    return false;
}

bool takespart(int type, const filetypeset& types, uint16_t flags)
{
    // A type takes part when it is named in types or when any of its groups is among flags, so
    // flags holding fg_archives take in every archive row without naming one.
    return types.test(size_t(type)) || (filetypetable[type].groups & flags) != 0;
}

std::string maskof(std::string_view extension)
{
    // "zip" gives "*.zip".
    std::string mask = "*.";
    mask.append(extension);
    return mask;
}

size_t folderend(std::string_view filename)
{
    // Position just past the last forward or back slash, 0 when neither occurs: "a/b\c.tap" gives
    // 4.
    size_t pos = filename.find_last_of("/\\");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

// One dialog filter: the caption shown and its masks separated by ';'.
struct Tfilterentry {
    std::string caption;
    std::string mask;
};

// Entries come in this order: one per group with more than one taking type, then one per taking
// type in table order, then under fg_allsupported a combined entry put first, and under
// fg_allfiles "All files" last.
std::vector<Tfilterentry> buildfilter(const filetypeset& types, uint16_t flags)
{
    std::vector<Tfilterentry> entries;
    for (int bit = 1; bit <= 11; ++bit) {
        std::string masks;
        int count = 0;
        for (int type = 0; type < filetypecount; ++type) {
            const filetypedescriptor& row = filetypetable[type];
            // Group positions 1 to 11 are tested against a row's groups through filegroupbit; only
            // taking types count.
            if (!takespart(type, types, flags) || !(row.groups & filegroupbit(bit)))
                continue;
            ++count;
            for (int i = 0; i < row.extensioncount && i < 2; ++i) {
                std::string mask = maskof(row.extensions[i]);
                // Each mask goes in once: searching with its trailing ';' keeps "*.z" from being
                // taken as present inside "*.zip;", and the tapes group lists "*.tap" once though
                // ft_tap and ft_warajevo both have it. Masks stop being added once the list would
                // reach 250 characters, while count still grows.
                if (masks.size() + mask.size() < 250 && masks.find(mask + ";") == std::string::npos)
                    masks.append(mask).push_back(';');
            }
        }
        // A group with a single taking type adds nothing its own entry lacks, so it gets none; the
        // trailing ';' is dropped before the caption is made, as in "All tape files
        // (*.tap;*.blk;*.tzx)".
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
        // ft_none counts no extension and never gets an entry.
        if (!takespart(type, types, flags) || row.extensioncount < 1)
            continue;
        std::string mask = maskof(row.extensions[0]);
        // The per-type mask uses at most the two counted extensions: ft_jpg gives "*.jpg;*.jpeg",
        // ft_img only "*.img".
        if (row.extensioncount > 1)
            mask += ";" + maskof(row.extensions[1]);
        entries.push_back({std::string(row.description), mask});
        // The combined list keeps each single mask once, by exact text, across all taking types.
        if (flags & filegroupbit(fg_allsupported)) {
            for (int i = 0; i < row.extensioncount && i < 2; ++i) {
                std::string single = maskof(row.extensions[i]);
                bool known = false;
                for (const std::string& s : supported)
                    known = known || s == single;
                // supportedlength counts each kept mask plus one separator, so after "*.tap" it is
                // 6; a mask is kept only while that count plus its length stays below 250, and a
                // longer one is skipped while later, shorter ones may still fit.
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
        // Put at the front because setupfiledialog selects filter 1 under fg_allsupported.
        entries.insert(entries.begin(),
                       {std::string(filegroupnames[fg_allsupported]) + " (" + joined + ")", joined});
    }
    // Added last, after every type's entry.
    if (flags & filegroupbit(fg_allfiles))
        entries.push_back({"All files (*.*)", "*.*"});
    return entries;
}

}  // namespace

std::string getfileextension(std::string_view filename)
{
    // Looks only past the last folder separator, so a dot in a folder name never counts:
    // "games.v1/tape" gives an empty extension, "x/game.tap" gives "tap", and "game." also gives
    // an empty one.
    std::string_view base = filename.substr(folderend(filename));
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return std::string(base.substr(dot + 1));
}

filetypeset makefiletypeset(std::initializer_list<Tfiletype> types)
{
    filetypeset set;
    // One bit per type, at the type's value; a type named twice sets the same bit.
    for (Tfiletype type : types)
        set.set(size_t(type));
    return set;
}

filetype getfiletype(std::string_view filename)
{
    std::string extension = getfileextension(filename);
    if (extension.empty())
        return ft_none;
    // The first row in table order that lists the extension wins: "tap" gives ft_tap, not
    // ft_warajevo, and "dsk" gives ft_dsk because the IMG row does not count its "dsk".
    for (int type = 0; type < filetypecount; ++type)
        if (listsextension(filetypetable[type], extension))
            return filetype(type);
    return ft_none;
}

uint16_t getfilegroups(std::string_view filename)
{
    std::string extension = getfileextension(filename);
    uint16_t groups = 0;
    if (extension.empty())
        return 0;
    // Unlike getfiletype, every row listing the extension adds its groups: "tap" gives the union
    // of the groups of ft_tap and ft_warajevo.
    for (int type = 0; type < filetypecount; ++type)
        if (listsextension(filetypetable[type], extension))
            groups |= filetypetable[type].groups;
    return groups;
}

bool isarchivefile(std::string_view filename)
{
    // Decided by the extension alone, through the groups of every row that lists it.
    return (getfilegroups(filename) & filegroupbit(fg_archives)) != 0;
}

void getfilefilter(const filetypeset& types, uint16_t flags, std::string& filter)
{
    filter.clear();
    // Alternates caption and mask, all joined by '|': two entries give "A (*.a)|*.a|B|*.b".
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
    // fg_allfiles gives "*.*" alone, whatever types take part.
    if (flags & filegroupbit(fg_allfiles)) {
        mask = "*.*";
        return;
    }
    for (int type = 0; type < filetypecount; ++type) {
        if (!takespart(type, types, flags))
            continue;
        const filetypedescriptor& row = filetypetable[type];
        // Unlike buildfilter, there is no duplicate check and no length limit: "*.tap" appears
        // twice when ft_tap and ft_warajevo both take part.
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
    // entries and dialog.filter are built by buildfilter from the same arguments, so an entry's
    // position here plus 1 is its position in the filter, which counts from 1.
    const std::vector<Tfilterentry> entries = buildfilter(types, flags);
    getfilefilter(types, flags, dialog.filter);
    // A type past the table falls back to the ft_none row, which counts no extension:
    // firstextension stays empty and no entry below matches it.
    const filetypedescriptor& row = filetypetable[type < filetypecount ? type : 0];
    const std::string firstextension =
        row.extensioncount > 0 ? std::string(row.extensions[0]) : std::string();
    // Under fg_allsupported the combined entry, put first by buildfilter, is chosen whatever the
    // type.
    if (flags & filegroupbit(fg_allsupported)) {
        dialog.filterindex = 1;
        dialog.defaultext = firstextension;
        return;
    }
    // Every entry is checked and a later match overrides an earlier one, so a type's own entry,
    // coming after the group entries, wins over its group: ft_tzx with fg_tapes among flags first
    // matches the tapes entry, then ends at its own. With no match, filterindex and defaultext
    // keep what they held.
    for (size_t e = 0; e < entries.size(); ++e) {
        std::string_view masks = entries[e].mask;
        size_t start = 0;
        // Splits the mask list on ';': after the last item end equals the list's length and start
        // passes it, ending the loop; an empty list yields one empty item, and "*.*" leaves "*",
        // which no row lists.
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
    // An archive name keeps only its part after the last separator; any other name keeps its
    // folders.
    size_t start = name.fromarchive() ? folderend(full) : 0;
    std::string_view base = full.substr(start);
    size_t dot = base.rfind('.');
    size_t folder = folderend(base);
    // The extension is cut only when its dot lies past the last separator of what is left:
    // "dir/game.tap" gives "dir/game", while "dir.v2/game" is kept whole.
    if (dot != std::string_view::npos && dot >= folder)
        base = base.substr(0, dot);
    setupfiledialog(dialog, base, name.filetype(), types, flags);
}
