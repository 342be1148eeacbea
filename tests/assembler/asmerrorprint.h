// GoogleTest shows an assembler error code as its number and text, not as
// the character its byte would be.
#pragma once

#include "assembler/asmerrors.h"

#include <ostream>

inline void PrintTo(Tasmerror code, std::ostream* out)
{
    *out << static_cast<int>(code) << " (" << assemblermessage(code) << ")";
}
