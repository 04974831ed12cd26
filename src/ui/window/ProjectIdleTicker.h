#pragma once

#include "ui/widgets/UiFrameClock.h"

namespace kalvo
{

class KalvoProject;

/** Runs the project's idle tick on every frame of the shared frame clock, shown or
    not, in place of the project's own timer, for as long as it lives: the window then
    wakes once for both. Message thread. */
class ProjectIdleTicker : private UiFrameClock::Listener
{
public:
    explicit ProjectIdleTicker (KalvoProject&);
    ~ProjectIdleTicker() override;

private:
    void frameTick() override;
    bool wantsFrameTick() override { return true; }

    KalvoProject& project;

    JUCE_DECLARE_NON_COPYABLE (ProjectIdleTicker)
};

} // namespace kalvo
