#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo::test
{

/** Sets an environment variable for the lifetime of the object, then restores it. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name, previous;
    bool hadValue = false;
};

/** Polls condition every 20 ms until it holds or timeoutMs has passed. */
bool waitUntil (std::function<bool()> condition, int timeoutMs);

/** The text of every "kalvo_*.log" file in folder, joined. */
juce::String readLogs (const juce::File& folder);

/** The built helper or application executable of that name. */
juce::File getBinary (const juce::String& name);

} // namespace kalvo::test
