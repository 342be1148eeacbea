// The reference of every directive and instruction as one HTML page, written
// from the same keyword-help table the editor's status line shows, so that
// the help pages and the assembler never describe different keywords.
#pragma once

#include <string>

// The whole page, UTF-8. Every spelling of every directive and every
// mnemonic is named on it.
std::string keywordreferencehtml();
