// The expression calculator: one table of expressions and results that walks
// every built-in operator and function, every number form, priorities, signs,
// strings and the error codes, run once as it is and once under a
// comma-decimal locale; then the operator table's lookups, the callbacks
// through which the assembler extends the calculator, and the bounds that keep
// hostile input from exhausting the stack or looping; and long expressions
// of the shapes that once cost the square of their terms, evaluated the
// calculator's way and the reference way (referenceevaluator.h) alike.
#include "assembler/calculator.h"
#include "referenceevaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Result tokens as text: i:integer, f:float (19 significant digits), s:string,
// other kinds by number; tokens separated by blanks.
std::string render(const Tcalculator& calc)
{
    std::string out;
    for (int i = 0; i < calc.count(); ++i) {
        const Ttoken& t = *calc.gettoken(i);
        if (!out.empty())
            out += ' ';
        switch (t.kind()) {
        case tk_integer:
            out += "i:" + std::to_string(t.integervalue());
            break;
        case tk_float:
            out += "f:" + generalnumbertext(t.floatvalue(), 19);
            break;
        case tk_string:
            out += "s:" + t.gettext();
            break;
        default:
            out += "k" + std::to_string(t.kind());
            break;
        }
    }
    return out;
}

struct Trow {
    const char* text;
    uint8_t error;
    // Expected tokens as render() writes them, or "~x": one number close to x.
    const char* result;
};

// Every row is evaluated with the built-in table and no callbacks.
const Trow table[] = {
    // Number forms.
    {"12h", ce_ok, "i:18"},
    {"0Ah", ce_ok, "i:10"},
    {"101b", ce_ok, "i:5"},
    {"17o", ce_ok, "i:15"},
    {"17q", ce_ok, "i:15"},
    {"99d", ce_ok, "i:99"},
    {"1B", ce_ok, "i:1"},
    {"2D", ce_ok, "i:2"},
    {"ABh", ce_ok, "i:171"},
    {"0x1F", ce_ok, "i:31"},
    {"0X1f", ce_ok, "i:31"},
    {"$1F", ce_ok, "i:31"},
    {"#1F", ce_ok, "i:31"},
    {"%101", ce_ok, "i:5"},
    {"2147483647", ce_ok, "i:2147483647"},
    {"2147483648", ce_ok, "f:2147483648"},
    {"4294967295", ce_ok, "f:4294967295"},
    {"1E3", ce_ok, "f:1000"},
    {"2.0", ce_ok, "f:2"},
    {"1.5E3", ce_ok, "f:1500"},
    {"2.5e-3", ce_ok, "f:0.0025"},
    {".5", ce_ok, "f:0.5"},
    {"0.1", ce_ok, "f:0.1"},
    // Mended: a sign after E in a prefixed hexadecimal literal was read as an
    // exponent sign, so $1E+2 gave "Invalid number format!" instead of 1Eh + 2.
    {"$1E+2", ce_ok, "i:32"},
    {"#3E-1", ce_ok, "i:61"},
    {"0x1E+1", ce_ok, "i:31"},

    // Priorities and signs.
    {"2-3+4", ce_ok, "i:3"},
    {"-2^2", ce_ok, "i:-4"},
    {"2^-1", ce_ok, "f:0.5"},
    {"2^3^2", ce_ok, "i:64"},
    {"2 - -3", ce_ok, "i:5"},
    {"2*-3", ce_ok, "i:-6"},
    {"2+3*4", ce_ok, "i:14"},
    {"(2+3)*4", ce_ok, "i:20"},
    {"[2+3]*{4}", ce_ok, "i:20"},
    {"- - 3", ce_ok, "i:3"},
    {"-(-3)", ce_ok, "i:3"},
    {"1+2=3", ce_ok, "i:-1"},
    {"NOT 0 AND 5", ce_ok, "i:5"},
    {"1 OR 2 AND 3", ce_ok, "i:3"},
    {"SIN -1", ce_ok, "~-0.8414709848078965"},
    {"-1 SHR 1", ce_ok, "i:0"},
    {"(-1) SHR 1", ce_ok, "f:9223372036854775807"},

    // Constants and postfix operators.
    {"PI", ce_ok, "~3.141592653589793"},
    {"5!", ce_ok, "i:120"},
    {"180\xB0", ce_ok, "~3.141592653589793"},
    {"3\xB2", ce_ok, "i:9"},
    {"2\xB3", ce_ok, "i:8"},

    // Prefix functions.
    {"SQR 16", ce_ok, "i:4"},
    {"TEN 2", ce_ok, "i:100"},
    {"CUR 27", ce_ok, "~3"},
    {"RCP 4", ce_ok, "f:0.25"},
    {"SIN (PI/2)", ce_ok, "~1"},
    {"COS 0", ce_ok, "i:1"},
    {"TAN (PI/4)", ce_ok, "~1"},
    {"ASN 1", ce_ok, "~1.570796326794897"},
    {"ACS 0", ce_ok, "~1.570796326794897"},
    {"ATN 1", ce_ok, "~0.7853981633974483"},
    {"EXP 1", ce_ok, "~2.718281828459045"},
    {"LN 1", ce_ok, "i:0"},
    {"LOG 1000", ce_ok, "~3"},
    {"ABS -5", ce_ok, "i:5"},
    {"ABS -2.5", ce_ok, "f:2.5"},
    {"INT -2.5", ce_ok, "i:-2"},
    {"INT 7", ce_ok, "i:7"},
    {"SGN -3", ce_ok, "i:-1"},
    {"SGN 0.5", ce_ok, "i:1"},
    {"ASC 'A'", ce_ok, "i:65"},
    {"CHR 65", ce_ok, "s:A"},
    {"LEN 'abc'", ce_ok, "i:3"},
    {"SQU 5", ce_ok, "i:25"},
    {"CUB 3", ce_ok, "i:27"},
    {"CEIL 2.1", ce_ok, "i:3"},
    {"FLOOR -2.1", ce_ok, "i:-3"},
    {"FRAC 2.5", ce_ok, "f:0.5"},
    {"FACT 5", ce_ok, "i:120"},
    {"FACT -3", ce_ok, "i:1"},
    {"FACT 13", ce_ok, "f:6227020800"},
    {"RAD 180", ce_ok, "~3.141592653589793"},
    {"STR 2.5", ce_ok, "s:2.5"},
    {"STR 42", ce_ok, "s:42"},
    {"STR 1E20", ce_ok, "s:1E20"},
    {"STR 0.00001", ce_ok, "s:0.00001"},
    {"STR 0.000001", ce_ok, "s:1E-6"},
    {"STR 123456789012345", ce_ok, "s:123456789012345"},
    {"STR 1234567890123456", ce_ok, "s:1.23456789012346E15"},
    {"VAL '1+2'", ce_ok, "i:3"},
    {"VAL '\"ab\"'", ce_ok, "s:ab"},
    {"UNHEX 'ff'", ce_ok, "i:255"},
    {"UNBIN '101'", ce_ok, "i:5"},
    {"HEX 255", ce_ok, "s:FF"},
    {"HEX 0", ce_ok, "s:0"},
    {"HEX -1", ce_ok, "s:FFFFFFFFFFFFFFFF"},
    {"BIN 5", ce_ok, "s:101"},
    {"NEG 5", ce_ok, "i:-5"},
    {"-5", ce_ok, "i:-5"},
    {"+5", ce_ok, "i:5"},
    {"NOT 5", ce_ok, "i:-6"},

    // Infix operators.
    {"1 << 4", ce_ok, "i:16"},
    {"256 >> 4", ce_ok, "i:16"},
    {"1 SHL 4", ce_ok, "i:16"},
    {"1 SHL 64", ce_ok, "i:0"},
    {"(-16) SHR 60", ce_ok, "i:15"},
    {"2^10", ce_ok, "i:1024"},
    {"7 DIV 2", ce_ok, "i:3"},
    {"-7 MOD 2", ce_ok, "i:-1"},
    {"7/2", ce_ok, "f:3.5"},
    {"6/3", ce_ok, "i:2"},
    {"2*3", ce_ok, "i:6"},
    {"2.5*2", ce_ok, "i:5"},
    {"5-7", ce_ok, "i:-2"},
    {"1.5+1", ce_ok, "f:2.5"},
    {"2>1", ce_ok, "i:-1"},
    {"2<1", ce_ok, "i:0"},
    {"2>=2", ce_ok, "i:-1"},
    {"1<=0", ce_ok, "i:0"},
    {"1=1", ce_ok, "i:-1"},
    {"1<>1", ce_ok, "i:0"},
    {"1.5<2", ce_ok, "i:-1"},
    {"12 AND 10", ce_ok, "i:8"},
    {"12 OR 3", ce_ok, "i:15"},
    {"12 XOR 10", ce_ok, "i:6"},
    {"12.4 AND 10", ce_ok, "i:8"},
    {"1E20 AND 7", ce_ok, "i:7"},
    {"2147483647+1", ce_ok, "f:2147483648"},
    {"-2147483647-2", ce_ok, "f:-2147483649"},

    // List functions.
    {"MIN(3,1,2)", ce_ok, "i:1"},
    {"MAX(1,2.5,2)", ce_ok, "f:2.5"},
    {"MAX(7)", ce_ok, "i:7"},
    {"AVG(1,2)", ce_ok, "f:1.5"},
    {"AVG(2,4)", ce_ok, "i:3"},
    {"SUM(1,2,3)", ce_ok, "i:6"},
    {"SUM(1,0.5)", ce_ok, "f:1.5"},
    {"STR(3.14159,2)", ce_ok, "s:3.14"},
    {"STR(2,1,6)", ce_ok, "s:   2.0"},
    {"STR(2.5)", ce_ok, "s:2.5"},
    {"LEFT('abcdef',2)", ce_ok, "s:ab"},
    {"RIGHT('abc',5)", ce_ok, "s:abc"},
    {"RIGHT('abcdef',2)", ce_ok, "s:ef"},
    {"MID('abcdef',3)", ce_ok, "s:c"},
    {"MID('abcdef',3,2)", ce_ok, "s:cd"},
    {"MID('abcdef',0,2)", ce_ok, "s:ab"},
    {"MID('abc',5,2)", ce_ok, "s:"},
    {"IF(0,5)", ce_ok, "i:0"},
    {"IF(1,'yes','no')", ce_ok, "s:yes"},
    {"?(0,1,2)", ce_ok, "i:2"},
    {"CASE(2,10,20,30)", ce_ok, "i:20"},
    {"INTV(15,0,10)", ce_ok, "i:10"},
    {"INTV(-3,0,10)", ce_ok, "i:0"},
    {"BIT(5,2)", ce_ok, "i:1"},
    {"BIT(0F0h,4,7)", ce_ok, "i:15"},
    {"BIT(0F0h,7,4)", ce_ok, "i:15"},
    {"MAX(1+1,3*1)-MIN(4,2)", ce_ok, "i:1"},

    // Strings.
    {"'abc'", ce_ok, "s:abc"},
    {"\"A\"", ce_ok, "s:A"},
    {"'it''s'", ce_ok, "s:it's"},
    {"''", ce_ok, "s:"},
    {"'ab' + 'cd'", ce_ok, "s:abcd"},
    {"'banana' - 'an'", ce_ok, "s:ba"},
    {"'abc' < 'abd'", ce_ok, "i:-1"},
    {"'a' = 'A'", ce_ok, "i:0"},
    {"'b' > 'a'", ce_ok, "i:-1"},
    {"'a' <> 'a'", ce_ok, "i:0"},
    {"'x' >= 'x'", ce_ok, "i:-1"},
    {"'x' <= 'w'", ce_ok, "i:0"},

    // Lists, empty text and leftovers.
    {"", ce_ok, ""},
    {"1,2,3", ce_ok, "i:1 i:2 i:3"},
    {"1;2", ce_ok, "i:1 i:2"},
    {"()", ce_ok, ""},
    {"x", 21, nullptr},
    {"SIN", 21, nullptr},
    {"AB", 21, nullptr},
    {"a%1", 21, nullptr},
    {"(1,2)", 21, nullptr},

    // Error codes the calculator gives.
    {"1.5.3", 1, nullptr},
    {"$1.5", 2, nullptr},
    {"UNHEX 'xyz'", 3, nullptr},
    {"UNBIN '102'", 3, nullptr},
    {"0FFFFFFFFh", 6, nullptr},
    {"$FFFFFFFF", 6, nullptr},
    {"1G", 6, nullptr},
    {"HEX 2.5", 6, nullptr},
    {"1 @ 2", 8, nullptr},
    {"1\t+2", 8, nullptr},
    {"(1+2", 9, nullptr},
    {"1)", 9, nullptr},
    {"1)+(2", 9, nullptr},
    {"(1]", 10, nullptr},
    {"'a' * 2", 11, nullptr},
    {"7.5 DIV 2", 11, nullptr},
    {"x+1", 11, nullptr},
    {"MIN()", 11, nullptr},
    {"MAX(1,'a')", 11, nullptr},
    {"ASC ''", 11, nullptr},
    {"CHR 256", 11, nullptr},
    {"CASE(4,10,20,30)", 11, nullptr},
    {"BIT(1,31)", 11, nullptr},
    {"LEN 5", 11, nullptr},
    {"CEIL 1E10", 11, nullptr},
    {"FACT 1E10", 11, nullptr},
    {"1 DIV 0", 13, nullptr},
    {"1 MOD 0", 13, nullptr},
    {"(-8)^0.5", 13, nullptr},
    {"1e5000", 13, nullptr},
    // Mended: floating-point faults were left to the platform to raise; each is
    // now checked at once and gives "Calculation overflow!".
    {"SQR -1", 13, nullptr},
    {"LN 0", 13, nullptr},
    {"LOG -1", 13, nullptr},
    {"1/0", 13, nullptr},
    {"1.5/0", 13, nullptr},
    {"RCP 0", 13, nullptr},
    {"ASN 2", 13, nullptr},
    {"EXP 100000", 13, nullptr},
    {"0^-1", 13, nullptr},
    {"1E4000*1E4000", 13, nullptr},
    // Mended: FACT of a large n multiplied on long past infinity; it stops at
    // the first product the float cannot hold.
    {"FACT 2000000000", 13, nullptr},
    {"'abc", 16, nullptr},
    {"STR(1,0,65536)", 17, nullptr},
    {"STR(1,0,65535) + 'x'", 17, nullptr},
    {"VAL 'x'", 18, nullptr},
    {"VAL '1,2'", 18, nullptr},

    // Mended: integer products wrapped around in 64 bits; they fall back to
    // the float value.
    {"CUB 2000000", ce_ok, "f:8000000000000000000"},
    {"CUB 3000000", ce_ok, "f:2.7E19"},
    {"SQU 2147483647", ce_ok, "f:4611686014132420609"},
    {"2147483647*2147483647*4", ce_ok, "f:1.844674405652968244E19"},
    // Mended: float operands of NEG, ABS and INT went through a 64-bit integer
    // and came back as garbage when it could not hold them.
    {"INT 1E30", ce_ok, "f:1E30"},
    {"INT -2.5E20", ce_ok, "f:-2.5E20"},
    {"NEG 1E30", ce_ok, "f:-1E30"},
    {"ABS -1E30", ce_ok, "f:1E30"},
    {"-2.5", ce_ok, "f:-2.5"},
};

class CalculatorTable : public ::testing::Test {
protected:
    void SetUp() override { operators.adddefaults(); }

    void runtable()
    {
        for (const Trow& row : table) {
            SCOPED_TRACE(row.text);
            Tcalculator calc;
            uint8_t err = calc.calculate(operators, row.text);
            EXPECT_EQ(err, row.error) << calculatormessage(err);
            if (err != ce_ok || !row.result)
                continue;
            if (row.result[0] == '~') {
                ASSERT_EQ(calc.count(), 1);
                ASSERT_TRUE(calc.gettoken(0)->isnumber());
                double expected = 0;
                std::string_view digits = row.result + 1;
                std::from_chars(digits.data(), digits.data() + digits.size(), expected);
                long double got = calc.gettoken(0)->getfloat();
                EXPECT_LE(std::fabs(static_cast<double>(got) - expected), 1e-12 * std::max(1.0, std::fabs(expected)))
                    << static_cast<double>(got);
            } else {
                EXPECT_EQ(render(calc), row.result);
            }
        }
    }

    Toperatorlist operators;
};

TEST_F(CalculatorTable, EveryRowGivesItsResultOrError)
{
    runtable();
}

// Puts the process locale back however the test ends.
class Tlocaleguard {
public:
    Tlocaleguard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~Tlocaleguard() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(CalculatorTable, CommaDecimalLocaleChangesNothing)
{
    Tlocaleguard guard;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    runtable();
}

TEST(CalculatorMessages, EveryCodeHasItsText)
{
    const std::map<uint8_t, std::string> texts = {
        {ce_decimalpoint, "Illegal decimal point!"},
        {ce_integerpoint, "Integers cannot have decimal points!"},
        {ce_integerformat, "Invalid integer format!"},
        {ce_integerdigits, "Illegal digits in integer!"},
        {ce_integertoobig, "Integer too big!"},
        {ce_numberformat, "Invalid number format!"},
        {ce_floatbase, "Floating point number must have base 10!"},
        {ce_illegalsymbol, "Illegal symbol!"},
        {ce_bracket, "Bracket error!"},
        {ce_brackettype, "Bracket type error!"},
        {ce_parameter, "Illegal parameter!"},
        {ce_missingparameter, "Missing parameter!"},
        {ce_overflow, "Calculation overflow!"},
        {ce_listexpected, "List expected!"},
        {ce_internal, "Internal error!"},
        {ce_stringdelimiter, "Missing string delimiter!"},
        {ce_stringtoolong, "String too long!"},
        {ce_evaluation, "Evaluation error!"},
        {ce_syntax, "Syntax error!"},
        {ce_unknownidentifier, "Unknown identifier!"},
        {ce_notsolved, "Not fully solved!"},
        {ce_aborted, "Calculation aborted!"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(calculatormessage(code), text) << int(code);
    EXPECT_EQ(texts.size(), size_t(calculatormessagecount));
    EXPECT_EQ(calculatormessage(ce_ok), "");
    EXPECT_EQ(calculatormessage(calculatormessagecount + 1), "");
}

TEST(CalculatorConstants, RandomLiesInTheUnitInterval)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(calc.calculate(ops, "RND"), ce_ok);
        long double r = calc.gettoken(0)->getfloat();
        EXPECT_GE(r, 0.0L);
        EXPECT_LT(r, 1.0L);
    }
}

// ---------------------------------------------------------------------------
// Tokens

TEST(CalculatorTokens, KindsOfAnUnevaluatedExpression)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    ASSERT_EQ(calc.tokenize("-x+(1,'a')*2.5 MOD", ops), 0);
    // "-" at the start is the sign, "+" after an identifier the infix; MOD
    // with nothing after it fits no operator and is a name.
    const uint8_t kinds[] = {tk_operator, tk_identifier, tk_operator, tk_open, tk_integer, tk_separator,
                             tk_string, tk_close, tk_operator, tk_float, tk_identifier};
    ASSERT_EQ(calc.count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(calc.gettoken(i)->kind(), kinds[i]) << i;
    EXPECT_EQ(calc.gettoken(0)->getoperator()->kind, ok_prefix);
    EXPECT_EQ(calc.gettoken(2)->getoperator()->kind, ok_infix);
    EXPECT_EQ(calc.gettoken(1)->gettext(), "x");
    EXPECT_EQ(calc.gettoken(3)->level(), 1);
    EXPECT_EQ(calc.gettoken(7)->level(), 1);
    EXPECT_EQ(calc.gettoken(6)->quote(), '\'');
    EXPECT_EQ(calc.gettoken(10)->gettext(), "MOD");
    EXPECT_EQ(calc.gettoken(1)->previous(), calc.gettoken(0));
    EXPECT_EQ(calc.gettoken(1)->next(), calc.gettoken(2));
    EXPECT_EQ(calc.gettoken(10)->next(), nullptr);
    EXPECT_EQ(calc.gettoken(11), nullptr);
    EXPECT_EQ(calc.gettoken(-1), nullptr);
}

TEST(CalculatorTokens, ValueConversions)
{
    Tcalculator calc;
    Ttoken& t = calc.addinteger(0);

    t.setinteger(2147483647);
    EXPECT_EQ(t.kind(), tk_integer);
    t.setinteger(2147483648LL);
    EXPECT_EQ(t.kind(), tk_float);
    EXPECT_EQ(t.getfloat(), 2147483648.0L);
    EXPECT_EQ(t.getinteger(), 0);  // a float beyond 32 bits reads as 0

    t.setfloat(3.0L);
    EXPECT_EQ(t.kind(), tk_integer);
    t.setfloat(2.5L);
    EXPECT_EQ(t.kind(), tk_float);
    EXPECT_EQ(t.getinteger(), 2);  // halves to the even neighbour
    t.setfloat(3.5L);
    EXPECT_EQ(t.getinteger(), 4);
    t.setfloat(-2.5L);
    EXPECT_EQ(t.getinteger(), -2);
    t.setfloat(-0.0L);
    EXPECT_EQ(t.kind(), tk_integer);

    t.setstring("abc");
    EXPECT_EQ(t.kind(), tk_string);
    EXPECT_EQ(t.gettext(), "abc");
    EXPECT_EQ(t.getinteger(), 0);
    EXPECT_EQ(t.getfloat(), 0.0L);
    Ttoken& u = calc.addidentifier("abc");
    EXPECT_EQ(u.reference(), t.reference());  // equal texts share one pool entry
    u.setidentifier("label");
    EXPECT_EQ(u.kind(), tk_identifier);
    EXPECT_EQ(u.gettext(), "label");
    u.assign(t);
    EXPECT_EQ(u.kind(), tk_string);
    EXPECT_EQ(u.gettext(), "abc");

    // A token of another calculator brings its text along.
    Tcalculator other;
    Ttoken& foreign = other.addstring("zzz", '"');
    u.assign(foreign);
    EXPECT_EQ(u.gettext(), "zzz");
    EXPECT_EQ(u.quote(), '"');
}

TEST(CalculatorTokens, CommonType)
{
    Tcalculator calc;
    Ttoken& i = calc.addinteger(1);
    Ttoken& f = calc.addfloat(1.5L);
    Ttoken& s = calc.addstring("a", '\'');
    Ttoken& x = calc.addidentifier("x");
    EXPECT_EQ(Tcalculator::commontype(i, i), ct_integers);
    EXPECT_EQ(Tcalculator::commontype(i, f), ct_numbers);
    EXPECT_EQ(Tcalculator::commontype(f, f), ct_numbers);
    EXPECT_EQ(Tcalculator::commontype(s, s), ct_strings);
    EXPECT_EQ(Tcalculator::commontype(s, i), ct_mixed);
    EXPECT_EQ(Tcalculator::commontype(x, i), ct_mixed);
}

TEST(CalculatorTokens, ReadIdentifierTakesTheLeadingName)
{
    std::string text = "abc_1+2";
    EXPECT_EQ(readidentifier(text), "abc_1");
    EXPECT_EQ(text, "+2");
    EXPECT_EQ(readidentifier(text), "");
    EXPECT_EQ(text, "+2");
}

TEST(CalculatorTokens, SeparatorsKeptOnRequest)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    calc.removeseparators = false;
    EXPECT_EQ(calc.calculate(ops, "1,2,3"), ce_notsolved);
    EXPECT_EQ(render(calc), "i:1 k8 i:2 k8 i:3");
}

TEST(CalculatorTokens, ListWithoutItsBracketIsAListError)
{
    // Only a handler can take the bracket away from a list function; the
    // evaluation then reports that the list is missing.
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    ASSERT_EQ(calc.tokenize("MAX(1,2)", ops), 0);
    calc.removetoken(calc.count() - 1);
    calc.removetoken(1);
    int removed = 0;
    EXPECT_EQ(calc.evaluate(ops, 0, removed, calc.count() - 1), 14);
}

// ---------------------------------------------------------------------------
// Operator table

TEST(OperatorList, NameIndexOrdersByNameThenKindDescending)
{
    Toperatorlist ops;
    ops.adddefaults();
    for (int n = 1; n < ops.count(); ++n) {
        const Toperator* a = ops.getbyname(n - 1);
        const Toperator* b = ops.getbyname(n);
        ASSERT_TRUE(a->uppername() < b->uppername() ||
                    (a->uppername() == b->uppername() && a->kind > b->kind))
            << a->name << " " << b->name;
        EXPECT_LE(ops.getbypriority(n - 1)->priority, ops.getbypriority(n)->priority);
    }
    EXPECT_EQ(ops.getbyname(ops.count()), nullptr);
    EXPECT_EQ(ops.getbypriority(-1), nullptr);
    EXPECT_EQ(ops.getoperator(0)->name, "PI");
}

TEST(OperatorList, EveryBuiltInEntryIsUniqueAndReachable)
{
    Toperatorlist ops;
    ops.adddefaults();
    EXPECT_EQ(ops.count(), 75);
    Tcalculator calc;
    Ttoken& value = calc.addinteger(1);
    for (int n = 0; n < ops.count(); ++n) {
        Toperator* op = ops.getoperator(n);
        SCOPED_TRACE(op->name);
        EXPECT_EQ(ops.findoperator(op->name, op->kind), op);
        EXPECT_NE(op->code, 0);
        // The context in which the tokenizer must pick exactly this entry.
        const bool after = op->kind == ok_postfix || op->kind == ok_infix;
        const Ttoken* previous = after ? &value : nullptr;
        const char* follow = op->kind == ok_list ? "(1)" : (op->kind == ok_symbol || op->kind == ok_postfix) ? "" : " 1";
        const char c = op->name[0];
        const bool word = (c >= 'A' && c <= 'Z') || c == '#' || c == '$' || c == '%' || c == '.';
        if (word) {
            EXPECT_EQ(ops.findincontext(op->name, previous, followclass(follow)), op);
        } else {
            std::string text = op->name + follow;
            std::string_view rest = text;
            Toperator* found = nullptr;
            ASSERT_EQ(matchoperator(ops, rest, found, previous), 0);
            EXPECT_EQ(found, op);
            EXPECT_EQ(rest, follow);
        }
    }
}

TEST(OperatorList, ContextChoosesAmongOneName)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    Ttoken& value = calc.addinteger(1);
    Ttoken& open = calc.addbracket(tk_open, '(', 1);
    Ttoken& sep = calc.addseparator(',');

    struct Tcase {
        const char* name;
        const Ttoken* previous;
        Tfollowclass follow;
        int kind;  // -1: nothing fits
    };
    const Tcase cases[] = {
        {"-", &value, fc_other, ok_infix},
        {"-", nullptr, fc_other, ok_prefix},
        {"-", &open, fc_other, ok_prefix},
        {"-", &sep, fc_opening, ok_prefix},
        {"-", &value, fc_end, -1},
        {"str", nullptr, fc_opening, ok_list},
        {"STR", nullptr, fc_other, ok_prefix},
        {"SIN", nullptr, fc_end, -1},
        {"PI", &value, fc_end, ok_symbol},
        {"!", &value, fc_end, ok_postfix},
        {"!", nullptr, fc_other, -1},
        {"MAX", nullptr, fc_other, -1},
    };
    for (const Tcase& c : cases) {
        const Toperator* op = ops.findincontext(c.name, c.previous, c.follow);
        if (c.kind < 0)
            EXPECT_EQ(op, nullptr) << c.name;
        else {
            ASSERT_NE(op, nullptr) << c.name;
            EXPECT_EQ(op->kind, c.kind) << c.name;
        }
    }
}

TEST(OperatorList, LongestSymbolNameWins)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    Ttoken& value = calc.addinteger(1);
    struct Tcase {
        const char* text;
        const char* name;
        const char* rest;
    };
    const Tcase cases[] = {
        {"<=2", "<=", "2"}, {"<2", "<", "2"}, {"<<2", "<<", "2"}, {"<>2", "<>", "2"}, {">=1", ">=", "1"},
    };
    for (const Tcase& c : cases) {
        std::string_view text = c.text;
        Toperator* op = nullptr;
        ASSERT_EQ(matchoperator(ops, text, op, &value), 0) << c.text;
        EXPECT_EQ(op->name, c.name);
        EXPECT_EQ(text, c.rest);
    }
    std::string_view text = "@1";
    Toperator* op = nullptr;
    EXPECT_EQ(matchoperator(ops, text, op, &value), ce_illegalsymbol);
    EXPECT_EQ(op, nullptr);
    EXPECT_EQ(text, "@1");
}

// The prefix "-" and the infix "+" carry the same number in different
// enumerations: the operator's kind says which one it is.
TEST(OperatorList, EachKindNumbersItsOwnOperations)
{
    Toperatorlist ops;
    ops.adddefaults();
    EXPECT_EQ(ops.findoperator("-", ok_prefix)->unarycode(), uc_negate);
    EXPECT_EQ(ops.findoperator("-", ok_infix)->infixcode(), ic_subtract);
    EXPECT_EQ(ops.findoperator("+", ok_infix)->infixcode(), ic_add);
    EXPECT_EQ(ops.findoperator("PI", ok_symbol)->constantcode(), cc_pi);
    EXPECT_EQ(ops.findoperator("STR", ok_prefix)->unarycode(), uc_text);
    EXPECT_EQ(ops.findoperator("STR", ok_list)->listcode(), lc_text);
    EXPECT_EQ(ops.addoperator("NEG", uc_negate, 40, ok_infix), nullptr); // a unary code for an infix
    Tcalculator calc;
    ASSERT_EQ(calc.calculate(ops, "-3+-(2-7)"), ce_ok);
    EXPECT_EQ(calc.gettoken(0)->getinteger(), 2);
}

TEST(OperatorList, AddingReplacesTheSameNameAndKindOnly)
{
    Toperatorlist ops;
    ops.adddefaults();
    const int before = ops.count();
    ops.addinfix("mod", ic_multiply, 50);  // same name, other case, same kind: replaces
    EXPECT_EQ(ops.count(), before);
    EXPECT_EQ(ops.findoperator("MOD", ok_infix)->infixcode(), ic_multiply);
    ops.addoperator("MOD", uc_abs, 20, ok_prefix);  // another kind: a second entry
    EXPECT_EQ(ops.count(), before + 1);
    EXPECT_TRUE(ops.removeoperator("mod", ok_prefix));
    EXPECT_FALSE(ops.removeoperator("mod", ok_prefix));
    EXPECT_EQ(ops.count(), before);
    EXPECT_EQ(ops.findoperator("nothing", ok_infix), nullptr);
    EXPECT_EQ(ops.addinfix("", ic_add, 10), nullptr);
}

TEST(OperatorList, IndexFollowsARemovalAndAdditionOfEqualCount)
{
    // Mended: the indexes were rebuilt only when their length differed from
    // the operator count, so removing one operator and adding another left
    // the index pointing at the freed entry.
    Toperatorlist ops;
    ops.adddefaults();
    ops.beginupdate();
    ASSERT_TRUE(ops.removeoperator("XOR", ok_infix));
    ops.addinfix("EOR", ic_xor, 100);
    ops.endupdate();
    ASSERT_TRUE(ops.removeoperator("EOR", ok_infix));
    ops.addinfix("XXOR", ic_xor, 100);
    Tcalculator calc;
    EXPECT_EQ(calc.calculate(ops, "12 XXOR 10"), ce_ok);
    EXPECT_EQ(render(calc), "i:6");
    EXPECT_EQ(calc.calculate(ops, "12 EOR 10"), ce_notsolved);
}

TEST(OperatorList, AssemblerStyleReplacementsTakeEffect)
{
    // The assembler makes "^" the exclusive or and "**" the power.
    Toperatorlist ops;
    ops.adddefaults();
    ops.addinfix("^", ic_xor, 100);
    ops.addinfix("**", ic_power, 30);
    ops.addoperator("NOT", uc_logicalnot, 80, ok_prefix);
    ops.addinfix("%", ic_mod, 50);
    Tcalculator calc;
    const Trow rows[] = {
        {"12 ^ 10", ce_ok, "i:6"},
        {"2 ** 3 ** 2", ce_ok, "i:64"},
        {"1+2^3", ce_ok, "i:0"},
        {"NOT 5", ce_ok, "i:0"},
        {"NOT 0", ce_ok, "i:-1"},
        {"7 % 3", ce_ok, "i:1"},
        {"7%1", ce_ok, "i:7 i:1"},  // "%" before a binary digit starts a number
    };
    for (const Trow& row : rows) {
        EXPECT_EQ(calc.calculate(ops, row.text), row.error) << row.text;
        if (row.result) {
            EXPECT_EQ(render(calc), row.result) << row.text;
        }
    }
}

// ---------------------------------------------------------------------------
// Callbacks

class CalculatorEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ops.adddefaults();
        calc.OnIdentifier = [this](Ttoken& token, bool&) -> uint8_t {
            ++asked;
            auto it = labels.find(token.gettext());
            if (it == labels.end())
                return unknownerror;
            token.setinteger(it->second);
            return 0;
        };
    }

    // "@" takes the identifier after it, as the assembler's global reference.
    void addglobalreference(int32_t priority)
    {
        ops.addsymbol("@", priority, [](Ttoken& token, bool&) -> uint8_t {
            Ttoken* next = token.next();
            if (next && next->kind() == tk_identifier) {
                token.setidentifier("@" + next->gettext());
                next->clear();
            }
            return 0;
        });
    }

    Toperatorlist ops;
    Tcalculator calc;
    std::map<std::string, int64_t> labels = {{"start", 0x8000}, {"size", 100}, {"x", 3}};
    uint8_t unknownerror = ce_ok;
    int asked = 0;
};

TEST_F(CalculatorEvents, IdentifiersResolveThroughTheCallback)
{
    ASSERT_EQ(calc.calculate(ops, "start+size*2"), ce_ok);
    EXPECT_EQ(render(calc), "i:32968");
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(calc.calculate(ops, "-x^2"), ce_ok);
    EXPECT_EQ(render(calc), "i:-9");
    EXPECT_EQ(calc.calculate(ops, "nothing+1"), ce_parameter);
    unknownerror = ce_unknownidentifier;
    EXPECT_EQ(calc.calculate(ops, "nothing+1"), ce_unknownidentifier);
    EXPECT_EQ(calculatormessage(ce_unknownidentifier), "Unknown identifier!");
}

TEST_F(CalculatorEvents, StringTokenHookMakesShortLiteralsNumbers)
{
    // The assembler turns 'AB' into a number, low byte first; "A" stays a string.
    calc.OnStringToken = [](Ttoken& token) {
        const std::string text = token.gettext();
        if (token.quote() != '\'' || text.empty() || text.size() > 4)
            return;
        int64_t v = 0;
        for (size_t i = text.size(); i-- > 0;)
            v = (v << 8) | static_cast<unsigned char>(text[i]);
        token.setinteger(v);
    };
    const Trow rows[] = {
        {"'A'", ce_ok, "i:65"},
        {"'AB'", ce_ok, "i:16961"},
        {"'AB'+1", ce_ok, "i:16962"},
        {"\"A\"", ce_ok, "s:A"},
        {"'ABCDE'", ce_ok, "s:ABCDE"},
    };
    for (const Trow& row : rows) {
        EXPECT_EQ(calc.calculate(ops, row.text), row.error) << row.text;
        EXPECT_EQ(render(calc), row.result) << row.text;
    }
}

TEST_F(CalculatorEvents, StringEscapeRewritesOrStops)
{
    calc.OnStringEscape = [](std::string& text, char quote) -> uint8_t {
        if (quote != '"')
            return 0;
        if (text == "bad")
            return 8;
        text = "<" + text + ">";
        return 0;
    };
    int tokenized = 0;
    calc.OnTokenized = [&](Tcalculator&) { ++tokenized; };
    ASSERT_EQ(calc.calculate(ops, "\"a\"+'b'"), ce_ok);
    EXPECT_EQ(render(calc), "s:<a>b");
    EXPECT_EQ(calc.calculate(ops, "\"bad\""), ce_illegalsymbol);
    EXPECT_EQ(calc.calculate(ops, "(1"), ce_bracket);
    EXPECT_EQ(tokenized, 3);  // fired with or without error
}

TEST_F(CalculatorEvents, RemoveBracketsHookKeepsAnIndirection)
{
    // Keep an outermost pair around one token unless an operator touches it,
    // as the assembler does for (nn).
    calc.removeseparators = false;
    calc.OnRemoveBrackets = [](Tcalculator& c, int open, bool& remove, int close) -> uint8_t {
        const Ttoken* before = c.gettoken(open - 1);
        const Ttoken* after = c.gettoken(close + 1);
        if (c.gettoken(open)->level() == 1 && !(before && before->kind() == tk_operator) &&
            !(after && after->kind() == tk_operator))
            remove = false;
        return 0;
    };
    EXPECT_EQ(calc.calculate(ops, "(1234h)"), ce_notsolved);
    EXPECT_EQ(render(calc), "k4 i:4660 k5");
    EXPECT_EQ(calc.calculate(ops, "(2)+3"), ce_ok);
    EXPECT_EQ(render(calc), "i:5");
    EXPECT_EQ(calc.calculate(ops, "((2+3))"), ce_notsolved);
    EXPECT_EQ(render(calc), "k4 i:5 k5");
}

TEST_F(CalculatorEvents, OperatorCallbacksOfEveryKind)
{
    int64_t address = 0x4000;
    ops.addsymbol("$", 20, [&](Ttoken& token, bool&) -> uint8_t {
        token.setinteger(address);
        return 0;
    });
    ops.addoperatorevent("HIGH", ok_prefix, 20, Tunaryevent([](Ttoken& t) -> uint8_t {
                             if (t.kind() != tk_integer)
                                 return 11;
                             t.setinteger((t.integervalue() >> 8) & 255);
                             return 0;
                         }));
    ops.addinfixevent("=>", 20, [](Ttoken& l, Ttoken& r) -> uint8_t {
        l.setinteger(l.getinteger() * 256 + r.getinteger());
        return 0;
    });
    ops.addoperatorevent("COUNT", ok_list, 20, Tlistevent([](Tcalculator& c, int first, int last) -> uint8_t {
                             c.gettoken(first)->setinteger(last - first + 1);
                             return 0;
                         }));
    // A value-less symbol stays in the list, as the register names do.
    ops.addsymbol("HL", 240, [](Ttoken&, bool&) -> uint8_t { return 0; });
    const Trow rows[] = {
        {"$+3", ce_ok, "i:16387"},
        {"HIGH 1234h", ce_ok, "i:18"},
        {"HIGH 'a'", 11, nullptr},
        {"2 => 3", ce_ok, "i:515"},
        {"COUNT(5,6,7)", ce_ok, "i:3"},
        {"HIGH $", ce_ok, "i:64"},
        {"HL", 21, nullptr},
    };
    for (const Trow& row : rows) {
        EXPECT_EQ(calc.calculate(ops, row.text), row.error) << row.text;
        if (row.result) {
            EXPECT_EQ(render(calc), row.result) << row.text;
        }
    }
    ASSERT_EQ(calc.count(), 1);
    EXPECT_EQ(calc.gettoken(0)->getoperator()->name, "HL");
}

TEST_F(CalculatorEvents, SymbolConsumingItsNeighbour)
{
    addglobalreference(10);
    labels["@start"] = 7;
    ASSERT_EQ(calc.calculate(ops, "@start+1"), ce_ok);
    EXPECT_EQ(render(calc), "i:8");
}

TEST_F(CalculatorEvents, HandlerSeesTheNeighboursWhereTheTokenStandsNow)
{
    // The names' neighbours as they stand when each is resolved: brackets
    // and operations before them have gone by then, and one name's handler
    // asks about another token than the one it was handed.
    std::vector<std::string> seen;
    const auto describe = [](const Ttoken* t) {
        if (!t)
            return std::string("-");
        if (t->kind() == tk_separator)
            return std::string(",");
        if (t->kind() == tk_integer)
            return std::to_string(t->getinteger());
        if (t->kind() == tk_identifier)
            return t->gettext();
        return std::string("?");
    };
    calc.OnIdentifier = [&](Ttoken& token, bool&) -> uint8_t {
        const Ttoken* other = token.gettext() == "y" ? calc.gettoken(0) : &token;
        seen.push_back(token.gettext() + ":" + describe(other->previous()) + "|" + describe(other->next()));
        token.setinteger(static_cast<int64_t>(token.gettext()[0]));
        return 0;
    };
    struct Tcase {
        const char* text;
        std::vector<std::string> seen;
    };
    const Tcase cases[] = {
        {"x,y", {"x:-|,", "y:-|,"}},
        {"(1+2)*3,x", {"x:,|-"}},
        {"(4),x,(5),x", {"x:,|,", "x:,|-"}},
        {"(1+2),y", {"y:-|,"}},
        {"x,x,x", {"x:-|,", "x:,|,", "x:,|-"}},
    };
    for (const Tcase& c : cases) {
        seen.clear();
        ASSERT_EQ(calc.calculate(ops, c.text), ce_ok) << c.text;
        EXPECT_EQ(seen, c.seen) << c.text;
    }
}

TEST_F(CalculatorEvents, EndlessRepeatIsStopped)
{
    // Mended: a handler that always asks for another sweep hung the program.
    ops.addsymbol("SPIN", 20, [](Ttoken&, bool& repeat) -> uint8_t {
        repeat = true;
        return 0;
    });
    EXPECT_EQ(calc.calculate(ops, "SPIN"), ce_evaluation);
}

// ---------------------------------------------------------------------------
// Long expressions

// A text of count copies of a piece between a head and a tail.
std::string repeated(const std::string& head, const std::string& piece, int count, const std::string& tail)
{
    std::string text = head;
    for (int k = 0; k < count; ++k)
        text += piece;
    return text + tail;
}

TEST_F(CalculatorEvents, LongExpressionsGiveTheSweepsResults)
{
    // Each ends as sweeps of every token end it, and as the evaluation
    // made before them ends it, names asked alike: the later sweeps look at
    // what changed, not the whole row, which cost the square of its terms.
    addglobalreference(10);
    ops.addsymbol("SPIN", 20, [](Ttoken&, bool& repeat) -> uint8_t {
        repeat = true;
        return 0;
    });
    labels["@start"] = 7;
    struct Tcase {
        const char* what;
        std::string text;
        uint8_t error;
        const char* result;
    };
    const Tcase cases[] = {
        // One NOT applied per sweep, 2,001 sweeps.
        {"a run of NOT", repeated("", "NOT ", 2001, "5"), ce_ok, "i:-6"},
        // The SHL after the run is applied in the first sweep, before the
        // outer SGNs: SGN(SGN 3 SHL 1), not (SGN SGN 3) SHL 1.
        {"a run of SGN before a shift", repeated("", "SGN ", 1000, "3 SHL 1"), ce_ok, "i:1"},
        // The factorial first, then the signs from the inside out.
        {"signs before a factorial", repeated("", "- ", 1001, "3!"), ce_ok, "i:-6"},
        {"signs after an operator", repeated("2*", "-", 1000, "3"), ce_ok, "i:6"},
        {"bracketed terms", repeated("0", "+(x AND 255)+(x OR 8)-(x XOR 1)", 1000, ""), ce_ok, "i:12000"},
        {"names a symbol takes", repeated("0", "+@start-@start+@start", 1000, ""), ce_ok, "i:7000"},
        {"lists", repeated("0", "+MAX(1,x,2)-MIN(x,2)", 1000, ""), ce_ok, "i:1000"},
        {"a run of NOT beside a sum", repeated("", "NOT ", 999, "1") + repeated("", "+1", 1000, ""), ce_ok,
         "i:-1002"},
        // A handler that asks for sweeps forever is stopped at the limit.
        {"a symbol that spins", repeated("SPIN", "+1", 500, ""), ce_evaluation, nullptr},
        // An unknown name beside an operator is a parameter error, as x+1 is.
        {"an unknown name among many", repeated("1", "+x", 1000, "+y"), ce_parameter, nullptr},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string results[2];
        int askedby[2] = {0, 0};
        for (const bool reference : {false, true}) {
            calc.evaluator = reference ? &Treferenceevaluator::instance() : nullptr;
            asked = 0;
            EXPECT_EQ(calc.calculate(ops, c.text), c.error);
            results[reference] = render(calc);
            askedby[reference] = asked;
        }
        calc.evaluator = nullptr;
        if (c.result) {
            EXPECT_EQ(results[0], c.result);
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(askedby[0], askedby[1]);
    }
}

// ---------------------------------------------------------------------------
// Bounds

TEST(CalculatorBounds, BracketNestingIsBounded)
{
    // Mended: nesting recursed without a bound; deep input now gives
    // "Syntax error!" instead of exhausting the stack.
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(calc.calculate(ops, nested(calculatormaxdepth)), ce_ok);
    EXPECT_EQ(render(calc), "i:1");
    EXPECT_EQ(calc.calculate(ops, nested(calculatormaxdepth + 1)), ce_syntax);
    EXPECT_EQ(calc.calculate(ops, nested(100000)), ce_syntax);
}

TEST(CalculatorBounds, ValNestingCountsTowardTheBound)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    auto expression = [](int outer, int inner) {
        return std::string(outer, '(') + "VAL '" + std::string(inner, '(') + "1" + std::string(inner, ')') + "'" +
               std::string(outer, ')');
    };
    EXPECT_EQ(calc.calculate(ops, expression(10, 200)), ce_ok);
    EXPECT_EQ(render(calc), "i:1");
    EXPECT_EQ(calc.calculate(ops, expression(10, 250)), ce_syntax);

    // VAL inside VAL inside VAL ... each level costs one.
    std::string text = "1";
    for (int level = 0; level < 12; ++level) {
        std::string quoted;
        for (char c : text)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        text = "VAL '" + quoted + "'";
    }
    EXPECT_EQ(calc.calculate(ops, text), ce_ok);
    EXPECT_EQ(render(calc), "i:1");
}

// Expressions glued from random fragments: every one ends with a code, and
// success always means a list of values. Each seed is a test of its own.
class RandomFragments : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomFragments, NeverLeaveAHalfResult)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    const char* fragments[] = {"1", "2.5", "$FF", "%1", "'a'", "\"bc\"", "x", "(", ")", "[", "]", ",", "-",
                               "+", "*", "/", "^", "!", "\xB2", "SIN", "MAX(", "STR(", "VAL '1+", "'", "MOD",
                               "AND", "NOT", "SHL", "IF(", "CASE(", "MID(", "1E400", "0FFFFh", " ", "FACT",
                               "CHR", "HEX", "LEN", "PI", "RND", "=", "<>", ">=", "?(", ".", "#", "BIT("};
    std::mt19937 rng(GetParam());
    for (int n = 0; n < 2500; ++n) {
        std::string text;
        const int parts = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < parts; ++k)
            text += fragments[rng() % (sizeof fragments / sizeof fragments[0])];
        uint8_t err = calc.calculate(ops, text);
        ASSERT_LE(err, calculatormessagecount) << text;
        if (err == ce_ok) {
            for (int i = 0; i < calc.count(); ++i)
                ASSERT_TRUE(calc.gettoken(i)->isvalue()) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomFragments, ::testing::Range<uint32_t>(7, 15));

TEST(CalculatorBounds, HostileTextsEndWithACode)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    const std::string texts[] = {
        std::string(5000, '-') + "1",
        std::string(3000, '(') + std::string(3000, ')'),
        std::string(1000, ')') + std::string(1000, '('),
        "'" + std::string(100000, 'a') + "'",
        std::string("1\0" "2", 3),
        "\xFF\xFE",
        "9999999999999999999999999999999999999999999999999",
        "0x" + std::string(40, 'F'),
        "STR(1,99999999999,5)",
        "FACT 1754",
    };
    for (const std::string& text : texts) {
        uint8_t err = calc.calculate(ops, text);
        EXPECT_LE(err, calculatormessagecount);
    }
}

} // namespace
