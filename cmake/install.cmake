# Install rules and the Debian package (CPack). `make install` and `make package` use them.
include(GNUInstallDirs)

if(TARGET pipetask_host)
  install(TARGETS pipetask_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET pipetask)
  install(TARGETS pipetask LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET pipetask_ui)
  install(TARGETS pipetask_ui LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/pipetask
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/pipetask.pc.in ${PROJECT_BINARY_DIR}/pipetask.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pipetask.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pipetask/examples)
install(FILES ${PROJECT_SOURCE_DIR}/host/completion/pipetask.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pipetask)

# The man page, made from --help by help2man (skipped with a note when it is missing).
find_program(PT_HELP2MAN help2man)
if(TARGET pipetask_host AND PT_HELP2MAN)
  set(PT_MANPAGE ${PROJECT_BINARY_DIR}/pipetask.1)
  set(PT_MAN_SECTIONS ${PROJECT_BINARY_DIR}/pipetask-commands.h2m)
  add_custom_command(
    OUTPUT ${PT_MANPAGE}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/manpage-sections.sh $<TARGET_FILE:pipetask_host>
            ${PT_MAN_SECTIONS}
    COMMAND ${PT_HELP2MAN} --no-info --section=1 --output=${PT_MANPAGE}
            --include=${PT_MAN_SECTIONS}
            "--name=run scripts over rows of data packets through the Pipetask plug-in"
            $<TARGET_FILE:pipetask_host>
    DEPENDS pipetask_host ${PROJECT_SOURCE_DIR}/cmake/manpage-sections.sh
    COMMENT "Generating the man page pipetask.1")
  add_custom_target(pipetask_manpage ALL DEPENDS ${PT_MANPAGE})
  install(FILES ${PT_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(NOT PT_HELP2MAN)
  message(STATUS "help2man not found: no man page (scripts/setup installs it)")
endif()

set(CPACK_PACKAGE_NAME pipetask)
set(CPACK_PACKAGE_VENDOR "Pipetask")
set(CPACK_PACKAGE_CONTACT "Pipetask developers <pipetask@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Script filter plug-in for data-acquisition hosts, with the pipetask host application")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(PT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmosquitto1, libserialport0, libsimdjson14, libstdc++6")
endif()
include(CPack)
