# Every file of Kalvo's own includes JUCE's module headers, and every test file
# GoogleTest's too: parsing them is about half of a file's compile time, so
# they are precompiled once for each kind of target and reused.
option(KALVO_PRECOMPILE_HEADERS "Precompile the JUCE and GoogleTest headers" ON)

set(KALVO_PRECOMPILED_JUCE_HEADERS
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h>
  <juce_cryptography/juce_cryptography.h>
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <juce_gui_extra/juce_gui_extra.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_audio_processors/juce_audio_processors.h>
  <juce_audio_utils/juce_audio_utils.h>
  <juce_dsp/juce_dsp.h>
  <juce_osc/juce_osc.h>)

# kalvo_precompile_headers(<target> CODE|TESTS): the target reuses the header
# of its kind. A precompiled header is refused where a definition it was built
# with is missing, so each is built by a target of its own that sees JUCE (and
# GoogleTest) alone: the libraries' by kalvo_base, the lowest layer, the
# executables' by an empty program (executables compile as position-independent
# executables, libraries as position-independent code, and a header
# precompiled for one is refused by the other).
function(kalvo_precompile_headers target kind)
  if(NOT KALVO_PRECOMPILE_HEADERS)
    return()
  endif()
  # A file that sets a JUCE option before including a module (the X11 headers
  # of juce_gui_basics, say) must include it itself, not find it precompiled.
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$" AND EXISTS "${source}")
      file(STRINGS "${source}" settings REGEX "^#define JUCE_")
      if(settings)
        set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endif()
  endforeach()

  set(headers ${KALVO_PRECOMPILED_JUCE_HEADERS})
  set(libraries juce_libs)
  if(kind STREQUAL "TESTS")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    list(APPEND libraries GTest::gtest GTest::gmock)
  elseif(NOT kind STREQUAL "CODE")
    message(FATAL_ERROR "kalvo_precompile_headers: unknown kind '${kind}'")
  endif()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    string(TOLOWER "kalvo_precompiled_${kind}" owner)
    if(NOT TARGET ${owner})
      add_executable(${owner} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderOwner.cpp)
      target_link_libraries(${owner} PRIVATE ${libraries} kalvo_warnings)
      target_precompile_headers(${owner} PRIVATE ${headers})
      # A header is precompiled with the flags of the code that reuses it.
      if(kind STREQUAL "TESTS")
        target_compile_options(${owner} PRIVATE ${KALVO_TEST_CODE_OPTIONS})
      endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  elseif(target STREQUAL "kalvo_base")
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM kalvo_base)
  endif()
endfunction()
