// Range checks and little-endian packing of the values that the assembler
// stores as data: a calculator token becomes a value of 8, 16, 24 or 32 bits
// (a negative byte or word taken modulo 256 or 65536), and a value becomes its
// bytes, lowest first. The results are the assembler's error codes; their
// texts belong to the assembler's message table.
#pragma once

#include <cstdint>
#include <string>

class Ttoken;

// The assembler's error codes that these checks return.
enum : uint8_t {
    dv_ok = 0,
    dv_byterange = 4,     // outside -256..255
    dv_wordrange = 5,     // outside -65536..65535
    dv_triplerange = 6,   // outside -16777216..16777215
    dv_dwordrange = 7,    // a float outside -4294967296..4294967295
    dv_calculation = 18,  // the token is neither a number nor a string
};

// Token checks: 0 and the value, or the error code (value unchanged).
uint8_t bytevalue(const Ttoken& token, int64_t& value);
uint8_t wordvalue(const Ttoken& token, int64_t& value);
uint8_t triplevalue(const Ttoken& token, int64_t& value);
uint8_t dwordvalue(const Ttoken& token, int64_t& value);

// Packers: the value through its rule, then its bytes, lowest first.
uint8_t bytetostring(int64_t value, std::string& bytes);
uint8_t wordtobytes(int64_t value, std::string& bytes);
uint8_t tripletobytes(int64_t value, std::string& bytes);
uint8_t dwordtobytes(long double value, std::string& bytes);
