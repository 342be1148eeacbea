// Text documents and Drovan documents as one block each.
#include "formats/basic/textdocument.h"

#include "common/memorystream.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>

const Ttextdocumentkind textdocumentkinds[4] = {
    {ft_txt, tzxasciiblock, ""},              // Text/Ascii files (*.txt;*.asc)
    {ft_dvo, tzxdrovanblock, "DVO-document"}, // Old Drovan (DOS) files (*.dvo)
    {ft_dvl, tzxdrovanblock, "DVL-document"}, // Old Drovan (DOS) libraries (*.dvl)
    {ft_dvn, drovandocument, "DVN-document"}, // Drovan files (*.dvn)
};

bool readtextdocument(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                      int filetype, int64_t size)
{
    const Ttextdocumentkind* kind = nullptr;
    for (const Ttextdocumentkind& row : textdocumentkinds)
        if (row.filetype == filetype)
            kind = &row;
    file.addfiletypeinfo(filetype, crctext, true, size);
    if (!kind || stream.left() > size_t(INT32_MAX))
        return false;
    std::string text(stream.remaining());
    stream.seek(stream.size());
    const int32_t length = int32_t(text.size());
    Tblockdata data;
    if (length > 0)
        data = std::move(text);
    if (kind->parameter.empty())
        file.addblock(kind->blocktype, std::move(data), length, -1, false);
    else
        file.addblockparams(kind->blocktype, {std::string(kind->parameter)}, std::move(data), length,
                            -1, false);
    return true;
}

namespace {

bool readtextrow(Treaderarguments& a)
{
    return readtextdocument(a.file, a.stream, a.crctext, a.type, a.size);
}

}  // namespace

void registertextdocumentreaders(Treadertable& table)
{
    for (const Ttextdocumentkind& row : textdocumentkinds)
        table.add(filetype(row.filetype), readtextrow);
}
