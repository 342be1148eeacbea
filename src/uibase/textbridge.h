// The boundary between the core's Windows-1252 byte strings and the windows'
// QString, and the few small text forms the source grid shows. Every widget
// converts through here, so the core never sees anything but its own bytes.
#pragma once

#include "common/cp1252.h" // filenametext

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>

QString toqstring(const std::string& text);
// Characters outside Windows-1252 become "?".
std::string fromqstring(const QString& text);
// A message, file names in it whole (see filenametext).
QString messagetoqstring(const std::string& text);
// A file name as the system writes it (UTF-8; a name that is no UTF-8 read
// as Windows-1252), for captions, menus and labels, in any letters.
QString pathtoqstring(const std::string& path);
// A message of a table with its "%s" places filled by the values, in order;
// a place without a value stays as it is.
std::string filltext(const char* pattern, std::initializer_list<std::string> values);

// The bytes of a grid row as shown: view mode 1 hexadecimal pairs, 2 quoted
// text, anything else decimal numbers.
std::string bytestoviewtext(const std::string& bytes, int viewmode);
// The reverse, for bytes typed in that form: false when an item of the
// hexadecimal or decimal form is no byte value, so a typing slip is refused
// instead of the byte quietly going missing; baditem, when given, receives
// the first item refused, for the message that quotes it.
bool viewtexttobytes(const std::string& text, int viewmode, std::string& bytes, std::string* baditem = nullptr);

// Text forms of numbers, locale-free.
std::string inttotext(int64_t value);
// Upper-case hexadecimal with at least digits digits.
std::string hextext(uint32_t value, int digits);
// A whole decimal number with optional blanks around it; false otherwise.
bool texttoint(const std::string& text, int32_t& value);
// Removes characters up to blank (code 32) from both ends, as the grid's cells compare.
std::string trimtext(const std::string& text);
std::string trimlefttext(const std::string& text);
