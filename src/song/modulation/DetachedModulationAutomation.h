#pragma once

#include "song/automation/SongAutomationLane.h"
#include "song/parameters/SongParameterSpec.h"

#include <memory>
#include <vector>

namespace kalvo
{
class ModulationMatrix;
}

namespace kalvo::song
{

/** The values of a modulation matrix that a song can automate, as song
    parameters: each route's "depth", "rateMultiplier" and "bypassed" (owner:
    the route) and each source's modulatable settings as "source:" + id (owner:
    the source), with setters that write into that matrix.

    Built for one use over whichever matrix it is given: over the live matrix
    only to read the specs (the bridge's refresh), over a private copy to drive
    it from song lanes beat by beat (control streams, compiling).

    Threads: no locks of its own; one thread uses an instance and its matrix.
    applyLanes takes the matrix's lock to capture its base values.
*/
class DetachedModulationAutomation
{
public:
    /** Sources first (in matrix order, descriptors as each reports them), then routes. */
    explicit DetachedModulationAutomation (ModulationMatrix&);
    ~DetachedModulationAutomation();

    const std::vector<SongParameterSpec>& getSpecs() const noexcept;

    /** Sets every exposed value from song automation: a matching lane of
        secondLanes at secondBeat (song level, winning), else of firstLanes at
        firstBeat (clip values), else the value the object was built with. A lane
        matches by owner and parameter, its occurrence null or the given one.
        Only values that moved by more than 1e-7 reach their setters. */
    void applyLanes (const SongAutomationLanes& firstLanes, const SongAutomationLanes& secondLanes, double firstBeat,
                     double secondBeat, const juce::Uuid& occurrenceId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetachedModulationAutomation)
};

} // namespace kalvo::song
