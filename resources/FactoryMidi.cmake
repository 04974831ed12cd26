# Factory MIDI clips and drum patterns, written by tools/make_factory_midi
# into ${KALVO_BIN_DIR}/KalvoResources/pattern_midi and .../drum_midi.

add_executable(make_factory_midi ${PROJECT_SOURCE_DIR}/tools/make_factory_midi.cpp)
target_link_libraries(make_factory_midi PRIVATE kalvo_warnings)

# The general content step empties KalvoResources first, so these files are
# written after it, and again whenever it has run.
set(KALVO_FACTORY_MIDI_DEPENDS make_factory_midi)
if(DEFINED KALVO_FACTORY_STAMP)
  list(APPEND KALVO_FACTORY_MIDI_DEPENDS ${KALVO_FACTORY_STAMP})
endif()

set(KALVO_FACTORY_MIDI_STAMP ${CMAKE_CURRENT_BINARY_DIR}/factory_midi.stamp)
add_custom_command(
  OUTPUT ${KALVO_FACTORY_MIDI_STAMP}
  COMMAND make_factory_midi ${KALVO_BIN_DIR}/KalvoResources
  COMMAND ${CMAKE_COMMAND} -E touch ${KALVO_FACTORY_MIDI_STAMP}
  DEPENDS ${KALVO_FACTORY_MIDI_DEPENDS}
  COMMENT "Writing factory MIDI clips and drum patterns"
  VERBATIM)
add_custom_target(kalvo_factory_midi ALL DEPENDS ${KALVO_FACTORY_MIDI_STAMP})
if(TARGET kalvo_resources)
  add_dependencies(kalvo_factory_midi kalvo_resources)
endif()
