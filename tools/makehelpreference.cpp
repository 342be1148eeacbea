// Writes the help page of every directive and instruction (reference.html)
// from the assembler's keyword-help table; the build runs it so that the
// shipped help always matches the assembler it ships with.
#include "assembler/keywordreference.h"
#include "common/memorystream.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makehelpreference <output file>\n");
        return 2;
    }
    if (!writewholefile(argv[1], keywordreferencehtml())) {
        std::fprintf(stderr, "makehelpreference: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
