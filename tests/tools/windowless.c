/* A stand-in for a family program that starts and never shows a window, for
   the tests of waiting for a program's window: it carries a version record
   as the family's programs do, sleeps, and ends by itself after a minute
   at most, so that a test that fails never leaves it behind for long. With
   TAMSEL_WINDOWLESS=ignoreterm in its environment it does not end when
   asked to (SIGTERM), only when ended (SIGKILL); with
   TAMSEL_WINDOWLESS=endsoon it ends by itself after half a second. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((used)) static const char version[] = "VRKVERSIONINFO:2.5.0.0";

int main(void)
{
    const char* mode = getenv("TAMSEL_WINDOWLESS");
    int tenths, last = 600;
    if (mode && strcmp(mode, "ignoreterm") == 0)
        signal(SIGTERM, SIG_IGN);
    if (mode && strcmp(mode, "endsoon") == 0)
        last = 5;
    for (tenths = 0; tenths < last; ++tenths)
        usleep(100000);
    return version[0] == 'V' ? 0 : 1;
}
