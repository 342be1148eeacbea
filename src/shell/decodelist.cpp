// Source-line entries (see decodelist.h).
#include "shell/decodelist.h"

Tdecodeentry* Tdecodelist::getentry(int index)
{
    // Both ends are checked, so a negative index or one equal to count() gives null rather than
    // reading past the vector.
    if (index < 0 || index >= count())
        return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

const Tdecodeentry* Tdecodelist::getentry(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

// The new entry goes at the end. The returned reference stays valid while the list grows, because
// the vector holds pointers and the entry itself never moves; it is lost only on clear().
Tdecodeentry& Tdecodelist::addentry(int32_t address, const std::string& bytes, int32_t length, int32_t tsnormal,
                                    int32_t tsalternative, const std::string& comment, const std::string& command,
                                    const std::string& label)
{
    auto entry = std::make_unique<Tdecodeentry>();
    entry->address = address;
    entry->bytes = bytes;
    entry->length = length;
    entry->tsnormal = tsnormal;
    entry->tsalternative = tsalternative;
    entry->comment = comment;
    entry->command = command;
    entry->label = label;
    entries_.push_back(std::move(entry));
    return *entries_.back();
}

// A linear scan from the front, so when several entries share an address the lowest index wins.
int Tdecodelist::indexofaddress(int32_t address) const
{
    for (int i = 0; i < count(); ++i)
        if (entries_[static_cast<size_t>(i)]->address == address)
            return i;
    return -1;
}

void Tdecodelist::insert(int index, std::unique_ptr<Tdecodeentry> entry)
{
    // The index is clamped to 0..count(): -3 inserts at the front, and anything past the end
    // appends.
    if (index < 0)
        index = 0;
    if (index > count())
        index = count();
    entries_.insert(entries_.begin() + index, std::move(entry));
}
