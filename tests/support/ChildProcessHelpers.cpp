#include "support/ChildProcessHelpers.h"

#include <cstdlib>

namespace kalvo::test
{

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* n, const juce::String& value) : name (n)
{
    if (const char* old = std::getenv (n))
    {
        hadValue = true;
        previous = old;
    }
    ::setenv (n, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (hadValue)
        ::setenv (name.toRawUTF8(), previous.toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}

bool waitUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
}

juce::String readLogs (const juce::File& folder)
{
    juce::String text;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "kalvo_*.log"))
        text << f.loadFileAsString();
    return text;
}

juce::File getBinary (const juce::String& name) { return juce::File (KALVO_TEST_BIN_DIR).getChildFile (name); }

} // namespace kalvo::test
