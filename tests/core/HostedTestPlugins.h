#pragma once

#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/RackInstance.h"
#include "support/AudioMeasurements.h"
#include "support/ProjectTestHelpers.h"

namespace kalvo::test
{

/** The tests' own VST3 plug-ins (tests/plugins), built with the suite. */
inline constexpr const char* multiOutPluginName = "Kalvo Test MultiOut";
inline constexpr const char* midiFxPluginName = "Kalvo Test MidiFx";
inline constexpr double multiOutMainHz = 300.0, multiOutAuxHz = 1200.0;
inline constexpr float multiOutLevel = 0.25f;

/** Adds a built bundle to the engine's known plug-ins, as a scan would; false when it does not load. */
inline bool addKnownTestPlugin (engine::Engine& engine, const char* bundlePath)
{
    return engine.getPluginManager().scanAndAddFile ("VST3", bundlePath) > 0;
}

/** A project with Kalvo's built-in plug-in types and the tests' VST3 plug-ins known. */
struct HostingProject : public ManualClockProject
{
    HostingProject()
    {
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        multiOutKnown = addKnownTestPlugin (*engine, KALVO_TEST_MULTIOUT_VST3);
        midiFxKnown = addKnownTestPlugin (*engine, KALVO_TEST_MIDIFX_VST3);
    }

    bool multiOutKnown = false, midiFxKnown = false;
};

/** Empties a track's live MIDI queue (as its consumer would), returning what waited in it. */
inline std::vector<juce::MidiMessage> takeLiveMidi (engine::AudioTrack& track)
{
    auto& queue = track.getPlaybackState().liveMidi;
    std::vector<juce::MidiMessage> messages;
    queue.collect();
    queue.takeDue (
        [&] (const engine::LiveMidiQueue::Entry& e)
        {
            messages.emplace_back (e.data, e.numBytes);
            return true;
        });
    return messages;
}

/** Amplitude of one tone over the second half of a render, in dB. */
inline double toneLevelDb (const juce::AudioBuffer<float>& b, int channel, double hz, double sampleRate = 48000.0)
{
    const auto half = b.getNumSamples() / 2;
    return juce::Decibels::gainToDecibels (
        engine::audiotest::toneAmplitude (b.getReadPointer (channel, half), half, hz, sampleRate), -200.0);
}

} // namespace kalvo::test

namespace kalvo::test
{

/** After a saved edit was loaded into a project: binds a plug-in node read from
    its saved tree to the track tagged with its id and to the plug-in it plays
    there (in a rack when it was wrapped), as the reconnection after a load does. */
inline void bindLoadedPluginNode (KalvoProject& project, PluginNode& node)
{
    for (auto* track : project.getEdit()->getAudioTracks())
    {
        if (track->state[KalvoProject::nodeIdProperty].toString() != node.idString)
            continue;

        node.setTrack (track);

        for (auto* plugin : track->pluginList)
        {
            if (auto* rack = dynamic_cast<engine::RackInstance*> (plugin))
            {
                if (auto type = rack->getType(); type != nullptr && ! type->getPlugins().isEmpty())
                {
                    node.setPlugin (type->getPlugins().getFirst());
                    return;
                }
            }
            else if (! NodeTrackPlugins::isProjectTrackPlugin (*plugin))
            {
                node.setPlugin (plugin);
                return;
            }
        }
    }
}

/** Saved trees keep only output connections: the loaded nodes get their input records back. */
inline void relinkInputConnections (KalvoProject& project)
{
    for (auto& node : project.getNodes())
        for (const auto& c : node->outputConnections)
            if (auto* target = project.findNode (c.targetId))
                target->addInputConnection (c);
}

} // namespace kalvo::test
