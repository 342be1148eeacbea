# The lines of source files that match any of a list of patterns, for the
# checks that name every line of a kind in a tree (boundedwaits_test.cmake:
# raw waits in the tests). What a // comment says does not count.

# The matching lines of one source, "name:line: text" each, into outvar;
# patterns names the list of patterns (extended regular expressions, no ";").
function(patternlinesof file name patterns outvar)
  file(READ "${file}" content)
  # Most sources hold none: only those that do are read line by line.
  set(any FALSE)
  foreach(pattern IN LISTS ${patterns})
    string(REGEX REPLACE "^\\(\\^\\|[^)]*\\)" "" unanchored "${pattern}")
    if(content MATCHES "${unanchored}")
      set(any TRUE)
      break()
    endif()
  endforeach()
  if(NOT any)
    set(${outvar} "" PARENT_SCOPE)
    return()
  endif()
  # Lines as a list: the characters a list treats apart are masked first.
  string(REPLACE "\\" "/" content "${content}")
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(found)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(pattern IN LISTS ${patterns})
      if(code MATCHES "${pattern}")
        string(STRIP "${line}" shown)
        list(APPEND found "${name}:${number}: ${shown}")
        break()
      endif()
    endforeach()
  endforeach()
  set(${outvar} "${found}" PARENT_SCOPE)
endfunction()

# The matching lines of every source below root that one of the globs
# (relative to root) takes, but the files of except (relative as well), in
# the order of their names, into outvar; globs, except and patterns name
# lists.
function(patternlinesbelow root globs except patterns outvar)
  set(absolute)
  foreach(glob IN LISTS ${globs})
    list(APPEND absolute "${root}/${glob}")
  endforeach()
  file(GLOB_RECURSE sources RELATIVE "${root}" ${absolute})
  list(SORT sources)
  set(all)
  foreach(name IN LISTS sources)
    if(NOT name IN_LIST ${except})
      patternlinesof("${root}/${name}" "${name}" ${patterns} found)
      list(APPEND all ${found})
    endif()
  endforeach()
  set(${outvar} "${all}" PARENT_SCOPE)
endfunction()

# The probes of such a check: for every line of the list lines a source
# root/folder/stemNN.cpp that holds it in a function, and into outvar the
# entry the check gives for it, "folder/stemNN.cpp:5: line;".
function(writeprobes root folder stem lines outvar)
  set(expected)
  set(number 0)
  foreach(line IN LISTS ${lines})
    math(EXPR number "${number} + 1")
    # Two digits, so that the files sort in the order of the list.
    set(label ${number})
    if(number LESS 10)
      set(label 0${number})
    endif()
    file(WRITE "${root}/${folder}/${stem}${label}.cpp" "#include <x>\n\nvoid f()\n{\n    ${line};\n}\n")
    # As the check shows a line: the characters a list treats apart masked.
    string(REPLACE ";" "," shown "${line};")
    string(REPLACE "[" "(" shown "${shown}")
    string(REPLACE "]" ")" shown "${shown}")
    list(APPEND expected "${folder}/${stem}${label}.cpp:5: ${shown}")
  endforeach()
  set(${outvar} "${expected}" PARENT_SCOPE)
endfunction()

# Stops unless the check named (the list foundlist) exactly what it should
# have (expectedlist); says how many of what (a plural: "raw waits") it named
# otherwise.
function(expectnamed foundlist expectedlist what)
  if(NOT "${${foundlist}}" STREQUAL "${${expectedlist}}")
    list(JOIN ${expectedlist} "\n  " wanted)
    list(JOIN ${foundlist} "\n  " named)
    message(FATAL_ERROR "The check named\n  ${named}\nand should have named\n  ${wanted}")
  endif()
  list(LENGTH ${foundlist} count)
  message(STATUS "Each of the ${count} ${what} was named, nothing else.")
endfunction()
