#pragma once

#include "core/KalvoProject.h"
#include "engine/EngineTestHelpers.h"

#include <atomic>
#include <memory>

namespace kalvo::test
{

/** A project whose clock moves only when the test says so. */
struct ManualClockProject
{
    // Declared first: the project's clock reads it from construction on.
    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);

    ManualClockProject()
        : engine (engine::test::makeTestEngine()),
          project (std::make_unique<KalvoProject> (*engine, makeOptions (nowMs)))
    {
    }

    ~ManualClockProject()
    {
        project.reset();
    }

    static KalvoProject::ClockOptions makeOptions (std::shared_ptr<std::atomic<juce::int64>> now)
    {
        KalvoProject::ClockOptions options;
        options.mode = PolyrhythmClock::TimerMode::manual;
        options.timeSource = [now] { return now->load(); };
        return options;
    }

    /** Moves time on and lets the clock catch up, in steps of at most 8 ms. */
    void advanceMs (int ms)
    {
        auto& clock = project->getClock();

        while (ms > 0)
        {
            const auto step = std::min (ms, PolyrhythmClock::maxCatchUpMs);
            nowMs->fetch_add (step);
            clock.hiResTimerCallback();
            ms -= step;
        }
    }

    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<KalvoProject> project;
};

} // namespace kalvo::test
