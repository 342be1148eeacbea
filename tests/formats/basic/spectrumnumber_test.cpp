// The five-byte numbers against bytes worked out by hand from the ROM's
// format: value = 0.1mmm (binary, 32 bits) x 2^(exponent byte - 128), the
// sign in the top bit of the mantissa; whole numbers -65535..65535 as
// 0, sign byte, low, high, 0.
#include "formats/basic/spectrumnumber.h"

#include "basictesting.h"
#include "common/bytereader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

using basictest::hex;

TEST(SpectrumNumber, EncodesTheRomFormat)
{
    const struct {
        double value;
        std::string_view bytes;  // empty: no five-byte form
    } rows[] = {
        {0, "00 00 00 00 00"},
        {1, "00 00 01 00 00"},
        {-1, "00 FF FF FF 00"},
        {65535, "00 00 FF FF 00"},
        {-65535, "00 FF 01 00 00"},
        // 2^16 = 0.1b x 2^17: exponent byte 128 + 17.
        {65536, "91 00 00 00 00"},
        {-65536, "91 80 00 00 00"},
        {0.5, "80 00 00 00 00"},
        {-0.5, "80 80 00 00 00"},
        {2.5, "82 20 00 00 00"},
        // PI = 0.1100 1001 0000 1111 1101 1010 1010 0010 (0010...) x 2^2.
        {3.141592653589793, "82 49 0F DA A2"},
        // 0.1 = 1.6 x 2^-4, mantissa 0.6 x 2^31 = 1288490188.8, rounded up.
        {0.1, "7D 4C CC CC CD"},
        {1e10, "A2 15 02 F9 00"},
        {123456.789, "91 71 20 64 FE"},
        // Values the ROM prints in E notation, up to the ends of the range.
        {1e38, "FF 16 76 99 51"},
        {1e-38, "02 59 C7 DC ED"},
        {1.7e38, "FF 7F C9 9E 3C"},
        // Exponent -128: the smallest magnitude, 2^-128.
        {std::ldexp(1.0, -128), "01 00 00 00 00"},
        // Below it the ROM's arithmetic gives 0; from 2^127 up there is no form.
        {1e-39, "00 00 00 00 00"},
        {1.71e38, ""},
        {std::ldexp(1.0, 127), ""},
        // Rounding up into the next exponent.
        {std::ldexp(1.0, 127) * (1 - std::ldexp(1.0, -40)), ""},
        {2 - std::ldexp(1.0, -40), "82 00 00 00 00"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hex(encodespectrumfloat(row.value)), row.bytes) << row.value;
    EXPECT_EQ(encodespectrumfloat(NAN), "");
    EXPECT_EQ(encodespectrumfloat(INFINITY), "");
}

TEST(SpectrumNumber, DecodesBothForms)
{
    const struct {
        std::string bytes;
        double value;
        int kind;
    } rows[] = {
        {basictest::bytes({0, 0, 1, 0, 0}), 1, nk_integer},
        {basictest::bytes({0, 0xFF, 0xFF, 0xFF, 0}), -1, nk_integer},
        {basictest::bytes({0, 0xFF, 0, 0, 0}), -65536, nk_integer},
        {basictest::bytes({0, 7, 1, 2, 0}), 0, nk_integer},  // a sign byte that is none
        {basictest::bytes({0x80, 0, 0, 0, 0}), 0.5, nk_float},
        {basictest::bytes({0x81, 0, 0, 0, 0}), 1, nk_float},  // 1 in the floating form
        {basictest::bytes({0x82, 0x49, 0x0F, 0xDA, 0xA2}), std::ldexp(3373259426.0, -30), nk_float},
        {basictest::bytes({0x91, 0x80, 0, 0, 0}), -65536, nk_float},
        {basictest::bytes({0, 0, 0, 0, 1}), std::ldexp(2147483649.0, -160), nk_float},
    };
    for (const auto& row : rows) {
        int kind;
        EXPECT_EQ(decodespectrumfloat(row.bytes, kind), row.value) << hex(row.bytes);
        EXPECT_EQ(kind, row.kind) << hex(row.bytes);
    }
    int kind;
    EXPECT_EQ(decodespectrumfloat("\x00\x00\x01\x00", kind), 0);
    EXPECT_EQ(kind, nk_none);

    std::string two = basictest::bytes({0, 0, 5, 0, 0, 0x80, 0, 0, 0, 0, 9});
    EXPECT_EQ(takespectrumnumber(two, kind), 5);
    EXPECT_EQ(takespectrumnumber(two, kind), 0.5);
    EXPECT_EQ(two, "\x09");
    EXPECT_EQ(takespectrumnumber(two, kind), 0);
    EXPECT_EQ(kind, nk_none);
    EXPECT_EQ(two, "\x09");
}

TEST(SpectrumNumber, EveryFloatPatternSurvivesEncoding)
{
    // Exponent bytes across the whole range with mantissas of every kind.
    uint32_t seed = 12345;
    for (int exponent = 1; exponent <= 255; ++exponent)
        for (int k = 0; k < 40; ++k) {
            seed = seed * 1103515245 + 12345;
            const uint32_t m = seed ^ (uint32_t(k) << 24);
            const std::string b = basictest::bytes({exponent, int((m >> 24) & 0xFF),
                                                    int((m >> 16) & 0xFF), int((m >> 8) & 0xFF),
                                                    int(m & 0xFF)});
            int kind;
            const double value = decodespectrumfloat(b, kind);
            // Whole values in the small range take the integer form instead.
            if (value == std::floor(value) && std::fabs(value) <= 65535)
                continue;
            ASSERT_EQ(hex(encodespectrumfloat(value)), hex(b)) << value;
        }
}

TEST(SpectrumNumber, TextGivesTheSameBytesBack)
{
    const struct {
        double value;
        std::string_view text;
    } rows[] = {
        {1, "1"}, {-65535, "-65535"}, {0.5, "0.5"}, {0.1, "0.1"}, {1e38, "1E38"},
        {1e-38, "1E-38"}, {3.141592653589793, "3.1415926535"}, {123456.789, "123456.789"},
        {-2.25, "-2.25"}, {65536, "65536"}, {0.00001, "0.00001"}, {1e-6, "1E-6"},
    };
    for (const auto& row : rows) {
        int kind;
        const std::string bytes = encodespectrumfloat(row.value);
        const double value = decodespectrumfloat(bytes, kind);
        EXPECT_EQ(spectrumnumbertext(value, kind), row.text) << row.value;
    }
    EXPECT_EQ(spectrumnumbertext(0, nk_none), "");

    // Ten digits do not fix every 32-bit mantissa: the text of every pattern
    // gives its bytes back.
    uint32_t seed = 99;
    for (int n = 0; n < 20000; ++n) {
        seed = seed * 1664525 + 1013904223;
        const std::string b = basictest::bytes(
            {int(0x70 + (seed >> 28)), int((seed >> 20) & 0xFF), int((seed >> 12) & 0xFF),
             int((seed >> 4) & 0xFF), int(seed & 0xFF) ^ 0x5A});
        TByteReader reader(b);
        std::string text = numbertotext(reader);
        std::string back;
        ASSERT_TRUE(numbertexttobytes(text, back, true)) << hex(b);
        ASSERT_EQ(hex(back), hex(b)) << text;
    }
}

TEST(SpectrumNumber, LiteralsAreTakenFromTheFront)
{
    const struct {
        std::string_view text;
        bool allowminus;
        bool ok;
        std::string_view bytes;
        std::string_view rest;
    } rows[] = {
        {"1.5,2", false, true, "81 40 00 00 00", ",2"},
        {"-1", true, true, "00 FF FF FF 00", ""},
        {"-1", false, false, "", "-1"},
        {"1E3x", false, true, "00 00 E8 03 00", "x"},
        {"2e-1;", false, true, "7E 4C CC CC CD", ";"},
        {"1E", false, false, "", ""},
        {"1E+", false, false, "", ""},
        {".5", false, true, "80 00 00 00 00", ""},
        {".", false, false, "", ""},
        {"1.2.3", false, true, "81 19 99 99 9A", ".3"},
        {"1E39", false, false, "", ""},
        {"abc", false, false, "", "abc"},
    };
    for (const auto& row : rows) {
        std::string text(row.text), bytes;
        EXPECT_EQ(numbertexttobytes(text, bytes, row.allowminus), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(hex(bytes), row.bytes) << row.text;
        }
        EXPECT_EQ(text, row.rest) << row.text;
    }
}

TEST(SpectrumNumber, CommaDecimalLocaleChangesNothing)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE locale";
    std::string text = "2.5", bytes;
    EXPECT_TRUE(numbertexttobytes(text, bytes, false));
    EXPECT_EQ(hex(bytes), "82 20 00 00 00");
    int kind;
    const double value = decodespectrumfloat(bytes, kind);
    EXPECT_EQ(spectrumnumbertext(value, kind), "2.5");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
