# The names of the Windows library (cmake/x86_64-w64-mingw32.cmake), read off
# its objects, so that no list can drift from the code:
#  - what it takes from pd.dll: every symbol the objects leave undefined
#    (through m_pd.h's dllimport as __imp_NAME, directly, or weak) that Pd's
#    headers declare. Functions by aux-info's list of the headers'
#    prototypes; any other such name is data (s_signal ...) and marked DATA.
#    OUT/pd.def and its import library OUT/libpd.dll.a (dlltool), and
#    OUT/host-imports.cpp, the same names' import slots for a test program,
#    whose stand-in for Pd defines them in the program itself;
#  - what it exports, OUT/orbalib.def: every C name the objects define, the
#    names the Linux build's dynamic table holds beside its C++ internals
#    (tests/exports.cmake compares the two).
#   -DOBJECTS=a.obj|b.obj... -DNM= -DCC= -DDLLTOOL= -DPD_INCLUDE= -DOUT=
cmake_minimum_required(VERSION 3.18)
string(REPLACE "|" ";" objects "${OBJECTS}")
file(MAKE_DIRECTORY ${OUT})

# The command after OUT_VAR run, its output into OUT_VAR; its failure ends
# the script.
function(run out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The lines of `nm FLAGS` over every object that match PATTERN, into OUT_VAR.
function(symbols flags pattern out_var)
  set(found "")
  foreach(object ${objects})
    run(lines ${NM} ${flags} ${object})
    string(REGEX MATCHALL "${pattern}" these "${lines}")
    list(APPEND found ${these})
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

symbols("-u" "[Uw] [A-Za-z_][A-Za-z0-9_]*" undefined)
set(used "")
foreach(u ${undefined})
  string(REGEX REPLACE "^[Uw] (__imp_)?" "" name "${u}")
  list(APPEND used ${name})
endforeach()
list(REMOVE_DUPLICATES used)

set(exports "EXPORTS\n")
symbols("-g;--defined-only" "[0-9a-f]+ [A-Za-z] [A-Za-z_][A-Za-z0-9_]*\n" definitions)
set(defined "")
foreach(d ${definitions})
  string(REGEX REPLACE "^[0-9a-f]+ ([A-Za-z]) ([A-Za-z0-9_]+)\n$" "\\2 \\1" d "${d}")
  list(APPEND defined "${d}")
endforeach()
list(REMOVE_DUPLICATES defined)
list(SORT defined)
foreach(d ${defined})
  if(d MATCHES "^_Z")
    continue()
  endif()
  string(REGEX REPLACE " .*" "" name "${d}")
  if(d MATCHES " T$")
    string(APPEND exports "    ${name}\n")
  else()
    string(APPEND exports "    ${name} DATA\n")
  endif()
endforeach()
file(WRITE ${OUT}/orbalib.def "${exports}")

# Every word of Pd's headers outside comments, and the functions they declare.
file(GLOB headers ${PD_INCLUDE}/*.h)
set(words "")
foreach(header ${headers})
  run(text ${CC} -x c -fpreprocessed -dD -E -P -w ${header})
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" these "${text}")
  list(APPEND words ${these})
endforeach()
list(REMOVE_DUPLICATES words)
file(WRITE ${OUT}/prototypes.c "#include <m_pd.h>\n#include <m_imp.h>\n#include <g_canvas.h>\n#include <s_stuff.h>\n")
run(ignored ${CC} -x c -I${PD_INCLUDE} -fsyntax-only -w -aux-info ${OUT}/prototypes.txt ${OUT}/prototypes.c)
file(STRINGS ${OUT}/prototypes.txt prototypes REGEX "^/\\* ${PD_INCLUDE}/")
set(functions "")
foreach(p ${prototypes})
  if(p MATCHES "([A-Za-z_][A-Za-z0-9_]*) \\(")
    list(APPEND functions ${CMAKE_MATCH_1})
  endif()
endforeach()

set(def "LIBRARY pd.dll\nEXPORTS\n")
set(stub "// Made by cmake/windows-names.cmake: pd.dll's import slots, filled with the\n// test host's own definitions.\nextern \"C\" {\n")
set(count 0)
list(SORT used)
foreach(name ${used})
  if(NOT name IN_LIST words)
    continue()
  endif()
  math(EXPR count "${count} + 1")
  if(name IN_LIST functions)
    string(APPEND def "    ${name}\n")
  else()
    string(APPEND def "    ${name} DATA\n")
  endif()
  string(APPEND stub "extern char ${name};\nvoid* __imp_${name} = &${name};\n")
endforeach()
string(APPEND stub "}\n")
if(count EQUAL 0)
  message(FATAL_ERROR "no name of Pd's among the objects' undefined symbols")
endif()
file(WRITE ${OUT}/pd.def "${def}")
file(WRITE ${OUT}/host-imports.cpp "${stub}")
run(ignored ${DLLTOOL} --machine i386:x86-64 --input-def ${OUT}/pd.def --dllname pd.dll --output-lib ${OUT}/libpd.dll.a)
message(STATUS "pd.dll: ${count} names imported")
