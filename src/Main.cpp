#include "KalvoApplication.h"

START_JUCE_APPLICATION (KalvoApplication)
