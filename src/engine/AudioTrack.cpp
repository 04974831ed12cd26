/*
 * Connects a track's saved state with what plays it: plug-ins are restored from the state tree,
 * the wave-input binding is stored in it, and live MIDI is queued in the playback state. The track
 * pushes messages into that playback state and reads the count of late ones back from it. Changing
 * the wave input invalidates the edit's playback graph.
 */
#include "engine/AudioTrack.h"

#include "engine/DeviceManager.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

namespace kalvo::engine
{

const juce::Identifier AudioTrack::waveInputProperty ("waveInput");
const juce::Identifier AudioTrack::monitorModeProperty ("monitorMode");

AudioTrack::AudioTrack (Edit& e, const juce::ValueTree& v)
    : Track (e, v), pluginList (*this), output (*this), playbackState (new TrackPlaybackState())
{
    pluginList.restoreFromState();
}

AudioTrack::~AudioTrack() = default;

VolumeAndPanPlugin* AudioTrack::getVolumePlugin() const
{
    auto all = pluginList.getPluginsOfType<VolumeAndPanPlugin>();
    return all.isEmpty() ? nullptr : all.getLast();
}

LevelMeterPlugin* AudioTrack::getLevelMeterPlugin() const
{
    return pluginList.findFirstPluginOfType<LevelMeterPlugin>();
}

bool AudioTrack::injectLiveMidiMessage (const juce::MidiMessage& message, MidiMessageArray::MPESourceID source)
{
    return injectLiveMidiMessage (message, LiveMidiQueue::DueTime {}, source);
}

bool AudioTrack::injectLiveMidiMessage (const juce::MidiMessage& message, LiveMidiQueue::DueTime due,
                                        MidiMessageArray::MPESourceID source)
{
    // Infinities count as now too, not only NaN. due is a copy, so the caller's value stays as it
    // was.
    if (! std::isfinite (due.deviceMs))
        due.deviceMs = edit.engine.getDeviceManager().getDeviceClock().nowMs();

    return playbackState->liveMidi.push (message, due, source);
}

int AudioTrack::getNumLateLiveMidiMessages() const noexcept
{
    return playbackState->numLateMidiMessages.load (std::memory_order_relaxed);
}

void AudioTrack::setWaveInput (const juce::String& deviceID, MonitorMode mode)
{
    state.setProperty (waveInputProperty, deviceID, nullptr);
    state.setProperty (monitorModeProperty, (int) mode, nullptr);
    edit.invalidatePlaybackGraph();
}

juce::String AudioTrack::getWaveInputDeviceID() const { return state[waveInputProperty].toString(); }

AudioTrack::MonitorMode AudioTrack::getMonitorMode() const
{
    // The mode is stored as its number, so reordering the enum would change the meaning of saved
    // tracks. A stored 7 is limited to 2, automatic, which is also what a missing property gives.
    return (MonitorMode) juce::jlimit (0, 2,
                                       (int) state.getProperty (monitorModeProperty, (int) MonitorMode::automatic));
}

} // namespace kalvo::engine
