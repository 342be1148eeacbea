// The composer's entries for the file window: compose new records, edit the
// selected block or group, convert a record into another block type, append
// a turbo or pure-data addition, and change the headers of a selection to
// another medium. Each runs a composer window of its own on a scratch output
// file and places what it composed into the document; a cancelled or failed
// composition leaves the document as it was.
#pragma once

#include "model/blocktypes.h"
#include "model/iconscaling.h"

#include <QString>

#include <cstdint>
#include <string>

class QWidget;
class TSpectrumFile;

// Composes new records into the document: appended (Add, OK), inserted
// before the selection (Insert) or, for the disk-format blocks, put in place
// of the document's disk format (Add first). index and count say where and
// how many; true when records were inserted.
bool composedatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document, uint8_t byteeditormode,
                      const Tblockarray& allowedtypes, int& index, int& count, bool editmode, const QString& caption);
// Edits the selected block (widened to the group it belongs to) in the
// composer; true when the edited records replaced the selection.
bool editdatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document);
// The records an edit of the selection replaces (the selection widened to
// the group it belongs to); false without a selection.
bool editdatablockrange(TSpectrumFile& document, int& first, int& last);
// Whether the selection can be edited: one contiguous run whose block the
// composer rebuilds byte for byte from its rows. Where it cannot, reason,
// when given, says why (the row whose loaded value the composer refuses);
// it stays empty without a selection.
bool caneditdatablock(TSpectrumFile& document, std::string* reason = nullptr);
// Rebuilds record index as a block of the new type without showing the
// window; true when it was replaced.
bool convertdatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document, int index, uint16_t newtype);
// Appends a turbo or pure-data addition to the selected data block.
bool appendturbodatablock(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document);
// Converts the headers of the selection into those of the group the user
// picks (the file type's group preselected); true when one was converted.
bool changeheaders(QWidget* owner, Ticonscaling scaling, TSpectrumFile& document, int filetype);
