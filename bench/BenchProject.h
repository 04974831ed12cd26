#pragma once

// What the benchmarks that build a project share: an engine with the built-in
// plug-in types and its settings in a temporary folder, and a clock that only
// steps when the benchmark says so.

#include "BenchSupport.h"

#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"

namespace kalvo::bench
{

struct BenchEngine
{
    BenchEngine() { KalvoEngine::registerBuiltInPluginTypes (engine); }

    engine::Engine engine { std::make_unique<TemporaryStorage>(), std::make_unique<engine::UIBehaviour>() };
};

/** A clock driven by hand, its time standing at one second. */
inline KalvoProject::ClockOptions manualClock()
{
    KalvoProject::ClockOptions options;
    options.mode = PolyrhythmClock::TimerMode::manual;
    options.timeSource = [] { return (juce::int64) 1000; };
    return options;
}

} // namespace kalvo::bench
