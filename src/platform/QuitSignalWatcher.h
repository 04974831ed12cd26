#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kalvo
{

/** Turns SIGTERM and SIGINT (a session manager's or terminal's quit request)
    into a call on the message thread. One instance per process. */
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher();

private:
    std::function<void()> onQuitRequested;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};

} // namespace kalvo
