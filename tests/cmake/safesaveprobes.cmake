# Eighteen spellings of a raw write, each a small source the safe-save check
# (safesave_test.cmake) must name by what it calls, beside a source of reads
# and look-ups it must not name and one standing in for the safe save's own
# object, which may write. tests/CMakeLists.txt writes them out and compiles
# them with the tests (writesafesaveprobes); the check reads the list again to
# know what each must be named by.
# Each row: the probe's name, what the check must name it by, its source
# ("~" for ";").
set(safesaveprobes
    "wofstream|std::basic_ofstream<wchar_t|#include <fstream>\nvoid w(const char* n) { std::wofstream out(n)~ out << L'x'~ }"
    "basicofstream|std::basic_ofstream<char|#include <fstream>\nvoid w(const char* n) { std::basic_ofstream<char> out(n)~ out << 'x'~ }"
    "filebufopen|std::basic_filebuf<char, std::char_traits<char> >::open|#include <fstream>\nvoid w(const char* n) { std::filebuf b~ b.open(n, std::ios::out)~ }"
    "filesystemcopy|std::filesystem::copy\\(|#include <filesystem>\nvoid w(const char* a, const char* b) { std::filesystem::copy(a, b)~ }"
    "resizefile|std::filesystem::resize_file|#include <filesystem>\nvoid w(const char* a) { std::filesystem::resize_file(a, 0)~ }"
    "hardlink|std::filesystem::create_hard_link|#include <filesystem>\nvoid w(const char* a, const char* b) { std::filesystem::create_hard_link(a, b)~ }"
    "fopen64|fopen64$|#include <cstdio>\nvoid w(const char* n) { if (FILE* f = fopen64(n, \"w\")) fclose(f)~ }"
    "numericopen|open$|#include <fcntl.h>\nint w(const char* n) { return ::open(n, 0101, 0644)~ }"
    "truncate|truncate$|#include <unistd.h>\nint w(const char* n) { return truncate(n, 0)~ }"
    "link|link$|#include <unistd.h>\nint w(const char* a, const char* b) { return ::link(a, b)~ }"
    "qfileopen|QFile::open|#include <QtCore/qfile.h>\nbool w(const QString& n) { QFile f(n)~ return f.open(QIODeviceBase::OpenMode(QIODeviceBase::WriteOnly) | QIODeviceBase::Truncate)~ }"
    "qfileresize|QFile::resize|#include <QtCore/qfile.h>\nbool w(const QString& n) { return QFile::resize(n, 0)~ }"
    "qimagesave|QImage::save|#include <QtGui/qimage.h>\nbool w(const QString& n) { return QImage(1, 1, QImage::Format_RGB32).save(n)~ }"
    "qsettings|QSettings::|#include <QtCore/qsettings.h>\nvoid w(const QString& n) { QSettings s(n, QSettings::IniFormat)~ s.setValue(QStringLiteral(\"a\"), 1)~ }"
    "systemcp|system$|#include <cstdlib>\nint w() { return std::system(\"cp a.tap b.tap\")~ }"
    "doubleslash|fopen$|#include <cstdio>\nvoid w() { if (FILE* f = fopen(\"out//x.bin\", \"w\")) fclose(f)~ }"
    "backslash|std::basic_ofstream<char|#include <fstream>\nvoid w() { std::ofstream o(\"out\\\\x.bin\")~ o << 'x'~ }"
    "fstream|std::basic_fstream<char|#include <fstream>\nvoid w(const char* n) { std::fstream io(n, std::ios::in | std::ios::out)~ io << 'x'~ }"
)
# What is no write: reads, look-ups, folders listed and made, names that
# only begin as a write's ("openhelppage", "linkcount").
set(nowrite "#include <fstream>\n#include <filesystem>\n#include <dirent.h>\n#include <sys/stat.h>\nint openhelppage(int);\nint linkcount(int);\nbool w(const char* n)\n{\n    std::ifstream in(n);\n    struct stat st {};\n    DIR* d = opendir(n);\n    if (d) closedir(d);\n    std::error_code e;\n    return in.good() && stat(n, &st) == 0 && std::filesystem::exists(n, e) &&\n           ::mkdir(n, 0700) == 0 && openhelppage(1) + linkcount(2) > 0;\n}\n")

# Writes each probe's source below folder and sets outvar to the sources.
function(writesafesaveprobes folder outvar)
  set(sources)
  foreach(probe IN LISTS safesaveprobes)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" parts "${probe}")
    string(REPLACE "~" ";" text "${CMAKE_MATCH_3}")
    file(CONFIGURE OUTPUT "${folder}/probes/${CMAKE_MATCH_1}.cpp" CONTENT "${text}\n" @ONLY)
    list(APPEND sources "${folder}/probes/${CMAKE_MATCH_1}.cpp")
  endforeach()
  file(CONFIGURE OUTPUT "${folder}/probes/nowrite.cpp" CONTENT "${nowrite}" @ONLY)
  list(APPEND sources "${folder}/probes/nowrite.cpp")
  # The safe save's own object may write.
  file(CONFIGURE OUTPUT "${folder}/src/common/memorystream.cpp"
       CONTENT "#include <cstdio>\n#include <unistd.h>\nint w(const char* a, const char* b) { return ::rename(a, b) + ::link(a, b); }\n" @ONLY)
  list(APPEND sources "${folder}/src/common/memorystream.cpp")
  set(${outvar} "${sources}" PARENT_SCOPE)
endfunction()
