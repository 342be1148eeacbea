// The formats the program reads, one row per file type, and whether it also
// writes them. The load and save dispatch tables hold exactly these rows, so
// a format module whose register call was forgotten in
// src/formats/formatreaders.cpp or formatwriters.cpp fails here, and so does
// a new format left out of this table.
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Tformatrow {
    Tfiletype type;
    bool writer;
};

constexpr bool rw = true, ro = false;

constexpr Tformatrow formatrows[] = {
    {ft_tap, rw},         {ft_tzx, rw},         {ft_pzx, rw},         {ft_z80, ro},
    {ft_sna, rw},         {ft_szx, ro},         {ft_mdr, ro},         {ft_scr, rw},
    {ft_mlt, rw},         {ft_sev, rw},         {ft_txt, ro},         {ft_pok, ro},
    {ft_bsc, ro},         {ft_bsd, ro},         {ft_bas, rw},         {ft_chx, rw},
    {ft_dsk, rw},         {ft_trd, rw},         {ft_scl, rw},         {ft_mgt, rw},
    {ft_img, rw},         {ft_hobetabasic, rw}, {ft_hobetacode, rw},  {ft_hobetadata, rw},
    {ft_csw, ro},         {ft_bmp, ro},         {ft_gif, ro},         {ft_jpg, ro},
    {ft_png, ro},         {ft_warajevo, ro},    {ft_slt, ro},         {ft_ach, ro},
    {ft_sit, ro},         {ft_snp, ro},         {ft_prg, ro},         {ft_zx, ro},
    {ft_sp, ro},          {ft_sem, ro},         {ft_raw, ro},         {ft_snx, ro},
    {ft_dvo, ro},         {ft_dvl, ro},         {ft_vrm, rw},         {ft_dvn, ro},
    {ft_fnp, rw},         {ft_fnm, rw},         {ft_ctile, rw},       {ft_btile, ro},
};

} // namespace

TEST(FormatTable, EveryReaderAndWriterIsRegisteredAndNothingElse)
{
    std::set<int> listed;
    for (const Tformatrow& row : formatrows) {
        const std::string_view name = filetypetable[row.type].description;
        EXPECT_TRUE(listed.insert(row.type).second) << "listed twice: " << name;
        EXPECT_NE(readertable().find(row.type), nullptr) << "no reader registered: " << name;
        EXPECT_EQ(writertable().find(row.type) != nullptr, row.writer)
            << (row.writer ? "no writer registered: " : "a writer not in the table: ") << name;
    }
    for (int type = 0; type < filetypecount; ++type)
        if (!listed.count(type)) {
            const std::string_view name = filetypetable[type].description;
            EXPECT_EQ(readertable().find(type), nullptr) << "a reader not in the table: " << name;
            EXPECT_EQ(writertable().find(type), nullptr) << "a writer not in the table: " << name;
        }
}
