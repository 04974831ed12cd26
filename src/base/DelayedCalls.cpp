/*
 * Runs each callback once after its delay. Every entry in the pending list owns its timer, so
 * clearing or destroying the list cancels the calls that have not fired.
 */
#include "base/DelayedCalls.h"

#include <algorithm>

namespace kalvo
{

class DelayedCalls::Pending : private juce::Timer
{
public:
    Pending (DelayedCalls& o, int delayMs, std::function<void()> c) : owner (o), call (std::move (c))
    {
        startTimer (std::max (1, delayMs));
    }

    ~Pending() override { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        // Moved to the stack because finished() destroys this object and its members; past that
        // line only toRun may be used, even if it calls cancelAll().
        auto toRun = std::move (call);
        owner.finished (this); // deletes this
        if (toRun)
            toRun();
    }

    DelayedCalls& owner;
    std::function<void()> call;
};

DelayedCalls::DelayedCalls() = default;
DelayedCalls::~DelayedCalls() = default;

void DelayedCalls::callAfter (int delayMs, std::function<void()> call)
{
    pending.push_back (std::make_unique<Pending> (*this, delayMs, std::move (call)));
}

void DelayedCalls::cancelAll() { pending.clear(); }

void DelayedCalls::finished (Pending* p)
{
    const auto it = std::find_if (pending.begin(), pending.end(), [p] (const auto& q) { return q.get() == p; });

    if (it != pending.end())
        pending.erase (it);
}

} // namespace kalvo
