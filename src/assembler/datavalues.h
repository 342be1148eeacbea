// Range checks and little-endian packing of the values that the assembler
// stores as data: a calculator token becomes a value of 8, 16, 24 or 32 bits
// (a negative byte or word taken modulo 256 or 65536), and a value becomes its
// bytes, lowest first. The results are the assembler's error codes; their
// texts belong to the assembler's message table.
#pragma once

#include "assembler/asmerrors.h"

#include <cstdint>
#include <string>

class Ttoken;

// Token checks: 0 and the value, or the error code (value unchanged):
// ae_calculation when the token is neither a number nor a string.
Tasmerror bytevalue(const Ttoken& token, int64_t& value);
Tasmerror wordvalue(const Ttoken& token, int64_t& value);
Tasmerror triplevalue(const Ttoken& token, int64_t& value);
Tasmerror dwordvalue(const Ttoken& token, int64_t& value);

// Packers: the value through its rule, then its bytes, lowest first.
Tasmerror bytetostring(int64_t value, std::string& bytes);
Tasmerror wordtobytes(int64_t value, std::string& bytes);
Tasmerror tripletobytes(int64_t value, std::string& bytes);
Tasmerror dwordtobytes(long double value, std::string& bytes);
