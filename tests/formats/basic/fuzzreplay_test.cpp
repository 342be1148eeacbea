// The BASIC fuzz targets replayed on their seeds and on every input that
// once made them fail: the targets' own code runs here under the test
// build's sanitizers.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#define LLVMFuzzerTestOneInput fuzzbasictokenise
#include "fuzz/fuzz_basictokenise.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzbasiclist
#include "fuzz/fuzz_basiclist.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzbastext
#include "fuzz/fuzz_bastext.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

using Ttarget = int (*)(const uint8_t*, size_t);

// Runs the target on every file of seeds/<name> and regressions/<name>; the
// number of files run.
int replay(const std::string& name, Ttarget target)
{
    int count = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        const std::filesystem::path folder = testdatapath(std::string("fuzz/") + kind + "/" + name);
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
    }
    return count;
}

TEST(BasicFuzzReplay, SeedsAndRegressionsRunClean)
{
    EXPECT_GT(replay("basictokenise", fuzzbasictokenise), 0);
    EXPECT_GT(replay("basiclist", fuzzbasiclist), 0);
    EXPECT_GT(replay("bastext", fuzzbastext), 0);
}

}  // namespace
