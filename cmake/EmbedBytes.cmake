# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol -P EmbedBytes.cmake
# Writes a C++ source holding the bytes of INPUT as the array NAME and its
# size as NAMEsize, so that a resource kept as a file is built into a library.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Generated from ${INPUT} by cmake/EmbedBytes.cmake; do not edit.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const size_t ${NAME}size;\n"
  "const unsigned char ${NAME}[] = {\n    ${bytes}0};\n"
  "const size_t ${NAME}size = ${size};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
