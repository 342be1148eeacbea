#include "common/progress.h"

#include "common/installedslot.h"

namespace {
TNullProgress nullprogress;
Tinstalledslot<TProgress> installed(nullprogress);
} // namespace

TProgress& progress()
{
    return installed.current();
}

TProgress* installprogress(TProgress* display)
{
    return installed.install(display);
}
