#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The application's display name; also the name of its data folder. */
inline const char* const applicationDisplayName = "Kalvo";

/** The user's application-data folder joined with the display name (not created). */
juce::File getAppDataDirectory();

} // namespace kalvo
