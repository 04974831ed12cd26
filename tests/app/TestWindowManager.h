#pragma once

#include "support/TestChildProcess.h"

namespace kalvo::test
{

/** A window manager (openbox) on the test's display while the object lives: it frames
    the windows and stacks them as a desktop does. */
class TestWindowManager
{
public:
    /** Starts it and waits until it manages the screen. */
    TestWindowManager();
    /** Ends it; the windows go back to the root as they were. */
    ~TestWindowManager();

    bool isManaging() const noexcept { return managing; }
    /** Why it does not manage the screen, when it does not. */
    const juce::String& whyNot() const noexcept { return why; }

private:
    TestChildProcess process;
    bool managing = false;
    juce::String why;
};

} // namespace kalvo::test
