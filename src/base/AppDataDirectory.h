#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The application's display name; also the name of its data folder. */
inline const char* const applicationDisplayName = "Kalvo";

/** The running version, as the application and its crash reports give it. */
inline const char* const applicationVersion = "1.3.2";

/** The user's application-data folder joined with the display name (not created). */
juce::File getAppDataDirectory();

} // namespace kalvo
