// The composer's entries for the file window (see composerentries.h).
#include "blockwindows/composer/composerentries.h"

#include "blockwindows/composer/composer.h"
#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/headerchangerform.h"
#include "common/messages.h"
#include "common/progress.h"
#include "model/diskimagecarrier.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// True when type equals any entry of types; an empty list gives false.
bool isin(int type, std::initializer_list<int> types) { return std::find(types.begin(), types.end(), type) != types.end(); }
bool isinrange(int type, int low, int high) { return type >= low && type <= high; }
// Data blocks are the record types 9 to 18 inclusive; geteditrange and editdatablock use this to
// skip and regroup them.
bool isdatablock(int type) { return isinrange(type, 9, 18); }

// The types whose block the composer builds as several records of one number.
bool ismultirecordtype(int type)
{
    return isin(type, {38, 47, 49, 53, 54, 55, 59, 60, 61, 252, mgt48ksnapshotheader, mgt128ksnapshotheader}) ||
           isinrange(type, 86, 92) || isinrange(type, 243, 248);
}

// The run of records an edit of the selection covers: an MGT snapshot header
// with the records of its snapshot, a composed multi-record block with its
// whole group. False when the selection is empty or not one run.
struct Teditrange {
    // Both stay -1 when geteditrange returns false, so editdatablockrange then hands back -1, -1.
    int first = -1, last = -1;
    bool turbopair = false;     // a data block with its addition
    bool focuseddata = false;   // the focused record is a data block 9..18
};

// Starts from the selection range and only ever widens it. For an MGT snapshot header it walks
// forward through three runs in fixed order: records of types 86 to 92 (and 100 for the 128K
// header), then data blocks, then, for the 128K header only, types 24 to 31. Example: a 48K header
// at 5, records 6 and 7 of type 86, 8 of type 9, then 9 of type 0: i stops at 9 and last becomes
// at least 8.
bool geteditrange(TSpectrumFile& document, Teditrange& range)
{
    int first, last;
    if (!document.getselectionrange(false, first, last))
        return false;
    const int count = document.getblockcount();
    const int firsttype = document.getblocktype(first);
    if (firsttype == mgt48ksnapshotheader || firsttype == mgt128ksnapshotheader) {
        const bool big = firsttype == mgt128ksnapshotheader;
        int i = first + 1;
        while (i < count && (isinrange(document.getblocktype(i), 86, 92) || (big && document.getblocktype(i) == 100)))
            ++i;
        while (i < count && isdatablock(document.getblocktype(i)))
            ++i;
        while (big && i < count && isinrange(document.getblocktype(i), 24, 31))
            ++i;
        last = std::max(last, i - 1);
    } else {
        int groupfirst, grouplast;
        // Only a group of two or more records sets the flags. turbopair looks at the group's first
        // record, and focuseddata at the focused record, which may lie outside the range.
        if (document.getblockgroup(first, groupfirst, grouplast) && grouplast > groupfirst) {
            int start = groupfirst;
            range.turbopair = document.isturbodatablock(start);
            const int focus = document.selection().focus();
            range.focuseddata = focus >= 0 && focus < count && isdatablock(document.getblocktype(focus));
            // Other types keep the selected range but still carry both flags into editdatablock.
            if (ismultirecordtype(firsttype)) {
                first = std::min(first, start);
                last = std::max(last, grouplast);
            }
        }
    }
    range.first = first;
    range.last = last;
    return true;
}

// The header types of the same kind on the other media, which an edited
// header may become; empty for every other type.
const std::vector<std::vector<int>>& headerfamilies()
{
    // Each type appears in one family only, so the first match in edittypes is the only match.
    static const std::vector<std::vector<int>> families = {
        {1, 2, 133, 134, 160, 161, 257, 258},
        {3, 135, 162, 259},
        {4, 136, 163, 260},
        {6, 5, 138, 137, 165, 164, 263, 270, 261, 262},
        {75, 8},
        {139, 140},
    };
    return families;
}

// A header in a family may be edited into any member of it, and the composer starts on the source
// type. Any other type allows only itself, and initialtype stays 0.
Tblockarray edittypes(uint16_t sourcetype, uint16_t& initialtype)
{
    initialtype = 0;
    for (const std::vector<int>& family : headerfamilies())
        if (std::find(family.begin(), family.end(), sourcetype) != family.end()) {
            initialtype = sourcetype;
            Tblockarray types;
            for (int type : family)
                types.push_back(uint16_t(type));
            return types;
        }
    return {sourcetype};
}

uint16_t editsourcetype(const TSpectrumFile& output)
{
    // A generalized sync or generalized data record is edited as a generalized data block,
    // whichever part came first.
    const int type = output.getblocktype(0);
    return uint16_t(type == tzxgeneralizedsync || type == tzxgeneralizeddata ? tzxgeneralizeddatablock : type);
}

bool isdiskformattype(int type) { return isinrange(type, commondisktypeinfo, commondiskfatinfo); }

// -1 when the document holds no disk format record.
int firstdiskformatrecord(const TSpectrumFile& document)
{
    for (int i = 0; i < document.getblockcount(); ++i)
        if (isdiskformattype(document.getblocktype(i)))
            return i;
    return -1;
}

// Add first of a disk format: the document's disk format (and the image it
// describes) is replaced, after the user agreed.
bool placediskformat(TSpectrumFile& document, const TSpectrumFile& output, int& index, int& count)
{
    // With no existing format the new one goes in at the front.
    int position = 0;
    if (firstdiskformatrecord(document) >= 0) {
        const std::string question =
            document.diskimage()
                ? "There already exists a disk format block/group\r\nand there is already an image loaded. "
                  "Proceeding will erase the loaded\r\nimage structure and replace the existing format "
                  "block/group.\r\nDo you want to continue anyway?"
                : "There already exists a disk format block/group. Proceeding will replace\r\nthe existing format "
                  "block/group. Do you want to continue anyway?";
        if (askquestion(question, qb_yesnocancel, qa_no) != qa_yes)
            return false;
        // The kind record is deleted before the position is read again, because the deletion can
        // shift the format records. They are then deleted from the back, so the indices still to
        // be visited stay valid. max(0, …) keeps position at 0 if the kind record was the only
        // format record.
        document.beginupdate();
        // The DSK kind of the file the format stands in goes with it (the
        // new format names its own), never another file's file type record.
        if (const int kind = dskkindrecord(document, firstdiskformatrecord(document)); kind >= 0)
            document.deleteblock(kind);
        position = std::max(0, firstdiskformatrecord(document));
        for (int i = document.getblockcount() - 1; i >= 0; --i)
            if (isdiskformattype(document.getblocktype(i)))
                document.deleteblock(i);
        document.freediskimage();
        document.endupdate();
    }
    // index and count describe the inserted records, not the records deleted.
    document.insertblocks(output, position, true, true, false);
    index = position;
    count = output.getblockcount();
    return true;
}

// The data records composed into a document are read as opening the file
// reads them: a data block after its header takes the header's address (and
// the memory areas it covers) at once, not only when the file is opened
// again. A meta block stays one record, as composed. count follows.
void readasopened(TSpectrumFile& document, int first, int& count)
{
    // end grows with each record that explodeblock splits. Example: count 2, and the record at
    // first explodes into 3: end grows by 2, i jumps past the new records, and count becomes 4. A
    // record that shares its block number with the previous record is skipped, as is a meta block.
    int end = first + count;
    for (int i = first; i < end; ++i) {
        if ((i > 0 && document.getblocknumber(i) == document.getblocknumber(i - 1)) ||
            document.getblocktype(i) == metablock)
            continue;
        int records = 1;
        if (document.explodeblock(i, records)) {
            end += records - 1;
            i += records - 1;
        }
    }
    count = end - first;
}

} // namespace

// The form lives in its own scope, so it is gone before the document changes. On every failure
// index is -1 and count is 0.
bool composedatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document, uint8_t byteeditormode,
                      const Tblockarray& allowedtypes, int& index, int& count, bool editmode, const QString& caption)
{
    count = 0;
    index = -1;
    TSpectrumFile output;
    uint8_t action = ca_cancel;
    {
        Tdatablockcomposerform form(owner);
        if (!form.execute(scaling, true, 0, &document, caption, output, allowedtypes, editmode, action, byteeditormode,
                          0, 0))
            return false;
    }
    if (output.getblockcount() == 0)
        return false;
    switch (action) {
    case ca_add:
    case ca_ok:
    case ca_insert: {
        const int oldcount = document.getblockcount();
        // Add and OK append at the end; insert goes before the first selected record when there is
        // one inside the document.
        int at = oldcount;
        if (action == ca_insert) {
            const int selected = document.selection().firstselected();
            if (selected >= 0 && selected < at)
                at = selected;
        }
        document.beginupdate();
        document.insertblocks(output, at, true, true, false);
        // Clamps at so that it points at the first inserted record when they were appended.
        if (at >= oldcount)
            at = oldcount;
        document.updateheaderlengths(at, 0);
        count = output.getblockcount();
        readasopened(document, at, count);
        document.endupdate();
        index = at;
        return true;
    }
    case ca_addfirst:
        return placediskformat(document, output, index, count);
    default:
        return false;
    }
}

// Gives the records an edit would replace, widened as geteditrange widens them; first and last are
// -1 when it fails.
bool editdatablockrange(TSpectrumFile& document, int& first, int& last)
{
    Teditrange range;
    const bool found = geteditrange(document, range);
    first = range.first;
    last = range.last;
    return found;
}

// The range is copied into a scratch file and handed to a fresh composer, so the document itself
// is never changed. The reason is cleared first, so it is empty unless rebuildsexactly fills it.
bool caneditdatablock(TSpectrumFile& document, std::string* reason)
{
    if (reason)
        reason->clear();
    Teditrange range;
    if (!geteditrange(document, range))
        return false;
    TSpectrumFile edited;
    edited.appendblocks(document, range.first, range.last);
    Tdatablockcomposer composer;
    composer.outputfile = &edited;
    return composer.rebuildsexactly(reason);
}

bool editdatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document)
{
    // Read before selectlistrange changes the selection, because the focus decides the regrouping
    // below.
    const int focused = document.selection().focus();
    Teditrange range;
    if (!geteditrange(document, range))
        return false;
    document.selectlistrange(range.first, range.last);
    TSpectrumFile output;
    document.copyselection(output, true, false);
    if (output.getblockcount() == 0)
        return false;
    const uint16_t sourcetype = editsourcetype(output);
    uint16_t initialtype;
    const Tblockarray allowed = edittypes(sourcetype, initialtype);
    uint8_t action = ca_cancel;
    {
        Tdatablockcomposerform form(owner);
        if (!form.execute(scaling, false, sourcetype, &document, "Edit datablock", output, allowed, true, action,
                          getbyteeditormode(sourcetype), initialtype, 0))
            return false;
    }
    // This is the start of the range selected above, where the edited records go back in.
    int index = document.selection().firstselected();
    if (index < 0 || output.getblockcount() == 0)
        return false;
    document.beginupdate();
    // Taken before the deletion, so updateheaderlengths can compare the old and new length of the
    // record at index.
    const int32_t oldlength = document.getblocklength(index);
    const bool focusedfirst = focused == range.first;
    const bool focusedlast = focused == range.last;
    // The composer builds data without an address (a data block takes its
    // header's when the file is opened): the records given back keep theirs.
    std::vector<std::pair<int, int32_t>> addresses;
    std::vector<uint64_t> ids;
    for (int i = range.first; i <= range.last; ++i) {
        addresses.emplace_back(document.getblocktype(i), document.getblockaddress(i, false));
        ids.push_back(document.getrecordid(i));
    }
    const TSpectrumFile::Ttargetlinks links = document.gettargetlinks(range.first, range.last);
    document.deleteselection(false, false);
    document.insertblocks(output, index, true, false, false);
    // Records edited one for one are still the records a jump leads to, and
    // a jump whose number was left as it was leads where it led.
    if (output.getblockcount() == int(ids.size())) {
        document.blocks().setids(index, ids);
        document.keeptargetlinks(index, links);
    }
    // An address is restored only where the record at the same position kept its type and was
    // rebuilt without an address (a negative value).
    if (output.getblockcount() == int(addresses.size()))
        for (int k = 0; k < output.getblockcount(); ++k) {
            const auto& [type, address] = addresses[size_t(k)];
            if (address >= 0 && document.getblocktype(index + k) == type &&
                document.getblockaddress(index + k, false) < 0)
                document.setblockaddress(index + k, address);
        }
    // The edited block joins the group it came from again.
    const auto isaddition = [&](int i) {
        return document.blocks().validindex(i) &&
               (document.getblocktype(i) == tzxturbodata || document.getblocktype(i) == tzxpuredata);
    };
    // For a turbo pair, the record at index is renumbered when it is itself a turbo or pure data
    // record after record 0; otherwise the record after it is renumbered when it is one.
    if (range.turbopair) {
        if (isaddition(index) && index > 0)
            document.renumberblocks(index, -1);
        else if (isaddition(index + 1))
            document.renumberblocks(index + 1, -1);
    } else if (range.focuseddata && isdatablock(document.getblocktype(index))) {
        // Otherwise, an edited data block that was focused as the range's first record renumbers
        // the following record, and one focused as the last renumbers itself.
        if (focusedfirst && document.blocks().validindex(index + 1))
            document.renumberblocks(index + 1, -1);
        else if (focusedlast && index > 0)
            document.renumberblocks(index, -1);
    }
    document.updateheaderlengths(index, oldlength);
    document.endupdate();
    document.setmodified(true);
    return true;
}

bool convertdatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document, int index, uint16_t newtype)
{
    // An index outside the document changes nothing and gives false.
    if (!document.blocks().validindex(index))
        return false;
    TSpectrumFile output;
    document.copyblock(output, index, true, false);
    uint8_t action = ca_cancel;
    {
        Tdatablockcomposerform form(owner);
        // Only newtype is allowed, and it is also passed as the final argument, so the composer
        // can offer no other type.
        if (!form.execute(scaling, false, uint16_t(output.getblocktype(0)), &document, QString(), output, {newtype},
                          true, action, 0, 0, newtype))
            return false;
    }
    document.beginupdate();
    const uint64_t id = document.getrecordid(index);
    const TSpectrumFile::Ttargetlinks links = document.gettargetlinks(index, index);
    document.deleteblock(index);
    document.insertblocks(output, index, true, false, false);
    // The id and jump targets survive only when the conversion gave exactly one record.
    if (output.getblockcount() == 1) {
        document.blocks().setids(index, {id});
        document.keeptargetlinks(index, links);
    }
    document.endupdate();
    document.setmodified(true);
    return true;
}

bool appendturbodatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document)
{
    TSpectrumFile output;
    uint8_t action = ca_cancel;
    {
        Tdatablockcomposerform form(owner);
        if (!form.execute(scaling, false, tzxturbodata, &document, "Append turbo datablock...", output,
                          {tzxturbodata, tzxpuredata}, false, action, 0, tzxturbodata, 0))
            return false;
    }
    // Only the connect action appends; any other closing of the window leaves the document as it
    // was.
    const int selected = document.selection().firstselected();
    if (action != ca_connect || selected < 0 || output.getblockcount() == 0)
        return false;
    document.beginupdate();
    // The new records go directly after the first selected record. That selection is then read
    // again and, unless it is record 0, renumbered with -1.
    int at = selected + 1;
    document.insertblocks(output, at, true, true, false);
    const int first = document.selection().firstselected();
    if (first > 0)
        document.renumberblocks(first, -1);
    document.endupdate();
    document.setmodified(true);
    return true;
}

bool changeheaders(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document, int filetype)
{
    // The dialog may change the group before the conversions read it.
    int group = getheadergroup(filetype);
    {
        THeaderChangerForm form(owner);
        if (!form.execute(group))
            return false;
    }
    int first, last;
    // Reads the selection only after the dialog, so cancelling it never touches the selection.
    if (!document.getselectionrange(true, first, last))
        return false;
    bool changed = false;
    // The progress runs over the whole document's block count, although only the selection is
    // visited. A user break stops at once, and the conversions already done stay.
    TProgressRun run(progress(), "Changing headers...", document.getblockcount(), true);
    // Converting a record keeps the record count: the indices stay valid.
    for (int i = first; i <= last; ++i) {
        const int type = document.getblocktype(i);
        const uint16_t newtype = convertheadertype(uint16_t(type), uint8_t(group), allheaderkinds);
        // A type with no counterpart in the group (0), or one already of it, is skipped. Each
        // other record opens its own composer window and may be cancelled alone.
        if (newtype != 0 && newtype != type && convertdatablock(owner, scaling, document, i, newtype))
            changed = true;
        run.set(i);
        if (run.userbreak())
            break;
    }
    // True when at least one record was converted, also after a break.
    return changed;
}
