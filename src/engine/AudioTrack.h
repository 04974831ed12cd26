#pragma once

#include "engine/MidiMessageArray.h"
#include "engine/PluginList.h"
#include "engine/Track.h"
#include "engine/TrackOutput.h"
#include "engine/TrackPlaybackState.h"
#include "engine/WaveAudioClip.h"

namespace kalvo::engine
{

class VolumeAndPanPlugin;
class LevelMeterPlugin;

/** A track that plays audio: its plug-in list, output destination, live MIDI
    and wave-input binding. Message thread unless noted. */
class AudioTrack : public Track
{
    KALVO_CLASS_TAG (AudioTrack, Track)
public:
    using Ptr = AudioTrack*;

    AudioTrack (Edit&, const juce::ValueTree&);
    ~AudioTrack() override;

    PluginList pluginList;

    TrackOutput& getOutput() noexcept { return output; }
    const TrackOutput& getOutput() const noexcept { return output; }

    /** The last volume-and-pan plug-in of the list, or null. */
    VolumeAndPanPlugin* getVolumePlugin() const;
    LevelMeterPlugin* getLevelMeterPlugin() const;

    /** Any thread, lock-free: the message plays as soon as it can (also while stopped):
        the device time it was sent at plus the live MIDI latency, at once offline.
        Returns false when it was dropped (queue full, or longer than a short message). */
    bool injectLiveMidiMessage (const juce::MidiMessage&, MidiMessageArray::MPESourceID source = 0);

    /** Any thread: a message due at a given time (a device time that is NaN means now).
        During playback it plays at its device time plus the live MIDI latency; in an
        offline render at the sample of its edit beat. */
    bool injectLiveMidiMessage (const juce::MidiMessage&, LiveMidiQueue::DueTime due,
                                MidiMessageArray::MPESourceID source);

    /** Any thread: live MIDI messages that came too late to play at their time. */
    int getNumLateLiveMidiMessages() const noexcept;

    /** Wave input: the device id ("" for none) and whether its audio plays through the track. */
    enum class MonitorMode
    {
        off,
        on,
        automatic
    };
    void setWaveInput (const juce::String& deviceID, MonitorMode);
    juce::String getWaveInputDeviceID() const;
    MonitorMode getMonitorMode() const;

    /** The track's clips, in the order of their state children. */
    const juce::ReferenceCountedArray<WaveAudioClip>& getClips() const noexcept { return clips; }

    /** A new clip of the file at a timeline position (seconds), after the existing ones
        (removed first when asked). */
    WaveAudioClip::Ptr insertWaveClip (const juce::String& name, const juce::File& file, double startSeconds,
                                       double lengthSeconds, double offsetSeconds, bool deleteExistingClips);
    void removeClip (WaveAudioClip*);

    TrackPlaybackState& getPlaybackState() noexcept { return *playbackState; }
    TrackPlaybackState::Ptr getPlaybackStatePtr() const { return playbackState; }

    static const juce::Identifier waveInputProperty, monitorModeProperty;

private:
    TrackOutput output;
    TrackPlaybackState::Ptr playbackState;
    juce::ReferenceCountedArray<WaveAudioClip> clips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTrack)
};

} // namespace kalvo::engine
