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
#   cmake -DNM=<nm> -DPROBEOBJECTS=<object|object|...> -P safesave_test.cmake
# The second looks at the probe objects the test build compiled
# (safesaveprobes.cmake), one for each of eighteen spellings of a raw write,
# and checks that each is named with what it calls, and that neither an
# object of reads and look-ups nor the safe save's own is.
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
elseif(DEFINED PROBEOBJECTS)
  # The probes are compiled with the tests (the target safesave_probes of
  # tests/CMakeLists.txt, from tests/cmake/safesaveprobes.cmake): here only
  # what the check names in them is looked at.
  include("${CMAKE_CURRENT_LIST_DIR}/safesaveprobes.cmake")
  string(REPLACE "|" ";" objects "${PROBEOBJECTS}")
  set(expected)
  foreach(probe IN LISTS safesaveprobes)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|" parts "${probe}")
    list(APPEND expected "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
  endforeach()
  list(LENGTH objects count)
  list(LENGTH safesaveprobes wanted)
  math(EXPR wanted "${wanted} + 2")
  if(NOT count EQUAL wanted)
    message(FATAL_ERROR "${count} probe objects where ${wanted} were made: build the tests first.")
  endif()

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
  message(FATAL_ERROR "Give -DOBJECTS=<objects> or -DPROBEOBJECTS=<probe objects>.")
endif()
