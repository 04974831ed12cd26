# Factory MIDI clips and drum patterns, written by tools/make_factory_midi
# into ${KALVO_BIN_DIR}/KalvoResources/pattern_midi and .../drum_midi.

add_executable(make_factory_midi ${PROJECT_SOURCE_DIR}/tools/make_factory_midi.cpp)
target_link_libraries(make_factory_midi PRIVATE kalvo_warnings)

set(KALVO_FACTORY_MIDI_STAMP ${CMAKE_CURRENT_BINARY_DIR}/factory_midi.stamp)
add_custom_command(
  OUTPUT ${KALVO_FACTORY_MIDI_STAMP}
  COMMAND make_factory_midi ${KALVO_BIN_DIR}/KalvoResources
  COMMAND ${CMAKE_COMMAND} -E touch ${KALVO_FACTORY_MIDI_STAMP}
  DEPENDS make_factory_midi
  COMMENT "Writing factory MIDI clips and drum patterns"
  VERBATIM)
add_custom_target(kalvo_factory_midi ALL DEPENDS ${KALVO_FACTORY_MIDI_STAMP})
