#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The scratch folder that node constructors and state readers write their
    audio files to while a project builds nodes from a saved tree (before a
    node is adopted and has the project's own folder). Process-wide; empty
    outside such a build. Message thread. */
juce::File getCurrentNodeTempFolder();

/** Sets the folder for its lifetime and puts the previous one back. */
class ScopedNodeTempFolder
{
public:
    explicit ScopedNodeTempFolder (const juce::File& folder);
    ~ScopedNodeTempFolder();

private:
    juce::File previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedNodeTempFolder)
};

} // namespace kalvo
