// The calculator on one expression. The first byte picks the operator table:
// even, the calculator's own built-in table; odd, the assembler's (its
// symbols and operators added, no labels defined). Whatever the text, the
// calculation ends with a code and leaves only tokens it can read back.
#include "fuzzsupport.h"

#include "assembler/calculator.h"
#include "assembler/labellist.h"
#include "assembler/z80assembler.h"
#include "assembler/z80calculator.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An expression is one source line; longer texts add nothing new.
    if (size < 1 || size > 4096)
        return 0;
    quietmessages();
    const std::string_view text = fuzzbytes(data + 1, size - 1);
    auto readback = [](const Tcalculator& calculator) {
        for (int i = 0; i < calculator.count(); ++i) {
            const Ttoken& token = *calculator.gettoken(i);
            token.gettext();
            if (token.isnumber()) {
                token.getinteger();
                token.getfloat();
            }
        }
    };
    if (data[0] % 2 == 0) {
        static const std::unique_ptr<Toperatorlist> operators = [] {
            auto list = std::make_unique<Toperatorlist>();
            list->adddefaults();
            return list;
        }();
        Tcalculator calculator;
        calculator.calculate(*operators, text);
        readback(calculator);
    } else {
        // Made once: setting up the assembler's table costs more than a calculation.
        static TLabelList labels;
        static Tz80assembler assembler(&labels, true, 0);
        assembler.calculator->calculate(*assembler.operators, text);
        readback(*assembler.calculator);
    }
    return 0;
}
