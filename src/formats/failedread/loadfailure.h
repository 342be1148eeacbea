// Why a Spectrum file did not load, in words for the user: the reason of the
// one message of a failed read (model/loadmessagesink.h) where the reader
// gave none of its own. The meta file and the Warajevo tape readers answer a
// code with a text of their own: they read the file again into a document of
// no use to learn it. A cartridge image of no cartridge's size reaches no
// reader, nor does a file of a kind no reader reads (an archive among them:
// only the main window opens one, taking a file out of it). The other readers answer
// only that they failed: the file is damaged, or not of the kind its name
// says.
#pragma once

#include "model/loadmessagesink.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TMemoryStream;

// Why the file did not load: the stream holds its bytes from start, size of
// them as the load dispatch took them (0: the stream's size).
std::string loadfailure(TMemoryStream& stream, size_t start, const std::string& filename, int64_t size);
