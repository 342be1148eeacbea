// Every reader the load dispatch can reach, in one place: each format module
// adds its rows here. Called once, when the dispatch first needs its table,
// so no reader depends on static registration surviving the linker.
#include "model/loaddispatch.h"

#include "formats/basic/pokfile.h"
#include "formats/basic/textdocument.h"
#include "formats/basic/bastextfile.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/mgtfiles.h"
#include "formats/disks/trdosfiles.h"
#include "formats/meta/metafile.h"
#include "formats/pictures/chxformat.h"
#include "formats/pictures/fnmformat.h"
#include "formats/pictures/fnpformat.h"
#include "formats/pictures/pictureformat.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/tileformats.h"
#include "formats/tape/cswfile.h"
#include "formats/snapshots/achfile.h"
#include "formats/snapshots/prgfile.h"
#include "formats/snapshots/rawfile.h"
#include "formats/snapshots/semfile.h"
#include "formats/snapshots/sitfile.h"
#include "formats/snapshots/sltfile.h"
#include "formats/snapshots/snafile.h"
#include "formats/snapshots/snpfile.h"
#include "formats/snapshots/snxfile.h"
#include "formats/snapshots/spfile.h"
#include "formats/snapshots/szxfile.h"
#include "formats/snapshots/z80file.h"
#include "formats/snapshots/zxfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"

void registerformatreaders(Treadertable& table)
{
    registertapreaders(table);
    registertzxreaders(table);
    registercswreaders(table);
    registermetareaders(table);
    registertrdosreaders(table);
    registerdskreaders(table);
    registermgtreaders(table);
    registerscreenreaders(table);
    registerfnpreaders(table);
    registerfnmreaders(table);
    registertilereaders(table);
    registerpicturereaders(table);
    registerchxreaders(table);
    registerpokreaders(table);
    registertextdocumentreaders(table);
    registerbasicreaders(table);
    registerz80readers(table);
    registersltreaders(table);
    registersnareaders(table);
    registerszxreaders(table);
    registerrawreaders(table);
    registerprgreaders(table);
    registerzxreaders(table);
    registerspreaders(table);
    registersnxreaders(table);
    registersemreaders(table);
    registersitreaders(table);
    registersnpreaders(table);
    registerachreaders(table);
}
