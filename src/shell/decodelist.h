// Source-line entries: the form in which source text, clipboard text and
// disassembled code travel to the grid editor, one entry per row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tdecodeentry {
public:
    int32_t address = -1; // -1: none
    int32_t length = -1;  // -1: none
    int32_t tsnormal = 0; // T-states, 0: none
    int32_t tsalternative = 0;
    std::string bytes;
    std::string command;
    std::string label;   // without ":"
    std::string comment; // without ";"
};

class Tdecodelist {
public:
    int count() const { return static_cast<int>(entries_.size()); }
    // The entry at index, or null outside the list.
    Tdecodeentry* getentry(int index);
    const Tdecodeentry* getentry(int index) const;
    Tdecodeentry& addentry(int32_t address, const std::string& bytes, int32_t length, int32_t tsnormal,
                           int32_t tsalternative, const std::string& comment, const std::string& command,
                           const std::string& label);
    // Index of the first entry at that address, -1 when none.
    int indexofaddress(int32_t address) const;
    void insert(int index, std::unique_ptr<Tdecodeentry> entry);
    void clear() { entries_.clear(); }

private:
    std::vector<std::unique_ptr<Tdecodeentry>> entries_;
};
