# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(PACKAGE_NAME pic17-programmer)
set(PACKAGE_FULL_VERSION ${PROJECT_VERSION}-1)
set(PACKAGE_MAINTAINER "PIC17 programmer tools authors <pic17-programmer@users.noreply.github.com>")
set(package_docdir ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE_NAME})
set(completion_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Compressed pages, the changelog and the links between names, made here and installed from here.
set(staged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${staged}/man1 ${staged}/man5 ${staged}/man7 ${staged}/completions)

# Every tool under its own name, and its virtual-programmer build beside it as NAME-sim.
# A tool not in the tree yet (probor) is left out, with its page's links.
set(installed_names)
foreach(tool etchor siphor metror probor)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(PROGRAMS $<TARGET_FILE:${tool}_sim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${tool}-sim)
    list(APPEND installed_names ${tool})
  endif()
endforeach()
# It runs the metror named as itself without "-calibrate": here metror-sim.
install(TARGETS metror_calibrate_hardware RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:metror_calibrate_sim> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME metror-calibrate-sim)
list(APPEND installed_names metror-calibrate)
# gangor runs the etchor named as itself with "etchor" for "gangor": gangor-sim runs etchor-sim.
install(TARGETS gangor_hardware RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:gangor_sim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME gangor-sim)
list(APPEND installed_names gangor)
# numeror and storor reach no port: one build, no -sim name.
install(TARGETS numeror RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET storor)
  install(TARGETS storor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The waveform drawer, a Python script with a page of its own (no -sim build, no completion).
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/vcd-to-png DESTINATION ${CMAKE_INSTALL_BINDIR})
# install(TARGETS) strips what it installs when asked (cpack does); the renamed copies are stripped here.
foreach(name ${installed_names})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}-sim\")
  endif()")
endforeach()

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
  stage_compressed(${page} ${staged}/man${section}/${name}.gz)
  list(APPEND staged_pages ${staged}/man${section}/${name}.gz)
endforeach()
# NAME-sim is described on NAME's page.
set(page_links)
foreach(name ${installed_names})
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${name}.1)
    file(CREATE_LINK ${name}.1.gz ${staged}/man1/${name}-sim.1.gz SYMBOLIC)
    list(APPEND page_links ${staged}/man1/${name}-sim.1.gz)
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${staged}/changelog.Debian @ONLY)
stage_compressed(${staged}/changelog.Debian ${staged}/changelog.Debian.gz)
add_custom_target(package_files ALL DEPENDS ${staged_pages} ${staged}/changelog.Debian.gz)
add_dependencies(tools package_files)  # a tools-only build installs too

foreach(section 1 5 7)
  set(section_files)
  foreach(f ${staged_pages} ${page_links})
    if(f MATCHES "/man${section}/")
      list(APPEND section_files ${f})
    endif()
  endforeach()
  install(FILES ${section_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# One completion script; bash-completion loads it by the name typed, so every name links to it.
set(completion_links)
foreach(name ${installed_names})
  foreach(variant ${name} ${name}-sim)
    file(CREATE_LINK pic17-programmer ${staged}/completions/${variant} SYMBOLIC)
    list(APPEND completion_links ${staged}/completions/${variant})
  endforeach()
endforeach()
foreach(name numeror storor)
  file(CREATE_LINK pic17-programmer ${staged}/completions/${name} SYMBOLIC)
  list(APPEND completion_links ${staged}/completions/${name})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/completion/pic17-programmer ${completion_links} DESTINATION ${completion_dir})

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${staged}/changelog.Debian.gz DESTINATION ${package_docdir})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${package_docdir})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PACKAGE_NAME})
install(FILES ${CMAKE_SOURCE_DIR}/doc/load-data.png DESTINATION ${package_docdir}/doc)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${package_docdir}/examples USE_SOURCE_PERMISSIONS)

option(INSTALL_UDEV_RULE "Install a udev rule that gives /dev/parport* to group lp" OFF)
if(INSTALL_UDEV_RULE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-parport-group-lp.rules DESTINATION lib/udev/rules.d)
endif()

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the binaries; without dpkg-shlibdeps (package dpkg-dev) they are named here.
# vcd-to-png is run by python3 and draws with matplotlib; bash-completion loads the completion.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
else()
  message(STATUS "dpkg-shlibdeps (package dpkg-dev) not found: the package's dependencies carry no versions")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, python3")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib")
set(CPACK_STRIP_FILES ON)
# Wherever cpack is run from, its output stays in the build tree.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Program, read, check and time PIC17C7xx microcontrollers on a parallel port
Command-line tools that drive a device programmer on a PC parallel port
(ppdev, or direct I/O) for the PIC17C752, PIC17C756, PIC17C756A, PIC17C762
and PIC17C766: etchor programs a device from an Intel HEX file and verifies
it, siphor reads a whole device back into an Intel HEX file and names its
type and revision, probor checks a device without programming it
(identification, blank check, verify against a file) and tests the
programmer's lines, metror and metror-calibrate time the delay loop.
For production, each tool appends a JSON record of every run, the tools
print checksums to compare a chip with its file, etchor programs serial
numbers from SQTP files (which numeror writes), and gangor programs one
file on several programmers at once.
.
Each tool also comes as NAME-sim, built against the virtual programmer: a
bit-level model of the programmer and a PIC17C7xx device in the same
process, kept in a HEX file between runs, which checks the protocol and can
record its lines as a waveform, which vcd-to-png draws. It needs no hardware,
for trying the tools and for testing.")
include(CPack)
