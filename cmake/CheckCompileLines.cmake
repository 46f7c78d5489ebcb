# Fails when a compile line of COMMANDS (a compile_commands.json) defines a macro whose value
# names the folder DIR: such a line differs between two checkouts in different folders, so the
# compiler cache serves no second checkout. Folders reach a program at run time or through a
# generated source instead (tests/support, testpaths.cpp); -I, -o and -c paths are left to
# the cache's base folder.
file(STRINGS "${COMMANDS}" lines REGEX "\"command\":")
set(bad "")
foreach(l ${lines})
  string(REGEX MATCHALL "-D[A-Za-z0-9_]+=[^ ]*" defs "${l}")
  foreach(d ${defs})
    string(FIND "${d}" "${DIR}" at)
    if(NOT at EQUAL -1)
      string(REGEX REPLACE "=.*" "" name "${d}")
      list(APPEND bad "${name}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(REMOVE_DUPLICATES bad)
  foreach(b ${bad})
    message(STATUS "a compile line names ${DIR} in the macro ${b}")
  endforeach()
  list(LENGTH bad n)
  message(FATAL_ERROR "Compile lines name the checkout's folder (${n} macros above).")
endif()
message(STATUS "compile lines: no macro names ${DIR}")
