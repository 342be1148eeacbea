// The picture formats' rows in the reader and writer tables, the picture
// import's table against the picture kinds, and the message tables.
#include "formats/pictures/chxformat.h"
#include "formats/pictures/fnmformat.h"
#include "formats/pictures/fnpformat.h"
#include "formats/pictures/imagedecoders.h"
#include "formats/pictures/pictureformat.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/sevformat.h"
#include "formats/pictures/tileformats.h"
#include "formats/pictures/ulapalette.h"
#include "common/utility.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

TEST(PictureTables, EveryPictureTypeHasItsReaderAndWriterRows)
{
    struct Trow {
        int type;
        bool writer;
    };
    const Trow rows[] = {
        {ft_scr, true},    {ft_mlt, true},    {ft_sev, true},
        {ft_chx, true},    {ft_bmp, false},   {ft_gif, false},
        {ft_jpg, false},   {ft_png, false},   {ft_fnp, true},
        {ft_fnm, true},    {ft_ctile, true},  {ft_btile, false},
    };
    for (const Trow& r : rows) {
        EXPECT_NE(readertable().find(r.type), nullptr) << r.type;
        EXPECT_EQ(writertable().find(r.type) != nullptr, r.writer) << r.type;
    }
}

TEST(PictureTables, ImportedPicturesNameTheKindTheirDecoderTakes)
{
    const std::pair<int, int> kinds[] = {{ft_bmp, pic_bmp},
                                         {ft_gif, pic_gif},
                                         {ft_jpg, pic_jpeg},
                                         {ft_png, pic_png}};
    std::set<std::string_view> names;
    for (const Tpictureimport& row : pictureimports) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        bool found = false;
        for (const auto& [type, kind] : kinds)
            if (type == row.filetype) {
                EXPECT_EQ(getpicturekind(row.type), kind) << row.type;
                found = true;
            }
        EXPECT_TRUE(found) << row.filetype;
    }
    EXPECT_EQ(getpicturekind(fnppicturetype), pic_fnp);
    EXPECT_EQ(getpicturekind("FNM"), pic_fnm);
}

TEST(PictureTables, MessageTablesHaveATextForEveryCodeTheyName)
{
    const std::pair<const char*, std::span<const std::string_view>> tables[] = {
        {"screen", scrresultmessages},   {"fnp", fnpresultmessages},
        {"fnm", fnmresultmessages},      {"sev", sevresultmessages},
        {"chx", chxresultmessages},      {"ctile", ctileresultmessages},
        {"decoders", decoderesultmessages}, {"loader", ulaplusloadermessages},
    };
    for (const auto& [name, table] : tables) {
        EXPECT_TRUE(table[0].empty()) << name;
        for (size_t code = 1; code < table.size(); ++code) {
            if (!table[code].empty()) {  // empty: a code the module does not use
                EXPECT_EQ(table[code].back(), '!') << name << " " << code;
            }
        }
    }
    // Codes 1..13 of a map are the base's picture codes, 14..26 the element's.
    for (int code = 1; code <= fnp_readerror; ++code) {
        EXPECT_NE(lowercase(fnmresultmessages[code]).find("base"), std::string::npos) << code;
        EXPECT_NE(fnmresultmessages[code + fnm_elementoffset].find("element"), std::string::npos)
            << code;
    }
}
