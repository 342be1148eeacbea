// The tables the format modules fill for the model (the load and save
// dispatch, the meta packing): each is filled by its register function on
// first use and kept for the run.
#pragma once

template <class Ttable>
const Ttable& filledonfirstuse(void (*fill)(Ttable&))
{
    // One table per type: every caller of a type passes the same function.
    static const Ttable table = [fill] {
        Ttable t;
        fill(t);
        return t;
    }();
    return table;
}
