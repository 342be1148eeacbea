# The include fence of one layer, run as the build runs it:
#   cmake -DLAYER=<layer> -DWORK=<scratch folder> -DSCRIPT=<cmake/TamselLayers.cmake> -P layerfence_test.cmake
# In a scratch tree, one probe source per spelling and per layer the layer
# does not stand on, each including that layer's header; the check must
# name every probe. Then the same spellings of every layer it does stand on
# (itself included), which the check must let through.
cmake_minimum_required(VERSION 3.25)
include(${SCRIPT})

# The spellings: where the probe sits (the layer's folder, or a folder below
# it) and the line it holds. @T@ is the target layer, @TF@ its folder from
# the root, @L@ the probe's own layer, @REL@ the target folder seen from the
# probe's folder (_BS with backslashes, _DS with doubled slashes, _UC in upper
# case), @UP@ the root seen from there, @ABS@ the root.
set(spellings
  [=[top|#include "@T@/x.h"]=]
  [=[top|#include <@T@/x.h>]=]
  [=[top|#include "@REL@/x.h"]=]
  [=[top|#include "./@REL@/x.h"]=]
  [=[top|#include "@REL_DS@//x.h"]=]
  [=[top|#include "@REL_BS@\x.h"]=]
  [=[top|#include "@REL_UC@/x.h"]=]
  [=[top|#include "@L@/../@T@/x.h"]=]
  [=[top|#include "@UP@/@TF@/x.h"]=]
  [=[top|#include "@ABS@/@TF@/x.h"]=]
  [=[top|#include "src/@T@/x.h"]=]
  [=[top|  #  include	<@T@//./x.h>]=]
  [=[top|#include"@T@/sub/../x.h" // no blank after include]=]
  [=[top|#include_next <@T@/x.h>]=]
  [=[top|#import "@REL@/x.h"]=]
  [=[sub|#include "@REL@/x.h"]=]
  [=[sub|#include "@UP@/@TF@/x.h"]=]
  [=[sub|#include "@T@/x.h"]=]
  [=[sub|#include "..//.//@REL@/x.h"]=]
)

# Writes one probe per spelling and target into the tree at root; the probes'
# paths from the root go to outvar.
function(writeprobes root layer targets outvar)
  tamsel_layer_folder(${layer} ownfolder)
  set(written)
  foreach(target IN LISTS targets)
    tamsel_layer_folder(${target} targetfolder)
    set(row 0)
    foreach(spelling IN LISTS spellings)
      math(EXPR row "${row} + 1")
      string(REGEX MATCH "^([a-z]+)\\|(.*)$" parts "${spelling}")
      set(place ${CMAKE_MATCH_1})
      set(line "${CMAKE_MATCH_2}")
      set(folder ${ownfolder})
      if(place STREQUAL "sub")
        set(folder ${ownfolder}/sub)
      endif()
      cmake_path(RELATIVE_PATH targetfolder BASE_DIRECTORY ${folder} OUTPUT_VARIABLE rel)
      cmake_path(RELATIVE_PATH root BASE_DIRECTORY ${root}/${folder} OUTPUT_VARIABLE up)
      string(REGEX REPLACE "/$" "" rel "${rel}")
      string(REGEX REPLACE "/$" "" up "${up}")
      if(rel STREQUAL "")
        set(rel .)
      endif()
      string(REPLACE "/" "\\" relbs "${rel}")
      string(REPLACE "/" "//" relds "${rel}")
      string(TOUPPER "${rel}" reluc)
      foreach(pair "REL_BS@;${relbs}" "REL_DS@;${relds}" "REL_UC@;${reluc}" "REL@;${rel}" "UP@;${up}"
                   "ABS@;${root}" "TF@;${targetfolder}" "T@;${target}" "L@;${layer}")
        list(GET pair 0 key)
        list(GET pair 1 value)
        string(REPLACE "@${key}" "${value}" line "${line}")
      endforeach()
      set(probe ${folder}/probe_${target}_${row}.cpp)
      file(WRITE ${root}/${probe} "// ${spelling}\n${line}\n")
      list(APPEND written ${probe})
    endforeach()
  endforeach()
  set(${outvar} ${written} PARENT_SCOPE)
endfunction()

function(runcheck root outresult outtext)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTAMSEL_ROOT=${root} -DTAMSEL_LAYER=${LAYER} -P ${SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${outresult} "${result}" PARENT_SCOPE)
  set(${outtext} "${out}${err}" PARENT_SCOPE)
endfunction()

if(NOT LAYER IN_LIST tamsel_layers)
  message(FATAL_ERROR "${LAYER} is no layer")
endif()
tamsel_layer_sees(${LAYER} seen)
set(above ${tamsel_layers})
list(REMOVE_ITEM above ${seen})

# Refused: every spelling of every layer the layer does not stand on.
set(root ${WORK}/refused)
file(REMOVE_RECURSE ${root})
writeprobes(${root} ${LAYER} "${above}" probes)
if(probes)
  runcheck(${root} result text)
  if(result EQUAL 0)
    message(FATAL_ERROR "the check let every probe of ${LAYER} through:\n${text}")
  endif()
  set(missed)
  foreach(probe IN LISTS probes)
    string(FIND "${text}" "${probe}: includes " at)
    if(at EQUAL -1)
      file(READ ${root}/${probe} content)
      list(APPEND missed "${probe}: ${content}")
    endif()
  endforeach()
  list(LENGTH probes count)
  if(missed)
    string(REPLACE ";" "\n" missed "${missed}")
    message(FATAL_ERROR "not refused:\n${missed}\nthe check said:\n${text}")
  endif()
  string(REPLACE ";" ", " above "${above}")
  message(STATUS "${LAYER}: ${count} probes of ${above}, every one refused")
endif()

# Let through: the same spellings of every layer it stands on.
set(root ${WORK}/allowed)
file(REMOVE_RECURSE ${root})
writeprobes(${root} ${LAYER} "${seen}" probes)
runcheck(${root} result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused includes ${LAYER} may make:\n${text}")
endif()
list(LENGTH probes count)
string(REPLACE ";" ", " seen "${seen}")
message(STATUS "${LAYER}: ${count} probes of ${seen}, every one let through")
