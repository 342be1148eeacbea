// Why a Spectrum file did not load, as a window says it: damaged files of the
// kinds whose loads ended without a word (Microdrive cartridges of no whole
// sectors, damaged Warajevo tapes, cut or extended PRG and ZX snapshots),
// each made here, say their reason in the one form; and every reader of the
// load dispatch, given damaged bytes under each of its extensions, either
// loads or says why not.
#include "common/memorystream.h"
#include "formats/failedread/loadfailure.h"
#include "formats/snapshots/prgfile.h"
#include "formats/snapshots/zxfile.h"
#include "formats/tape/mdrfile.h"
#include "formats/tape/warajevofile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/loadmessagesink.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Bytes that are the same at every run.
std::string noise(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

// A Warajevo tape of raw blocks chained in order, with the end link behind them.
std::string warajevo(const std::vector<std::string>& blocks)
{
    std::vector<uint32_t> offsets;
    uint32_t at = warajevoheadersize;
    for (const std::string& block : blocks) {
        offsets.push_back(at);
        at += uint32_t(warajevoblockheadersize + block.size());
    }
    std::string file = le32(offsets.front()) + le32(offsets.back()) + le32(0xFFFFFFFF);
    for (size_t k = 0; k < blocks.size(); ++k) {
        const uint32_t previous = k > 0 ? offsets[k - 1] : 0xFFFFFFFF;
        const uint32_t next = k + 1 < blocks.size() ? offsets[k + 1] : at;
        file += le32(previous) + le32(next) + le16(unsigned(blocks[k].size())) + char(0xFF) + blocks[k];
    }
    return file + le32(offsets.back()) + le32(0xFFFFFFFF);
}

// A SpecEm snapshot of 48K of the byte, its stack pointer at sp.
std::string prgfile(unsigned sp)
{
    std::string header(prgheadersize, '\0');
    header[240] = char(sp & 0xFF);
    header[241] = char(sp >> 8);
    return header + std::string(49152, '\x11');
}

// The message a window says of the file, as the file window reads it: the
// reader's words held while it read, else why loadfailure finds; empty when
// the file loaded.
std::string windowsays(const std::string& name, const std::string& bytes)
{
    TRecordingSink shown;
    TLoadMessageSink sink(shown);
    TScopedMessageSink scope(&sink);
    TSpectrumFile file;
    TMemoryStream stream{std::string(bytes)};
    const int32_t size = int32_t(bytes.size());
    if (file.loadfromstream(stream, name, size, 0, nullptr, true, true, false, nullptr) != ft_none)
        return {};
    return sink.failure(name, [&] { return loadfailure(stream, 0, name, size); });
}

std::string said(const std::string& name, const std::string& why)
{
    return "File \"" + name + "\" could not be read: " + why;
}

} // namespace

// Mended: these loads cleared the window and said nothing (229 of 826
// damaged files of these kinds); a cartridge of no whole sectors was refused
// before the reader, whose "Unexpected end of file!" was never said.
TEST(LoadFailure, DamagedFilesOfTheSilentKindsSayWhy)
{
    const std::string cartridgesize =
        loadfailuremessage(lfm_cartridgesize, {std::to_string(mdrsectorsize), std::to_string(mdrsectorcount), "%s"});
    auto cartridge = [&](size_t size) {
        std::string text = cartridgesize;
        text.replace(text.find("%s"), 2, std::to_string(size));
        return text;
    };
    const std::string tape = warajevo({std::string(19, '\x01'), std::string(40, '\x02')});
    std::string outside = tape;  // the first block's next offset beyond the file
    outside.replace(warajevoheadersize + 4, 4, le32(uint32_t(tape.size() + 100)));
    std::string loop = tape;  // the first block leads back to itself
    loop.replace(warajevoheadersize + 4, 4, le32(warajevoheadersize));
    std::string badcontents = tape;  // the first block claims more than the file holds
    badcontents.replace(warajevoheadersize + 8, 2, le16(60000));
    const std::string prg = prgfile(0x8000);
    const std::string zx = std::string(zxmemorysize, '\x22') + std::string(zxkgbregisters, '\0');
    const struct {
        const char* name;
        std::string bytes;
        std::string why;
    } rows[] = {
        {"empty.mdr", "", "Unexpected end of file!"},
        {"one.mdr", "x", "Unexpected end of file!"},
        {"thirteen.mdr", noise(13, 1), "Unexpected end of file!"},
        {"sector and two.mdr", std::string(mdrsectorsize + 2, '\0'), cartridge(mdrsectorsize + 2)},
        {"long.mdr", std::string(mdrfilesize + 1, '\0'), cartridge(mdrfilesize + 1)},
        {"outside.tap", outside, "Block offset outside the file!"},
        {"loop.tap", loop, "The block chain returns to a block already read!"},
        {"contents.tap", badcontents, "Unexpected end of file!"},
        {"cut.prg", prg.substr(0, prg.size() / 2), std::string(prgresultmessages[prg_endoffile])},
        {"short.prg", prg.substr(1), std::string(prgresultmessages[prg_endoffile])},
        {"long.prg", prg + "x", std::string(prgresultmessages[prg_badsize])},
        {"stack.prg", prgfile(0x3FFE), std::string(prgresultmessages[prg_badstack])},
        {"empty.prg", "", std::string(prgresultmessages[prg_endoffile])},
        {"cut.zx", zx.substr(0, 30000), std::string(zxresultmessages[zx_endoffile])},
        {"short.zx", zx.substr(0, zxmemorysize + zxwinspecemregisters - 1), std::string(zxresultmessages[zx_endoffile])},
        {"odd.zx", zx.substr(0, zxmemorysize + zxwinspecemregisters + 1), std::string(zxresultmessages[zx_badsize])},
        {"long.zx", zx + "x", std::string(zxresultmessages[zx_badsize])},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(windowsays(row.name, row.bytes), said(row.name, row.why));
    }
    // The sound files they were made from load.
    EXPECT_EQ(windowsays("sound.tap", tape), "");
    EXPECT_EQ(windowsays("sound.prg", prg), "");
    EXPECT_EQ(windowsays("sound.zx", zx), "");
    EXPECT_EQ(windowsays("sound.zx", zx.substr(0, zxmemorysize + zxwinspecemregisters)), "");
    EXPECT_EQ(windowsays("sound.mdr", std::string(mdrfilesize, '\0')), "");
}

// Every reader the load dispatch reaches, under every extension of its
// type, given damaged bytes (none, one, a few, many, and a size of its own
// cut short and made longer): a load that fails says why, never an empty
// reason. A failed load is never an empty window alone.
TEST(LoadFailure, EveryReaderOfTheDispatchSaysWhyALoadFailed)
{
    const std::string empty = said("x", "");
    int readers = 0, failed = 0;
    for (int type = 0; type < filetypecount; ++type) {
        if (!readertable().find(type))
            continue;
        ++readers;
        const filetypedescriptor& row = filetypetable[type];
        for (int e = 0; e < row.extensioncount; ++e) {
            const std::string name = "damaged." + std::string(row.extensions[e]);
            for (const std::string& bytes :
                 {std::string(), std::string("\x13"), noise(13, uint32_t(type)), noise(300, uint32_t(type) + 1),
                  noise(5000, uint32_t(type) + 2), std::string(49151, '\0'), std::string(49409, '\xFF')}) {
                SCOPED_TRACE(name + ", " + std::to_string(bytes.size()) + " bytes");
                const std::string text = windowsays(name, bytes);
                if (text.empty())
                    continue;
                ++failed;
                EXPECT_EQ(text.rfind(said(name, ""), 0), 0u) << text;
                EXPECT_GT(text.size(), said(name, "").size()) << "no reason";
            }
        }
    }
    EXPECT_GT(readers, 40);
    EXPECT_GT(failed, 100);
}
