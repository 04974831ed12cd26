#pragma once

#include "base/Logger.h"

#include <juce_core/juce_core.h>

namespace kalvo::test
{

/** The lines the session log gains from its construction on, for a test that
    checks what an action said in the log. */
class SessionLogSince
{
public:
    SessionLogSince() : start (currentText().length()) {}

    /** Every line written since, the logger's queue flushed first. */
    juce::StringArray lines() const
    {
        const auto text = currentText();
        return juce::StringArray::fromLines (text.substring (std::min (start, text.length())));
    }

    /** Whether a line written since holds the text. */
    bool contains (const juce::String& text) const
    {
        for (const auto& line : lines())
            if (line.contains (text))
                return true;

        return false;
    }

private:
    static juce::String currentText()
    {
        Logger::instance().flush();
        return Logger::instance().getLogFile().loadFileAsString();
    }

    int start;
};

} // namespace kalvo::test
