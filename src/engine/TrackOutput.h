#pragma once

#include "engine/EditItemID.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::engine
{

class AudioTrack;
class WaveOutputDevice;

/** Where a track's audio goes: the edit's master mix, another track, the
    default device output or a named device output pair. Stored in the track's
    state as "outputTrack" (a track id) or "outputDevice" ("" for the master
    mix, "(default)" or a device id). Message thread. */
class TrackOutput
{
public:
    enum class Destination
    {
        master,
        track,
        defaultDevice,
        device
    };

    explicit TrackOutput (AudioTrack&);

    Destination getDestinationType() const;

    void setOutputToMaster();
    void setOutputToTrack (AudioTrack*);
    void setOutputToDefaultDevice();
    /** A wave output device by id; an id that names no device plays to the master mix. */
    void setOutputToDeviceID (const juce::String& deviceID);
    /** By device name, track name, "Master" or "Default"; false when nothing has that name. */
    bool setOutputByName (const juce::String& name);

    /** The track the output feeds; null when that track is missing or is this track (a damaged file). */
    AudioTrack* getDestinationTrack() const;
    EditItemID getDestinationTrackID() const;

    /** True unless the output goes to another track. */
    bool outputsToDevice() const;
    bool feedsInto (const AudioTrack&) const;

    /** The stored device id ("" for master, "(default)", or the id). */
    juce::String getDeviceID() const;

    /** The device the output plays to directly (default or named pair), or null. */
    WaveOutputDevice* getOutputDevice() const;

    /** For menus and logs: the track's or device's name, "Master" or "Default". */
    juce::String getOutputName() const;
    juce::String getDescriptiveOutputName() const;

    static const juce::Identifier outputTrackProperty, outputDeviceProperty;
    static constexpr const char* defaultDeviceID = "(default)";

private:
    AudioTrack& track;
    void changed();
};

} // namespace kalvo::engine
