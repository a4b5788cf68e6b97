# nuvro_embed_tree(ROOT DIR FUNCTION name OUT var): embeds every file under DIR into the
# executable with .incbin and writes a C++ table of them, returned by `name()` in namespace
# server. Adding a file re-runs CMake (CONFIGURE_DEPENDS); editing one rebuilds the object.
function(nuvro_embed_tree)
  cmake_parse_arguments(E "" "ROOT;OUT_SOURCES" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${E_ROOT} ${E_ROOT}/*)
  list(SORT files)
  set(asm "    .section .rodata\n")
  set(decls "")
  set(table "")
  set(i 0)
  foreach(rel IN LISTS files)
    set(sym nuvro_web_${i})
    string(APPEND asm "    .balign 16\n    .globl ${sym}\n    .hidden ${sym}\n${sym}:\n"
                      "    .incbin \"${E_ROOT}/${rel}\"\n    .globl ${sym}_end\n    .hidden ${sym}_end\n"
                      "${sym}_end:\n")
    string(APPEND decls "extern \"C\" const char ${sym}[], ${sym}_end[];\n")
    string(APPEND table "    {\"${rel}\", {${sym}, static_cast<size_t>(${sym}_end - ${sym})}},\n")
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
  list(TRANSFORM files PREPEND ${E_ROOT}/)
  set_source_files_properties(${dir}/web_files.S PROPERTIES OBJECT_DEPENDS "${files}")
  set(${E_OUT_SOURCES} ${dir}/web_files.S ${dir}/web_files.cc PARENT_SCOPE)
endfunction()
