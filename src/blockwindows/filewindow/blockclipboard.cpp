// The block clipboard on QClipboard (see blockclipboard.h).
#include "blockwindows/filewindow/blockclipboard.h"

#include "common/messages.h"
#include "formats/meta/metafile.h"
#include "model/fileplaces.h"
#include "model/spectrumfile.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {

void showmetamessage(int code)
{
    if (code > 0 && code < int(std::size(metaresultmessages)))
        showmessage(std::string(metaresultmessages[code]), mk_error);
}

// The block as the clipboard data of our format; empty after a failure.
QByteArray encode(const TSpectrumFile& list)
{
    std::string block;
    const int code = encodeclipboardblock(list, block);
    if (code != meta_ok) {
        showmetamessage(code);
        return {};
    }
    return QByteArray(block.data(), qsizetype(block.size()));
}

// Beside the block, the places of its records in their files, for a paste
// in this run of the program (model/fileplaces.h): a record cut and pasted
// back stands in its file as it did. Other programs pass it over.
const QString& placesmimetype()
{
    static const QString type = "application/x-tamsel-record-places";
    return type;
}

QByteArray placesof(const TSpectrumFile& list)
{
    const std::string places = clipboardplaces(list);
    return QByteArray(places.data(), qsizetype(places.size()));
}

} // namespace

const QString& blockclipboardmimetype()
{
    static const QString type = "application/x-vorrekhaus-sorbel-file";
    return type;
}

bool mimedatahasblocks(const QMimeData* data)
{
    return data && data->hasFormat(blockclipboardmimetype());
}

bool clipboardhasblocks()
{
    return mimedatahasblocks(QApplication::clipboard()->mimeData());
}

void copyblockstoclipboard(const TSpectrumFile& list)
{
    const QByteArray block = encode(list);
    if (block.isEmpty())
        return;
    QClipboard* clipboard = QApplication::clipboard();
    auto* data = new QMimeData;
    // Blocks already there go with everything else; otherwise what the
    // clipboard holds stays available beside the blocks.
    const QMimeData* old = clipboard->mimeData();
    if (old && !mimedatahasblocks(old))
        for (const QString& format : old->formats())
            if (format != placesmimetype())
                data->setData(format, old->data(format));
    data->setData(blockclipboardmimetype(), block);
    data->setData(placesmimetype(), placesof(list));
    clipboard->setMimeData(data);
}

Tclipboardblockresult readblockmimedata(const QMimeData* data, TSpectrumFile& target, TSpectrumFile& records,
                                        TProgress* progress)
{
    if (!mimedatahasblocks(data)) {
        records.clear();
        return cb_nosize;
    }
    const QByteArray block = data->data(blockclipboardmimetype());
    int metacode = 0;
    std::string metatext;
    const Tclipboardblockresult result = decodeclipboardblock(std::string_view(block.constData(), size_t(block.size())),
                                                              target, records, metacode, progress, &metatext);
    if (result == cb_ok && data->hasFormat(placesmimetype())) {
        const QByteArray places = data->data(placesmimetype());
        restoreclipboardplaces(std::string_view(places.constData(), size_t(places.size())), records);
    }
    if (result == cb_nosize || result == cb_negativesize || result == cb_shortblock)
        showmessage(damagedclipboardtext, mk_error);
    else if (result == cb_metafile && !metatext.empty())
        showmessage(metatext, mk_error);
    else if (result == cb_metafile)
        showmetamessage(metacode);
    return result;
}

Tclipboardblockresult pasteblocksfromclipboard(TSpectrumFile& target, TSpectrumFile& records, TProgress* progress)
{
    return readblockmimedata(QApplication::clipboard()->mimeData(), target, records, progress);
}

QMimeData* makeblockmimedata(const TSpectrumFile& list)
{
    const QByteArray block = encode(list);
    if (block.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(blockclipboardmimetype(), block);
    data->setData(placesmimetype(), placesof(list));
    return data;
}
