#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** This process's own child processes as the system lists them (running ones
    and those that ended but were not waited for yet), for code that starts a
    child through a library which keeps the child's id to itself. Any thread. */
namespace ChildProcesses
{
/** The ids of every child of this process, in no particular order. */
std::vector<int> list();

/** The children in after that are not in before. */
std::vector<int> startedBetween (const std::vector<int>& before, const std::vector<int>& after);

/** Whether the child has ended and was not waited for yet (it stays in the process table until it is). */
bool isZombie (int processId);

/** Waits up to graceMs for the child to end on its own, then kills it; either way
    the ended child is waited for, so it leaves no zombie. What happened, for the log. */
juce::String endAndReap (int processId, int graceMs);
} // namespace ChildProcesses

} // namespace kalvo
