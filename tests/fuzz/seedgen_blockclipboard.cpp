// Writes the seeds of the block-clipboard fuzz target with our own writer:
// clipboard blocks of small block lists (tape blocks, a group, information
// records, a meta block), an empty list, a list longer than the target has
// room for, and a block cut short.
#include "seedgenerators.h"
#include "model/blockclipboardformat.h"
#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/spectrumfile.h"

#include <cstdio>
#include <string>

namespace {

void save(const std::string& folder, const std::string& name, const TSpectrumFile& file)
{
    std::string block;
    if (encodeclipboardblock(file, block) != 0 || !writeseed(folder, "blockclipboard", name, block))
        std::fprintf(stderr, "cannot make the seed %s\n", name.c_str());
}

} // namespace

int writeblockclipboardseeds(const std::string& seeds)
{
    const std::string folder = seeds;
    TSpectrumFile empty;
    save(folder, "empty", empty);

    TSpectrumFile tape;
    tape.addblockparams(tapebyteheader, {std::string("code"), int64_t(32768), int64_t(3)},
                        std::string(17, '\x03'), 17, 1000, false);
    tape.addblock(standardblock, std::string("\x3E\x01\xC9", 3), 3, 0, false);
    tape.setblockaddress(1, 32768);
    tape.addblockparams(tzxturbodata,
                        {int64_t(2168), int64_t(667), int64_t(735), int64_t(855), int64_t(1710), int64_t(3223),
                         int64_t(8)},
                        std::string(5, '\x55'), 5, 0, true);
    save(folder, "tape", tape);

    TSpectrumFile mixed;
    mixed.addinfoblock(tzxgroupstartblock, {std::string("group")}, false);
    mixed.addblock(screensblock, std::string(6912, '\x38'), 6912, -1, false);
    mixed.addblock(ulapluspalette, std::string(64, '\x07'), 64, -1, false);
    TMemoryStream meta;
    writemetafile(tape, meta, true, nullptr);
    mixed.addblockparams(metablock, {std::string("inner")}, meta.bytes(), int32_t(meta.size()), -1, false);
    save(folder, "mixed", mixed);

    // More records than the target leaves room for: the paste is refused.
    TSpectrumFile many;
    for (int i = 0; i < 250; ++i)
        many.addblock(fragmentblock, std::string(1, char(i)), 1, -1, i % 3 == 2);
    save(folder, "many", many);

    std::string block;
    encodeclipboardblock(tape, block);
    writeseed(folder, "blockclipboard", "short", block.substr(0, block.size() / 2));
    return 0;
}
