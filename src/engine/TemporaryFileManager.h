#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{

class Engine;

/** The engine's temporary folder; the choice is kept in the settings file as "tempDirectory". */
class TemporaryFileManager
{
public:
    explicit TemporaryFileManager (Engine&);

    /** The current folder (created when missing). */
    const juce::File& getTempDirectory() const { return tempDir; }

    /** Makes a folder the temporary folder, creates it and stores the choice; false when it cannot be created. */
    bool setTempDirectory (const juce::File& newFolder);

    /** Goes back to the storage's default folder. */
    void useDefaultTempDirectory();

    juce::File getTempFile (const juce::String& name) const { return tempDir.getChildFile (name); }

private:
    Engine& engine;
    juce::File tempDir;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryFileManager)
};

} // namespace kalvo::engine
