// What every field of the program that takes a value says of a text typed or
// pasted into it: the text is stored as it stands, or refused with a message
// that quotes it and says what the field takes. Nothing is cut, rounded,
// searched by its first characters or read in another notation to make it
// fit. A number field takes decimal digits, with a minus sign where its range
// holds negative numbers, and blanks around them; the check, the field and
// whoever uses the value read it the same way. Numbers are locale-free: "1,000"
// and "1 2" are no numbers (no group separator), "0x10" and "$FF" none either.
// The composer's value cells, the pulse-sequence editor and the program's spin
// box (numberspinbox.h) say their refusals here, in one form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A typed text as a message quotes it: in double quotes, a control character
// (a pasted line break) shown as a pilcrow, a text longer than 40 characters
// cut with "...".
std::string quotedvalue(std::string_view text);

// A decimal whole number: blanks around it, an optional minus, then digits
// only. A number beyond 64 bits stands as the farthest value on its side, so
// that it is too large (or small) rather than no number. False for an empty
// text and for any other text.
bool readnumbercell(std::string_view text, int64_t& value);

// What a field takes, in the words of every message: "\"start address\"
// takes 0 to 65535." (with emptyallowed "... or nothing.").
std::string takestext(std::string_view fieldname, int64_t minimum, int64_t maximum, bool emptyallowed = false);

// Why a number lies outside a field's range, in the one form every field
// uses: the subject and the quoted text, "is too large" (above the maximum)
// or "is out of range", then what the field takes ("The duration \"70000\"
// is too large: a pulse of this list lasts 0 to 65535 T-states.").
std::string outofrangetext(std::string_view subject, std::string_view text, int64_t value, int64_t maximum,
                           std::string_view takes);

// What a decimal number field says of a text: empty when it takes it, else
// the message (the subject, "The value" for most fields, then why, then
// takes). A blank text is refused unless emptyallowed.
std::string numbertexterror(std::string_view subject, std::string_view text, int64_t minimum, int64_t maximum,
                            bool emptyallowed, std::string_view takes);

// The radixes a byte is typed in: the byte popup of the memory editor and the
// byte lists of "Edit bytes" and "Find bytes" read a byte alike. Decimal
// takes the whole numbers of the program's number texts (decimal, or "$"/"0x"
// and hexadecimal digits), hexadecimal takes hexadecimal digits only.
enum Tbyteradix : uint8_t { br_decimal, br_hexadecimal };
// The byte a text gives in the radix; false with the message that refuses it
// ("\"GG\" is no byte: type a hexadecimal number from 00 to FF.").
bool readbytetext(std::string_view text, Tbyteradix radix, uint8_t& byte, std::string& message);

// A text typed or pasted (UTF-8) that holds characters Windows-1252, the
// program's text, has no form for: the message that refuses it, naming those
// characters ("The value \"Жук\" is not taken: Windows-1252, the text of
// Spectrum files, has no \"Ж\", \"у\", \"к\"."); empty when every character
// has a form. No such character becomes "?" without a word.
std::string cp1252texterror(std::string_view subject, std::string_view utf8);
