/*
 * Routes a track's output through two properties of the track's state, one for a destination track
 * and one for a device. Nothing is cached: each query reads the properties again and looks up the
 * track or device they name, so a lookup can come back null while the stored choice remains. The
 * setters write one property and remove the other, or remove both for the master mix, and then
 * invalidate the edit's playback graph through changed().
 */
#include "engine/TrackOutput.h"

#include "engine/AudioTrack.h"
#include "engine/DeviceManager.h"
#include "engine/Edit.h"
#include "engine/Engine.h"

namespace kalvo::engine
{

const juce::Identifier TrackOutput::outputTrackProperty ("outputTrack");
const juce::Identifier TrackOutput::outputDeviceProperty ("outputDevice");

TrackOutput::TrackOutput (AudioTrack& t) : track (t) {}

// Goes by what is stored, not by what can be found: a valid track id gives Destination::track even
// if no such track exists, and it wins over a device id when both are present. Use
// getDestinationTrack() to learn whether the track is really there.
TrackOutput::Destination TrackOutput::getDestinationType() const
{
    if (getDestinationTrackID().isValid())
        return Destination::track;

    auto device = getDeviceID();

    if (device.isEmpty())
        return Destination::master;

    if (device == defaultDeviceID)
        return Destination::defaultDevice;

    return Destination::device;
}

void TrackOutput::setOutputToMaster()
{
    track.state.removeProperty (outputTrackProperty, nullptr);
    track.state.removeProperty (outputDeviceProperty, nullptr);
    changed();
}

void TrackOutput::setOutputToTrack (AudioTrack* destination)
{
    // A track cannot feed itself; this and a null destination leave the current routing untouched,
    // without a graph change.
    if (destination == nullptr || destination == &track)
        return;

    track.state.setProperty (outputTrackProperty, destination->itemID.toString(), nullptr);
    track.state.removeProperty (outputDeviceProperty, nullptr);
    changed();
}

void TrackOutput::setOutputToDefaultDevice() { setOutputToDeviceID (defaultDeviceID); }

// An empty id has the same effect as setOutputToMaster(), because getDestinationType() reads an
// empty device property as the master mix.
void TrackOutput::setOutputToDeviceID (const juce::String& deviceID)
{
    track.state.removeProperty (outputTrackProperty, nullptr);
    track.state.setProperty (outputDeviceProperty, deviceID, nullptr);
    changed();
}

// The first match wins, in the order Master, Default, devices, tracks. The two fixed words ignore
// case, while device and track names must match exactly, so a track called "master" cannot be
// chosen by name, and a device hides a track of the same name.
bool TrackOutput::setOutputByName (const juce::String& name)
{
    if (name.equalsIgnoreCase ("Master"))
    {
        setOutputToMaster();
        return true;
    }
    if (name.equalsIgnoreCase ("Default"))
    {
        setOutputToDefaultDevice();
        return true;
    }

    for (auto* device : track.edit.engine.getDeviceManager().getWaveOutputDevices())
        if (device->getName() == name)
        {
            setOutputToDeviceID (device->getDeviceID());
            return true;
        }

    for (auto* other : track.edit.getAudioTracks())
        if (other != &track && other->getName() == name)
        {
            setOutputToTrack (other);
            return true;
        }

    return false;
}

EditItemID TrackOutput::getDestinationTrackID() const { return EditItemID::fromVar (track.state[outputTrackProperty]); }

AudioTrack* TrackOutput::getDestinationTrack() const
{
    auto id = getDestinationTrackID();
    auto* destination = id.isValid() ? kindCast<AudioTrack> (track.edit.findTrackForID (id)) : nullptr;
    // The setter refuses the track itself, but a loaded state may still name it, so the
    // self-reference is filtered again here.
    return destination != &track ? destination : nullptr;
}

// Also true for the master mix and for a stored track that cannot be found.
bool TrackOutput::outputsToDevice() const { return getDestinationTrack() == nullptr; }

bool TrackOutput::feedsInto (const AudioTrack& other) const { return getDestinationTrack() == &other; }

juce::String TrackOutput::getDeviceID() const { return track.state[outputDeviceProperty].toString(); }

WaveOutputDevice* TrackOutput::getOutputDevice() const
{
    auto& dm = track.edit.engine.getDeviceManager();

    switch (getDestinationType())
    {
        case Destination::defaultDevice: return dm.getDefaultWaveOutDevice();
        case Destination::device: return dm.findWaveOutputDeviceForID (getDeviceID());
        case Destination::master:
        case Destination::track: break;
    }

    return nullptr;
}

juce::String TrackOutput::getOutputName() const
{
    switch (getDestinationType())
    {
        case Destination::track:
            if (auto* t = getDestinationTrack())
                return t->getName();
            // The stored track was not found, so the name falls through to "Master".
            break;
        case Destination::defaultDevice:
            if (auto* d = getOutputDevice())
                return d->getName();
            return "Default";
        case Destination::device:
            if (auto* d = getOutputDevice())
                return d->getName();
            // A device that is not present is shown by its stored id, which keeps the user's
            // choice recognisable.
            return getDeviceID();
        case Destination::master: break;
    }

    return "Master";
}

juce::String TrackOutput::getDescriptiveOutputName() const
{
    if (auto* t = getDestinationTrack())
        return "Track: " + t->getName();

    return getOutputName();
}

void TrackOutput::changed() { track.edit.invalidatePlaybackGraph(); }

} // namespace kalvo::engine
