# Every file the program writes goes through the one safe save, writewholefile
# of src/common/memorystream.cpp (a temporary file beside the target renamed
# over it, only ever over a regular file). The check looks at what the
# compiler made, not at the text of the sources: the functions each object
# of the program calls (nm's undefined symbols, demangled), and names every
# object but the safe save's own that calls one that opens, makes, links,
# renames, cuts or writes a file, or hands a command to a shell (the C
# library's, the C++ library's streams and file system, Qt's file, settings
# and picture writers). However a source spells it (a stream of wide
# characters, flags written as numbers, a name qualified or not, a string
# that holds "//"), the call is there. Files are read through
# readwholefile, or opened for reading through openforreading.
#   cmake -DNM=<nm> -DOBJECTS=<object|object|...> -P safesave_test.cmake
#   cmake -DNM=<nm> -DCOMPILER=<c++> [-DLAUNCHER=<ccache>] -DINCLUDES=<folder|...> -DPROBES=<scratch folder>
#         -P safesave_test.cmake
# The second compiles a probe object for each of eighteen spellings of a
# raw write and checks that each is named with what it calls, and that
# neither an object of reads and look-ups nor the safe save's own is.
cmake_minimum_required(VERSION 3.25)

# The one object that may write files itself.
set(saveobject "src/common/memorystream.cpp.o")

# C functions, by their whole names.
set(cwrites
  open open64 openat openat64 __open_2 __open64_2 __openat_2 __openat64_2 creat creat64
  fopen fopen64 freopen freopen64 tmpfile tmpfile64
  mkstemp mkstemp64 mkstemps mkstemps64 mkostemp mkostemp64 mkostemps mkostemps64
  rename renameat renameat2 link linkat symlink symlinkat truncate truncate64
  system popen execl execle execlp execv execve execvp execvpe posix_spawn posix_spawnp)
# C++ functions and classes, by the beginning of their names.
set(cxxwrites
  "std::basic_ofstream<"
  "std::basic_fstream<"
  "std::basic_filebuf<.*>::open\\("
  "std::__basic_file<.*>::(open|sys_open)\\("
  "std::filesystem::(copy|copy_file|copy_symlink|create_hard_link|create_symlink|create_directory_symlink|rename|resize_file)\\("
  "QFile::QFile\\("
  "QFile::open\\("
  "QFile::(resize|copy|rename|link)\\("
  "QFileDevice::resize\\("
  "QDir::rename\\("
  "QSaveFile::"
  "QTemporaryFile::"
  "QLockFile::"
  "QSettings::"
  "QImage::save\\("
  "QImageWriter::"
  "QPixmap::save\\("
  "QPicture::save\\("
  "QTextDocumentWriter::")

list(JOIN cwrites "|" cnames)
list(JOIN cxxwrites "|" cxxnames)

# The writes the objects call, "object: function" each, into outvar: every
# object but the safe save's.
function(namedwrites objects outvar)
  execute_process(COMMAND "${NM}" --undefined-only --demangle ${objects}
                  OUTPUT_VARIABLE listed ERROR_VARIABLE failed RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not list the objects' calls:\n${failed}")
  endif()
  # nm heads each object's lines with its name when it is given more than one.
  list(LENGTH objects count)
  set(object "")
  if(count EQUAL 1)
    set(object "${objects}")
  endif()
  string(REGEX MATCHALL "\n[^\n]+:\n|[ \t]+[Uw] (${cnames}|${cxxnames})[^\n]*" lines "\n${listed}")
  set(named)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\n(.+):\n$")
      set(object "${CMAKE_MATCH_1}")
      continue()
    endif()
    string(REGEX REPLACE "^[ \t]+[Uw] " "" symbol "${line}")
    if(NOT symbol MATCHES "^(${cnames})$" AND NOT symbol MATCHES "^(${cxxnames})")
      continue()  # a longer name that begins as one of them ("openhelppage")
    endif()
    string(LENGTH "${saveobject}" savelength)
    string(LENGTH "${object}" length)
    if(length GREATER_EQUAL savelength)
      math(EXPR from "${length} - ${savelength}")
      string(SUBSTRING "${object}" ${from} -1 tail)
      if(tail STREQUAL saveobject AND (length EQUAL savelength OR object MATCHES "/${saveobject}$"))
        continue()
      endif()
    endif()
    list(APPEND named "${object}: ${symbol}")
  endforeach()
  set(${outvar} "${named}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED NM)
  message(FATAL_ERROR "Give -DNM=<nm>.")
endif()

if(DEFINED OBJECTS)
  string(REPLACE "|" ";" objects "${OBJECTS}")
  list(FILTER objects INCLUDE REGEX "\\.o$")
  list(LENGTH objects count)
  if(count LESS 2)
    message(FATAL_ERROR "No objects to look at: build the program first.")
  endif()
  namedwrites("${objects}" found)
  if(found)
    list(LENGTH found written)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "${written} calls write files around the safe save; write them through writewholefile "
                        "(src/common/memorystream.h) instead:\n  ${shown}")
  endif()
  message(STATUS "Every file is written through the safe save: ${count} objects looked at.")
elseif(DEFINED PROBES)
  foreach(needed COMPILER INCLUDES)
    if(NOT DEFINED ${needed})
      message(FATAL_ERROR "Give -D${needed}=... with -DPROBES.")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${PROBES}")
  # Each write: its source and what the check must name it by.
  set(probes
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
  set(sources)
  set(expected)
  foreach(probe IN LISTS probes)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" parts "${probe}")
    set(name "${CMAKE_MATCH_1}")
    list(APPEND expected "${name}|${CMAKE_MATCH_2}")
    string(REPLACE "~" ";" text "${CMAKE_MATCH_3}")
    file(WRITE "${PROBES}/probes/${name}.cpp" "${text}\n")
    list(APPEND sources "${PROBES}/probes/${name}.cpp")
  endforeach()
  file(WRITE "${PROBES}/probes/nowrite.cpp" "${nowrite}")
  list(APPEND sources "${PROBES}/probes/nowrite.cpp")
  # The safe save's own object may write.
  file(WRITE "${PROBES}/src/common/memorystream.cpp"
       "#include <cstdio>\n#include <unistd.h>\nint w(const char* a, const char* b) { return ::rename(a, b) + ::link(a, b); }\n")
  list(APPEND sources "${PROBES}/src/common/memorystream.cpp")

  string(REPLACE "|" ";" includes "${INCLUDES}")
  list(TRANSFORM includes PREPEND "-I")
  # Two compiles at a time.
  set(objects)
  set(running)
  foreach(source IN LISTS sources)
    list(APPEND objects "${source}.o")
    list(APPEND running "${source}")
    list(LENGTH running pending)
    list(LENGTH sources total)
    list(LENGTH objects done)
    if(pending EQUAL 2 OR done EQUAL total)
      set(commands)
      foreach(one IN LISTS running)
        list(APPEND commands COMMAND ${LAUNCHER} "${COMPILER}" -std=c++20 -fPIC -O0 -w ${includes} -c "${one}" -o "${one}.o")
      endforeach()
      execute_process(${commands} RESULTS_VARIABLE results ERROR_VARIABLE failed)
      foreach(result IN LISTS results)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR "A probe did not compile:\n${failed}")
        endif()
      endforeach()
      set(running)
    endif()
  endforeach()

  namedwrites("${objects}" found)
  set(missing)
  foreach(row IN LISTS expected)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 symbol)
    set(hit FALSE)
    foreach(line IN LISTS found)
      if(line MATCHES "/probes/${name}\\.cpp\\.o: ${symbol}")
        set(hit TRUE)
      endif()
    endforeach()
    if(NOT hit)
      list(APPEND missing "${name} (as ${symbol})")
    endif()
  endforeach()
  set(wrong)
  foreach(line IN LISTS found)
    if(line MATCHES "/nowrite\\.cpp\\.o: |memorystream\\.cpp\\.o: ")
      list(APPEND wrong "${line}")
    endif()
  endforeach()
  if(missing OR wrong)
    list(JOIN missing "\n  " missingtext)
    list(JOIN wrong "\n  " wrongtext)
    list(JOIN found "\n  " foundtext)
    message(FATAL_ERROR "Not named:\n  ${missingtext}\nNamed though no write:\n  ${wrongtext}\n"
                        "The check named:\n  ${foundtext}")
  endif()
  list(LENGTH expected count)
  message(STATUS "Each of the ${count} writes was named with what it calls, nothing else.")
else()
  message(FATAL_ERROR "Give -DOBJECTS=<objects> or -DPROBES=<scratch folder>.")
endif()
