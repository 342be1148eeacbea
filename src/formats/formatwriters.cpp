// Every writer the save dispatch can reach, in one place: each format module
// adds its rows here, beside its reader rows in formatreaders.cpp.
#include "model/savedispatch.h"

#include "formats/meta/metafile.h"
#include "formats/snapshots/snafile.h"
#include "formats/tape/tapfile.h"

void registerformatwriters(Twritertable& table)
{
    registertapwriters(table);
    registermetawriters(table);
    registersnawriters(table);
}
