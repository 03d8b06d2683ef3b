# SPDX-License-Identifier: Apache-2.0
# Writes OUT, a C++ file that holds every file of DIR (FILES, relative to DIR) as a byte array in
# the table that WebAssets.h declares. index.html is served as "/".
set(arrays "")
set(table "")
set(count 0)
foreach(name IN LISTS FILES)
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
         bytes "${bytes}")
  get_filename_component(ext ${name} LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "no content type for ${name}")
  endif()
  if(name STREQUAL "index.html")
    set(path "/")
  else()
    set(path "/${name}")
  endif()
  string(APPEND arrays "const unsigned char kFile${count}[] = {\n    ${bytes}0};\n")
  string(APPEND table "    {\"${path}\", \"${type}\", kFile${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from shell/serve/web/ by EmbedAssets.cmake; do not edit.
#include \"WebAssets.h\"

namespace shell::serve {
namespace {
${arrays}}  // namespace

const WebAsset kWebAssets[] = {
${table}};
const std::size_t kWebAssetCount = ${count};

}  // namespace shell::serve
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
