// bench_readfile, the program that reads files as the program opens them:
// generated TAP files of every block kind are listed record by record and
// written back byte for byte, through the program itself.
#include "tapgenerator.h"

#include "common/memorystream.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string program = std::string(TAMSEL_BINARY_DIR) + "/bench/bench_readfile";

struct Trun {
    int exitcode = -1;
    std::string out;
};

// Runs the program with an argument list and gives its exit code and
// standard output (standard error is its timing, not checked).
Trun run(const std::vector<std::string>& args)
{
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), args.begin(), args.end());
    Trun result;
    result.exitcode = runtool(arguments, {}, &result.out);
    return result;
}

size_t countlines(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

int recordcount(const std::string& bytes)
{
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    EXPECT_EQ(file.loadfromstream(stream, "x.tap", 0, 0, nullptr, false, true, false, nullptr), 1);
    return file.getblockcount();
}

class ReadFileBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(program))
            GTEST_SKIP() << "bench_readfile is not built (TAMSEL_BENCH=OFF)";
    }
    TTempFolder folder;
};

}  // namespace

TEST_F(ReadFileBench, ListsEveryRecordAndWritesEveryTapBackUnchanged)
{
    const std::vector<std::string> files = generatetapfiles(40, 4096, 5);
    std::vector<std::string> args = {"-w", folder.file("out")};
    size_t records = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = folder.file("t" + std::to_string(i) + ".tap");
        ASSERT_TRUE(writewholefile(name, files[i]));
        args.push_back(name);
        records += size_t(recordcount(files[i]));
    }
    const Trun r = run(args);
    ASSERT_EQ(r.exitcode, 0);
    EXPECT_EQ(countlines(r.out), records);
    for (size_t i = 0; i < files.size(); ++i) {
        std::string back;
        ASSERT_TRUE(readwholefile(folder.file("out/t" + std::to_string(i) + ".tap"), back)) << i;
        EXPECT_EQ(back, files[i]) << "file " << i;
    }
}

TEST_F(ReadFileBench, PrintsTheFieldsOfEachRecord)
{
    // A program header and its data: eleven tab-separated fields with the
    // file name first when several files are given, ten with one.
    const std::string tap = tapblock(0, tapheaderbytes(0, "run\tme", 3, 10, 3)) + tapblock(0xFF, "abc");
    ASSERT_TRUE(writewholefile(folder.file("a.tap"), tap));
    const Trun r = run({folder.file("a.tap"), "-w"});  // "-w" after a file is a file name
    EXPECT_EQ(r.exitcode, 1);
    const Trun one = run({folder.file("a.tap")});
    ASSERT_EQ(one.exitcode, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = one.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(one.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), size_t(recordcount(tap)));
    const std::string& header = lines[lines.size() - 2];
    const std::string& data = lines.back();
    EXPECT_NE(header.find("\t2\tPROGR \"%s\" LINE %d\t"), std::string::npos) << header;  // autostart 10
    EXPECT_NE(header.find("run?me"), std::string::npos) << header;  // the tab reads as "?" in a name
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 9) << header;
    // "abc": length 3 and its CRC-32.
    EXPECT_NE(data.find("\t3\t\t352441C2\t"), std::string::npos) << data;
}

TEST_F(ReadFileBench, FailsOnAFileItCannotRead)
{
    const std::string whole = tapblock(0xFF, "data");
    ASSERT_TRUE(writewholefile(folder.file("cut.tap"), whole.substr(0, whole.size() - 1)));
    EXPECT_EQ(run({folder.file("cut.tap")}).exitcode, 1);
    EXPECT_EQ(run({folder.file("missing.tap")}).exitcode, 1);
    EXPECT_EQ(run({}).exitcode, 2);
    // One file written to a named file in its format.
    ASSERT_TRUE(writewholefile(folder.file("good.tap"), whole));
    ASSERT_EQ(run({"-w", folder.file("copy.tap"), folder.file("good.tap")}).exitcode, 0);
    std::string back;
    ASSERT_TRUE(readwholefile(folder.file("copy.tap"), back));
    EXPECT_EQ(back, whole);
}
