#pragma once

#include "base/Logger.h"

namespace kalvo::test
{

/** How many lines of the session log so far hold the text (the logger is flushed first). */
inline int sessionLogCount (const juce::String& text)
{
    Logger::instance().flush();
    int count = 0;

    for (const auto& line : juce::StringArray::fromLines (Logger::instance().getLogFile().loadFileAsString()))
        count += line.contains (text) ? 1 : 0;

    return count;
}

} // namespace kalvo::test
