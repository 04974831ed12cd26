#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Where the window's controllers report what happened: the status line, and
    announcements for screen readers. Message thread. */
class StatusSink
{
public:
    virtual ~StatusSink() = default;

    virtual void setStatus (const juce::String& text) = 0;
    virtual juce::String getStatus() const = 0;
    /** A spoken announcement (medium priority). */
    virtual void announce (const juce::String& text) = 0;
};

} // namespace kalvo
