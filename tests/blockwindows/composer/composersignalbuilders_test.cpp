// The builders of tape-signal and TZX information blocks: the text limits
// ask before building and cut what is stored, pulse sequences are checked,
// lists become chained records, emulation info gives its eleven records,
// generalized data counts its symbols, and a turbo data block and archive
// info composed here come back from a TZX file the writer made.
#include "composertesting.h"

#include "common/utility.h"
#include "model/blockfields.h"
#include "model/savedispatch.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace composertesting;

namespace {

// Adds param(index, k), which reads field k of the template values stored for output record index,
// split on templatevalueseparator, so a test checks one cell without splitting the whole parameter
// string itself.
struct Tsignalcomposer : Tblockcomposer {
    using Tblockcomposer::Tblockcomposer;
    std::string param(int index, int k) const { return getfield(params(index), k, templatevalueseparator); }
};

// Flattens one record to type|params|pause|length|data so that two files can be compared record by
// record with a single string comparison.
std::string recordtext(const TSpectrumFile& file, int index)
{
    int type;
    std::string params;
    const std::string* data;
    int32_t length, pause;
    // A record that cannot be read gives "?" instead of stopping, so the comparison still reports
    // which record differs.
    if (!file.getblock(index, type, params, data, length, pause, 0))
        return "?";
    // The data is cut to the record's length, and a negative length is clamped to 0 so substr gets
    // no huge size_t; a null data pointer gives empty text.
    return std::to_string(type) + "|" + params + "|" + std::to_string(pause) + "|" + std::to_string(length) + "|" +
           (data ? data->substr(0, size_t(std::max(length, 0))) : std::string());
}

}  // namespace

// Each case types its text into row 1 and prepares the answer the composer gets when it asks
// whether to build anyway.
TEST(SignalBuilders, TextLimitsAskAndCutWhatIsStored)
{
    // thirtyone is one character over the 30-per-line limit the questions name, and long300 is 45
    // characters over the 255 that a text block keeps.
    const std::string thirtyone(31, 'g'), long300(300, 'x');
    struct Tcase {
        const char* what;
        int type;
        std::string text;
        Tquestionanswer answer;
        std::string question;
        std::string stored;  // empty: nothing built
    };
    // The group start and the text block both ask this same question, with its limits of 30
    // characters and 1 line.
    const std::string groupquestion =
        "You should not use more than 30 characters per line and more than 1 lines. Create block anyway?";
    // Nine CRLF-separated lines of 10 characters each: every line is within 30 characters, but the
    // count is one over the message block's 8 lines.
    const std::string nine = "line 1....\r\nline 2....\r\nline 3....\r\nline 4....\r\nline 5....\r\nline 6....\r\n"
                             "line 7....\r\nline 8....\r\nline 9....";
    // The message is stored with removelinefeeds applied, so the expected cell is built the same
    // way rather than spelled out.
    std::string ninestored = nine;
    removelinefeeds(ninestored);
    // Yes builds and stores the text, cut to its first 255 characters where longer, and No builds
    // nothing; the last case is within the limits, so no question is asked and its qa_no answer is
    // never used.
    const Tcase cases[] = {
        {"group start of 31 characters, Yes", tzxgroupstartblock, thirtyone, qa_yes, groupquestion, thirtyone},
        {"group start of 31 characters, No", tzxgroupstartblock, thirtyone, qa_no, groupquestion, ""},
        {"text of 300 characters, Yes", tzxtextblock, long300, qa_yes, groupquestion, long300.substr(0, 255)},
        {"message of 9 lines", tzxmessageblock, nine, qa_yes,
         "You should not use more than 30 characters per line and more than 8 lines. Create block anyway?",
         ninestored},
        {"group start within the limits", tzxgroupstartblock, "Side A", qa_no, "", "Side A"},
    };
    for (const Tcase& c : cases) {
        // The recorder collects questions and messages only while it is in scope, so each case
        // starts with none.
        TRecordedMessages messages;
        messages.sink.answers.push_back(c.answer);
        Tsignalcomposer s(c.type);
        s.set(1, c.text);
        // composeblock reports success exactly when a stored text is expected.
        EXPECT_EQ(s.composer.composeblock(), !c.stored.empty()) << c.what;
        if (c.question.empty())
            EXPECT_TRUE(messages.sink.questions.empty()) << c.what;
        else
            EXPECT_EQ(messages.sink.questions, std::vector<std::string>{c.question}) << c.what;
        // When nothing is built the output must hold no records, and the record checks are
        // skipped.
        if (c.stored.empty()) {
            EXPECT_EQ(s.output.getblockcount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(s.output.getblockcount(), 1) << c.what;
        EXPECT_EQ(s.output.getblocktype(0), c.type) << c.what;
        // Field 1 of the single record holds the text as it was stored.
        EXPECT_EQ(s.param(0, 1), c.stored) << c.what;
    }
}

TEST(SignalBuilders, PulseSequencesAreCheckedBeforeBuilding)
{
    // Commas and a "*2" repeat are accepted, and so is a single 0; a negative duration, a repeat
    // of 0, a repeat of 65536 (one past 65535) and a trailing comma each give the same refusal; an
    // empty row has its own message.
    const std::pair<std::string, std::string> cases[] = {
        {"855, 855, 1710*2", ""},
        {"0", ""},
        {"855,-1", "Invalid durations and/or repeat value found!"},
        {"855*0", "Invalid durations and/or repeat value found!"},
        {"855*65536", "Invalid durations and/or repeat value found!"},
        {"855,", "Invalid durations and/or repeat value found!"},
        {"", "At least one pulse entry needed!"},
    };
    for (const auto& [sequence, message] : cases) {
        TRecordedMessages messages;
        Tsignalcomposer s(tzxgenericpulses);
        s.set(1, sequence);
        // The block is built only in the cases that expect no message.
        EXPECT_EQ(s.composer.composeblock(), message.empty()) << sequence;
        if (message.empty()) {
            EXPECT_TRUE(messages.sink.messages.empty()) << sequence;
            // Field 1 keeps the sequence exactly as typed, spaces and repeats included, not a
            // parsed form.
            EXPECT_EQ(s.param(0, 1), sequence);
        } else {
            // A refused sequence posts exactly one message.
            ASSERT_EQ(messages.sink.messages.size(), 1u) << sequence;
            EXPECT_EQ(messages.sink.messages[0].text, message) << sequence;
        }
    }
}

TEST(SignalBuilders, ListsBecomeChainedRecordsOfOneBlock)
{
    TRecordedMessages messages;
    Tsignalcomposer pulses(tzxpulsesequence);
    // Row 1 is the count 3 and rows 2 to 4 are the three pulses, so the one block comes out as
    // three records.
    pulses.set(1, "3");
    pulses.set(2, "2168");
    pulses.set(3, "667");
    pulses.set(4, "735");
    ASSERT_TRUE(pulses.composer.composeblock());
    ASSERT_EQ(pulses.output.getblockcount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pulses.output.getblocktype(i), tzxpulsesequence);
        // Every record carries the first record's block number, which is what chains the three
        // records into one block.
        EXPECT_EQ(pulses.output.getblocknumber(i), pulses.output.getblocknumber(0));
    }
    // Record 2 holds the third pulse, so the records follow the order of the rows.
    EXPECT_EQ(pulses.param(2, 1), "735");

    Tsignalcomposer pokes(tzxpokeblock);
    // A count of 2 followed by two groups of four rows: the first group leaves its last two cells
    // empty and the second fills all four.
    pokes.set(1, "2");
    pokes.set(2, "32768");
    pokes.set(3, "201");
    pokes.set(4, "");
    pokes.set(5, "");
    pokes.set(6, "40000");
    pokes.set(7, "0");
    pokes.set(8, "3");
    pokes.set(9, "12");
    ASSERT_TRUE(pokes.composer.composeblock());
    ASSERT_EQ(pokes.output.getblockcount(), 2);
    // Empty cells are stored as "?", and the cells are joined with the \x01 separator.
    EXPECT_EQ(pokes.params(0), "32768\x01" "201\x01?\x01?");
    EXPECT_EQ(pokes.params(1), "40000\x01" "0\x01" "3\x01" "12");
    // The two poke records share one block number, like the pulse records.
    EXPECT_EQ(pokes.output.getblocknumber(1), pokes.output.getblocknumber(0));

    Tsignalcomposer hardware(tzxhardwareblock);
    // A count of 1 and then one group of three rows: type 0, id 99 and the value 4.
    hardware.set(1, "1");
    hardware.set(2, "0");
    hardware.set(3, "99");
    hardware.set(4, "4");
    ASSERT_TRUE(hardware.composer.composeblock());
    // Id 99 has no entry in the name list, so field 2 holds the bare "(63)" form, and the value 4
    // of the last row reads back as its text.
    EXPECT_EQ(hardware.param(0, 2), "(63)") << "an id without a name";
    EXPECT_EQ(hardware.param(0, 3), "doesn't run on");
    // The recorder spans all three builds, so none of them may have posted a message.
    EXPECT_TRUE(messages.sink.messages.empty());
}

TEST(SignalBuilders, EmulationInfoGivesElevenRecordsFromTheDefaults)
{
    // No row is set, so every record holds the defaults of its row.
    Tsignalcomposer s(tzxemulationblock);
    ASSERT_TRUE(s.composer.composeblock());
    ASSERT_EQ(s.output.getblockcount(), 11);
    // Field 2 of each of the eleven records is the expected default, in record order; field 1
    // names the setting.
    const char* values[] = {"Yes", "Yes", "Yes", "Normal", "Yes", "Yes", "No", "No", "No", "1", "50"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(s.output.getblocktype(i), tzxemulationblock);
        EXPECT_EQ(s.output.getblocknumber(i), s.output.getblocknumber(0));
        EXPECT_EQ(s.param(i, 2), values[i]) << "record " << i;
    }
    EXPECT_EQ(s.param(3, 1), "Video synchronisation");
    EXPECT_EQ(s.param(9, 1), "Screen refresh delay");
    EXPECT_EQ(s.param(10, 1), "Interrupt frequency");
}

TEST(SignalBuilders, DataBlocksStoreTheirBytesAndNamedCodes)
{
    // One recorder serves every scope below, so each scope that expects a message clears it for
    // the next scope's count.
    TRecordedMessages messages;
    {
        Tsignalcomposer c64(tzxc64block);
        // Ten bytes of memory, with row 10 (the XOR row) left empty.
        c64.composer.setmemory(pattern(10, 1));
        c64.set(10, "");
        ASSERT_TRUE(c64.composer.composeblock());
        EXPECT_EQ(c64.param(0, 9), "none");
        EXPECT_EQ(c64.param(0, 17), "MS bit first");
        // Loaded back, the empty XOR row builds the same record.
        Teditcomposer edit;
        // The built record is loaded back into the rows of a new composer and built again; equal
        // record texts show that the round trip loses nothing.
        edit.take(c64.output, 0, 0);
        ASSERT_TRUE(edit.load());
        ASSERT_TRUE(edit.composer.composeblock());
        EXPECT_EQ(recordtext(edit.output, 0), recordtext(c64.output, 0));
    }
    {
        // The run-length bytes are stored as typed; a long pulse counts once.
        const std::string rle = std::string("\x10\x20", 2) + std::string("\0\x00\x01\x00\x00", 5) + "\x30";
        // The memory bytes are stored unchanged as the record data, field 1 holds the default rate
        // of 44100, and field 2 holds the count that the composer reads from those bytes.
        Tsignalcomposer csw(cswrecordingblock);
        csw.composer.setmemory(rle);
        ASSERT_TRUE(csw.composer.composeblock());
        EXPECT_EQ(*csw.output.getblockdata(0), rle);
        EXPECT_EQ(csw.param(0, 1), "44100");
        EXPECT_EQ(csw.param(0, 2), "4");
    }
    {
        Tsignalcomposer csw(cswrecordingblock);
        // The memory is first set to two bytes and then replaced with three through
        // memory().setbytes; building then fails with the empty-CSW message.
        csw.composer.setmemory("\x10\x20");
        csw.composer.memory().setbytes("\x10\x20\x30");
        EXPECT_FALSE(csw.composer.composeblock());
        ASSERT_EQ(messages.sink.messages.size(), 1u);
        EXPECT_EQ(messages.sink.messages[0].text, "Empty CSW datablock is not allowed!");
        // The message is cleared so that the next scope's check of the count starts from zero.
        messages.sink.messages.clear();
    }
    {
        Tsignalcomposer pzx(pzxdatablock);
        pzx.composer.setmemory("ab");
        // With row 5 left empty the composer refuses and names the pulses for both bits.
        pzx.set(5, "");
        EXPECT_FALSE(pzx.composer.composeblock());
        ASSERT_EQ(messages.sink.messages.size(), 1u);
        EXPECT_EQ(messages.sink.messages[0].text, "At least one pulse needed for bit 0 and bit 1!");
        messages.sink.messages.clear();
    }
    {
        // A length that differs from the bytes is refused without a word.
        Tsignalcomposer direct(tzxdirectrecording);
        direct.composer.setmemory("abc");
        direct.composer.memory().setbytes("abcd");
        EXPECT_FALSE(direct.composer.composeblock());
        // Unlike the refusals above, this one posts no message.
        EXPECT_TRUE(messages.sink.messages.empty());
    }
}

namespace {

// Two symbol lines separated by CR, each with a polarity and two pulses; two is the fewest data
// symbols the generalized data block accepts.
const std::string twodatasymbols =
    "#0: Pol.:Opposite as current; Pulses:855, 855\r#1: Pol.:Opposite as current; Pulses:1710, 1710";

}  // namespace

TEST(SignalBuilders, GeneralizedDataCountsItsSymbols)
{
    struct Tcase {
        const char* what;
        std::string pilotsymbols, pilotstream, datasymbols, total;
        std::vector<int> types;
        std::string dataparams;
        std::string message;
    };
    // A single symbol, one short of the two data symbols needed.
    const std::string oneline = "#0: Pol.:Opposite as current; Pulses:855, 855";
    // Three bytes of memory give 24 in the head record's first and third fields where no total is
    // typed, and a typed total of 20 replaces both; a pilot stream with no pilot symbol is still
    // built, only without its pilot records, while a message is posted; with pilot symbols the
    // three pilot/sync records come before the data records.
    const Tcase cases[] = {
        {"two data symbols, three bytes", "", "", twodatasymbols, "",
         {tzxgeneralizeddata, tzxdatasymbols, tzxdatasymbols, tzxdatastream}, "24\x01" "2\x01" "24\x01" "1", ""},
        {"a total of 20 symbols", "", "", twodatasymbols, "{20 total symbols}",
         {tzxgeneralizeddata, tzxdatasymbols, tzxdatasymbols, tzxdatastream}, "20\x01" "2\x01" "20\x01" "1", ""},
        {"one data symbol", "", "", oneline, "", {}, "", "At least 2 data symbols needed!"},
        {"pilot stream without a pilot symbol", "", "0 *3223", twodatasymbols, "",
         {tzxgeneralizeddata, tzxdatasymbols, tzxdatasymbols, tzxdatastream}, "24\x01" "2\x01" "24\x01" "1",
         "At least 1 pilot/sync symbol needed!"},
        {"pilot and data parts", "#0: Pol.:Opposite as current; Pulses:2168", "0 *3223", twodatasymbols, "",
         {tzxgeneralizedsync, tzxpilotsyncsymbols, tzxpilotsyncdatastream, tzxgeneralizeddata, tzxdatasymbols,
          tzxdatasymbols, tzxdatastream},
         "24\x01" "2\x01" "24\x01" "1", ""},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages messages;
        Tsignalcomposer s(tzxgeneralizeddatablock);
        s.set(1, c.pilotsymbols);
        s.set(2, c.pilotstream);
        s.set(3, c.datasymbols);
        // The memory is set after the symbol rows and before the optional total in row 4; row 5 is
        // the pause of 500 ms.
        s.composer.setmemory("\x12\x34\x56");
        if (!c.total.empty())
            s.set(4, c.total);
        s.set(5, "500");
        const bool built = s.composer.composeblock();
        // Whether the block was built must match whether the case lists record types.
        EXPECT_EQ(built, !c.types.empty()) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.sink.messages.empty()) << c.what;
        } else {
            // Only the first message is compared against the expected text.
            ASSERT_FALSE(messages.sink.messages.empty()) << c.what;
            EXPECT_EQ(messages.sink.messages[0].text, c.message) << c.what;
        }
        if (!built)
            continue;
        std::vector<int> types;
        // head is the index of the tzxgeneralizeddata record, which comes after the pilot records
        // in the last case, so the code searches for it instead of assuming index 0.
        int head = -1;
        for (int i = 0; i < s.output.getblockcount(); ++i) {
            types.push_back(s.output.getblocktype(i));
            EXPECT_EQ(s.output.getblocknumber(i), s.output.getblocknumber(0)) << c.what << " record " << i;
            if (types.back() == tzxgeneralizeddata)
                head = i;
        }
        EXPECT_EQ(types, c.types) << c.what;
        ASSERT_GE(head, 0) << c.what;
        EXPECT_EQ(s.params(head), c.dataparams) << c.what;
        int type;
        std::string params;
        int32_t pause = 0;
        // The pause is read from the head record, not from the first record of the chain.
        ASSERT_TRUE(s.output.getblockpauseparams(head, type, params, pause));
        EXPECT_EQ(pause, 500) << c.what;
    }
}

namespace {

// Saves a file to memory as "made.tzx" and returns its bytes; on a non-zero code it records a
// failure with the code and the writer's message and returns empty text, which the caller's
// emptiness check then stops on.
std::string savedtzx(const TSpectrumFile& file)
{
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    if (const int code = savetostream(arguments, "made.tzx"); code != 0) {
        ADD_FAILURE() << "save: " << code << " " << arguments.message;
        return {};
    }
    return out.bytes();
}

}  // namespace

TEST(SignalBuilders, TurboDataAndArchiveInfoComeBackFromATzxFile)
{
    TRecordedMessages messages;
    Tsignalcomposer data(standardblock);
    // Forty bytes of memory, with a pause of 1500 ms in row 2.
    data.composer.setmemory(pattern(40, 5));
    // TZX 11h has one pause, which the data block and its timing share.
    data.set(2, "1500");
    ASSERT_TRUE(data.composer.composeblock());

    Tsignalcomposer turbo(tzxturbodata);
    // The eighth value equals the data block's pause of 1500 ms, so the single pause that comes
    // back from the file matches both records.
    const char* timing[] = {"2000", "600", "700", "800", "1600", "3223", "6", "1500"};
    for (int row = 1; row <= 8; ++row)
        turbo.set(row, timing[row - 1]);
    ASSERT_TRUE(turbo.composer.composeblock());

    Tsignalcomposer archive(tzxarchiveblock);
    // A count of 2 and two groups of class and text: class 0 with a title, and class 3 with a
    // two-line text.
    archive.set(1, "2");
    archive.set(2, "0");
    archive.set(3, "Composed Game");
    archive.set(4, "3");
    archive.set(5, "Someone\r\nElse");
    ASSERT_TRUE(archive.composer.composeblock());
    ASSERT_EQ(archive.output.getblockcount(), 2);
    // The second record names class 3 Author, and the CRLF typed in the row is stored as a lone
    // CR.
    EXPECT_EQ(archive.params(1), "Author\x01Someone\rElse");

    // The turbo timing is connected to the data block, as Connect does.
    TSpectrumFile document;
    // The document gets the data record, then the turbo timing copied in after it, then both
    // archive records, four in all.
    document.appendblocks(data.output, 0, 0);
    turbo.output.copyblock(document, 0, false, true);
    document.appendblocks(archive.output, 0, 1);
    ASSERT_EQ(document.getblockcount(), 4);
    // The assertion checks that the copy joined the turbo timing to the data block under one block
    // number.
    ASSERT_EQ(document.getblocknumber(1), document.getblocknumber(0));

    const std::string tzx = savedtzx(document);
    ASSERT_FALSE(tzx.empty());
    TSpectrumFile back;
    ASSERT_TRUE(readfile(back, tzx, "made.tzx"));
    std::vector<std::string> composed, read;
    for (int i = 0; i < document.getblockcount(); ++i)
        composed.push_back(recordtext(document, i));
    // The file read back may hold other records around the composed ones, so only the three
    // composed types are gathered, in file order; data0 marks the first of them, the data block.
    int data0 = -1;
    for (int i = 0; i < back.getblockcount(); ++i) {
        const int type = back.getblocktype(i);
        if (type != standardblock && type != tzxturbodata && type != tzxarchiveblock)
            continue;
        if (data0 < 0)
            data0 = i;
        read.push_back(recordtext(back, i));
    }
    EXPECT_EQ(read, composed);
    ASSERT_GE(data0, 0);
    // The record right after the data block must still share its block number.
    EXPECT_EQ(back.getblocknumber(data0 + 1), back.getblocknumber(data0)) << "the turbo timing stays joined";
    EXPECT_TRUE(messages.sink.messages.empty());
}

// Mended: rows wider than the file field they are written to were cut
// without a word: a message's display time of 300 seconds was written as 44
// (the row a WORD, the TZX 31h field one byte), a CSW recording's rate of
// 20000000 Hz as 3222784 and 16777216 as 0 (the 18h field has 24 bits), a
// C64 turbo block's additional bits above 3 lost their high bits (two bits of
// its 17h field). Every composer row whose field is narrower than its
// keyword's range, at the field's limit and beyond: the saved file, read by
// tzxlist where it lists the block and always by our own reader, gives the
// cell back, or the row refuses with its name before anything is built, or,
// where another format holds the value (a PZX pulse of 70000 T-states, see
// SaveDispatch.ARefusedBlockIsNamedWithItsValue), the TZX save refuses naming
// the block.
TEST(SignalBuilders, EveryRowNarrowerThanItsFieldIsSavedAsTypedOrRefused)
{
    // Four bytes, enough memory to build a CSW recording.
    const std::string rle = std::string("\x05\x06\x07\x08", 4);
    struct Trow {
        const char* what;
        int type;
        std::vector<std::pair<int, std::string>> cells;
        std::string memory;   // the memory editor's bytes (a data length row follows them)
        std::string refused;  // what the composer says; empty: built
        int field;            // the template value read back; 0: the record's data length
        std::string value;    // what it must read back as
        std::string listed;   // a line of tzxlist for it; empty where tzxlist cannot read the block
        std::string saverefused;  // the TZX save's refusal; empty: saved
        int readtype = 0;         // the type it reads back as, when another (a list of pulses)
    };
    // Builds the exact refusal text the composer posts for a row, from its label, its highest
    // value and the typed text.
    const auto range = [](const char* label, const char* highest, const char* typed) {
        return std::string("The value of \"") + label + "\" must be a number from 0 to " + highest + ", not \"" +
               typed + "\"!";
    };
    // Each narrow field is tried at its limit and one past it: the display time at 255 and 256,
    // the rate and the MGT size at 16777215 and 16777216, the additional bits at 3 and 4; the pure
    // tone and pulse at 65536 and custom data of 65534 bytes are built but refused by the TZX
    // save.
    const std::vector<Trow> rows = {
        // tzxlist shows the display time in thousands (its library keeps milliseconds).
        {"message shown 255 s", tzxmessageblock, {{1, "hi"}, {2, "255"}}, "", "", msg_time, "255",
         "Display for 255000 seconds", ""},
        {"message shown 0 s", tzxmessageblock, {{1, "hi"}, {2, "0"}}, "", "", msg_time, "0", "Display for 0 seconds",
         ""},
        {"message shown 256 s", tzxmessageblock, {{1, "hi"}, {2, "256"}}, "",
         range("display time in seconds", "255", "256"), 0, "", "", ""},
        {"message shown 300 s", tzxmessageblock, {{1, "hi"}, {2, "300"}}, "",
         range("display time in seconds", "255", "300"), 0, "", "", ""},
        {"message shown 65535 s", tzxmessageblock, {{1, "hi"}, {2, "65535"}}, "",
         range("display time in seconds", "255", "65535"), 0, "", "", ""},
        {"CSW at 16777215 Hz", cswrecordingblock, {{3, "16777215"}}, rle, "", csf_rate, "16777215", "", ""},
        {"CSW at 16777216 Hz", cswrecordingblock, {{3, "16777216"}}, rle,
         range("sampling rate", "16777215", "16777216"), 0, "", "", ""},
        {"CSW at 20000000 Hz", cswrecordingblock, {{3, "20000000"}}, rle,
         range("sampling rate", "16777215", "20000000"), 0, "", "", ""},
        {"C64 turbo, 3 additional bits", tzxc64turboblock, {{4, "3"}}, "ab", "", c64t_additionalbits, "3", "", ""},
        {"C64 turbo, 4 additional bits", tzxc64turboblock, {{4, "4"}}, "ab", range("additional bits", "3", "4"), 0,
         "", "", ""},
        {"C64 turbo, 255 additional bits", tzxc64turboblock, {{4, "255"}}, "ab", range("additional bits", "3", "255"),
         0, "", "", ""},
        {"pure tone of 65535 T-states", tzxpuretone, {{1, "100"}, {2, "65535"}}, "", "", ptf_length, "65535",
         "100 pulses of 65535 tstates", ""},
        {"pure tone of 65536 T-states", tzxpuretone, {{1, "100"}, {2, "65536"}}, "", "", ptf_length, "65536", "",
         "Pulse duration mismatch (max. 65535)!\r\nBlock 0001: Pure tone (pulse length 65536 T-states)"},
        {"pulse of 65535 T-states", tzxpulsesequence, {{1, "1"}, {2, "65535"}}, "", "", plsf_length, "65535",
         "Pulse   0: length 65535 tstates", "", tzxgenericpulses},
        {"pulse of 65536 T-states", tzxpulsesequence, {{1, "1"}, {2, "65536"}}, "", "", plsf_length, "65536", "",
         "Pulse duration mismatch (max. 65535)!\r\nBlock 0001: Sequence of pulses (pulse length 65536 T-states)"},
        {"custom data of 65533 bytes", customblock, {{2, "7"}}, std::string(65533, 'c'), "", 0, "65533",
         "Block length: 65535 bytes", ""},
        {"custom data of 65534 bytes", customblock, {{2, "7"}}, std::string(65534, 'c'), "", 0, "65534", "",
         "Invalid block length!\r\nBlock 0001: Custom data (data length 65534 bytes; a block holds at most 65533)"},
        {"MGT opentype file of 16777215 bytes", mgtopentypeheader, {{2, "16777215"}}, "", "", msf_size, "16777215",
         "", ""},
        {"MGT opentype file of 16777216 bytes", mgtopentypeheader, {{2, "16777216"}}, "",
         range("data length", "16777215", "16777216"), 0, "", "", ""},
    };
    // The tzxlist checks run only where the tool is installed; everything else runs regardless.
    const bool tzxlist = toolavailable("tzxlist");
    for (const Trow& row : rows) {
        SCOPED_TRACE(row.what);
        TRecordedMessages messages;
        Tsignalcomposer s(row.type);
        if (!row.memory.empty())
            s.composer.setmemory(row.memory);
        // The cells as they stand (as a block loaded into the rows gives
        // them), so that the check before the build meets each value.
        for (const auto& [r, text] : row.cells)
            s.composer.setrowvalue(r, text, false, false, false);
        // A refused row posts exactly one message with the expected text and builds no records.
        if (!row.refused.empty()) {
            EXPECT_FALSE(s.composer.composeblock());
            EXPECT_EQ(s.output.getblockcount(), 0);
            ASSERT_EQ(messages.sink.messages.size(), 1u);
            EXPECT_EQ(messages.sink.messages[0].text, row.refused);
            continue;
        }
        ASSERT_TRUE(s.composer.composeblock());
        ASSERT_GE(s.output.getblockcount(), 1);
        // Reads the value under test from a record: field 0 means the record's data length, any
        // other field a template value.
        const auto valueof = [&row](const TSpectrumFile& file, int index) {
            std::string values;
            file.getparams(index, values);
            return row.field == 0 ? std::to_string(file.getblocklength(index))
                                  : getfield(values, row.field, templatevalueseparator);
        };
        EXPECT_EQ(valueof(s.output, 0), row.value);
        if (row.type == mgtopentypeheader)
            continue;  // a disk header: no tape field, and a disk of 800K holds no such file
        TMemoryStream out;
        Twriterarguments arguments(s.output, out);
        // Rows with a save refusal must give a non-zero code and a message that names the block
        // and its value.
        const int code = savetostream(arguments, "made.tzx");
        if (!row.saverefused.empty()) {
            EXPECT_NE(code, 0);
            EXPECT_EQ(arguments.message, row.saverefused);
            continue;
        }
        ASSERT_EQ(code, 0) << arguments.message;
        TSpectrumFile back;
        ASSERT_TRUE(readfile(back, out.bytes(), "made.tzx"));
        // A pulse sequence reads back as generic pulses, so readtype is searched for where it is
        // set and the composed type otherwise.
        const int index = findtype(back, row.readtype ? row.readtype : row.type);
        ASSERT_GE(index, 0);
        EXPECT_EQ(valueof(back, index), row.value);
        if (tzxlist && !row.listed.empty()) {
            // tzxlist reads the saved bytes from a temporary folder, and its listing must contain
            // the expected line.
            TTempFolder folder;
            folder.write("made.tzx", out.bytes());
            std::string listing;
            ASSERT_EQ(runtool({"tzxlist", "made.tzx"}, folder.path(), &listing), 0);
            EXPECT_NE(listing.find(row.listed), std::string::npos) << listing;
        }
    }
}
