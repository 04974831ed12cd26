# Every file of Kalvo's own includes JUCE's module headers, and every test file
# GoogleTest's too: parsing them is about half of a file's compile time. They
# are precompiled twice, once for the layers and the programs built on them and
# once for the tests, and every other target reuses one of the two (the targets
# share the compile options that a precompiled header must match; definitions
# and include folders of their own do not touch these headers).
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

# kalvo_precompile_headers(<target> CODE|TESTS): the first target of a kind
# builds its header, the later ones reuse it.
function(kalvo_precompile_headers target kind)
  if(NOT KALVO_PRECOMPILE_HEADERS)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY KALVO_PRECOMPILED_HEADER_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  set(headers ${KALVO_PRECOMPILED_JUCE_HEADERS})
  if(kind STREQUAL "TESTS")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  elseif(NOT kind STREQUAL "CODE")
    message(FATAL_ERROR "kalvo_precompile_headers: unknown kind '${kind}'")
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  set_property(GLOBAL PROPERTY KALVO_PRECOMPILED_HEADER_OWNER_${kind} ${target})
endfunction()
