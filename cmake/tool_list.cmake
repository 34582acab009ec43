# tool(NAME ...): one entry of the list of tools in the top-level CMakeLists.txt. It adds the
# tool's folder (once), makes its builds and records what the tests and the install rules
# read: TOOLS, the names in order, and for each TOOL_<id>_TARGET, _VIRTUAL, _PORT, _MAN (id is
# NAME with "_" for "-").
#
#   tool(NAME [PORT | RUNS OTHER] MAN SECTION [FOLDER DIR] [MAIN FILE] [CODE LIBRARY...])
#
# PORT: it reaches a port. build/NAME (target <id>) links the Linux ports, build/sim/NAME
#   (target <id>_sim) the virtual programmer, both from the same objects.
# RUNS OTHER: it reaches no port but runs OTHER from its own directory: built beside each of
#   OTHER's builds, linking that build's name alone (for --version and the record).
# Neither: it reaches no port and runs no tool: built once, build/NAME, with the hardware
#   build's name (its --version names no build).
# MAN: its page is man/NAME.SECTION. FOLDER, MAIN and CODE default to NAME/, main.cpp and
#   <id>_code, the library the folder's CMakeLists.txt makes of the rest of its code.
function(tool name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "PORT" "RUNS;MAN;FOLDER;MAIN" "CODE")
  if(tool_UNPARSED_ARGUMENTS OR NOT tool_MAN OR (tool_PORT AND tool_RUNS))
    message(FATAL_ERROR "tool(${name} ${ARGN}): expected tool(NAME [PORT | RUNS OTHER] MAN SECTION "
                        "[FOLDER DIR] [MAIN FILE] [CODE LIBRARY...])")
  endif()
  string(REPLACE "-" "_" id ${name})
  if(NOT tool_FOLDER)
    set(tool_FOLDER ${name})
  endif()
  if(NOT tool_MAIN)
    set(tool_MAIN main.cpp)
  endif()
  if(NOT tool_CODE)
    set(tool_CODE ${id}_code)
  endif()
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/man/${name}.${tool_MAN})
    message(FATAL_ERROR "tool(${name}): its page man/${name}.${tool_MAN} is not there")
  endif()

  # A folder's libraries build in build/lib/FOLDER: build/NAME and build/sim are the tools'.
  get_property(folders GLOBAL PROPERTY tool_folders)
  if(NOT tool_FOLDER IN_LIST folders)
    set_property(GLOBAL APPEND PROPERTY tool_folders ${tool_FOLDER})
    add_subdirectory(${CMAKE_SOURCE_DIR}/${tool_FOLDER} ${CMAKE_BINARY_DIR}/lib/${tool_FOLDER})
  endif()

  foreach(library ${tool_CODE})
    if(NOT TARGET ${library})
      message(FATAL_ERROR "tool(${name}): no library ${library} (its folder's CMakeLists.txt makes "
                          "${id}_code, or CODE names what it links)")
    endif()
  endforeach()

  set(main ${CMAKE_SOURCE_DIR}/${tool_FOLDER}/${tool_MAIN})
  set(builds ${id})
  add_executable(${id} ${main})
  set_target_properties(${id} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  if(tool_PORT OR tool_RUNS)
    list(APPEND builds ${id}_sim)
    add_executable(${id}_sim ${main})
    set_target_properties(${id}_sim PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/sim)
  endif()
  if(tool_PORT)
    target_link_libraries(${id} PRIVATE ${tool_CODE} link_null_call port_linux_ports)
    target_link_libraries(${id}_sim PRIVATE ${tool_CODE} link_null_call sim_port)
  elseif(tool_RUNS)
    string(REPLACE "-" "_" other ${tool_RUNS})
    target_link_libraries(${id} PRIVATE ${tool_CODE} hardware_build)
    target_link_libraries(${id}_sim PRIVATE ${tool_CODE} sim_build)
    add_dependencies(${id} ${other})
    add_dependencies(${id}_sim ${other}_sim)
  else()
    target_link_libraries(${id} PRIVATE ${tool_CODE} hardware_build)
  endif()
  add_dependencies(tools ${builds})

  set(TOOLS ${TOOLS} ${name} PARENT_SCOPE)
  set(TOOL_${id}_TARGET ${id} PARENT_SCOPE)
  if(tool_PORT OR tool_RUNS)
    set(TOOL_${id}_VIRTUAL ON PARENT_SCOPE)
  else()
    set(TOOL_${id}_VIRTUAL OFF PARENT_SCOPE)
  endif()
  if(tool_PORT)
    set(TOOL_${id}_PORT ON PARENT_SCOPE)
  else()
    set(TOOL_${id}_PORT OFF PARENT_SCOPE)
  endif()
  set(TOOL_${id}_MAN ${tool_MAN} PARENT_SCOPE)
endfunction()
