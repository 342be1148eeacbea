// Every writer the save dispatch can reach, in one place: each format module
// adds its rows here, beside its reader rows in formatreaders.cpp.
#include "model/savedispatch.h"

#include "formats/basic/bastextfile.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/mgtfiles.h"
#include "formats/disks/trdosfiles.h"
#include "formats/meta/metafile.h"
#include "formats/pictures/chxformat.h"
#include "formats/pictures/fnmformat.h"
#include "formats/pictures/fnpformat.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/sevformat.h"
#include "formats/pictures/tileformats.h"
#include "formats/snapshots/snafile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"

void registerformatwriters(Twritertable& table)
{
    registertapwriters(table);
    registertzxwriters(table);
    registermetawriters(table);
    registerscreenwriters(table);
    registerfnpwriters(table);
    registerfnmwriters(table);
    registertilewriters(table);
    registersevwriters(table);
    registerchxwriters(table);
    registerbasicwriters(table);
    registersnawriters(table);
    registerdskwriters(table);
    registermgtwriters(table);
    registertrdoswriters(table);
}
