# The JUCE modules, compiled once into one static library that the
# application and every test executable link.
pkg_check_modules(KALVO_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl)

add_library(juce_libs STATIC)
target_link_libraries(juce_libs
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_cryptography
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_osc
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::KALVO_SYSTEM_CODECS
    Threads::Threads
    ${CMAKE_DL_LIBS})

target_compile_definitions(juce_libs PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_LV2=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_definitions(juce_libs INTERFACE
  $<TARGET_PROPERTY:juce_libs,COMPILE_DEFINITIONS>)
target_include_directories(juce_libs INTERFACE
  $<TARGET_PROPERTY:juce_libs,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to warn about. Their debug information is
# line tables only (enough for backtraces and sanitizer reports): full
# information makes its largest module a third slower to compile.
target_compile_options(juce_libs PRIVATE -w $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
