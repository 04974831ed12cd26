/*
 * Moves the project's idle tick onto the shared frame clock: the constructor silences the
 * project's own timer before it starts listening, and the destructor undoes both steps in reverse.
 */
#include "ui/window/ProjectIdleTicker.h"

#include "core/project/KalvoProject.h"

namespace kalvo
{

ProjectIdleTicker::ProjectIdleTicker (KalvoProject& p) : project (p)
{
    project.setOwnIdleTimer (false);
    UiFrameClock::Pump::instance().addListener (this, UiFrameClock::frameHz);
}

ProjectIdleTicker::~ProjectIdleTicker()
{
    UiFrameClock::Pump::instance().removeListener (this);
    project.setOwnIdleTimer (true);
}

void ProjectIdleTicker::frameTick() { project.onIdleTick(); }

} // namespace kalvo
