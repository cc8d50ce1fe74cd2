# Writes a C++ source that holds every file of a folder as bytes, for the seat server:
#   cmake -DFOLDER=... -DOUTPUT=... -P embed_files.cmake
# The table is builtInWebFiles() of src/host/seat/web_files.h.
file(GLOB files LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(name ${files})
  file(READ ${FOLDER}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
                       bytes "${bytes}")
  string(APPEND arrays "const uint8_t file${index}[${size} + 1] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", {file${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(source "// Made by cmake/embed_files.cmake from ${FOLDER}: do not edit.
#include \"host/seat/web_files.h\"

namespace vostrakane::host::seat {
namespace {
${arrays}const WebFile files[] = {
${entries}    {\"\", {}},
};
}  // namespace
std::span<const WebFile> builtInWebFiles() { return {files, sizeof files / sizeof files[0] - 1}; }
}  // namespace vostrakane::host::seat
")
# Written only when it changes, so that an unchanged page rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${source}")
  file(WRITE ${OUTPUT} "${source}")
endif()
