// A list view that only counts: the document's selection operations need one
// bound, and the tests check that its item count follows the records.
#pragma once

#include "model/spectrumfile.h"

class TRecordingView final : public TSpectrumFileView {
public:
    void beginupdate() override { ++begins; }
    void endupdate() override { ++ends; }
    void setitemcount(int count) override { itemcount = count; }
    void refresh() override { ++refreshes; }
    int begins = 0, ends = 0, itemcount = 0, refreshes = 0;
};
