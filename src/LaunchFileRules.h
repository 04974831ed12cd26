#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Which project file a command line names, and whether a request to open it
    repeats the launch (a desktop's double-click often starts a second instance
    with the same file right after the first). Message thread. */
class LaunchFileRules
{
public:
    /** Time within which a second request for the launch file counts as its duplicate. */
    static constexpr juce::uint32 duplicateWindowMs = 10000;

    /** The existing ".klv" file a command line names (one optionally quoted path;
        relative to workingDirectory), or an empty file. Options ("-...") name none. */
    static juce::File resolveProjectFile (const juce::String& commandLine, const juce::File& workingDirectory);

    /** Remembers the file opened at launch and the millisecond counter at that moment. */
    void rememberLaunch (const juce::File& file, juce::uint32 nowMs);

    /** True when file repeats the launch file within the window; the launch file is
        then forgotten, so that the next request for it opens it. */
    bool swallowDuplicate (const juce::File& file, juce::uint32 nowMs);

    juce::File getLaunchFile() const { return launchFile; }

private:
    juce::File launchFile;
    juce::uint32 launchTimeMs = 0;
};

} // namespace kalvo
