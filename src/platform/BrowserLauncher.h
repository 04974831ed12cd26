#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

/** Opens an address in the system's web browser and says whether that worked.

    Each opener (a program and its leading arguments; the address goes last,
    as one argument, never through a shell) is tried in turn until one takes
    the address: it exits with status 0, or it is still running after the
    settle time (a browser that stays in the foreground). An opener that cannot
    be started, exits with another status or is killed passes the address on
    to the next; when none takes it the result is false. Every child is reaped
    when it exits, also after its result was given.

    Message thread only; the result always comes later, from the message loop,
    never from inside open(). Children still running when the launcher goes
    are left to run. */
class BrowserLauncher : private juce::Timer
{
public:
    using Opener = juce::StringArray;
    using Result = std::function<void (bool opened)>;

    static constexpr int defaultSettleMs = 5000;

    /** xdg-open, then the Debian browser alternatives and common browsers. */
    static std::vector<Opener> defaultOpeners();

    explicit BrowserLauncher (std::vector<Opener> openers = defaultOpeners(), int settleMs = defaultSettleMs);
    ~BrowserLauncher() override;

    void open (const juce::String& address, Result done);

    /** Children started and not reaped yet. */
    int getNumUnreapedChildren() const noexcept;

private:
    struct Launch;

    void timerCallback() override;
    /** Starts the launch's next opener that can be started; false when none is left. */
    bool startNextOpener (Launch&);

    std::vector<Opener> openers;
    int settleMs;
    std::vector<std::unique_ptr<Launch>> launches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLauncher)
};

} // namespace kalvo
