# tamsel_library(NAME DIRS dir... LIBS lib...)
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
function(tamsel_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    get_filename_component(leaf ${dir} NAME)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${leaf} SYMBOLIC)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(has_cpp FALSE)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()
