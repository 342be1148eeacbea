// Text documents: each file type read whole into its one block.
#include "formats/basic/textdocument.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

// Loads one byte string under five file names and checks four things: the extension, matched in
// either letter case, gives the file type; record 2 has the expected block type and parameter;
// that record holds the bytes unchanged; and it has no pause. It then calls readtextdocument
// directly on an empty stream and with a type it does not handle.
TEST(TextDocument, EachFileTypeGivesItsBlockWithTheWholeFile)
{
    struct Tcase {
        const char* name;
        int filetype;
        int blocktype;
        const char* parameter;
    };
    const Tcase cases[] = {
        {"notes.txt", ft_txt, tzxasciiblock, ""},
        {"notes.ASC", ft_txt, tzxasciiblock, ""},
        {"letter.dvo", ft_dvo, tzxdrovanblock, "DVO-document"},
        {"library.dvl", ft_dvl, tzxdrovanblock, "DVL-document"},
        {"story.dvn", ft_dvn, drovandocument, "DVN-document"},
    };
    // The explicit length keeps the NUL and 0xFF bytes inside the string, so the data comparison
    // checks that binary bytes come through as they are.
    const std::string text("Line one\r\nLine two\n\x00\xFF end", 23);
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        TMemoryStream stream(text);
        EXPECT_EQ(file.loadfromstream(stream, c.name, 0, 0x1234, nullptr, false, true, false, nullptr),
                  c.filetype)
            << c.name;
        // Records 0 and 1 are the file-type records the load adds first, so the document itself is
        // record 2.
        ASSERT_EQ(file.getblockcount(), 3) << c.name;
        EXPECT_EQ(file.getblocktype(2), c.blocktype) << c.name;
        std::string params;
        EXPECT_TRUE(file.getparams(2, params)) << c.name;
        EXPECT_EQ(params, c.parameter) << c.name;
        EXPECT_EQ(file.getblockdatastring(2), text) << c.name;
        EXPECT_EQ(file.getpause(2), "") << c.name;
    }
    // An empty file is an empty block; a type not in the table reads nothing.
    TSpectrumFile empty;
    TMemoryStream none;
    EXPECT_TRUE(readtextdocument(empty, none, "", 14, 0));
    EXPECT_EQ(empty.getblocklength(2), 0);
    TSpectrumFile other;
    TMemoryStream stream(text);
    EXPECT_FALSE(readtextdocument(other, stream, "", 1, int64_t(text.size())));
    EXPECT_EQ(other.getblockcount(), 2);  // only the file-type records
}
