// The selection of a document's records: which rows are selected and which
// one has the focus. The document keeps it in step with its records; the file
// window's view mirrors it. The copy, cut, delete, move and action-state
// operations of the document work from it.
#pragma once

#include <string>
#include <vector>

class TBlockSelection {
public:
    int count() const { return int(selected_.size()); }
    // Follows the record count: new rows come unselected, rows beyond are dropped.
    void resize(int count);
    bool isselected(int index) const;
    void setselected(int index, bool value);
    void clear();
    int selectedcount() const;
    // The first selected row, -1 when none.
    int firstselected() const;
    int focus() const { return focus_; }
    void setfocus(int index) { focus_ = index; }
    // A row inserted at or removed from the index; the marks after it move with it.
    void insertrow(int index);
    void removerow(int index);
    // count rows inserted at the index at once.
    void insertrows(int index, int count);

private:
    std::vector<bool> selected_;
    int focus_ = -1;
};

// The row of the list view for one record.
struct Tblocklistitem {
    int imageindex = 0;                // the block type
    std::string caption;               // the block number as "%4.4d"
    std::vector<std::string> subitems; // name, info, length, address, skip, expand, CRC, pause
};

// What the file window enables, from the selection (see getactionstates).
struct Tactionstates {
    bool explode = false;
    bool implode = false;
    bool copy = false;
    bool cut = false;
    bool paste = false;
    bool additionselected = false;
    bool deleteblocks = false;
    bool hasdata = false;
    bool modify = false;
    bool moveup = false;
    bool movedown = false;
    bool addturbodata = false;
    bool modifyasscreen = false;
    bool programblock = false;
    bool variablesblock = false;
    bool selected = false;
    bool oneblock = false;
    bool contiguous = false;
    bool hasdata2 = false;
    bool headerchanger = false;
    bool modifywithtexteditor = false;
    bool modifywithpaint = false;
    bool transform = false;
    bool canjoinprevious = false;
    bool cansplitprevious = false;
    bool modifywithassembler = false;
};

// The types whose records the file window may modify.
extern const std::vector<int> editableblocktypes;
