# Warning flags for the project's own targets (not for JUCE).
add_library(kalvo_warnings INTERFACE)
target_compile_options(kalvo_warnings INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
