// Fuzz target: a block-clipboard block as another program may leave it on
// the clipboard (a size field and a meta file of records), read within the
// room a small record limit leaves the document and pasted into it as the
// file window pastes, before its second group (a row of it selected). The paste and the edits
// after it are compared between a block list that keeps its caches (the
// records go in as one run) and one that works every answer out (record by
// record); what was pasted can be put on the clipboard again. The run goes
// in under a display, as a paste's does, and is first broken off there.
#include "fuzzsupport.h"
#include "model/breakingprogress.h"
#include "model/blockclipboardformat.h"
#include "model/spectrumfile.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = fuzzbytes(data, size);
    comparecaching(input, [input](TSpectrumFile& target) {
        target.setloadrecordlimit(200);
        target.addblock(mcodeblock, std::string("\x3E\x01\xC9", 3), 3, 0, false);
        target.addblock(standardblock, std::string("abc"), 3, 0, false);
        target.addblock(standardblock, std::string("de"), 2, 0, true);
        target.addblock(mcodeblock, std::string("\xC9"), 1, 0, false);
        TSpectrumFile records;
        int metacode = 0;
        if (decodeclipboardblock(input, target, records, metacode) != cb_ok)
            return;
        Tfuzzview view;
        target.setlistview(&view);
        int at = 2;  // inside the second group: before its first record
        // Under the paste's display: broken off at once, the document is as
        // it was; not broken off, what goes in is what goes in without one.
        insertbrokenoff(target, records, at, true);
        if (target.blocks().caching()) {
            Tbreakingprogress never(INT_MAX);
            target.insertblocks(records, at, true, true, true, &never);
        } else {
            target.insertblocks(records, at, true, true, true);
        }
        target.setlistview(nullptr);
        std::string block;
        encodeclipboardblock(target, block);
    });
    return 0;
}
