#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

/** Calls made once after a delay that belong to an owner: what is still pending
    when the owner goes is cancelled with it (juce::Timer::callAfterDelay would
    outlive it, and leak when the program ends first). Message thread. */
class DelayedCalls
{
public:
    DelayedCalls();
    ~DelayedCalls();

    /** Runs call once after delayMs; a call may schedule another. */
    void callAfter (int delayMs, std::function<void()> call);
    /** Drops every pending call. */
    void cancelAll();
    int getNumPending() const noexcept { return (int) pending.size(); }

private:
    class Pending;

    void finished (Pending*);

    std::vector<std::unique_ptr<Pending>> pending;

    JUCE_DECLARE_NON_COPYABLE (DelayedCalls)
};

} // namespace kalvo
