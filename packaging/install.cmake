# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(PACKAGE_NAME pic17-programmer)
set(SIM_PACKAGE_NAME ${PACKAGE_NAME}-sim)
set(PACKAGE_FULL_VERSION ${PROJECT_VERSION}-1)
set(PACKAGE_MAINTAINER "PIC17 programmer tools authors <pic17-programmer@users.noreply.github.com>")
set(package_docdir ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE_NAME})
set(completion_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Compressed pages, the changelog and the links between names, made here and installed from here.
set(staged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${staged}/completions)

# Two packages, each an install component: "tools", what a user with a programmer installs
# (pic17-programmer), and sim, the tools' virtual-programmer builds named NAME-sim with what
# they alone use (pic17-programmer-sim).

# Every tool under its own name, and its virtual-programmer build beside it as NAME-sim
# (metror-calibrate-sim runs the metror-sim beside it, gangor-sim etchor-sim).
foreach(name ${TOOLS})
  string(REPLACE "-" "_" id ${name})
  install(TARGETS ${TOOL_${id}_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(TOOL_${id}_VIRTUAL)
    install(PROGRAMS $<TARGET_FILE:${TOOL_${id}_TARGET}_sim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name}-sim
            COMPONENT sim)
    # install(TARGETS) strips what it installs when asked (cpack does); a renamed copy is stripped here.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}-sim\")
    endif()" COMPONENT sim)
  endif()
endforeach()
# The waveform drawer, a Python script with a page of its own (no completion).
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/vcd-to-png DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)

# gzip -n: no name or time in the header, so the same page gives the same package.
function(stage_compressed source output)
  add_custom_command(OUTPUT ${output} COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

file(GLOB pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
set(staged_pages)
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  file(MAKE_DIRECTORY ${staged}/man${section})
  stage_compressed(${page} ${staged}/man${section}/${name}.gz)
  list(APPEND staged_pages ${staged}/man${section}/${name}.gz)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${staged}/changelog.Debian @ONLY)
stage_compressed(${staged}/changelog.Debian ${staged}/changelog.Debian.gz)
add_custom_target(package_files ALL DEPENDS ${staged_pages} ${staged}/changelog.Debian.gz)
add_dependencies(tools package_files)  # a tools-only build installs too

# The virtual programmer's own pages go with it; every other page, the tools' own included
# (a NAME-sim's page is a link to NAME's), goes in the main package.
set(sim_pages pic17sim.7 vcd-to-png.1)
foreach(page ${staged_pages})
  get_filename_component(name ${page} NAME_WLE)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(component tools)
  if(name IN_LIST sim_pages)
    set(component sim)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

# One completion script; bash-completion loads it by the name typed, so every name links to it.
install(FILES ${CMAKE_SOURCE_DIR}/completion/pic17-programmer DESTINATION ${completion_dir}
        COMPONENT tools)
foreach(name ${TOOLS})
  string(REPLACE "-" "_" id ${name})
  file(CREATE_LINK pic17-programmer ${staged}/completions/${name} SYMBOLIC)
  install(FILES ${staged}/completions/${name} DESTINATION ${completion_dir} COMPONENT tools)
  if(TOOL_${id}_VIRTUAL)
    file(CREATE_LINK pic17-programmer ${staged}/completions/${name}-sim SYMBOLIC)
    install(FILES ${staged}/completions/${name}-sim DESTINATION ${completion_dir} COMPONENT sim)
    # NAME-sim is described on NAME's page.
    set(section ${TOOL_${id}_MAN})
    file(CREATE_LINK ${name}.${section}.gz ${staged}/man${section}/${name}-sim.${section}.gz SYMBOLIC)
    install(FILES ${staged}/man${section}/${name}-sim.${section}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT sim)
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${package_docdir} COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/doc/load-data.png DESTINATION ${package_docdir}/doc COMPONENT tools)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${package_docdir}/examples USE_SOURCE_PERMISSIONS
        COMPONENT tools)
# What Debian asks of every package: its copyright and changelog, and lintian's overrides.
foreach(component tools sim)
  set(package ${PACKAGE_NAME})
  if(component STREQUAL "sim")
    set(package ${SIM_PACKAGE_NAME})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${staged}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${component})
endforeach()

option(INSTALL_UDEV_RULE "Install a udev rule that gives /dev/parport* to group lp" OFF)
if(INSTALL_UDEV_RULE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-parport-group-lp.rules DESTINATION lib/udev/rules.d
          COMPONENT tools)
endif()

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools sim)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_DEBIAN_SIM_PACKAGE_NAME ${SIM_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the binaries; without dpkg-shlibdeps (package dpkg-dev) they are named here.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(binary_depends "")
else()
  message(STATUS "dpkg-shlibdeps (package dpkg-dev) not found: the packages' dependencies carry no versions")
  set(binary_depends "libc6, libgcc-s1, libstdc++6, libgpiod2, ")
endif()
# bash-completion loads the completion, which the -sim names use from the main package, as
# they use its pages: the -sim package needs the main one of its own version. vcd-to-png is
# run by python3 and draws with matplotlib.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${binary_depends}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_COMPONENT_SIM_DEPENDS tools)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "${binary_depends}python3")
set(CPACK_DEBIAN_SIM_PACKAGE_SUGGESTS "python3-matplotlib")
set(CPACK_STRIP_FILES ON)
# Wherever cpack is run from, its output stays in the build tree.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "Program, read, check and time PIC17C7xx microcontrollers on a parallel port
Command-line tools that drive a device programmer on a PC parallel port
(ppdev, or direct I/O) or on a board's GPIO lines, for the PIC17C752,
PIC17C756, PIC17C756A, PIC17C762 and PIC17C766: etchor programs a device
from an Intel HEX file and verifies it, siphor reads a whole device back
into an Intel HEX file and names its type and revision, probor checks a
device without programming it (identification, blank check, verify against a
file) and tests the programmer's lines, metror and metror-calibrate time the
delay loop. For production, each tool appends a JSON record of every run,
the tools print checksums to compare a chip with its file, etchor programs
serial numbers from SQTP files (which numeror writes), gangor programs one
file on several programmers at once (from a job file that says what a tray
needs), tallor reports the yield of the runs in record files, and storor
keeps a line's serial numbers and records in SQLite or PostgreSQL.")
set(CPACK_DEBIAN_SIM_DESCRIPTION
    "PIC17C7xx programmer tools on a virtual programmer, without hardware
The tools of pic17-programmer built against the virtual programmer, each
as NAME-sim: a bit-level model of the programmer and a PIC17C7xx device in
the same process, kept in a HEX file between runs, which checks the
protocol and the timing and can record its lines as a waveform, which
vcd-to-png draws. For trying the tools and for testing.")
include(CPack)
