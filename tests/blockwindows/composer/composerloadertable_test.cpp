// Every loader on records of known values: each record kind the composer can
// edit, made with a distinct value in every field, is loaded into the rows
// of its own type, and the headers into the rows of the headers of the other
// media; the rows and the memory editor's bytes are held against known texts.
// Generalized data, registers and POKE trainers, which take several kinds of
// records, are loaded from files in composerloaders_test.cpp.
#include "composertesting.h"

#include "model/blockfields.h"

#include <gtest/gtest.h>

using namespace composertesting;

namespace {

// Bytes of lower-case letters, so a name taken from them reads as text.
std::string letters(size_t n, int seed)
{
    // The string starts as n copies of 'a' so it already has its final length and every byte is
    // written once by the loop below. With n of zero, both the string and the loop are empty.
    std::string s(n, 'a');
    // Byte i is 'a' plus (i + seed) taken modulo 26, so letters(10, 1) gives "bcdefghijk" and the
    // run wraps from 'z' back to 'a'. The seed shifts the run, so each record of a series gets
    // bytes of its own.
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i + size_t(seed)) % 26);
    // Returns exactly n bytes, each of them 'a' to 'z'.
    return s;
}

// The value of field k of record i: a number or a text of its own.
Ttemplatevalue fieldvalue(const Tblockfield& field, int k, int i)
{
    // A text field gets "t", then k, then one apostrophe per record index: field 1 of record 0 is
    // "t1" and of record 1 is "t1'". This keeps repeated records apart in rows such as
    // "t2|0012|t2'".
    if (field.kind == fk_text)
        return "t" + std::to_string(k) + std::string(size_t(i), '\'');
    // Every other field gets 10·k + i + 1, so the tens digit names the field and the units name
    // the record. Field 2 of record 0 is 21, and field 1 of records 0, 1 and 2 gives 11, 12 and
    // 13.
    return int64_t(10 * k + i + 1);
}

// Records of one kind: count records (joined), each of the values given or,
// without them, of a value per field; data bytes of a length and a pause.
struct Trecords {
    // The record kind handed to addblockparams; its field list from blockfieldsof decides how many
    // values are made.
    int type;
    // The number of data bytes; zero, the default, gives a record without a data block.
    int32_t length = 0;
    // Passed unchanged as the record's pause; -1 is what the cases get when they give none.
    int32_t pause = -1;
    // How many records of the kind are added; the first stands alone and each later one is added
    // with the joined flag set.
    int count = 1;
    // Fields given their own value in every record.
    std::vector<std::pair<int, Ttemplatevalue>> set = {};
    // The whole list of values, in place of one per field.
    std::vector<Ttemplatevalue> values = {};
};

// Appends r.count records of r.type to the file, one addblockparams call each. Values come from
// r.values, or else one per field, and the overrides in r.set are laid on top of either.
void makerecords(const Trecords& r, TSpectrumFile& file)
{
    // The record index i feeds both the field values and the seed of the data letters, so no two
    // records of a series are the same.
    for (int i = 0; i < r.count; ++i) {
        // Each record starts from its own copy of the given values, so the overrides and generated
        // values of one record never reach the next.
        Ttemplatevalues values = r.values;
        // Values are generated only when the case gives none. If blockfieldsof returns null, the
        // list stays empty and r.set must then be empty too.
        if (values.empty())
            if (const Tblockfieldrow* fields = blockfieldsof(r.type))
                for (size_t k = 0; k < fields->fields.size(); ++k)
                    values.push_back(fieldvalue(fields->fields[k], int(k) + 1, i));
        // The keys of set are 1-based field numbers. vector::at throws std::out_of_range for a
        // number past the list, which gtest reports as a failure of the test rather than a silent
        // write.
        for (const auto& [field, value] : r.set)
            values.at(size_t(field - 1)) = value;
        // The letters are made even when the length is zero; the test below then passes an empty
        // Tblockdata instead of them.
        const std::string data = letters(size_t(r.length), i);
        // The length goes in both as the data and as its own argument. The last argument is false
        // for record 0 and true for every later record of the series.
        file.addblockparams(r.type, values, r.length > 0 ? Tblockdata(data) : Tblockdata(), r.length, r.pause, i > 0);
    }
}

// A text with the bytes outside printable ASCII as \xNN.
std::string printable(std::string_view text)
{
    // Upper-case digits, so a carriage return shows as "\x0D", as the expected texts spell it.
    static const char hex[] = "0123456789ABCDEF";
    // Built byte by byte, so a text holding zero bytes, such as a palette padded with zeros, is
    // shown whole rather than cut at the first zero.
    std::string shown;
    // The cast to uint8_t makes bytes 128 to 255 compare as large values rather than negative
    // chars, so they are escaped and not kept. Printable ASCII is 32 to 126; 127 is escaped too.
    for (char c : text)
        if (uint8_t(c) >= 32 && uint8_t(c) < 127)
            shown += c;
        else
            shown += std::string("\\x") + hex[uint8_t(c) >> 4] + hex[uint8_t(c) & 15];
    // Only printable ASCII is left, so EXPECT_EQ failures print readably and the expected texts
    // can be written as plain literals.
    return shown;
}

// The rows as "row|row|...", then the memory editor's byte count and its
// first 16 bytes.
std::string dump(const Teditcomposer& edit)
{
    // Each row's value is added in order, with no separator before the first.
    std::string text;
    // Rows are numbered from 1 up to rowcount inclusive. A composer with no rows adds nothing
    // here, and the result then starts with "#".
    for (int row = 1; row <= edit.composer.rowcount(); ++row)
        text += (row > 1 ? "|" : "") + edit.row(row);
    // Taken by reference from the memory editor, after the load has filled it.
    const std::string& bytes = edit.memory.bytes();
    // Both the rows and the bytes go through printable. substr(0, 16) is safe for shorter data: an
    // empty memory gives "#0:", and six bytes give "#6:abcdef".
    return printable(text) + "#" + std::to_string(bytes.size()) + ":" + printable(bytes.substr(0, 16));
}

// The records loaded into the rows of a type.
std::string loaded(const Trecords& records, int type)
{
    // A fresh file for each call, so records from an earlier case never reach the next.
    TSpectrumFile file;
    // All records of the case go in, so the block count is r.count.
    makerecords(records, file);
    // A fresh composer per call, so rows and memory left by an earlier case cannot leak into this
    // one.
    Teditcomposer edit;
    // Selects every block of the file, from the first to the last, so multi-record kinds such as
    // call or selection lists are loaded as one series.
    edit.take(file, 0, file.getblockcount() - 1);
    // The target type may differ from the records' type; the second test relies on this to load
    // one medium's header into another's rows.
    if (!edit.load(type))
        return "no rows";
    // The rows and bytes after a load that succeeded, in dump's form.
    return dump(edit);
}

// One line of the first table: the records to make and the exact dump their load must give.
struct Tloadcase {
    // Its type is also the target the records are loaded into.
    Trecords records;
    // In dump's form: rows joined by "|", then "#", the byte count, ":" and up to 16 bytes.
    std::string rows;
};

// Data lengths for the header records of tape, +3 disk, TR-DOS and MGT, one per medium. They are
// passed as the length of each header case, so each header record carries that many letter bytes.
constexpr int32_t tapeheaderlength = 17, plus3headerlength = 140, trdheaderlength = 15, mgtheaderlength = 59;

}  // namespace

// A value outside its row's range stays as the record holds it, for the
// build to refuse by the row's name. Mended: the digits that fitted were
// kept ("21" in a last-bits row became 2, a hardware id 255 became 25).
TEST(ComposerLoaderTable, EveryLoaderFillsKnownRowsFromKnownRecords)
{
    // Each case uses default values unless .values or .set says otherwise, so its rows can be
    // checked against fieldvalue's numbers. For example, "t1|21|31" is text field 1, then numbers
    // for fields 2 and 3 of record 0, and repeated kinds show 11, 12 and 13 for records 0 to 2.
    // Overrides in .set hold texts such as "high" or "Computer", and the expected rows show the
    // numbers they load as.
    const Tloadcase cases[] = {
        {{.type = tapeprogramheader, .length = tapeheaderlength, .pause = 1000},
         "t1        |21|31|1000#10:bcdefghijk"},
        {{.type = tapeprogramlineheader, .length = tapeheaderlength, .pause = 1000},
         "t1        |31|41|21|1000#10:bcdefghijk"},
        {{.type = tapenumheader, .length = tapeheaderlength, .pause = 1000}, "t1        |T2|31|1000#10:bcdefghijk"},
        {{.type = tapealphaheader, .length = tapeheaderlength, .pause = 1000}, "t1        |T2|31|1000#10:bcdefghijk"},
        {{.type = tapebyteheader, .length = tapeheaderlength, .pause = 1000}, "t1        |21|31|1000#10:bcdefghijk"},
        {{.type = tapescreensheader, .length = tapeheaderlength, .pause = 1000}, "t1        |1000#10:bcdefghijk"},
        {{.type = tapebrokenheader, .length = tapeheaderlength, .pause = 1000},
         "t1        |21|31|41|51|61|1000#10:bcdefghijk"},
        {{.type = tapecustomheader, .length = tapeheaderlength, .pause = 1000},
         "t1        |21|31|41|51|1000#10:bcdefghijk"},
        {{.type = dskprogramheader, .length = plus3headerlength}, "T1      .   |21|31|...#12:ABCDEFGH.IJK"},
        {{.type = dskprogramlineheader, .length = plus3headerlength}, "T1      .   |31|41|21|...#12:ABCDEFGH.IJK"},
        {{.type = dsknumheader, .length = plus3headerlength}, "T1      .   |T2|31|...#12:ABCDEFGH.IJK"},
        {{.type = dskalphaheader, .length = plus3headerlength}, "T1      .   |T2|31|...#12:ABCDEFGH.IJK"},
        {{.type = dskbyteheader, .length = plus3headerlength}, "T1      .   |21|31|...#12:ABCDEFGH.IJK"},
        {{.type = dskscreensheader, .length = plus3headerlength}, "T1      .   |...#12:ABCDEFGH.IJK"},
        {{.type = dskcustomheader, .length = plus3headerlength}, "T1      .   |21|31|41|51|...#12:ABCDEFGH.IJK"},
        {{.type = dskbrokenheader, .length = plus3headerlength}, "T1      .   |21|31|41|51|61|...#12:ABCDEFGH.IJK"},
        {{.type = dskheaderless, .length = 12}, "T1      .   |...#12:abcdefghijkl"},
        {{.type = trdprogramheader, .length = trdheaderlength}, "t1      |21|31#8:abcdefgh"},
        {{.type = trdprogramlineheader, .length = trdheaderlength}, "t1      |31|41|21#8:abcdefgh"},
        {{.type = trdnumheader, .length = trdheaderlength}, "t1      |T2|31#8:abcdefgh"},
        {{.type = trdalphaheader, .length = trdheaderlength}, "t1      |T2|31#8:abcdefgh"},
        {{.type = trdbyteheader, .length = trdheaderlength}, "t1      |21|31#8:abcdefgh"},
        {{.type = trdscreensheader, .length = trdheaderlength}, "t1      #8:abcdefgh"},
        {{.type = trdcustomheader, .length = trdheaderlength}, "t1      |-1|31|41|#8:abcdefgh"},
        {{.type = trdprintheader, .length = trdheaderlength}, "t1      |-1|31#8:abcdefgh"},
        {{.type = mgtprogramheader, .length = mgtheaderlength}, "t1        |21|31|..|51|#10:abcdefghij"},
        {{.type = mgtprogramlineheader, .length = mgtheaderlength}, "t1        |31|41|21|..|61|#10:abcdefghij"},
        {{.type = mgtnumheader, .length = mgtheaderlength}, "t1        |T2|31|..|51|#10:abcdefghij"},
        {{.type = mgtalphaheader, .length = mgtheaderlength}, "t1        |T2|31|..|51|#10:abcdefghij"},
        {{.type = mgtbyteheader, .length = mgtheaderlength}, "t1        |21|31|..|#10:abcdefghij"},
        {{.type = mgtbyteautostartheader, .length = mgtheaderlength}, "t1        |21|31|..|51|#10:abcdefghij"},
        {{.type = mgtscreensheader, .length = mgtheaderlength}, "t1        |..|#10:abcdefghij"},
        {{.type = mgtscreensautostartheader, .length = mgtheaderlength}, "t1        |..|31|#10:abcdefghij"},
        {{.type = mgtcustomheader, .length = mgtheaderlength}, "t1        |t2|31|41|51|61|71|..|#10:abcdefghij"},
        {{.type = mgtopentypeheader, .length = mgtheaderlength}, "t1        |21|..|#10:abcdefghij"},
        {{.type = mgtexecuteheader, .length = mgtheaderlength}, "t1        |..|#10:abcdefghij"},
        {{.type = mgtunidossubdir, .length = mgtheaderlength}, "t1        |21|..|#10:abcdefghij"},
        {{.type = mgtcreateheader, .length = mgtheaderlength}, "t1        |21|..|#10:abcdefghij"},
        {{.type = mgt48ksnapshotheader, .length = mgtheaderlength}, "t1        |..|{loaded snapshot}|#10:abcdefghij"},
        {{.type = mgt128ksnapshotheader, .length = mgtheaderlength},
         "t1        |..|{loaded snapshot}|#10:abcdefghij"},
        {{.type = mgtprogramheader, .length = mgtheaderlength, .set = {{phf_name, std::string("games/t1")}}},
         "t1        |21|31|..|51|games#10:abcdefghij"},
        {{.type = romblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = screensblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = sysvarblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = channelblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = programblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = varsblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = stacksblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = mcodeblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = udgblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = standardblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = fragmentblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = extendeddatablock, .length = 6, .pause = 500}, "6#6:abcdef"},
        {{.type = extendedfragmentblock, .length = 6, .pause = 500}, "6#6:abcdef"},
        {{.type = pixelsscreenblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = timexhicolorscreensblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = mltscreensblock, .length = 6, .pause = 500}, "6|500#6:abcdef"},
        {{.type = customblock, .length = 6, .pause = 500}, "6|11|500#6:abcdef"},
        {{.type = brokenblock, .length = 6, .pause = 500}, "6|11|500#6:abcdef"},
        {{.type = brokencustomblock, .length = 6, .pause = 500}, "6|11|21|500#6:abcdef"},
        {{.type = tzxdirectrecording, .length = 6, .pause = 500}, "6|11|21|500#6:abcdef"},
        {{.type = filecontent, .length = 6, .values = {std::string("name.bin")}}, "6|name.bin#6:abcdef"},
        {{.type = ulapluspalette, .length = 6}, "64|#64:abcdef\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"},
        {{.type = ctileblock, .length = 6}, "6#6:abcdef"},
        {{.type = btileblock, .length = 6}, "6#6:abcdef"},
        {{.type = tzxasciiblock, .length = 6}, "6|#6:abcdef"},
        {{.type = colouredcharmap, .length = 6},
         "9|t1|21|31#5859:abcdef\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"},
        {{.type = transparentcharmap, .length = 6},
         "8|t1|21|31#5208:abcdef\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"},
        {{.type = pzxdatablock, .length = 6,
          .set = {{pdd_zero, std::string("855,855")},
                  {pdd_one, std::string("1710,1710")},
                  {pdd_level, std::string("high")}}},
         "6|11|21|855,855|1710,1710|1#6:abcdef"},
        {{.type = tzxc64block, .length = 6, .pause = 700,
          .set = {{c64f_xorbit, std::string("none")},
                  {c64f_endianess, std::string("MS bit first")}}},
         "6|11|21|31|41|51|61|71|81||101|111|121|131|141|151|161|1|700#6:abcdef"},
        {{.type = tzxc64block, .length = 6, .pause = 700,
          .set = {{c64f_xorbit, std::string("1")},
                  {c64f_endianess, std::string("LS bit first")}}},
         "6|11|21|31|41|51|61|71|81|1|101|111|121|131|141|151|161|0|700#6:abcdef"},
        {{.type = tzxc64turboblock, .length = 6, .pause = 700,
          .set = {{c64t_bitsplaying, std::string("after the byte")},
                  {c64t_endianess, std::string("MS bit first")}}},
         "6|11|21|31|1|51|61|71|81|1|101|111|700#6:abcdef"},
        {{.type = cswrecordingblock, .length = 6, .pause = 700}, "6|{loaded CSW data}|11|700#6:abcdef"},
        {{.type = metablock, .length = 6, .values = {std::string("meta")}}, "6|{loaded VRM data}|meta#6:abcdef"},
        {{.type = tzxsnapshotblock, .length = 6, .values = {std::string("z80")}}, "6|{loaded file}.z80#6:abcdef"},
        {{.type = tzxdrovanblock, .length = 6, .values = {std::string("drovan\rtext")}},
         "6|{loaded file}|drovan\\x0D\\x0Atext#6:abcdef"},
        {{.type = tzxpictureblock, .length = 6, .set = {{pcf_kind, std::string("GIF")}}},
         "6|{loaded file}.GIF|t1#6:abcdef"},
        {{.type = tzxseparatescreensblock, .length = 6}, "6|t1|21#6:abcdef"},
        {{.type = tzxcustominfoblock, .length = 6, .set = {{txf_text, std::string("POKEs\rmore")}}},
         "6|POKEs\\x0D\\x0Amor#6:abcdef"},
        {{.type = tzxturbodata, .length = 6, .pause = 900}, "11|21|31|41|51|61|71|900#0:"},
        {{.type = tzxpuredata, .length = 6, .pause = 900}, "11|21|31|900#0:"},
        {{.type = tzxpauseblock}, "11#0:"},
        {{.type = tzxjumpblock}, "0011#0:"},
        {{.type = tzxloopstartblock}, "11#0:"},
        {{.type = commondescription}, "t1#0:"},
        {{.type = tzxpuretone}, "11|21#0:"},
        {{.type = imageformatdescription}, "11|21#0:"},
        {{.type = tzxgroupstartblock}, "t1#0:"},
        {{.type = tzxtextblock}, "t1#0:"},
        {{.type = browsepoint}, "t1#0:"},
        {{.type = tzxgenericpulses, .values = {std::string("855, 1710*2")}}, "855, 1710*2#0:"},
        {{.type = tzxmessageblock, .set = {{msg_text, std::string("one\rtwo")}}}, "one\\x0D\\x0Atwo|21#0:"},
        {{.type = cswsetsignallevel, .values = {std::string("high")}}, "1#0:"},
        {{.type = pzxpauseblock, .set = {{ppf_level, std::string("high")}}}, "11|1#0:"},
        {{.type = tzxpulsesequence, .count = 3}, "3|11|12|13#0:"},
        {{.type = tzxcallblock, .count = 2}, "2|0011|0012#0:"},
        {{.type = tzxselectionblock, .count = 2}, "2|0011|t2|0012|t2'#0:"},
        {{.type = tzxarchiveblock, .count = 2, .set = {{arf_kind, std::string("Publisher")}}}, "2|1|t2|1|t2'#0:"},
        {{.type = tzxhardwareblock, .count = 2,
          .set = {{hwf_type, std::string("Computer")},
                  {hwf_id, std::string("ZX Spectrum 128k +2")},
                  {hwf_usage, std::string("runs & doesn't use")}}},
         "2|0|255|3|0|255|3#0:"},
        {{.type = tzxpokeblock, .count = 2, .set = {{pkf_page, std::string("?")}}}, "2|11|t2||t4|12|t2'||t4'#0:"},
        {{.type = tzxpilotsyncsymbols, .count = 2,
          .set = {{syf_polarity, std::string("Force low")},
                  {syf_pulses, std::string("667, 735")}}},
         "2|2|667, 735|2|667, 735#0:"},
        {{.type = tzxdatasymbols, .count = 2,
          .set = {{syf_polarity, std::string("Same as current")},
                  {syf_pulses, std::string("855")}}},
         "2|1|855|1|855#0:"},
        {{.type = tzxemulationblock,
          .set = {{emf_name, std::string("Screen refresh delay")},
                  {emf_value, std::string("3")}}},
         "1|1|1|0|1|1|0|0|0|3|50#0:"},
        {{.type = out7ffdinfo}, "11#0:"},
    };
    // Every case runs even after one fails, since EXPECT_EQ does not stop the loop.
    for (const Tloadcase& c : cases) {
        // The type number is streamed into the failure message, as cases share nothing else that
        // names them.
        EXPECT_EQ(loaded(c.records, c.records.type), c.rows) << "type " << c.records.type;
    }
}

// A header of one medium is made with its default values and loaded into the rows of a header type
// of another medium or another kind. The expected dump shows which values carry over and which
// rows come up as 0.
TEST(ComposerLoaderTable, HeadersLoadIntoTheHeadersOfTheOtherMedia)
{
    // One load of a source header into a target type.
    struct Tcase {
        // The record kind made with one value per field.
        int source;
        // The source medium's header length, used as the record's data length.
        int32_t length;
        // The type whose rows the source is loaded into.
        int target;
        // The expected dump of the target's rows and the memory editor's bytes.
        std::string rows;
    };
    // The sources are tape, +3 disk, TR-DOS and MGT headers of program, bytes, screen and other
    // kinds. The byte part of each expected text follows the source's letters, such as
    // "bcdefghijk" after a tape header, with blanks where a target's name is longer than the
    // source holds.
    const Tcase cases[] = {
        {tapeprogramlineheader, tapeheaderlength, tapeprogramheader, "t1        |31|41|#10:bcdefghijk"},
        {tapeprogramlineheader, tapeheaderlength, tapebyteheader, "t1        |0|0|#10:bcdefghijk"},
        {tapeprogramlineheader, tapeheaderlength, tapescreensheader, "t1        |#10:bcdefghijk"},
        {tapeprogramlineheader, tapeheaderlength, dskprogramheader, "T1      .   |31|41|...#12:BCDEFGHI.JK "},
        {tapeprogramlineheader, tapeheaderlength, dskprogramlineheader, "T1      .   |31|41|21|...#12:BCDEFGHI.JK "},
        {tapeprogramlineheader, tapeheaderlength, dskbyteheader, "T1      .   |0|0|...#12:BCDEFGHI.JK "},
        {tapeprogramlineheader, tapeheaderlength, dskscreensheader, "T1      .   |...#12:BCDEFGHI.JK "},
        {tapeprogramlineheader, tapeheaderlength, trdprogramheader, "t1      |31|41#8:bcdefghi"},
        {tapeprogramlineheader, tapeheaderlength, trdprogramlineheader, "t1      |31|41|21#8:bcdefghi"},
        {tapeprogramlineheader, tapeheaderlength, trdbyteheader, "t1      |0|0#8:bcdefghi"},
        {tapeprogramlineheader, tapeheaderlength, trdscreensheader, "t1      #8:bcdefghi"},
        {tapeprogramlineheader, tapeheaderlength, mgtprogramheader, "t1        |31|41|..|0|#10:bcdefghijk"},
        {tapeprogramlineheader, tapeheaderlength, mgtprogramlineheader, "t1        |31|41|21|..|0|#10:bcdefghijk"},
        {tapeprogramlineheader, tapeheaderlength, mgtbyteheader, "t1        |0|0|..|#10:bcdefghijk"},
        {tapeprogramlineheader, tapeheaderlength, mgtscreensheader, "t1        |..|#10:bcdefghijk"},
        {dskprogramheader, plus3headerlength, tapeprogramheader, "abcdefghij|21|31|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, tapeprogramlineheader, "abcdefghij|21|31|0|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, tapebyteheader, "abcdefghij|0|0|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, tapescreensheader, "abcdefghij|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, dskprogramlineheader, "T1      .   |21|31|0|...#12:ABCDEFGH.IJK"},
        {dskprogramheader, plus3headerlength, dskbyteheader, "T1      .   |0|0|...#12:ABCDEFGH.IJK"},
        {dskprogramheader, plus3headerlength, dskscreensheader, "T1      .   |...#12:ABCDEFGH.IJK"},
        {dskprogramheader, plus3headerlength, trdprogramheader, "abcdefgh|21|31#8:abcdefgh"},
        {dskprogramheader, plus3headerlength, trdprogramlineheader, "abcdefgh|21|31|0#8:abcdefgh"},
        {dskprogramheader, plus3headerlength, trdbyteheader, "abcdefgh|0|0#8:abcdefgh"},
        {dskprogramheader, plus3headerlength, trdscreensheader, "abcdefgh#8:abcdefgh"},
        {dskprogramheader, plus3headerlength, mgtprogramheader, "abcdefghij|21|31|..|0|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, mgtprogramlineheader, "abcdefghij|21|31|0|..|0|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, mgtbyteheader, "abcdefghij|0|0|..|#10:abcdefghij"},
        {dskprogramheader, plus3headerlength, mgtscreensheader, "abcdefghij|..|#10:abcdefghij"},
        {trdprogramlineheader, trdheaderlength, tapeprogramheader, "t1        |31|41|#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, tapeprogramlineheader, "t1        |31|41|21|#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, tapebyteheader, "t1        |0|0|#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, tapescreensheader, "t1        |#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, dskprogramheader, "T1      .   |31|41|...#12:ABCDEFGH.   "},
        {trdprogramlineheader, trdheaderlength, dskprogramlineheader, "T1      .   |31|41|21|...#12:ABCDEFGH.   "},
        {trdprogramlineheader, trdheaderlength, dskbyteheader, "T1      .   |0|0|...#12:ABCDEFGH.   "},
        {trdprogramlineheader, trdheaderlength, dskscreensheader, "T1      .   |...#12:ABCDEFGH.   "},
        {trdprogramlineheader, trdheaderlength, trdprogramheader, "t1      |31|41#8:abcdefgh"},
        {trdprogramlineheader, trdheaderlength, trdbyteheader, "t1      |0|0#8:abcdefgh"},
        {trdprogramlineheader, trdheaderlength, trdscreensheader, "t1      #8:abcdefgh"},
        {trdprogramlineheader, trdheaderlength, mgtprogramheader, "t1        |31|41|..|0|#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, mgtprogramlineheader, "t1        |31|41|21|..|0|#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, mgtbyteheader, "t1        |0|0|..|#10:abcdefgh  "},
        {trdprogramlineheader, trdheaderlength, mgtscreensheader, "t1        |..|#10:abcdefgh  "},
        {mgtbyteheader, mgtheaderlength, tapeprogramheader, "t1        |0|0|#10:abcdefghij"},
        {mgtbyteheader, mgtheaderlength, tapeprogramlineheader, "t1        |0|0|0|#10:abcdefghij"},
        {mgtbyteheader, mgtheaderlength, tapebyteheader, "t1        |21|31|#10:abcdefghij"},
        {mgtbyteheader, mgtheaderlength, tapescreensheader, "t1        |#10:abcdefghij"},
        {mgtbyteheader, mgtheaderlength, dskprogramheader, "T1      .   |0|0|...#12:ABCDEFGH.IJ "},
        {mgtbyteheader, mgtheaderlength, dskprogramlineheader, "T1      .   |0|0|0|...#12:ABCDEFGH.IJ "},
        {mgtbyteheader, mgtheaderlength, dskbyteheader, "T1      .   |21|31|...#12:ABCDEFGH.IJ "},
        {mgtbyteheader, mgtheaderlength, dskscreensheader, "T1      .   |...#12:ABCDEFGH.IJ "},
        {mgtbyteheader, mgtheaderlength, trdprogramheader, "t1      |0|0#8:abcdefgh"},
        {mgtbyteheader, mgtheaderlength, trdprogramlineheader, "t1      |0|0|0#8:abcdefgh"},
        {mgtbyteheader, mgtheaderlength, trdbyteheader, "t1      |21|31#8:abcdefgh"},
        {mgtbyteheader, mgtheaderlength, trdscreensheader, "t1      #8:abcdefgh"},
        {mgtbyteheader, mgtheaderlength, mgtprogramheader, "t1        |0|0|..|0|#10:abcdefghij"},
        {mgtbyteheader, mgtheaderlength, mgtprogramlineheader, "t1        |0|0|0|..|0|#10:abcdefghij"},
        {mgtbyteheader, mgtheaderlength, mgtscreensheader, "t1        |..|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, tapeprogramheader, "abcdefghij|0|0|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, tapeprogramlineheader, "abcdefghij|0|0|0|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, tapebyteheader, "abcdefghij|16384|6912|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, tapescreensheader, "abcdefghij|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, dskprogramheader, "T1      .   |0|0|...#12:ABCDEFGH.IJK"},
        {dskscreensheader, plus3headerlength, dskprogramlineheader, "T1      .   |0|0|0|...#12:ABCDEFGH.IJK"},
        {dskscreensheader, plus3headerlength, dskbyteheader, "T1      .   |16384|6912|...#12:ABCDEFGH.IJK"},
        {dskscreensheader, plus3headerlength, trdprogramheader, "abcdefgh|0|0#8:abcdefgh"},
        {dskscreensheader, plus3headerlength, trdprogramlineheader, "abcdefgh|0|0|0#8:abcdefgh"},
        {dskscreensheader, plus3headerlength, trdbyteheader, "abcdefgh|16384|6912#8:abcdefgh"},
        {dskscreensheader, plus3headerlength, trdscreensheader, "abcdefgh#8:abcdefgh"},
        {dskscreensheader, plus3headerlength, mgtprogramheader, "abcdefghij|0|0|..|0|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, mgtprogramlineheader, "abcdefghij|0|0|0|..|0|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, mgtbyteheader, "abcdefghij|16384|6912|..|#10:abcdefghij"},
        {dskscreensheader, plus3headerlength, mgtscreensheader, "abcdefghij|..|#10:abcdefghij"},
        {tapebyteheader, tapeheaderlength, tapeprogramheader, "t1        |0|0|#10:bcdefghijk"},
        {tapebyteheader, tapeheaderlength, tapeprogramlineheader, "t1        |0|0|0|#10:bcdefghijk"},
        {tapebyteheader, tapeheaderlength, tapescreensheader, "t1        |#10:bcdefghijk"},
        {tapebyteheader, tapeheaderlength, dskprogramheader, "T1      .   |0|0|...#12:BCDEFGHI.JK "},
        {tapebyteheader, tapeheaderlength, dskprogramlineheader, "T1      .   |0|0|0|...#12:BCDEFGHI.JK "},
        {tapebyteheader, tapeheaderlength, dskbyteheader, "T1      .   |21|31|...#12:BCDEFGHI.JK "},
        {tapebyteheader, tapeheaderlength, dskscreensheader, "T1      .   |...#12:BCDEFGHI.JK "},
        {tapebyteheader, tapeheaderlength, trdprogramheader, "t1      |0|0#8:bcdefghi"},
        {tapebyteheader, tapeheaderlength, trdprogramlineheader, "t1      |0|0|0#8:bcdefghi"},
        {tapebyteheader, tapeheaderlength, trdbyteheader, "t1      |21|31#8:bcdefghi"},
        {tapebyteheader, tapeheaderlength, trdscreensheader, "t1      #8:bcdefghi"},
        {tapebyteheader, tapeheaderlength, mgtprogramheader, "t1        |0|0|..|0|#10:bcdefghijk"},
        {tapebyteheader, tapeheaderlength, mgtprogramlineheader, "t1        |0|0|0|..|0|#10:bcdefghijk"},
        {tapebyteheader, tapeheaderlength, mgtbyteheader, "t1        |21|31|..|#10:bcdefghijk"},
        {tapebyteheader, tapeheaderlength, mgtscreensheader, "t1        |..|#10:bcdefghijk"},
        {trdnumheader, trdheaderlength, tapenumheader, "t1        |T2|31|#10:abcdefgh  "},
        {tapealphaheader, tapeheaderlength, dskalphaheader, "T1      .   |T2|31|...#12:BCDEFGHI.JK "},
        {dskcustomheader, plus3headerlength, tapecustomheader, "abcdefghij|21|31|41|51|#10:abcdefghij"},
        {tapebrokenheader, tapeheaderlength, tapecustomheader, "t1        |21|31|41|51|#10:bcdefghijk"},
        {mgtnumheader, mgtheaderlength, trdnumheader, "t1      |T2|31#8:abcdefgh"},
        {mgtbyteautostartheader, mgtheaderlength, mgtbyteheader, "t1        |21|31|..|#10:abcdefghij"},
    };
    // Every case is checked, and a failure names both types.
    for (const Tcase& c : cases) {
        // Only type and length are given, so the pause stays -1, count stays 1 and each field gets
        // fieldvalue's default. Any difference between cases comes from the source and target
        // types alone.
        EXPECT_EQ(loaded({.type = c.source, .length = c.length}, c.target), c.rows)
            << "type " << c.source << " as " << c.target;
    }
}
