# The fence as the build meets it: a small project of one tamsel_library per
# layer, each holding a source whose include of the layer above it would be
# found by the compiler, must fail to build, naming every one; with those
# includes taken out the same tree passes.
#   cmake -DSOURCE=<source tree> -DWORK=<scratch folder> -DGENERATOR=<generator> -DCOMPILER=<c++ compiler>
#         -P layerfencebuild_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/TamselLayers.cmake)

file(REMOVE_RECURSE ${WORK})
set(project "cmake_minimum_required(VERSION 3.25)\nproject(layerfenceprobe LANGUAGES CXX)\n")
string(APPEND project "include(${SOURCE}/cmake/TamselLibrary.cmake)\n")
foreach(layer IN LISTS tamsel_layers)
  tamsel_layer_folder(${layer} folder)
  file(WRITE ${WORK}/${folder}/x.h "#pragma once\ninline int ${layer}value() { return 1; }\n")
endforeach()
set(probes)
foreach(layer IN LISTS tamsel_layers)
  tamsel_layer_folder(${layer} folder)
  if(layer STREQUAL "app")
    continue()
  endif()
  # The next layer up that this one does not stand on.
  tamsel_layer_sees(${layer} seen)
  list(FIND tamsel_layers ${layer} position)
  list(SUBLIST tamsel_layers ${position} -1 higher)
  list(REMOVE_ITEM higher ${seen})
  list(GET higher 0 target)
  tamsel_layer_folder(${target} targetfolder)
  cmake_path(RELATIVE_PATH targetfolder BASE_DIRECTORY ${folder} OUTPUT_VARIABLE rel)
  file(WRITE ${WORK}/${folder}/probe.cpp "#include \"${rel}/x.h\"\nint probe${layer}() { return ${target}value(); }\n")
  if(NOT EXISTS ${WORK}/${folder}/${rel}/x.h)
    message(FATAL_ERROR "the probe of ${layer} includes nothing the compiler would find")
  endif()
  list(APPEND probes "${folder}/probe.cpp: includes \"${rel}/x.h\" of ${target}")
  string(APPEND project "tamsel_library(probe_${layer} DIRS ${folder})\n")
endforeach()
file(WRITE ${WORK}/CMakeLists.txt "${project}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK} -B ${WORK}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${COMPILER}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the probe project does not configure:\n${out}${err}")
endif()
if(GENERATOR MATCHES "Ninja")
  set(keepgoing -k 0)
else()
  set(keepgoing -k)
endif()

# Two compiles at a time: the tests run side by side, a job per core, and
# this build is one of them.
set(jobs --parallel 2)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build ${jobs} -- ${keepgoing}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the build of upward includes succeeded:\n${out}${err}")
endif()
set(missed)
foreach(probe IN LISTS probes)
  string(FIND "${out}${err}" "${probe}" at)
  if(at EQUAL -1)
    list(APPEND missed "${probe}")
  endif()
endforeach()
if(missed)
  string(REPLACE ";" "\n" missed "${missed}")
  message(FATAL_ERROR "the build did not refuse:\n${missed}\nit said:\n${out}${err}")
endif()

# Without them every fence lets its layer through and a library builds (one
# stands for all: each compile costs time and shows nothing more).
set(targets probe_model)
foreach(layer IN LISTS tamsel_layers)
  if(NOT layer STREQUAL "app")
    tamsel_layer_folder(${layer} folder)
    file(WRITE ${WORK}/${folder}/probe.cpp "#include \"${layer}/x.h\"\nint probe${layer}() { return ${layer}value(); }\n")
    list(APPEND targets probe_${layer}_layerfence)
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build ${jobs} --target ${targets}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build without upward includes failed:\n${out}${err}")
endif()
list(LENGTH probes count)
message(STATUS "${count} layers: each upward include refused by the build, the tree without them let through")
