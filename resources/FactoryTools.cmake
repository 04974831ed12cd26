# kalvo_add_factory_tool(<target> <tool source> <comment> [LIBRARIES <lib>...]
#                        [ENV <NAME=value>...] [ARGS <arg>...])
# A tool of the project's own that writes part of the factory content into
# ${KALVO_BIN_DIR}/KalvoResources. The general content step empties that folder
# first, so the tool runs after it, and again whenever it (or the tool) changed.
function(kalvo_add_factory_tool target source comment)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;ENV;ARGS" ${ARGN})
  get_filename_component(tool ${source} NAME_WE)
  add_executable(${tool} ${source})
  target_link_libraries(${tool} PRIVATE ${ARG_LIBRARIES} kalvo_warnings)

  set(depends ${tool})
  if(DEFINED KALVO_FACTORY_STAMP)
    list(APPEND depends ${KALVO_FACTORY_STAMP})
  endif()

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ${ARG_ENV} $<TARGET_FILE:${tool}> ${ARG_ARGS}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${depends}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  if(TARGET kalvo_resources)
    add_dependencies(${target} kalvo_resources)
  endif()
endfunction()
