// Helpers of the encoder, operand and disassembler tests: an assembler object
// on its own label table, statements encoded straight through the encoder,
// whole byte strings disassembled, bytes written as hexadecimal pairs.
#pragma once

#include "asmerrorprint.h"
#include "assembler/labellist.h"
#include "assembler/z80assembler.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

#include <string>
#include <vector>

namespace z80testing {

// "DD 7E 05" for the three bytes.
inline std::string hexbytes(const std::string& bytes)
{
    return bytestohexstring(bytes);
}

// "DD 7E 05" -> the three bytes.
inline std::string frombytes(const std::string& text)
{
    std::string bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return bytes;
}

struct Tencoded {
    Tasmerror error = ae_ok;
    std::string bytes;
    Ttstatepair tstates;
};

struct Tdecoded {
    std::string text;
    Ttstatepair tstates;
    std::string bytes;
};

class Tz80bench {
public:
    explicit Tz80bench(bool hexmode = true) : assembler(&labels, hexmode, 0) {}

    // "LD A,(IX+5)" encoded at the address: the mnemonic up to the first blank,
    // the rest as operand text.
    Tencoded encode(const std::string& statement, int32_t address = 0)
    {
        const size_t blank = statement.find(' ');
        const std::string mnemonic = statement.substr(0, blank);
        const std::string operands = blank == std::string::npos ? std::string() : statement.substr(blank + 1);
        assembler.setaddress(address);
        Tencoded result;
        result.error = encodez80instruction(assembler, mnemonic, operands);
        result.bytes = assembler.codebytes;
        result.tstates = assembler.tstates;
        return result;
    }

    std::vector<Tdecoded> disassembleall(const std::string& bytes, int32_t address, bool fallback = true,
                                         bool keepmarks = false, bool uselabels = false)
    {
        std::vector<Tdecoded> lines;
        assembler.setaddress(address);
        assembler.setdisassemblydata(bytes);
        Tdecoded line;
        while (assembler.disassemble(line.text, line.tstates, fallback, keepmarks, uselabels)) {
            line.bytes = assembler.codebytes;
            lines.push_back(line);
            assembler.advanceaddress();
            if (lines.size() > bytes.size())
                break; // every call consumes at least one byte
        }
        return lines;
    }

    TLabelList labels;
    Tz80assembler assembler;
};

} // namespace z80testing
