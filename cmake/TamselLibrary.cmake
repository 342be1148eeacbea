# tamsel_library(NAME DIRS dir... LIBS lib... [APART dir SEES path...])
# Collects every source below the given folders into one static library, so
# that a new module only needs its files in the right folder. A layer that has
# no sources yet becomes an interface library that carries its links.
#
# The layers are kept apart by include folders: each library publishes an
# include root of its own (build/include/NAME) holding links to its folders
# only (src/model as "model", ...). A library sees its own folders and, through
# the libraries it links, those of the layers below it; a header of a layer
# above (a model source including "shell/...") is not found and the build
# fails.
#
# APART names one of the folders whose sources see less than the rest of the
# library: they are compiled with an include root of their own that holds only
# the SEES paths (folders or single headers below src/, linked under the same
# names), so an include of anything else is not found and the build fails.
# The layers the library links stay in sight; the objects go into the library,
# and users of the library see all of its folders.
#
# Include roots keep a header out of sight, but not a spelling that climbs out
# of the including file's folder ("../formats/x.h"), and a library of several
# layers shows them all to each other. So before anything of the library is
# compiled, each of its folders (each a layer of cmake/TamselLayers.cmake) has
# its includes checked against the layer table, and an include of a layer
# above or beside stops the build.
include(${CMAKE_CURRENT_LIST_DIR}/TamselLayers.cmake)

function(tamsel_library name)
  cmake_parse_arguments(ARG "" "APART" "DIRS;LIBS;SEES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  # Made afresh, so that a folder a library no longer holds is not seen.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  set(sources)
  set(apartsources)
  set(fencestamps)
  foreach(dir IN LISTS ARG_DIRS)
    get_filename_component(leaf ${dir} NAME)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${leaf} SYMBOLIC)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    tamsel_layer_folder(${leaf} layerfolder)
    if(NOT leaf IN_LIST tamsel_layers OR NOT dir STREQUAL layerfolder)
      message(FATAL_ERROR "${dir} is no layer folder of cmake/TamselLayers.cmake: add its row there")
    endif()
    set(stamp ${CMAKE_BINARY_DIR}/layerfence/${leaf}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DTAMSEL_ROOT=${CMAKE_SOURCE_DIR} -DTAMSEL_LAYER=${leaf} -DTAMSEL_STAMP=${stamp}
              -P ${tamsel_layers_script}
      DEPENDS ${found} ${tamsel_layers_script}
      COMMENT "Checking the includes of ${dir} against the layers"
      VERBATIM)
    list(APPEND fencestamps ${stamp})
    if(ARG_APART AND dir STREQUAL ARG_APART)
      list(APPEND apartsources ${found})
    else()
      list(APPEND sources ${found})
    endif()
  endforeach()
  set(has_cpp FALSE)
  foreach(src IN LISTS sources apartsources)
    if(src MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  add_custom_target(${name}_layerfence DEPENDS ${fencestamps})
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
  add_dependencies(${name} ${name}_layerfence)
  if(apartsources)
    get_filename_component(leaf ${ARG_APART} NAME)
    set(apart ${name}_${leaf})
    set(apartroot ${CMAKE_BINARY_DIR}/include/${apart})
    file(REMOVE_RECURSE ${apartroot})
    file(MAKE_DIRECTORY ${apartroot})
    foreach(path IN LISTS ARG_SEES)
      string(REGEX REPLACE "^src/" "" inside ${path})
      get_filename_component(parent ${apartroot}/${inside} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${apartroot}/${inside} SYMBOLIC)
    endforeach()
    add_library(${apart} OBJECT ${apartsources})
    add_dependencies(${apart} ${name}_layerfence)
    target_include_directories(${apart} PRIVATE ${apartroot})
    # The layers below stay in sight; the objects link through the library.
    target_link_libraries(${apart} PRIVATE ${ARG_LIBS})
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${apart}>)
  endif()
endfunction()
