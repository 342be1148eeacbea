// Shared parts of the fuzz targets and the seed generator.
#include "fuzzsupport.h"
#include "asmsource.h"

#include "assembler/asmrun.h"
#include "assembler/referenceevaluator.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/z80calculator.h"

#include "common/cp1252.h"
#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/blocktypes.h"
#include "model/breakingprogress.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

void quietmessages()
{
    static TQuietMessageSink sink;
    if (&messagesink() != &sink)
        installmessagesink(&sink);
}

TSpectrumFile& fuzzdocument(int slot)
{
    static TSpectrumFile documents[4];
    TSpectrumFile& document = documents[slot & 3];
    document.clear();
    document.blocks().setcaching(true);
    document.setmodified(false);
    return document;
}

std::string cachedanswers(const TSpectrumFile& file)
{
    std::string summary = std::to_string(file.lastblocknumber()) + ' ' + std::to_string(file.selection().focus()) +
                          (file.modified() ? " modified\n" : "\n");
    for (int i = 0; i < file.selection().count(); ++i)
        summary += file.selection().isselected(i) ? '*' : '.';
    summary += '\n';
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int number = file.getblocknumber(i);
        summary += std::to_string(number) + ' ' + std::to_string(file.blocks().countofnumber(number)) + ' ' +
                   std::to_string(file.getblockaddress(i, true)) + ' ' + std::to_string(file.getblocklength(i)) +
                   ' ' + file.getblockrecord(i) + '\n';
        // Each field as the document reads it (found through the kept
        // separators, or searched for).
        summary += std::to_string(file.getblocktype(i)) + ' ' + std::to_string(file.getblockaddress(i, false)) + ' ' +
                   std::to_string(file.getblockskip(i)) + ' ' + std::to_string(file.getblockexpand(i)) + ' ' +
                   file.getblockname(i) + '|' + file.getblockinfo(i) + '|' + file.getpause(i) + '|' +
                   file.getblockdatastring(i) + '\n';
    }
    return summary;
}

namespace {

void samecachedanswers(const TSpectrumFile& cached, const TSpectrumFile& plain)
{
    if (cachedanswers(cached) != cachedanswers(plain))
        std::abort();
}

}  // namespace

void insertbrokenoff(TSpectrumFile& file, const TSpectrumFile& source, int index, bool asaddition)
{
    const std::string before = cachedanswers(file);
    Tbreakingprogress breaking(1);
    int at = index;
    if (file.insertblocks(source, at, true, true, asaddition, &breaking)) {
        // Only nothing goes in without a look at the display.
        if (source.getblockcount() > 0)
            std::abort();
        return;
    }
    if (at != index || cachedanswers(file) != before)
        std::abort();
}

void comparecaching(std::string_view input, const std::function<void(TSpectrumFile&)>& read)
{
    TSpectrumFile& cached = fuzzdocument(2);
    TSpectrumFile& plain = fuzzdocument(3);
    plain.blocks().setcaching(false);
    read(cached);
    read(plain);
    samecachedanswers(cached, plain);
    if (walkrecords(cached) != walkrecords(plain))
        std::abort();
    static Tfuzzview views[2];
    cached.setlistview(&views[0]);
    plain.setlistview(&views[1]);
    // The same edits on both, as the file window makes them: each byte from
    // the end picks one, the bytes before it its place and value.
    const size_t edits = std::min<size_t>(input.size() / 4, 12);
    for (size_t k = 0; k < edits; ++k) {
        const auto byte = [&](size_t n) { return uint8_t(input[input.size() - 1 - 4 * k - n]); };
        const int count = cached.getblockcount();
        const int index = count > 0 ? int((byte(1) | byte(2) << 8) % unsigned(count)) : 0;
        const int value = int(byte(3)) * 64 - 256;
        for (TSpectrumFile* file : {&cached, &plain}) {
            switch (byte(0) % 10) {
            case 0: file->deleteblock(index); break;
            case 1: file->setblockaddress(index, value); break;
            case 2: file->renumberblocks(index, byte(3) & 1 ? 1 : -1); break;
            case 3: file->insertblock(index, standardblock, std::string(size_t(byte(3)), 'x'), byte(3), -1); break;
            case 4: file->joinlastblock(); break;
            case 5: file->setblocknumber(index, value); break;
            case 6: file->setblockdata(index, value, std::string(size_t(byte(3) & 15), 'y')); break;
            case 7: file->addblock(customblock, std::string(3, 'z'), 3, -1, byte(3) & 1); break;
            case 8: {
                // Records of the list copied and inserted again as a paste
                // inserts them: as one run (cached) or record by record
                // (plain). The run goes in under a display as a paste's
                // does; broken off there at once, it leaves the document as
                // it was.
                TSpectrumFile source;
                source.appendblocks(*file, index, std::min(count - 1, index + byte(3) % 16));
                int at = (index * 5 + byte(3)) % (count + 1) - 1;
                const bool asaddition = byte(3) & 0x80;
                insertbrokenoff(*file, source, at, asaddition);
                if (file == &cached) {
                    Tbreakingprogress never(INT_MAX);
                    file->insertblocks(source, at, true, true, asaddition, &never);
                } else {
                    file->insertblocks(source, at, true, true, asaddition);
                }
                break;
            }
            default: {
                // A run of rows, every one or every few, deleted in one pass
                // (cached) or one by one (plain).
                TBlockSelection& selection = file->selection();
                selection.clear();
                const int step = byte(3) % 4 + 1, rows = (byte(3) >> 2) % 16 + 1;
                for (int i = index; i < count && i < index + rows * step; i += step)
                    selection.setselected(i, true);
                selection.setfocus(count > 0 ? (index * 7 + byte(3)) % count : -1);
                file->deleteselection(byte(3) & 0x40, byte(3) & 0x80);
                break;
            }
            }
        }
        samecachedanswers(cached, plain);
    }
    cached.setlistview(nullptr);
    plain.setlistview(nullptr);
}

std::string walkrecords(const TSpectrumFile& file)
{
    std::string summary;
    for (int i = 0; i < file.getblockcount(); ++i) {
        int type = 0;
        std::string params;
        const std::string* data = nullptr;
        int32_t length = 0, pause = 0;
        file.getblock(i, type, params, data, length, pause, 0);
        file.getblockaddress(i, true);
        Tblocklistitem item;
        file.fillitem(i, item);
        std::string record = file.getblockrecord(i);
        for (char& c : record)
            if (c == blockrecordseparator)
                c = '|';
        summary += record;
        summary += '|';
        summary += inttohex(calculatecrc32(data ? data->data() : nullptr, data ? int64_t(data->size()) : 0), 8);
        summary += '\n';
    }
    return summary;
}

Tasmrun assemblerun(std::string text, Tfiledropbox* dropbox, bool shortcuts, bool bounded)
{
    decodetextinplace(text);
    const Tbenchrows rows = splitbenchrows(std::string_view(text));
    Tasmrun run;
    TLabelList labels;
    Tz80listassembler assembler(&labels, true, 0, dropbox);
    assembler.setshortcuts(shortcuts);
    // Without the shortcuts, the calculator evaluates the way it did before
    // it kept queues.
    if (!shortcuts)
        assembler.calculator->evaluator = &Treferenceevaluator::instance();
    assembler.calculator->seedrandom(1);
    // A loop that runs into the step limit, or one that collects megabytes,
    // takes seconds at the run's bounds; smaller ones stop it as surely (the
    // same paths, sooner), so an input costs what a short source does and
    // the fuzzer stays fast.
    if (bounded) {
        assembler.steplimit = int64_t(1) << 10;
        assembler.expansionlimit = int64_t(1) << 14;
        assembler.expansionshare = 256;
        assembler.passbytelimit = size_t(1) << 16;
        assembler.collectlimit = size_t(1) << 16;
    }
    assembler.OnLineCount = [&] { return static_cast<int32_t>(rows.size()); };
    assembler.OnGetLine = [&](int32_t number, std::string& label, int32_t& address, std::string& stored,
                              std::string& commands, Tlengtharray& lengths) {
        if (number < 1 || number > static_cast<int32_t>(rows.size()))
            return false;
        label = rows[size_t(number - 1)].label;
        commands = rows[size_t(number - 1)].commands;
        address = -1;
        stored.clear();
        lengths.clear();
        return true;
    };
    recordinto(assembler, run);
    run.result = assembler.assemble(false, run.firsterror, "");
    recordlabels(labels, run);
    run.takenover = assembler.takenover();
    run.quicktaken = assembler.calculator->quicktaken;
    return run;
}

std::string assemblesource(std::string text, Tfiledropbox* dropbox)
{
    std::string bytes;
    for (const Tasmrowresult& row : assemblerun(std::move(text), dropbox, true).rows)
        bytes += row.out;
    return bytes;
}

std::string fuzzfilename(uint8_t typebyte)
{
    const filetypedescriptor& row = filetypetable[typebyte % filetypecount];
    if (row.extensions[0].empty())
        return "fuzz";
    return "fuzz." + std::string(row.extensions[0]);
}

const std::vector<int>& fuzzwriterrows()
{
    static const std::vector<int> rows = [] {
        std::vector<int> types;
        for (int type = 1; type < filetypecount; ++type)
            if (writertable().find(type))
                types.push_back(type);
        return types;
    }();
    return rows;
}

uint8_t fuzzwriterrowbyte(int type)
{
    const std::vector<int>& rows = fuzzwriterrows();
    const auto row = std::find(rows.begin(), rows.end(), type);
    return row == rows.end() ? 0 : uint8_t(row - rows.begin());
}
