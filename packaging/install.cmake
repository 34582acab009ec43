# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

install(TARGETS etchor siphor metror probor metror_calibrate_hardware RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The virtual-programmer build beside them, for trying the tools without hardware.
foreach(tool etchor siphor metror probor)
  install(PROGRAMS $<TARGET_FILE:${tool}_sim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${tool}-sim)
endforeach()
# It runs the metror named as itself without "-calibrate": here metror-sim.
install(PROGRAMS $<TARGET_FILE:metror_calibrate_sim> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME metror-calibrate-sim)

file(GLOB section1_pages ${CMAKE_SOURCE_DIR}/man/*.1)
file(GLOB section7_pages ${CMAKE_SOURCE_DIR}/man/*.7)
install(FILES ${section1_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${section7_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

option(INSTALL_UDEV_RULE "Install a udev rule that gives /dev/parport* to group lp" OFF)
if(INSTALL_UDEV_RULE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-parport-group-lp.rules DESTINATION lib/udev/rules.d)
endif()

set(CPACK_PACKAGE_NAME pic17-programmer)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Program, read, check and time PIC17C7xx microcontrollers on a parallel-port programmer")
set(CPACK_PACKAGE_CONTACT "PIC17 programmer tools <pic17-tools@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
include(CPack)
