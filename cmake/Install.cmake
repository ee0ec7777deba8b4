# cmake --install: one folder that holds what the programs find beside
# themselves (the libraries, plugins/<name>/, lang/, Theme/ and the Log/ they
# write), PREFIX/lib/fleethost, the same shape as build/bin; PREFIX/bin holds
# relative links to its programs. The programs and libraries find each other
# through an RPATH relative to themselves, so the tree may be moved whole.
include(GNUInstallDirs)
set(FLEET_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/fleethost)

set(fleet_install_programs fleethost fleetdevice simfleet fleetsim devicelink_sim)
set(fleet_install_libraries platform_core platform_ui basekit hubwire streamio termdesk unitlink
    framekit geokit relaywire sockbench taskbench)
foreach(target ${fleet_install_programs} ${fleet_install_libraries})
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} RUNTIME DESTINATION ${FLEET_INSTALL_DIR} LIBRARY DESTINATION ${FLEET_INSTALL_DIR})
  endif()
endforeach()
# A plug-in lives two folders below the libraries it links.
foreach(plugin alertbase alertplus)
  if(TARGET ${plugin})
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
    install(TARGETS ${plugin} LIBRARY DESTINATION ${FLEET_INSTALL_DIR}/plugins/${plugin})
  endif()
endforeach()
# The joined language files (also the plug-ins') and the theme's pictures,
# as the build made them.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/lang ${CMAKE_BINARY_DIR}/bin/Theme DESTINATION ${FLEET_INSTALL_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugins/ DESTINATION ${FLEET_INSTALL_DIR}/plugins
        FILES_MATCHING PATTERN "language/*")
foreach(program ${fleet_install_programs})
  if(TARGET ${program})
    install(CODE "
      set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(RELATIVE_PATH target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
           \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${FLEET_INSTALL_DIR}/${program}\")
      message(STATUS \"Linking: \${link} -> \${target}\")
      file(REMOVE \"\${link}\")
      file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)")
  endif()
endforeach()
