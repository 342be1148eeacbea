// The generated documents of a test in halves, each half a case of its own
// so that none nears the time a test may take: the documents of one half
// made from seeds of their own and checked, every fault a failure.
#pragma once

#include "snapshotdocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snapshotdocuments {

// Checks documents half * documents on, each made from seed plus its
// number (check(choices, number, faults) makes and checks one, false when
// a file would not read); the number of documents that would not read.
template <class Tcheck>
long checkhalf(int half, int documents, uint32_t seed, Tcheck check)
{
    std::vector<std::string> faults;
    long unread = 0;
    for (int n = half * documents; n < (half + 1) * documents; ++n) {
        Trandomchoices choices(seed + uint32_t(n));
        unread += !check(choices, n, faults);
    }
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    return unread;
}

}  // namespace snapshotdocuments
