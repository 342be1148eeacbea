#include "common/progress.h"

namespace {
TNullProgress nullprogress;
TProgress* installed = nullptr;
} // namespace

TProgress& progress()
{
    return installed ? *installed : nullprogress;
}

TProgress* installprogress(TProgress* display)
{
    TProgress* previous = installed;
    installed = display;
    return previous;
}
