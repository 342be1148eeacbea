/* A stand-in for an outside program in the tests that run a file: it writes
   the folder it runs in and then its arguments after the first, each ended
   by a NUL byte, into the file named by its first argument. It writes a
   temporary file and renames it over that name, so a reader never sees half. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int put(FILE* file, const char* text)
{
    return fwrite(text, 1, strlen(text) + 1, file) == strlen(text) + 1;
}

int main(int argc, char** argv)
{
    char part[4096], folder[4096];
    FILE* file;
    int i, ok;
    if (argc < 2 || snprintf(part, sizeof part, "%s.part", argv[1]) >= (int)sizeof part)
        return 2;
    if (!getcwd(folder, sizeof folder))
        folder[0] = 0;
    file = fopen(part, "wb");
    if (!file)
        return 1;
    ok = put(file, folder);
    for (i = 2; i < argc && ok; ++i)
        ok = put(file, argv[i]);
    if (fclose(file) != 0 || !ok)
        return 1;
    return rename(part, argv[1]) == 0 ? 0 : 1;
}
