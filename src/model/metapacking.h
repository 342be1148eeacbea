// The meta block's packing: a list of records as the bytes of one family meta
// file and back. The model packs TZX groups into meta blocks, explodes them
// again and writes the block clipboard with it; the meta file module under
// src/formats/ does the work and fills the two rows through
// registermetapacking, as the format modules fill the load and save
// dispatch's tables, so that the model names no format module.
#pragma once

#include <string>

class TProgress;
class TSpectrumFile;

struct Tmetapacking {
    // Every record of the list as the bytes of a meta file. Answers the meta
    // file's result code: 0 when packed; a packing over 2 GB is a write error.
    int (*pack)(const TSpectrumFile& file, std::string& bytes) = nullptr;
    // Appends the records the bytes hold to the list, showing its progress
    // on the display when one is given. Answers the meta file's result code:
    // 0 when every record was read (or the list's load halted); why, when
    // given, the text of a failing code (naming the record it failed at).
    int (*unpack)(std::string bytes, TSpectrumFile& file, TProgress* progress, std::string* why) = nullptr;
};

// Fills the rows; defined by the meta file module under src/formats/.
void registermetapacking(Tmetapacking& packing);
// The rows, filled on first use.
const Tmetapacking& metapacking();
