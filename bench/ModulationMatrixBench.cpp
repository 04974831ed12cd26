// The modulation matrix's cost per 1 ms clock tick: 64 sources of the clock-driven
// kinds, 256 routes into plain targets, plug-in parameters and source parameters,
// with the tick's three calls (base capture, automation, advance). Goal: under
// 20 microseconds mean. Printed: mean, median and 99th percentile per tick.
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/PluginParameterTarget.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
// Fills one matrix with sources, targets and routes, picking each kind and setting from a loop
// index so that the layout is the same at every start, then times simulated clock ticks. Target
// ids collect in one list, plain ones first, then plug-in ones, then source parameters, and the
// routes draw from that list. All runs share the matrix and a beat that keeps rising, so each run
// goes on from where the last one stopped. The closing figure is the lowest of the runs' means.
constexpr int numSources = 64, numRoutes = 256, numPlainTargets = 96, numPluginTargets = 64;
constexpr int ticksPerRun = 20000, runs = 5;
constexpr double tickSeconds = 0.001;

// Picks the kind from i % 8, so 64 sources make eight of each case. The returned pointer serves
// main for reading ids; nothing here deletes it.
kalvo::ModSource* addSource (kalvo::ModulationMatrix& matrix, int i)
{
    switch (i % 8)
    {
        case 0: return matrix.addLFOSource ("LFO");
        case 1:
        {
            auto* lfo = matrix.addLFOSource ("Synced");
            lfo->syncMode = 1;
            lfo->waveform = kalvo::LFOSource::randomHold;
            return lfo;
        }
        case 2: return matrix.addRandomSource ("Random");
        case 3: return matrix.addStepSequencerSource ("Steps", 16);
        case 4:
        {
            auto* env = matrix.addEnvelopeSource ("Env");
            env->setTriggerNodeId ("node" + juce::String (i));
            return env;
        }
        case 5: return matrix.addMacroKnobSource ("Macro");
        case 6: return matrix.addMidiSource ("MIDI");
        default:
        {
            // The loop below lays 64 points half a unit apart, from 0 to 31.5, with values cycling
            // through 0, 0.2, 0.4, 0.6 and 0.8.
            auto* automation = matrix.addAutomationSource ("Auto");

            for (int p = 0; p < 64; ++p)
                automation->addBreakpoint (p * 0.5, (float) (p % 5) * 0.2f);

            return automation;
        }
    }
}
}

int main()
{
    kalvo::ModulationMatrix matrix;
    std::vector<kalvo::ModSource*> sources;
    std::vector<juce::String> targetIds;
    // Sized once and never resized: atomics cannot be moved, and each target's callback keeps a
    // reference to its slot.
    std::vector<std::atomic<float>> applied ((size_t) numPlainTargets);

    for (int i = 0; i < numPlainTargets; ++i)
    {
        auto target =
            std::make_shared<kalvo::ModTarget> ("node" + juce::String (i) + ":param", "Node:Param", 0.0f, 1.0f, 0.5f);
        // Each callback writes only its own slot. Relaxed order is enough, as no other data
        // depends on the store.
        target->apply = [&slot = applied[(size_t) i]] (float v) { slot.store (v, std::memory_order_relaxed); };
        targetIds.push_back (target->id);
        matrix.registerTarget (target);
    }

    std::vector<kalvo::engine::AutomatableParameter::Ptr> parameters;

    for (int i = 0; i < numPluginTargets; ++i)
    {
        parameters.push_back (new kalvo::engine::AutomatableParameter (nullptr, "p" + juce::String (i), "Param",
                                                                       { 0.0f, 100.0f }, 50.0f));
        auto target = std::make_shared<kalvo::PluginParameterTarget> ("plug", "plugin:p" + juce::String (i),
                                                                      "Plug:Param", 0.0f, 100.0f, 50.0f);
        // The parameter and the target share the range 0 to 100 and the value 50; the vector keeps
        // its own pointer to the parameter.
        target->bindParameter (parameters.back());
        targetIds.push_back (target->id);
        matrix.registerTarget (target);
    }

    for (int i = 0; i < numSources; ++i)
        sources.push_back (addSource (matrix, i));

    // A quarter of the sources' own parameters are fed too.
    for (int i = 0; i < numSources; i += 4)
        for (const auto& id : matrix.getTargetIds())
            if (id.startsWith (kalvo::makeSourceParamTargetId (sources[(size_t) i]->id, {})))
                targetIds.push_back (id);

    // With 256 routes over 64 sources, each source gets four. Since 64 divides by 2 and by 4, a
    // source's four routes share one depth and one curve: source 5 has routes 5, 69, 133 and 197,
    // all with 0.5 and curve 1. The polarity and the rate multiplier, taken from r % 3 and r % 5,
    // do vary among them.
    for (int r = 0; r < numRoutes; ++r)
    {
        const auto* source = sources[(size_t) (r % numSources)];
        // The step of 7 spreads the routes over the list's sections: route 10 takes entry 70, a
        // plain target, and route 20 takes entry 140, a plug-in one.
        const auto id =
            matrix.addRoute (source->id, targetIds[(size_t) ((r * 7) % (int) targetIds.size())], r % 2 ? 0.5f : -0.3f);
        matrix.setRouteCurve (id, (kalvo::CurveType) (r % 4));
        matrix.setRouteBipolar (id, r % 3 != 0);

        if (r % 5 == 0)
            matrix.setRouteRateMultiplier (id, 2.0f);
    }

    std::printf ("%d sources, %zu routes, %zu targets routed, %d targets registered\n", numSources,
                 matrix.getRoutes().size(), matrix.getBoundTargets().size(), matrix.getTargetIds().size());

    std::vector<double> micros;
    micros.reserve ((size_t) ticksPerRun);
    double bestMean = 1.0e9;
    double beat = 0.0;
    const double bpm = 128.0;

    for (int run = 0; run < runs; ++run)
    {
        // Keeps the reserved capacity, so later runs do not allocate either.
        micros.clear();

        for (int t = 0; t < ticksPerRun; ++t)
        {
            // One tick at 128 BPM is about 0.00213 beats, so a run of 20,000 ticks covers about
            // 42.7.
            beat += bpm / 60.0 * tickSeconds;
            // Started before the lock is taken and read after it is released, so the cost of
            // locking is part of the tick.
            const auto started = std::chrono::steady_clock::now();

            {
                // The project's tick holds its graph lock, the matrix's lock, throughout.
                const juce::ScopedLock sl (matrix.getLock());
                matrix.captureBaseValues();
                // Gets the same beat as the advance below, so both calls work at one position.
                matrix.recordAutomationSources (beat, bpm);
                matrix.advance (tickSeconds, beat, bpm);
            }

            const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - started;
            micros.push_back (elapsed.count());
        }

        double sum = 0.0;

        for (auto m : micros)
            sum += m;

        const auto mean = sum / (double) micros.size();
        // The figures below are read by position and need ascending order: of 20,000 samples,
        // index 10,000 is the median and 19,800 the 99th percentile.
        std::sort (micros.begin(), micros.end());
        std::printf ("run %d: mean %.2f us, median %.2f us, 99th percentile %.2f us, max %.2f us per tick\n", run + 1,
                     mean, micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back());
        // The lowest mean is the one least disturbed by other work on the machine.
        bestMean = std::min (bestMean, mean);
    }

    std::printf ("modulation matrix, 64 sources and 256 routes: %.2f us mean per 1 ms tick (best of %d; goal < 20)\n",
                 bestMean, runs);
    return 0;
}
