# quillane_embed_assets(TARGET name DIST_DIR dir ICON png [DEPENDS files-or-stamps...])
#
# Adds the library target `name`, which defines quillane::assets::embedded()
# (declared in platform/assets/assets.hpp) from every file under DIST_DIR, with
# ICON (a 32x32 PNG) as the default window icon. DIST_DIR need not exist at
# configure time: when another custom command produces it, pass that
# command's outputs (or its stamp file) in DEPENDS and the table is rebuilt
# after it. For a folder kept in the source tree, pass its files.
#
# It is an object library: its code always enters the target that links it,
# so the link order against the libraries that call embedded() (which come
# later on the line, through other static libraries) does not matter.
include_guard(GLOBAL)

function(quillane_embed_assets)
  cmake_parse_arguments(ARG "" "TARGET;DIST_DIR;ICON" "DEPENDS" ${ARGN})
  foreach(required IN ITEMS TARGET DIST_DIR ICON)
    if(NOT ARG_${required})
      message(FATAL_ERROR "quillane_embed_assets: ${required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillane_embed_assets: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_table.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND quillane-embed --dist ${ARG_DIST_DIR} --icon ${ARG_ICON} --out ${generated}
    DEPENDS quillane-embed ${ARG_ICON} ${ARG_DEPENDS}
    COMMENT "Embedding the page from ${ARG_DIST_DIR}"
    VERBATIM)
  add_library(${ARG_TARGET} OBJECT ${generated})
  target_link_libraries(${ARG_TARGET} PUBLIC quillane_assets)
endfunction()
