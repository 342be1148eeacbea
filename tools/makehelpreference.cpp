// Writes the help pages that come from the program's own tables: the page of
// every directive and instruction (reference.html) from the assembler's
// keyword help, and the data-block composer's page of every block type
// (datablocks/) from its type table. The build runs it so that the shipped
// help always matches the program it ships with.
#include "assembler/keywordreference.h"
#include "blockwindows/composer/composertable.h"
#include "common/memorystream.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

bool write(const std::string& path, const std::string& text)
{
    if (writewholefile(path, text))
        return true;
    std::fprintf(stderr, "makehelpreference: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makehelpreference <help folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string composerfolder = folder + "/" + std::string(composerhelpfolder);
    std::error_code error;
    std::filesystem::create_directories(composerfolder, error);
    if (!write(folder + "/reference.html", keywordreferencehtml()) ||
        !write(composerfolder + "/index.html", composerhelpcontentshtml()))
        return 1;
    for (const uint16_t type : composerhelptypes())
        if (!write(composerfolder + "/" + std::to_string(type) + ".html", composerhelppagehtml(type)))
            return 1;
    return 0;
}
