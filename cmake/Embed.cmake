# nuvro_embed_tree(ROOT DIR OUT_SOURCES var): embeds every file under DIR, plus the vendored
# files of NUVRO_WEB_VENDOR (name=path pairs, paths under node_modules/, installed by
# scripts/npm.sh), into the executable with .incbin and writes a C++ table of them sorted by
# name, returned by `webFiles()` in namespace server. Adding a file under DIR re-runs CMake
# (CONFIGURE_DEPENDS); editing one rebuilds the object.

set(nuvro_fontsource ${CMAKE_SOURCE_DIR}/node_modules/@fontsource)
set(NUVRO_WEB_VENDOR)
foreach(font IN ITEMS space-grotesk-latin-600 ibm-plex-sans-latin-600
                      ibm-plex-mono-latin-400 ibm-plex-mono-latin-500)
  string(REGEX REPLACE "-latin-[0-9]+$" "" family ${font})
  list(APPEND NUVRO_WEB_VENDOR
       "vendor/fonts/${font}.woff2=${nuvro_fontsource}/${family}/files/${font}-normal.woff2")
endforeach()

function(nuvro_embed_tree)
  cmake_parse_arguments(E "" "ROOT;OUT_SOURCES" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${E_ROOT} ${E_ROOT}/*)
  set(names ${files})
  list(TRANSFORM files PREPEND ${E_ROOT}/ OUTPUT_VARIABLE paths)
  foreach(pair IN LISTS NUVRO_WEB_VENDOR)
    string(REGEX MATCH "^([^=]+)=(.+)$" unused "${pair}")
    if(NOT EXISTS "${CMAKE_MATCH_2}")
      message(FATAL_ERROR "${CMAKE_MATCH_2} is missing: run scripts/npm.sh")
    endif()
    if("${CMAKE_MATCH_1}" IN_LIST names)
      message(FATAL_ERROR "${CMAKE_MATCH_1} is both under ${E_ROOT} and vendored")
    endif()
    list(APPEND names "${CMAKE_MATCH_1}")
    list(APPEND paths "${CMAKE_MATCH_2}")
  endforeach()
  set(sorted ${names})
  list(SORT sorted)

  set(asm "    .section .rodata\n")
  set(decls "")
  set(table "")
  set(i 0)
  foreach(name IN LISTS sorted)
    list(FIND names "${name}" at)
    list(GET paths ${at} path)
    set(sym nuvro_web_${i})
    string(APPEND asm "    .balign 16\n    .globl ${sym}\n    .hidden ${sym}\n${sym}:\n"
                      "    .incbin \"${path}\"\n    .globl ${sym}_end\n    .hidden ${sym}_end\n"
                      "${sym}_end:\n")
    string(APPEND decls "extern \"C\" const char ${sym}[], ${sym}_end[];\n")
    string(APPEND table "    {\"${name}\", {${sym}, static_cast<size_t>(${sym}_end - ${sym})}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm "    .section .note.GNU-stack,\"\",@progbits\n")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  file(CONFIGURE OUTPUT ${dir}/web_files.S CONTENT "${asm}")
  file(CONFIGURE OUTPUT ${dir}/web_files.cc CONTENT
"// Generated from the interface folder; do not edit.
#include \"server/web_files.h\"

${decls}
namespace server {
namespace {

const httpd::EmbeddedFile kFiles[] = {
${table}};

}  // namespace

std::span<const httpd::EmbeddedFile> webFiles() { return kFiles; }

}  // namespace server
")
  set_source_files_properties(${dir}/web_files.S PROPERTIES OBJECT_DEPENDS "${paths}")
  set(${E_OUT_SOURCES} ${dir}/web_files.S ${dir}/web_files.cc PARENT_SCOPE)
endfunction()
