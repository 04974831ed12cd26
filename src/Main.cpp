#include "KalvoApplication.h"

// Registers the application object with JUCE and runs its message loop.
START_JUCE_APPLICATION (KalvoApplication)
