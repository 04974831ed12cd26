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

private:
    TestChildProcess process;
    bool managing = false;
};

} // namespace kalvo::test
