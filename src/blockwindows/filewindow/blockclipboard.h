// The block clipboard: records of a block list put on the desktop's clipboard
// and taken back, between the program's file windows and the programs of the
// family. The records go in the private format "Sorbel file", carried under a
// MIME type of its own beside whatever else the clipboard holds; drag and
// drop of records between file windows carries the same data. Failures of the
// meta file inside are shown with the meta file's messages.
#pragma once

#include <QString>

class QMimeData;
class TSpectrumFile;

// The MIME type of the "Sorbel file" clipboard format.
const QString& blockclipboardmimetype();

bool clipboardhasblocks();
bool mimedatahasblocks(const QMimeData* data);

// Puts all records of the list on the clipboard. Blocks already there are
// replaced with everything else; other formats (text) stay beside them.
void copyblockstoclipboard(const TSpectrumFile& list);
// Appends the records on the clipboard to the list; true when it did. An
// empty or foreign clipboard gives false without a word.
bool pasteblocksfromclipboard(TSpectrumFile& list);

// The same data for drag and drop: a new object the caller owns, or null
// when the records cannot be written (the message has been shown).
QMimeData* makeblockmimedata(const TSpectrumFile& list);
// Appends the records the data carries; as pasteblocksfromclipboard.
bool readblockmimedata(const QMimeData* data, TSpectrumFile& list);
