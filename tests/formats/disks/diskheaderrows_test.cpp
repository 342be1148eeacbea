// The header kinds of the three disk writers: a header whose values its
// disk cannot hold stops the write with the code of its kind, and the
// message names that header. One table for the TRD, +3 DSK and M.G.T.
// writers, each from the records of an empty disk of its own.
#include "diskformattesting.h"
#include "model/disks/commondisk.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/plus3header.h"
#include "model/disks/trdimage.h"

#include <gtest/gtest.h>

namespace {

// The records of an empty disk of the system the name's type writes.
std::string emptyimage(const std::string& name)
{
    // The empty disk goes through its own image writer, so the test document starts with the
    // records that reading a real disk of that kind gives. A failed save is reported, but its
    // bytes are still returned, and the caller's load check stops the test if they cannot be read.
    TMemoryStream out;
    if (name.ends_with(".dsk"))
        EXPECT_EQ(TDSKImage::createempty(0, 1)->savetostream(out, false, 2), dr_ok);
    else if (name.ends_with(".mgt"))
        EXPECT_EQ(TMGTimage::createempty(1)->savetostream(out), dr_ok);
    else
        EXPECT_EQ(TTRDimage::createempty(1)->savetostream(out), dr_ok);
    return out.bytes();
}

// Gives the size of the raw record stored with a header block. A +3 headerless file uses the
// shorter headerless size. Any name not ending in .dsk or .mgt counts as TR-DOS, as in emptyimage.
size_t recordsize(const std::string& name, int type)
{
    if (name.ends_with(".dsk"))
        return type == dskheaderless ? Tplus3headerrecord::headerlessize : Tplus3headerrecord::size;
    return name.ends_with(".mgt") ? Tmgtheaderrecord::size : Ttrdosrecord::size;
}

// One row pairs a header kind and its values with the code the write must stop with.
struct Theadercase {
    const char* what;
    const char* file;  // the name saved to, which picks the writer
    int type;
    Ttemplatevalues values;  // the first is the name the message shows
    // Zero means the header is followed by an empty standard block rather than patterned bytes.
    size_t datalength;       // the data record after the header
    Tdiskresult code;
};

// Lets gtest show the row's description in failure output instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Theadercase& c)
{
    return out << c.what;
}

class DiskHeaderRows : public testing::TestWithParam<Theadercase> {};

const std::string name = "badone";
const std::string attributes = "...";

// Each row breaks one limit. For example, in the first row 60000 and 6000 together come to 66000,
// past 65535.
const Theadercase cases[] = {
    // The kinds all three systems have, each with a value out of range.
    {"TR-DOS program past 65535", "x.trd", trdprogramheader, {name, int64_t(60000), int64_t(6000)}, 0,
     dr_badprogramheader},
    {"TR-DOS program line past 65535", "x.trd", trdprogramlineheader,
     {name, int64_t(70000), int64_t(1), int64_t(0)}, 1, dr_badprogramheader},
    {"TR-DOS number array of a string name", "x.trd", trdnumheader, {name, std::string("a$()"), int64_t(5)}, 5,
     dr_badnumarrayheader},
    {"TR-DOS character array of a number name", "x.trd", trdalphaheader, {name, std::string("a()"), int64_t(5)}, 5,
     dr_badalphaarrayheader},
    {"TR-DOS bytes starting past 65535", "x.trd", trdbyteheader, {name, int64_t(70000), int64_t(1)}, 1,
     dr_badbyteheader},
    {"+3DOS program past 65535", "x.dsk", dskprogramheader, {name, int64_t(60000), int64_t(6000), attributes}, 0,
     dr_badprogramheader},
    {"+3DOS number array of a two-letter name", "x.dsk", dsknumheader,
     {name, std::string("ab()"), int64_t(5), attributes}, 5, dr_badnumarrayheader},
    {"+3DOS bytes longer than 65535", "x.dsk", dskbyteheader, {name, int64_t(0), int64_t(70000), attributes}, 1,
     dr_badbyteheader},
    {"M.G.T. program of a memory address past 65535", "x.mgt", mgtprogramheader,
     {name, int64_t(1), int64_t(0), attributes, int64_t(70000)}, 1, dr_badprogramheader},
    {"M.G.T. character array of a memory address past 65535", "x.mgt", mgtalphaheader,
     {name, std::string("a$()"), int64_t(5), attributes, int64_t(70000)}, 5, dr_badalphaarrayheader},
    // The kinds of one system.
    {"TR-DOS custom file of an autostart past 65535", "x.trd", trdcustomheader,
     {name, std::string("\"X\""), int64_t(1), int64_t(0), std::string("70000")}, 1, dr_badcustomheader},
    {"TR-DOS joined print file longer than the disk", "x.trd", trdprintheader,
     {name, std::string("Connected"), int64_t(700000)}, 1, dr_badprintheader},
    {"+3DOS custom file of type 256", "x.dsk", dskcustomheader,
     {name, int64_t(256), int64_t(1), int64_t(0), int64_t(0), attributes}, 1, dr_badcustomheader},
    {"+3DOS broken header of parity 256", "x.dsk", dskbrokenheader,
     {name, int64_t(3), int64_t(1), int64_t(0), int64_t(0), int64_t(256), attributes}, 1, dr_badbrokenheader},
    {"+3DOS bytes in user area 16", "x.dsk", dskbyteheader, {name, int64_t(0), int64_t(1), std::string("U16")}, 1,
     dr_badbyteheader},
    {"+3DOS headerless file in user area 16", "x.dsk", dskheaderless, {name, std::string("U16")}, 1,
     dr_badcustomheader},
    {"M.G.T. bytes of an autostart past 65535", "x.mgt", mgtbyteautostartheader,
     {name, int64_t(0), int64_t(1), attributes, int64_t(70000)}, 1, dr_badbyteheader},
    {"M.G.T. screen of an autostart past 65535", "x.mgt", mgtscreensautostartheader,
     {name, attributes, int64_t(70000)}, 6912, dr_badbyteheader},
    {"M.G.T. custom file of an unknown file type", "x.mgt", mgtcustomheader,
     {name, std::string("NOSUCH"), int64_t(3), int64_t(1), int64_t(0), int64_t(0), int64_t(0), attributes}, 1,
     dr_badcustomheader},
    {"M.G.T. OPENTYPE file past 16 MB", "x.mgt", mgtopentypeheader, {name, int64_t(16777216), attributes}, 1,
     dr_badopentypeheader},
    {"M.G.T. CREATE file past 65535", "x.mgt", mgtcreateheader, {name, int64_t(70000), attributes}, 1,
     dr_badcreateheader},
    {"UNIDOS subdirectory of 100 entries", "x.mgt", mgtunidossubdir, {name, int64_t(100), attributes}, 0,
     dr_baddirectorycapacity},
    {"SAM file", "x.mgt", mgtsamfile, {name, std::string("CODE"), int64_t(1), attributes}, 1, dr_samfile},
};

}  // namespace

// Loads the empty disk of the row's system and appends the header and its data block. It then
// saves through the writer the file name picks, and expects three things: the kind's code, no
// output bytes, and a message naming the header's block.
TEST_P(DiskHeaderRows, AHeaderOutOfRangeStopsTheWriteWithItsKindsCode)
{
    const Theadercase& c = GetParam();
    TSpectrumFile file;
    ASSERT_NE(loaddocument(file, emptyimage(c.file), c.file), 0);
    // The header is appended at the end, so it takes the index equal to the count before the
    // append; the type check below confirms this.
    const int header = file.getblockcount();
    const size_t size = recordsize(c.file, c.type);
    // The raw record is all zeros of the system's size, so within one kind the rows differ only in
    // their values.
    file.addblockparams(c.type, c.values, std::string(size, '\0'), int32_t(size), -1, false);
    // With a zero data length the block is added with empty data; otherwise it gets patterned
    // bytes of that length.
    file.addblock(standardblock, c.datalength ? Tblockdata(pattern(c.datalength, 1)) : Tblockdata(),
                  int32_t(c.datalength), -1, false);
    ASSERT_EQ(file.getblocktype(header), c.type);

    const Tsaved saved = savedocument(file, c.file);
    EXPECT_EQ(saved.code, c.code) << saved.message;
    // A refused write is expected to leave the output stream empty, not half an image.
    EXPECT_TRUE(saved.bytes.empty());
    // The message must contain "Block " plus the document's own numbering text for the header's
    // index, so the user can find the header that was refused.
    EXPECT_NE(saved.message.find("Block " + file.getblocknumbertext(header) + ": "), std::string::npos)
        << saved.message;
}

// Each row of the table runs as its own test and is printed by its description.
INSTANTIATE_TEST_SUITE_P(Writers, DiskHeaderRows, testing::ValuesIn(cases));

// The same records with the value in range: written (the fixture is sound).
TEST(DiskHeaderRows, InRangeHeadersAreWritten)
{
    // These are in-range counterparts of three failing rows. Here the raw record is given a name
    // and type, so a pass shows the fixture can write at all.
    const std::vector<Theadercase> good = {
        {"TR-DOS bytes", "x.trd", trdbyteheader, {name, int64_t(0), int64_t(1)}, 1, dr_ok},
        {"+3DOS bytes", "x.dsk", dskbyteheader, {name, int64_t(0), int64_t(1), attributes}, 1, dr_ok},
        {"M.G.T. bytes with autostart", "x.mgt", mgtbyteautostartheader,
         {name, int64_t(0), int64_t(1), attributes, int64_t(0)}, 1, dr_ok},
    };
    for (const Theadercase& c : good) {
        TSpectrumFile file;
        ASSERT_NE(loaddocument(file, emptyimage(c.file), c.file), 0);
        const size_t size = recordsize(c.file, c.type);
        std::string record(size, '\0');
        // The +3 record begins with the name in dotted form, padded to eight characters before the
        // dot.
        if (std::string_view(c.file).ends_with(".dsk")) {
            record.replace(0, Tplus3headerrecord::dottednamesize, "BADONE  .BIN");
        } else if (std::string_view(c.file).ends_with(".mgt")) {
            // The M.G.T. record gets a ten-character padded name, the code file type and a length
            // byte of 1, which matches the one-byte data block added below.
            record.replace(Tmgtheaderrecord::nameoffset, Tmgtheaderrecord::namesize, "BADONE    ");
            record[Tmgtheaderrecord::filetypeoffset] = char(mft_code);
            record[Tmgtheaderrecord::typeoffset] = 3;
            record[Tmgtheaderrecord::lengthoffset] = 1;
        } else {
            // The TR-DOS record gets an eight-character space-padded name and type 'C'.
            record.replace(0, Ttrdosentry::namesize, "BADONE  ");
            record[Ttrdosentry::typeoffset] = 'C';
        }
        file.addblockparams(c.type, c.values, record, int32_t(size), -1, false);
        // This single byte matches the length 1 in each row's values.
        file.addblock(standardblock, Tblockdata(std::string(1, 'x')), 1, -1, false);
        const Tsaved saved = savedocument(file, c.file);
        EXPECT_EQ(saved.code, dr_ok) << c.what << ": " << saved.message;
        EXPECT_FALSE(saved.bytes.empty()) << c.what;
    }
}
