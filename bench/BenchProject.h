#pragma once

// What the benchmarks that build a project share: an engine with the built-in
// plug-in types and its settings in a temporary folder, and a clock that only
// steps when the benchmark says so.

#include "BenchSupport.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "engine/plugins/FourOscPlugin.h"

#include <memory>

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

/** A four-oscillator synth node playing factory preset number index (modulo their count),
    so that every run measures the same sounds rather than the random one a new node gets. */
inline CompositionNode* addQuadrel (KalvoProject& project, int index)
{
    auto* node = project.loadInternalPluginAsNode ("quadrel");
    auto* pluginNode = dynamic_cast<PluginNode*> (node);
    auto* synth = pluginNode != nullptr ? dynamic_cast<engine::FourOscPlugin*> (pluginNode->getPlugin()) : nullptr;

    if (synth != nullptr)
        InternalPluginHelpers::applyQuadrelPreset (*synth, index % InternalPluginHelpers::getNumQuadrelPresets());

    return node;
}

/** A one-bar Pattern of sixteen short notes, their pitches spread by the voice's number. */
inline std::unique_ptr<Pattern> makeSixteenthsPattern (int voice)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();

    for (int step = 0; step < 16; ++step)
    {
        Note note;
        note.start = step * 0.25;
        note.duration = 0.2;
        note.pitch = 36 + (voice * 7 + step * 5) % 48;
        note.velocity = 0.7f;
        pattern->addNote (note);
    }

    return pattern;
}

} // namespace kalvo::bench
