# The layers and the include fence between them.
#
# Each layer lives in one folder (src/<layer>, the program's start-up in app/)
# and stands on the layers named in its row; it may include its own headers
# and those of every layer it stands on, directly or through another, and
# nothing else of the layers. tamsel_library runs the check below over every
# folder it collects before any of them is compiled, so a source that reaches
# up (or sideways) stops the build, however the include is spelled: through
# an include root ("formats/x.h", <formats/x.h>), beside the including file
# ("../formats/x.h", "../../shell/x.h"), or with "./", "..", doubled slashes,
# backslashes, "src/" or an absolute path on the way, and by #include_next or
# #import as well.
#
# Run as a script it checks one layer, or every layer:
#   cmake -DTAMSEL_ROOT=<source tree> [-DTAMSEL_LAYER=<layer>] [-DTAMSEL_STAMP=<file>]
#         -P cmake/TamselLayers.cmake
# It names each include that breaks the rule and fails; on success it touches
# the stamp file, which is what the build waits for.

cmake_policy(VERSION 3.25)
set(tamsel_layers_script ${CMAKE_CURRENT_LIST_FILE})

# From the bottom up. A layer's row names the layers it stands on, as its
# library links theirs.
set(tamsel_layers common platform model formats assembler uibase controls blockwindows shell app)
set(tamsel_layer_on_common)
set(tamsel_layer_on_platform common)
set(tamsel_layer_on_model platform)
set(tamsel_layer_on_formats model)
set(tamsel_layer_on_assembler formats)
set(tamsel_layer_on_uibase formats)
set(tamsel_layer_on_controls uibase)
set(tamsel_layer_on_blockwindows controls)
set(tamsel_layer_on_shell blockwindows assembler)
set(tamsel_layer_on_app shell)

set(tamsel_layer_sources_regex "\\.(h|hh|hpp|inc|c|cc|cpp|cxx)$")

# The layer itself and every layer below it that it stands on.
function(tamsel_layer_sees layer outvar)
  set(seen ${layer})
  set(pending ${tamsel_layer_on_${layer}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND pending ${tamsel_layer_on_${next}})
    endif()
  endwhile()
  set(${outvar} ${seen} PARENT_SCOPE)
endfunction()

# The folder of a layer below the source tree.
function(tamsel_layer_folder layer outvar)
  if(layer STREQUAL "app")
    set(${outvar} app PARENT_SCOPE)
  else()
    set(${outvar} src/${layer} PARENT_SCOPE)
  endif()
endfunction()

# The layer a path inside the source tree (relative to it, normalised) lies
# in; empty outside every layer.
function(_tamsel_layer_of_treepath path outvar)
  string(TOLOWER "${path}" path)
  set(layer "")
  if(path MATCHES "^app(/|$)")
    set(layer app)
  elseif(path MATCHES "^src/([^/]+)(/|$)")
    set(name ${CMAKE_MATCH_1})
    if(NOT name STREQUAL "app" AND name IN_LIST tamsel_layers)
      set(layer ${name})
    endif()
  endif()
  set(${outvar} "${layer}" PARENT_SCOPE)
endfunction()

# The layers an include may reach: the file beside the including one, as the
# compiler tries first for quotes, and the spelling read from an include
# root, with any climb out of a folder and a leading "src/" taken off. A
# spelling that the compiler would not find today still names the layer it
# means, and is refused for it.
function(tamsel_include_layers root file spelled outvar)
  string(REPLACE "\\" "/" spelled "${spelled}")
  set(layers)
  if(IS_ABSOLUTE "${spelled}")
    set(beside "${spelled}")
  else()
    get_filename_component(folder "${file}" DIRECTORY)
    set(beside "${folder}/${spelled}")
  endif()
  cmake_path(NORMAL_PATH beside)
  cmake_path(RELATIVE_PATH beside BASE_DIRECTORY "${root}" OUTPUT_VARIABLE inside)
  if(NOT inside MATCHES "^\\.\\.(/|$)")
    _tamsel_layer_of_treepath("${inside}" layer)
    list(APPEND layers ${layer})
  endif()
  if(NOT IS_ABSOLUTE "${spelled}")
    set(rooted "${spelled}")
    cmake_path(NORMAL_PATH rooted)
    while(rooted MATCHES "^\\.\\.?/(.*)$")
      set(rooted "${CMAKE_MATCH_1}")
    endwhile()
    string(TOLOWER "${rooted}" rooted)
    string(REGEX REPLACE "^src/" "" rooted "${rooted}")
    string(REGEX REPLACE "/.*$" "" first "${rooted}")
    if(first IN_LIST tamsel_layers)
      list(APPEND layers ${first})
    endif()
  endif()
  list(REMOVE_DUPLICATES layers)
  set(${outvar} ${layers} PARENT_SCOPE)
endfunction()

# Every include of the layer's sources that reaches a layer it does not
# stand on, one line each.
function(tamsel_check_layer root layer outvar)
  cmake_path(NORMAL_PATH root)
  string(REGEX REPLACE "/$" "" root "${root}")
  tamsel_layer_sees(${layer} seen)
  string(REPLACE ";" "|" seen_alternatives "${seen}")
  tamsel_layer_folder(${layer} folder)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/${folder}/*")
  list(FILTER files INCLUDE REGEX "${tamsel_layer_sources_regex}")
  list(SORT files)
  set(problems)
  foreach(file IN LISTS files)
    file(READ "${file}" text)
    # Line by line would split at a ";" of the text; the directives are
    # found in the whole text, each after a line's start.
    string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*(include|include_next|import)[ \t]*[<\"][^>\"\n]*[>\"]" directives
           "${text}")
    foreach(directive IN LISTS directives)
      string(REGEX MATCH "[<\"]([^>\"\n]*)[>\"]" spelling "${directive}")
      set(spelled "${CMAKE_MATCH_1}")
      tamsel_include_layers("${root}" "${file}" "${spelled}" reached)
      foreach(target IN LISTS reached)
        if(NOT target IN_LIST seen)
          file(RELATIVE_PATH shown "${root}" "${file}")
          set(allowed ${tamsel_layers})
          list(FILTER allowed INCLUDE REGEX "^(${seen_alternatives})$")
          string(REPLACE ";" ", " allowed "${allowed}")
          list(APPEND problems "${shown}: includes ${spelling} of ${target}, but ${layer} sees only ${allowed}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${outvar} "${problems}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT TAMSEL_ROOT)
    message(FATAL_ERROR "TAMSEL_ROOT names the source tree to check")
  endif()
  if(TAMSEL_LAYER)
    set(checked ${TAMSEL_LAYER})
  else()
    set(checked ${tamsel_layers})
  endif()
  set(count 0)
  foreach(layer IN LISTS checked)
    if(NOT layer IN_LIST tamsel_layers)
      message(FATAL_ERROR "${layer} is no layer: the layers are ${tamsel_layers}")
    endif()
    tamsel_check_layer("${TAMSEL_ROOT}" ${layer} problems)
    foreach(problem IN LISTS problems)
      message(NOTICE "${problem}")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  if(count GREATER 0)
    message(FATAL_ERROR "${count} include(s) reach a layer above or beside the including one")
  endif()
  if(TAMSEL_STAMP)
    file(TOUCH "${TAMSEL_STAMP}")
  endif()
endif()
