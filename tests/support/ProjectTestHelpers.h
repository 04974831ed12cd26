#pragma once

#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/FourOscPlugin.h"
#include "support/EngineTestHelpers.h"
#include "support/MessageLoopWaits.h"

#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

    ~ManualClockProject() { project.reset(); }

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

/** A project as the application runs it: its clock has a thread of its own, and
    the engine knows the built-in plug-in types. */
struct LiveClockProject
{
    LiveClockProject() : engine (engine::test::makeTestEngine())
    {
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        project = std::make_unique<KalvoProject> (*engine);
    }

    ~LiveClockProject() { project.reset(); }

    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<KalvoProject> project;
};

/** Plays the project from the start and renders it at 48 kHz, the clock driven by
    the render (each block's notes reach the engine before the block renders);
    afterBlock gets the seconds rendered so far. */
/** A project file's text of that many empty Patterns, as a project at the node cap holds them. */
inline juce::String projectOfPatterns (int count)
{
    juce::MemoryOutputStream nodes;

    for (int i = 0; i < count; ++i)
        nodes << "<CompositionNode type=\"0\" id=\"" << juce::Uuid().toString() << "\" name=\"P" << i << "\"/>";

    return "<KalvoProject schemaVersion=\"4\"><Nodes>" + nodes.toString() + "</Nodes></KalvoProject>";
}

inline juce::AudioBuffer<float> renderProject (ManualClockProject& p, double seconds,
                                               const std::function<void (double)>& afterBlock = {}, int blockSize = 480,
                                               const std::function<void()>& start = {})
{
    constexpr double sampleRate = 48000.0;

    auto& project = *p.project;

    if (start)
        start();
    else
        project.startPlayback();

    engine::Renderer::Parameters params;
    params.sampleRate = sampleRate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };
    params.beforeBlock = [&project] (juce::Range<double> block) { project.advanceClockForRender (block.getEnd()); };

    juce::AudioBuffer<float> result (2, (int) (seconds * sampleRate));
    result.clear();
    int written = 0;

    const auto error = engine::Renderer::render (*project.getEdit(), params,
                                                 [&] (const juce::AudioBuffer<float>& block, int n)
                                                 {
                                                     for (int c = 0; c < 2; ++c)
                                                         result.copyFrom (c, written, block, c, 0, n);

                                                     written += n;

                                                     if (afterBlock)
                                                         afterBlock (written / sampleRate);

                                                     return true;
                                                 });

    project.stopPlayback();
    EXPECT_TRUE (error.isEmpty()) << error;
    return result;
}

/** Adds the installed LV2 plug-in of that name to the engine's known list, as a
    scan would; false when it is not installed. */
inline bool addKnownLv2Plugin (engine::Engine& engine, const juce::String& name)
{
    auto& manager = engine.getPluginManager();

    for (auto* format : manager.pluginFormatManager.getFormats())
    {
        if (format->getName() != "LV2")
            continue;

        for (const auto& id : format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true))
        {
            // LV2 ids are URIs ending in the plug-in's short name ("mda/JX10").
            if (! id.endsWithIgnoreCase (name.fromLastOccurrenceOf (" ", false, false)))
                continue;

            manager.scanAndAddFile ("LV2", id);

            for (const auto& d : manager.knownPluginList.getTypes())
                if (d.name == name)
                    return true;
        }
    }

    return false;
}

/** Peak of one channel between two times in seconds. */
inline float peakBetween (const juce::AudioBuffer<float>& b, double fromSeconds, double toSeconds,
                          double sampleRate = 48000.0)
{
    const auto from = juce::jlimit (0, b.getNumSamples(), (int) (fromSeconds * sampleRate));
    const auto to = juce::jlimit (from, b.getNumSamples(), (int) (toSeconds * sampleRate));
    return to > from ? b.getMagnitude (0, from, to - from) : 0.0f;
}

/** Time in seconds of the first sample above the threshold, or -1. */
inline double firstSoundAfter (const juce::AudioBuffer<float>& b, double fromSeconds, float threshold,
                               double sampleRate = 48000.0)
{
    for (int i = (int) (fromSeconds * sampleRate); i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > threshold)
            return i / sampleRate;

    return -1.0;
}

/** A new four-oscillator node with the synth's own default sound: a node added
    by the user starts with a random factory preset, which tests that measure
    pitch and timing undo. */
inline PluginNode* loadPlainQuadrel (KalvoProject& project)
{
    auto* node = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));

    if (node != nullptr)
        if (auto* synth = dynamic_cast<engine::FourOscPlugin*> (node->getPlugin()))
        {
            for (auto* p : synth->getAutomatableParameters())
                p->resetToDefault();

            for (auto* osc : synth->oscParams)
                osc->waveShapeValue.resetToDefault();

            synth->filterTypeValue.resetToDefault();
            synth->voiceModeValue.resetToDefault();
            synth->voicesValue.resetToDefault();
        }

    return node;
}

/** A 4-beat pattern of full-velocity notes (short ones unless told) at the given beats. */
inline std::unique_ptr<Pattern> makePattern (std::initializer_list<double> beats, int pitch, double noteBeats = 0.25)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();

    for (auto beat : beats)
    {
        Note note;
        note.start = beat;
        note.duration = noteBeats;
        note.pitch = pitch;
        note.velocity = 1.0f;
        pattern->addNote (note);
    }

    return pattern;
}

/** Pattern -> four-oscillator synth -> Mixer, the pattern sounding notes (short ones unless
    told) at the given beats of its 4-beat loop. Returns the synth. */
inline PluginNode* addPatternVoice (KalvoProject& project, CompositionNode* mixer, std::initializer_list<double> beats,
                                    int pitch, int mixerPort, double noteBeats = 0.25)
{
    auto pattern = makePattern (beats, pitch, noteBeats);
    auto* patternNode = project.addNode (std::move (pattern));
    auto* synth = loadPlainQuadrel (project);

    if (synth != nullptr)
    {
        project.connectNodes (patternNode, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, mixerPort);
    }

    return synth;
}

} // namespace kalvo::test
