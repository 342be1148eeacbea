// The block clipboard: records of a block list put on the desktop's clipboard
// and taken back, between the program's file windows and the programs of the
// family. The records go in the private format "Sorbel file", carried under a
// MIME type of its own beside whatever else the clipboard holds; drag and
// drop of records between file windows carries the same data. Failures of the
// meta file inside are shown with the meta file's messages.
#pragma once

#include "model/blockclipboardformat.h"

#include <QString>

class QMimeData;
class TProgress;
class TSpectrumFile;

// The MIME type of the "Sorbel file" clipboard format.
const QString& blockclipboardmimetype();

bool clipboardhasblocks();
bool mimedatahasblocks(const QMimeData* data);

// Puts all records of the list on the clipboard. Blocks already there are
// replaced with everything else; other formats (text) stay beside them.
void copyblockstoclipboard(const TSpectrumFile& list);
// Reads the records on the clipboard into records (emptied first) as a load
// of them into the target would make them: within the room the target's
// record limit leaves, halting at the user's break through the progress
// display (decodeclipboardblock). cb_ok when it read them; an empty or
// foreign clipboard gives cb_nosize without a word, blocks whose size field
// does not fit their bytes say so (damagedclipboardtext), a meta file that
// fails shows its message, and cb_stopped leaves the word to the caller (the
// target's loadstop() says what stopped it).
Tclipboardblockresult pasteblocksfromclipboard(TSpectrumFile& target, TSpectrumFile& records,
                                               TProgress* progress = nullptr);
inline constexpr const char* damagedclipboardtext =
    "The blocks on the clipboard are damaged (their size does not fit their bytes): nothing is pasted!";

// The same data for drag and drop: a new object the caller owns, or null
// when the records cannot be written (the message has been shown).
QMimeData* makeblockmimedata(const TSpectrumFile& list);
// Reads the records the data carries; as pasteblocksfromclipboard.
Tclipboardblockresult readblockmimedata(const QMimeData* data, TSpectrumFile& target, TSpectrumFile& records,
                                        TProgress* progress = nullptr);
