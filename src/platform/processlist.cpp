// Processes from /proc (see processlist.h).
#include "platform/processlist.h"

#include "common/memorystream.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <climits>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Succeeds only when the whole text is one decimal number with no blanks or plus sign, so "42"
// passes while "", " 42" and "42x" fail; value may be written even when it fails.
bool parsenumber(std::string_view text, int64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string procpath(int64_t pid, const char* leaf)
{
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

} // namespace

bool parseprocessstat(std::string_view text, Tprocessentry& entry)
{
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // The name ends at the last ")" found from the right, so a ")" inside the name stays in it;
    // open < 2 with the blank before "(" leaves room for at least one pid digit.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || open < 2 ||
        text[open - 1] != ' ')
        return false;
    Tprocessentry read;
    if (!parsenumber(text.substr(0, open - 1), read.pid) || read.pid <= 0)
        return false;
    read.name.assign(text.substr(open + 1, close - open - 1));
    // Fields after the name, counted from 3 as proc(5) numbers them.
    std::string_view rest = text.substr(close + 1);
    std::vector<std::string_view> fields;
    // Eighteen fields reach proc field 20 (fields[17], the thread count); later fields are left
    // unread.
    while (!rest.empty() && fields.size() < 18) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n'))
            rest.remove_prefix(1);
        const size_t end = rest.find_first_of(" \n");
        if (!rest.empty())
            fields.push_back(rest.substr(0, end));
        // With no blank after the last field, end is npos and rest is emptied, which ends the
        // loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // 3 state, 4 ppid, ..., 20 num_threads.
    int64_t threads = 0;
    if (fields.size() < 18 || fields[0].size() != 1 || !parsenumber(fields[1], read.parentpid) ||
        !parsenumber(fields[17], threads))
        return false;
    read.state = fields[0][0];
    // The thread count is capped at INT32_MAX so the narrowing cannot wrap.
    read.threads = int32_t(threads > INT32_MAX ? INT32_MAX : threads);
    // entry is written only on success; on any earlier false it is unchanged.
    entry = std::move(read);
    return true;
}

std::string processexecutable(int64_t pid)
{
    char buffer[PATH_MAX + 1];
    const std::string link = procpath(pid, "exe");
    // At most PATH_MAX bytes are read and readlink adds no terminator, so the string takes its
    // length from n; -1 or 0 gives an empty path.
    const ssize_t n = readlink(link.c_str(), buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

bool readprocess(int64_t pid, Tprocessentry& entry)
{
    std::string text;
    // The pid read from the stat text must be the one asked for.
    if (pid <= 0 || !readwholefile(procpath(pid, "stat"), text) || !parseprocessstat(text, entry) || entry.pid != pid)
        return false;
    entry.executable = processexecutable(pid);
    return true;
}

std::vector<Tprocessentry> readprocesslist()
{
    std::vector<Tprocessentry> list;
    // Names that are not numbers fail parsenumber below and are skipped.
    const QStringList names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        int64_t pid = 0;
        Tprocessentry entry;
        // A process that ends between the listing and the read is left out.
        if (parsenumber(name.toStdString(), pid) && readprocess(pid, entry))
            list.push_back(std::move(entry));
    }
    // Sorted by numeric pid, so 2 comes before 100 whatever order the listing gave.
    std::sort(list.begin(), list.end(), [](const Tprocessentry& a, const Tprocessentry& b) { return a.pid < b.pid; });
    return list;
}

bool processrunning(int64_t pid)
{
    Tprocessentry entry;
    return readprocess(pid, entry) && entry.state != 'Z' && entry.state != 'X' && entry.state != 'x';
}

int openprocessdescriptor(int64_t pid)
{
#ifdef SYS_pidfd_open
    // The syscall returns the new descriptor or -1; flags are 0.
    return int(syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    (void)pid;
    return -1;
#endif
}
