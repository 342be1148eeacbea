// Valid images with bytes overwritten at random (fixed seeds, so every run
// is the same): whatever the loader answers, reading the directory, the
// image data and saving stay inside the data, which the sanitizers check.
// Each image kind runs as a few parameterised shards of its own seed, so the
// shards run in parallel and a failure names its shard and round.
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"

#include <gtest/gtest.h>

namespace {

// A 64-bit linear congruential generator seeded from the shard number, so each shard draws its own
// fixed sequence and a rerun of the same shard repeats it.
struct Trandom {
    explicit Trandom(uint64_t shard) : state(0x2545F4914F6CDD1DULL + shard * 0x9E3779B97F4A7C15ULL) {}
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a power-of-two-modulus generator repeat with short periods, so only the
        // top 31 bits of the state are returned.
        return static_cast<uint32_t>(state >> 33);
    }
};

// Overwrites a few bytes, mostly within the first `hot` bytes where the
// headers and directories lie.
std::string mutate(const std::string& bytes, Trandom& random, size_t hot)
{
    std::string out = bytes;
    // Between one and eight bytes change in each image.
    const int count = 1 + static_cast<int>(random.next() % 8);
    for (int i = 0; i < count; ++i) {
        // Three draws in four aim inside the first `hot` bytes, clamped to the image's size. The
        // fourth may land anywhere.
        const size_t range = random.next() % 4 ? std::min(hot, out.size()) : out.size();
        const size_t at = random.next() % range;
        // Two draws in three write a random byte. The rest write 0xFF or 0 with equal odds.
        out[at] = static_cast<char>(random.next() % 3 ? random.next() & 0xFF : (random.next() % 2 ? 0xFF : 0));
    }
    // One image in ten is also cut to a random length below its size, so short and truncated
    // images get loaded too.
    if (random.next() % 10 == 0)
        out.resize(random.next() % out.size());
    return out;
}

// Builds a DSK image of the given kind: 40 tracks of nine 512-byte sectors, one reserved track,
// 1024-byte blocks and two directory blocks. It then catalogues five 20000-byte files of 20 blocks
// each, which need 2000 entry bytes at most.
std::string dskwithfiles(uint8_t kind)
{
    TDSKImage image("seed");
    image.kind = kind;
    TDSKFormatPreset preset(0);
    TDSKDiskParameters& diskparams = image.diskparameters();
    diskparams.setformattype(0);
    diskparams.setblocksize(1024);
    diskparams.setdirectoryblocks(2);
    diskparams.setreservedtracks(1);
    diskparams.setsectorspertrack(9);
    diskparams.setsectorsize(512);
    diskparams.setsectorsizecode(2);
    diskparams.settracks(40);
    image.disk->formatdisk(preset);
    diskparams.writediskparameters();
    std::string logical;
    image.getimagedata(logical);
    std::string directory;
    // Blocks 0 and 1 hold the directory, so the files take blocks 2 to 101.
    int32_t block = 2;
    for (int f = 0; f < 5; ++f) {
        std::vector<int32_t> blocks;
        for (int i = 0; i < 20; ++i)
            blocks.push_back(block++);
        TDSKFile file("FILE" + std::to_string(1000 + f) + "BIN", std::string(20000, 'x'), dfs_intact, blocks);
        std::string entries;
        file.getdirectoryentries(1024, true, entries);
        directory += entries;
    }
    // 4608 = 1 reserved track × 9 sectors × 512 bytes, so the entries go where the directory
    // starts.
    logical.replace(4608, directory.size(), directory);
    image.setimagedata(logical);
    TMemoryStream out;
    image.savetostream(out, false, kind);
    return out.bytes();
}

// Each suite's round count is divided by this, so all shards together run the same total. For
// example, 150 / 5 gives 30 rounds per shard for each kind.
constexpr int shards = 5;

std::string shardname(const ::testing::TestParamInfo<int>& info)
{
    return "Shard" + std::to_string(info.param);
}

}  // namespace

class MutatedDSK : public ::testing::TestWithParam<int> {};
class MutatedTRD : public ::testing::TestWithParam<int> {};
class MutatedMGT : public ::testing::TestWithParam<int> {};

TEST_P(MutatedDSK, ContainersAndDirectoriesStayInBounds)
{
    Trandom random(static_cast<uint64_t>(GetParam()));
    for (uint8_t kind : {uint8_t(0), uint8_t(1)}) {
        const std::string seed = dskwithfiles(kind);
        for (int round = 0; round < 150 / shards; ++round) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", round " + std::to_string(round));
            // The hot range is 7168 bytes, reaching past the directory's 2048 bytes at offset
            // 4608.
            const std::string bytes = mutate(seed, random, 256 + 256 + 4608 + 2048);
            TDSKImage image("x");
            TMemoryStream stream(bytes);
            const uint8_t result = image.loadfromstream(stream);
            // Any of these codes is accepted. What matters is that the calls below run on whatever
            // state the load left.
            EXPECT_TRUE(result == dr_ok || result == dr_badimagesize || result == dr_unexpectedend ||
                        result == dr_corrupt || result == dr_illegalsignature)
                << int(result);
            image.readdirectory();
            std::string data;
            image.getimagedata(data);
            // Whatever was loaded, the data handed out never exceeds the size the image reports.
            EXPECT_LE(static_cast<int64_t>(data.size()), image.getimagesize());
            TMemoryStream out;
            image.savetostream(out, false, 2);
        }
    }
}

TEST_P(MutatedTRD, CataloguesStayInBounds)
{
    Trandom random(static_cast<uint64_t>(GetParam()));
    // A zero image whose type byte 22 marks a double-sided 80-track disk, the size of which is
    // 655360 bytes.
    std::string seed(655360, '\0');
    seed[2048 + 0xE3] = 22;
    for (int k = 0; k < 20; ++k) {
        // Each 16-byte entry is an 8-character name and a type, with '#' when k is a multiple of
        // 3. Then come start 0, length 0x1000 and 16 sectors, first sector 0 and first track 1 +
        // k.
        std::string entry = "file" + std::to_string(1000 + k) + (k % 3 ? "C" : "#");
        entry += std::string("\0\0\0\x10\x10", 5);
        entry.push_back(0);
        entry.push_back(static_cast<char>(1 + k));
        seed.replace(static_cast<size_t>(k) * 16, 16, entry);
    }
    for (int round = 0; round < 200 / shards; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TTRDimage image;
        // 2304 = the 2048-byte catalogue plus the 256-byte system sector that follows it.
        TMemoryStream stream(mutate(seed, random, 2304));
        // The result is ignored. The directory is read and joined whatever the load reported.
        image.loadfromstream(stream);
        image.readdirectory();
        image.joinmultipartfiles();
        for (const auto& f : image.files) {
            auto* trd = dynamic_cast<TTRDFile*>(f.get());
            std::string body, entries;
            trd->getdiskbody(true, false, body);
            trd->getdirectoryentries(entries);
        }
    }
}

TEST_P(MutatedMGT, DirectoriesAndChainsStayInBounds)
{
    Trandom random(static_cast<uint64_t>(GetParam()));
    TMGTimage builder(1);
    // An 819200-byte zero image, with a 20480-byte directory of 80 entries of 256 bytes.
    builder.setimagedata(std::string(819200, '\0'));
    std::string directory(20480, '\0');
    // The files' sectors are written from logical sector 40 on, three per file.
    int32_t logical = 40;
    for (int k = 0; k < 12; ++k) {
        std::string entry(256, '\0');
        entry[0] = static_cast<char>(k % 4 == 0 ? 12 : 6);
        entry.replace(1, 10, "file" + std::to_string(100000 + k));
        entry[12] = 3;
        entry[213] = 6;
        for (int s = 0; s < 3; ++s) {
            std::string sector(512, static_cast<char>(k % 4 == 0 ? 0 : 'x'));
            // The directory is filled only at the end of each pass, so for k = 0 this copies
            // zeros, while for k = 4 and 8 it copies entry 0.
            if (k % 4 == 0 && s == 0) {
                // A subdirectory that lists the disk's first files again.
                sector.replace(0, 256, directory.substr(0, 256));
            }
            uint8_t track = 0, number = 0;
            builder.getsectoraddress(builder.logicaltoimagesector(logical + 1), track, number);
            // The last two bytes of a sector give the address of the next logical sector. A
            // chain's third sector ends with 0, 0, or with 255, 255 for the type-12 entries.
            sector[510] = static_cast<char>(s + 1 < 3 ? track : (k % 4 == 0 ? 255 : 0));
            sector[511] = static_cast<char>(s + 1 < 3 ? number : (k % 4 == 0 ? 255 : 0));
            if (s == 0) {
                // The first sector's address goes into entry bytes 13 and 14, where the chain
                // starts.
                builder.getsectoraddress(builder.logicaltoimagesector(logical), track, number);
                entry[13] = static_cast<char>(track);
                entry[14] = static_cast<char>(number);
            }
            builder.writesector(builder.logicaltoimagesector(logical++), sector);
        }
        directory.replace(static_cast<size_t>(k) * 256, 256, entry);
    }
    builder.setdirectorydata(directory);
    for (int round = 0; round < 60 / shards; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TMGTimage image(1);
        // Mutations land in the directory and in the files' sectors.
        TMemoryStream stream(mutate(builder.imagedata, random, 61440));
        image.loadfromstream(stream);
        image.readalldirectories();
        for (const auto& f : image.files) {
            std::string entry;
            // An entry is either a whole 256 bytes or nothing at all.
            if (dynamic_cast<TMGTFile*>(f.get())->getdirectoryentry(image, entry))
                EXPECT_EQ(entry.size(), 256u);
            else
                EXPECT_TRUE(entry.empty());
        }
        // The result is not checked. The call is exercised only to see that it stays inside the
        // data.
        image.getusedsize(512);
    }
}

// Range(0, shards) gives parameters 0 to 4, which shardname reports as Shard0 to Shard4.
INSTANTIATE_TEST_SUITE_P(Images, MutatedDSK, ::testing::Range(0, shards), shardname);
INSTANTIATE_TEST_SUITE_P(Images, MutatedTRD, ::testing::Range(0, shards), shardname);
INSTANTIATE_TEST_SUITE_P(Images, MutatedMGT, ::testing::Range(0, shards), shardname);
