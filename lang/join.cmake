# cmake -DOUT=<file> -DFRAGMENTS=<a;b;...> -P join.cmake
# Texts may hold ';', so fragments are copied as whole text, never split into
# CMake lists. Line ends become CRLF; comment lines (";") stay, INI readers skip them.
set(text "[STRING]\r\n")
foreach(fragment ${FRAGMENTS})
  file(READ ${fragment} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  if(NOT content STREQUAL "" AND NOT content MATCHES "\n$")
    string(APPEND content "\n")
  endif()
  string(REPLACE "\n" "\r\n" content "${content}")
  string(APPEND text "${content}")
endforeach()
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
