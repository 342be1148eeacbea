// The file window wired as the main window wires it, for the benchmarks
// that open files into it: the code and data blocks are what the host
// edits, and its editor takes and gives back any bytes at once.
#pragma once

#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"

inline void wirebenchhost(Tfilelistform& form)
{
    const Tblockarray editable = {romblock,    mcodeblock,  screensblock,      standardblock,
                                  customblock, brokenblock, brokencustomblock, fragmentblock};
    form.OnCanUseBlock = [](int, Teditorblockinfo&) { return true; };
    form.OnCanEditBlock = [editable](int type, const std::string*, Teditorblockinfo&, int32_t) {
        return isblocktypein(uint16_t(type), editable);
    };
    form.OnSetEditorContent = [](int, TMemoryStream&, Teditorblockinfo&) { return true; };
    form.OnGetEditorContent = [](int, TMemoryStream&, Teditorblockinfo&) { return true; };
    form.setallowedblocktypes(editable);
}
