// The directives that set the address counter (ORG, ALIGN), give labels their
// values (EQU, "=", VAR, ":="), produce data (BYTE to DWORD and their
// synonyms, BLOCK), check a condition (ASSERT) and write text for the user
// (DISPLAY, DISPLAY.CLEAR).
#include "assembler/calculator.h"
#include "assembler/datavalues.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

#include <algorithm>
#include <string>
#include <vector>

// Builds the layout from the directive's flag bits: offset and terminator come from their own
// flags, and the element size takes the widest size flag set, so a row with df_dword and df_word
// both set gives 4 bytes, and one with no size flag gives 1 byte.
Tdataform Tdataform::ofdirective(uint16_t flags)
{
    Tdataform form;
    form.offset = flags & df_offset;
    // When both terminator flags are set, zero termination wins over marking the last bit.
    form.terminator = flags & df_zeroterminated ? zero : flags & df_lastbitset ? lastbit : none;
    form.elementsize = flags & df_dword ? 4 : flags & df_triple ? 3 : flags & df_word ? 2 : 1;
    return form;
}

Tasmerror Tz80listassembler::setorigin(const std::string& text)
{
    int32_t value = 0;
    // A failing operand returns here, so the address counter and attop_ are left as they were.
    if (const Tasmerror error = evaluateaddress(text, value, tm_dataword))
        return error;
    setaddress(value);
    attop_ = false;
    return ae_ok;
}

Tasmerror Tz80listassembler::doorg(const Tdirectivecall& call) { return setorigin(call.operands); }

Tasmerror Tz80listassembler::setsymbol(const std::string& text, const std::string& label)
{
    if (label.empty())
        return ae_missinglabel;
    int32_t value = 0;
    if (const Tasmerror error = evaluatedword(text, value))
        return error;
    if (!labels)
        return ae_internal;
    const Tstatement* s = statements ? statements->currentstatement() : nullptr;
    // With a current statement the entry is found through that statement, otherwise by name; when
    // neither gives an entry, nothing is set and the call still returns ae_ok.
    if (Tlabelentry* entry = labels->getentry(s ? labelentryindex(*s, label) : labels->indexofname(label)))
        setlabel(*entry, value, true);
    return ae_ok;
}

Tasmerror Tz80listassembler::doequ(const Tdirectivecall& call) { return setsymbol(call.operands, call.label); }

Tasmerror Tz80listassembler::dovar(const Tdirectivecall& call) { return setsymbol(call.operands, call.label); }

// Works on the tokens left in the calculator by the caller's last calculate, so it must run
// straight after one. maximumcount limits the data tokens, not counting the offset, and a negative
// value means no limit.
Tasmerror Tz80listassembler::encodedata(std::string& data, const Tdataform& form, int32_t maximumcount)
{
    const int count = calculator->count();
    int first = 0;
    int64_t shift = 0;
    if (form.offset) {
        // In the offset form the first token is the shift and at least one data token must follow
        // it; for example tokens 32,"AB" give the bytes of 'a' and 'b'.
        if (count < 2)
            return ae_sequence;
        if (const Tasmerror error = bytevalue(*calculator->gettoken(0), shift))
            return error;
        first = 1;
    }
    if (maximumcount >= 0 && count - first > maximumcount)
        return ae_sequence;
    std::string bytes;
    for (int i = first; i < count; ++i) {
        // A long list is paced as it is written out; a stop drops it.
        if ((i & 4095) == 4095 && statementwork(2048))
            return ae_sequence;
        const Ttoken& token = *calculator->gettoken(i);
        bytes.clear();
        int64_t value = 0;
        Tasmerror error = ae_ok;
        switch (form.elementsize) {
        case 1:
            if (token.kind() == tk_string) {
                bytes = token.gettext();
                for (char& c : bytes)
                    c = static_cast<char>(static_cast<uint8_t>(c) + shift);
                if (form.terminator == Tdataform::zero)
                    bytes += '\0';
                else if (form.terminator == Tdataform::lastbit && !bytes.empty())
                    bytes.back() = static_cast<char>(static_cast<uint8_t>(bytes.back()) | 0x80);
            } else if (token.isnumber()) {
                error = bytevalue(token, value);
                if (error == ae_ok)
                    bytes += static_cast<char>(static_cast<uint8_t>(value + shift));
            } else {
                error = ae_sequence;
            }
            break;
        case 2:
            error = wordvalue(token, value);
            if (error == ae_ok)
                error = wordtobytes(value, bytes);
            break;
        case 3:
            error = triplevalue(token, value);
            if (error == ae_ok)
                error = tripletobytes(value, bytes);
            break;
        default:
            error = dwordvalue(token, value);
            if (error == ae_ok)
                error = dwordtobytes(static_cast<long double>(value), bytes);
            break;
        }
        if (error != ae_ok)
            return error == ae_calculation ? ae_sequence : error;
        data += bytes;
    }
    return ae_ok;
}

Tasmerror Tz80listassembler::dodata(const Tdirectivecall& call)
{
    return encodedatatext(call.operands, Tdataform::ofdirective(call.row.flags), -1);
}

Tasmerror Tz80listassembler::encodedatatext(const std::string& text, const Tdataform& form, int32_t maximumcount)
{
    // Cleared first, so every return leaves codebytes either empty or holding the complete data.
    codebytes.clear();
    // Only blanks and control characters: no data (the text is not copied to test it).
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; }))
        return ae_ok;
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    if (calculator->count() == 0)
        return ae_ok;
    if (const Tasmerror error = encodedata(codebytes, form, maximumcount)) {
        // Drops the bytes of the tokens that had been encoded before the failing one.
        codebytes.clear();
        return error;
    }
    return ae_ok;
}

// Takes a length of 0 to 65535 and an optional fill byte that defaults to 0; for example BLOCK
// 3,0x41 gives three 0x41 bytes.
Tasmerror Tz80listassembler::doblock(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    const int count = calculator->count();
    if (count < 1 || count > 2 || calculator->gettoken(0)->kind() != tk_integer)
        return ae_syntax;
    const int64_t length = calculator->gettoken(0)->getinteger();
    if (length < 0 || length > 65535)
        return ae_invalidnumber;
    int64_t fill = 0;
    if (count == 2)
        if (const Tasmerror error = bytevalue(*calculator->gettoken(1), fill))
            return error == ae_calculation ? ae_syntax : error;
    codebytes.assign(static_cast<size_t>(length), static_cast<char>(static_cast<uint8_t>(fill)));
    return ae_ok;
}

Tasmerror Tz80listassembler::doalign(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    const int count = calculator->count();
    // With no operands the alignment is 4 and the fill is 0; an explicit alignment must be an
    // integer from 2 to 32768.
    int64_t alignment = 4, fill = 0;
    if (count > 0) {
        if (count > 2)
            return ae_syntax;
        if (count == 2)
            if (const Tasmerror error = bytevalue(*calculator->gettoken(1), fill))
                return error == ae_calculation ? ae_syntax : error;
        if (calculator->gettoken(0)->kind() != tk_integer)
            return ae_syntax;
        alignment = calculator->gettoken(0)->getinteger();
        if (alignment < 2 || alignment > 32768)
            return ae_invalidnumber;
    }
    // The number of fill bytes is whatever alignmentgap gives for the current address.
    codebytes.assign(static_cast<size_t>(alignmentgap(address, static_cast<int32_t>(alignment))),
                     static_cast<char>(static_cast<uint8_t>(fill)));
    return ae_ok;
}

Tasmerror Tz80listassembler::doassert(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    const int count = calculator->count();
    if (count < 1 || count > 2 || calculator->gettoken(0)->kind() != tk_integer)
        return ae_syntax;
    const bool holds = calculator->gettoken(0)->getinteger() != 0;
    if (count == 2) {
        const Ttoken& message = *calculator->gettoken(1);
        // A second token that is not a string is a syntax error even when the condition holds.
        if (message.kind() != tk_string)
            return ae_syntax;
        if (holds)
            return ae_ok;
        assertiontext = message.gettext();
        return ae_assertion;
    }
    if (holds)
        return ae_ok;
    // Without a message, the text shown is built from the trimmed operand text.
    assertiontext = "Assertion failed: " + trim(text);
    return ae_assertion;
}

Tasmerror Tz80listassembler::dodisplay(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    // The switches stay in the table once added: added again at every
    // DISPLAY, each remade the table's indexes.
    static const char* const switches[] = {"/A", "/H", "/D"};
    for (const char* name : switches)
        if (!operators->findoperator(name, ok_symbol))
            operators->addsymbol(name, 240, nullptr);
    const uint8_t calculated = calculator->calculate(*operators, text);
    Tasmerror result = ae_ok;
    std::string line;
    // An unsolved value is accepted, so that operands not yet known still pass; the line itself is
    // only built in pass 2.
    if (calculated != 0 && calculated != ce_notsolved) {
        result = ae_calculation;
    } else if (pass == 2) {
        // A switch changes the format of every integer after it, up to the next switch. Items are
        // joined with no separator, so /D 1 2 gives "12".
        enum { hexadecimal, decimal, both } mode = hexadecimal;
        for (int i = 0; i < calculator->count() && result == 0; ++i) {
            const Ttoken& token = *calculator->gettoken(i);
            switch (token.kind()) {
            case tk_integer: {
                const int64_t value = token.getinteger();
                // The cast to uint32_t shows a negative value in two's complement.
                const std::string hex = "0x" + inttohex(static_cast<uint32_t>(value), 4);
                line += mode == hexadecimal ? hex : mode == decimal ? std::to_string(value)
                                                                    : hex + "," + std::to_string(value);
                break;
            }
            case tk_float:
                line += floattotext(static_cast<double>(token.getfloat()));
                break;
            case tk_string:
                line += token.gettext();
                break;
            case tk_operator: {
                const std::string name = uppercase(token.getoperator()->name);
                if (name == "/A")
                    mode = both;
                else if (name == "/D")
                    mode = decimal;
                else if (name == "/H")
                    mode = hexadecimal;
                else
                    result = ae_syntax;
                break;
            }
            default:
                result = ae_syntax;
                break;
            }
        }
    }
    // Runs after every DISPLAY, including failed ones, so the switches are operators only while
    // this text is calculated.
    for (const char* name : switches)
        operators->removeoperator(name, ok_symbol);
    // The line is handed over only in pass 2, only without error and only when a handler is set;
    // with no tokens it is empty.
    if (result == 0 && pass == 2 && OnDisplay)
        OnDisplay(line);
    return result;
}

Tasmerror Tz80listassembler::dodisplayclear(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    // DISPLAY.CLEAR takes no operands, and it is also a syntax error when no OnDisplayClear
    // handler is set.
    if (!trim(text).empty() || !OnDisplayClear)
        return ae_syntax;
    OnDisplayClear();
    return ae_ok;
}
