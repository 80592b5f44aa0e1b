# What the Windows folder brings that a Linux machine has from Debian's
# packages, each with its copyright file, all copied or built when packaging:
#  - MinGW-w64's runtime is linked into the library (winpthreads, under the
#    expat licence, wants its notice with the binary; libstdc++ and libgcc
#    come under GCC's runtime library exception);
#  - libmysofa.dll, which orbabin~ opens from the library's folder
#    (src/binaural/orbabin/sofalib.cpp), built from Debian's libmysofa source
#    with zlib linked in (scripts/windows-deps.sh, cached between builds);
#  - Debian's default set (the MIT KEMAR measurements), read when orbabin~
#    is given no file, from the same folder;
#  - AmbDec's first-order decoder presets (Debian's ambdec), in the folder's
#    own ambdec folder, where orbaspk~ on Windows looks for a preset last.
# Included by CMakeLists.txt for Windows builds.
option(ORBALIB_WINDOWS_MYSOFA "Build libmysofa.dll from Debian's source for the Windows folder" ON)

set(ORBALIB_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright)
if(EXISTS ${ORBALIB_MINGW_COPYRIGHT})
  install(FILES ${ORBALIB_MINGW_COPYRIGHT} DESTINATION ${ORBALIB_INSTALL_DIR} RENAME mingw-w64-copyright.txt)
endif()

if(ORBALIB_WINDOWS_MYSOFA)
  set(ORBALIB_MYSOFA_DIR ${CMAKE_BINARY_DIR}/mysofa-windows)
  set(ORBALIB_MYSOFA_FILES libmysofa.dll libmysofa.dll-copyright.txt zlib-copyright.txt)
  list(TRANSFORM ORBALIB_MYSOFA_FILES PREPEND ${ORBALIB_MYSOFA_DIR}/ OUTPUT_VARIABLE ORBALIB_MYSOFA_OUTPUTS)
  add_custom_command(OUTPUT ${ORBALIB_MYSOFA_OUTPUTS}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-deps.sh mysofa ${ORBALIB_MYSOFA_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/windows-deps.sh
    COMMENT "libmysofa.dll from Debian's libmysofa source"
    VERBATIM)
  add_custom_target(orbalib_mysofa ALL DEPENDS ${ORBALIB_MYSOFA_OUTPUTS})
  add_dependencies(package-deken orbalib_mysofa)
  install(FILES ${ORBALIB_MYSOFA_OUTPUTS} DESTINATION ${ORBALIB_INSTALL_DIR})
endif()

set(ORBALIB_DEFAULT_SET /usr/share/libmysofa/default.sofa)
if(EXISTS ${ORBALIB_DEFAULT_SET})
  get_filename_component(set ${ORBALIB_DEFAULT_SET} REALPATH)
  install(FILES ${set} DESTINATION ${ORBALIB_INSTALL_DIR} RENAME default.sofa)
  install(FILES /usr/share/doc/libmysofa1/copyright DESTINATION ${ORBALIB_INSTALL_DIR}
    RENAME default.sofa-copyright.txt)
endif()

# First order: a channel mask of one hex digit (ACN 0 to 3 at most), or in
# a version 2 preset horizontal order 1 and vertical order 0 or 1.
file(GLOB ORBALIB_AMBDEC_PRESETS /usr/share/ambdec/presets/*.ambdec)
set(ORBALIB_FIRST_ORDER_PRESETS "")
foreach(preset ${ORBALIB_AMBDEC_PRESETS})
  file(STRINGS ${preset} mask REGEX "^/dec/chan_mask[ \t]+[0-9a-fA-F][ \t]*$")
  file(STRINGS ${preset} horizontal REGEX "^/dec/hor_order[ \t]+1[ \t]*$")
  file(STRINGS ${preset} vertical REGEX "^/dec/ver_order[ \t]+[01][ \t]*$")
  if(mask OR (horizontal AND vertical))
    list(APPEND ORBALIB_FIRST_ORDER_PRESETS ${preset})
  endif()
endforeach()
if(ORBALIB_FIRST_ORDER_PRESETS)
  install(FILES ${ORBALIB_FIRST_ORDER_PRESETS} DESTINATION ${ORBALIB_INSTALL_DIR}/ambdec)
  install(FILES /usr/share/doc/ambdec/copyright DESTINATION ${ORBALIB_INSTALL_DIR} RENAME ambdec-copyright.txt)
else()
  message(WARNING "orbalib~: no AmbDec presets in /usr/share/ambdec/presets (Debian: apt-get install ambdec): "
    "the Windows folder goes without them")
endif()
