# Every file the program writes goes through the one safe save, writewholefile
# of src/common/memorystream.cpp (a temporary file beside the target renamed
# over it, only ever over a regular file). That file is the only one of the
# program's sources that may write a file itself; a raw write anywhere else
# under src/ or app/ (a rename, an open for writing, a stdio or stream file,
# Qt's file writers, a temporary file of the C library, a copy) is named
# here, with its file and line, and fails the run.
#   cmake -DSOURCES=<source root> -P safesave_test.cmake
#   cmake -DPROBES=<scratch folder> -P safesave_test.cmake
# The second writes a probe file for every spelling of a raw write and one of
# spellings that are none, and checks that exactly the former are named.
cmake_minimum_required(VERSION 3.25)

set(savefiles src/common/memorystream.cpp)

# What a raw write looks like.
set(rawwrites
  "(^|[^A-Za-z0-9_])rename(at2?)?[ \t]*\\("
  "O_(WRONLY|RDWR|CREAT|TRUNC|APPEND)"
  "(^|[^A-Za-z0-9_])f(re)?open[ \t]*\\("
  "(^|[^A-Za-z0-9_])(o|)fstream"
  "QSaveFile"
  "QTemporaryFile"
  "(QIODevice|QIODeviceBase|QFile)::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)"
  "(QFile|QDir)::(copy|rename|link)"
  "(^|[^A-Za-z0-9_])mko?stemps?[ \t]*\\("
  "(^|[^A-Za-z0-9_])creat[ \t]*\\("
  "(^|[^A-Za-z0-9_])copy_file"
)

include("${CMAKE_CURRENT_LIST_DIR}/sourcelines.cmake")
set(sourceglobs "src/*.cpp" "src/*.h" "app/*.cpp" "app/*.h")

if(DEFINED SOURCES)
  patternlinesbelow("${SOURCES}" sourceglobs savefiles rawwrites found)
  if(found)
    list(LENGTH found count)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "${count} files written around the safe save; write them through writewholefile "
                        "(src/common/memorystream.h) instead:\n  ${shown}")
  endif()
  message(STATUS "Every file is written through the safe save.")
elseif(DEFINED PROBES)
  file(REMOVE_RECURSE "${PROBES}")
  set(writes
    "::rename(temp.c_str(), name.c_str())"
    "std::rename(a, b)"
    "renameat2(AT_FDCWD, a, AT_FDCWD, b, 0)"
    "QFile::rename(a, b)"
    "file.rename(name)"
    "int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644)"
    "int fd = open(name, O_RDWR)"
    "FILE* f = fopen(name, \"wb\")"
    "freopen(name, \"w\", stdout)"
    "std::ofstream out(name)"
    "std::fstream io(name)"
    "QSaveFile file(name)"
    "QTemporaryFile temp"
    "file.open(QIODevice::WriteOnly)"
    "file.open(QFile::ReadWrite | QFile::Truncate)"
    "QFile::copy(a, b)"
    "const int fd = mkstemp(pattern)"
    "mkostemp(pattern, O_CLOEXEC)"
    "creat(name, 0644)"
    "std::filesystem::copy_file(a, b)"
  )
  writeprobes("${PROBES}" src/probes write writes expected)
  # What is no write: the safe save, reads, names that only look alike, a
  # comment, a folder made, and the safe save's own file.
  file(WRITE "${PROBES}/src/probes/nowrite.cpp" [=[
writewholefile(name, bytes, &error);
stream.savetofile(name, &error);
readwholefile(name, bytes);
int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
std::ifstream in(name);
file.open(QIODevice::ReadOnly);
DIR* dir = fdopendir(copy);
renameblock(3);
mkdtemp(pattern.data());
// ::rename(a, b) and fopen(name, "w") said in a comment
]=])
  foreach(savefile IN LISTS savefiles)
    file(WRITE "${PROBES}/${savefile}" "::rename(temp.c_str(), filename.c_str());\n")
  endforeach()
  patternlinesbelow("${PROBES}" sourceglobs savefiles rawwrites found)
  expectnamed(found expected "raw writes")
else()
  message(FATAL_ERROR "Give -DSOURCES=<source root> or -DPROBES=<scratch folder>.")
endif()
