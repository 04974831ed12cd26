#pragma once

#include "engine/AudioTrack.h"
#include "engine/PluginCache.h"
#include "engine/RackType.h"
#include "engine/TempoSequence.h"
#include "engine/TransportControl.h"

#include <juce_events/juce_events.h>

namespace kalvo::engine
{

class Engine;

/** A set of tracks and plug-ins that plays, saved as one state tree ("EDIT").

    The model belongs to the message thread. Structural changes (tracks,
    plug-ins, routing, tempo) mark the playback graph dirty; the transport
    rebuilds it soon after, or at once through ensureContextAllocated (true).
*/
class Edit : private juce::Timer
{
public:
    enum class Role
    {
        forEditing,
        forRendering
    };

    /** An edit from a state (an invalid tree makes an empty edit). */
    Edit (Engine&, juce::ValueTree state, Role = Role::forEditing);
    ~Edit() override;

    static std::unique_ptr<Edit> createEmpty (Engine&, Role = Role::forEditing);

    /** Null with an error text when the XML is not an edit. */
    static std::unique_ptr<Edit> createFromXml (Engine&, const juce::String& xmlText, juce::String& error,
                                                Role = Role::forEditing);
    static std::unique_ptr<Edit> createFromState (Engine&, const juce::ValueTree& state, juce::String& error,
                                                  Role = Role::forEditing);
    static std::unique_ptr<Edit> loadFromFile (Engine&, const juce::File&, juce::String& error,
                                               Role = Role::forEditing);

    Engine& engine;

    /** The state with every plug-in's settings flushed into it. */
    juce::ValueTree getState();
    juce::String toXmlString();
    /** Writes the edit's XML; an error text on failure. */
    juce::String saveToFile (const juce::File&);

    Role getRole() const noexcept { return role; }
    bool isRendering() const noexcept { return role == Role::forRendering; }

    //==============================================================================
    juce::Array<AudioTrack*> getAudioTracks() const;
    int getNumAudioTracks() const noexcept { return tracks.size(); }
    Track* findTrackForID (EditItemID) const;
    AudioTrack* findAudioTrackNamed (const juce::String&) const;

    /** Adds tracks at the end until there are at least this many. */
    void ensureNumberOfAudioTracks (int);

    /** A new track (with the default volume-and-pan and meter plug-ins) at an index; negative: the end. */
    AudioTrack* insertNewAudioTrack (int index = -1);

    /** Deletes a track; its plug-ins leave playback with the next graph. Tracks that fed it go to the master mix. */
    void deleteTrack (Track*);
    void moveTrack (Track*, int newIndex);

    /** Every plug-in: on tracks, then in racks. */
    Plugin::Array getAllPlugins() const;
    Plugin::Ptr findPluginForID (EditItemID) const;

    //==============================================================================
    // Racks (saved in the "RACKS" child of the state)
    const juce::ReferenceCountedArray<RackType>& getRackTypes() const noexcept { return rackTypes; }
    RackType::Ptr findRackType (EditItemID) const;
    /** A new rack holding the plug-in, which leaves its track: one MIDI input and
        two audio input pins, one MIDI output and an audio output pin per output
        channel of the plug-in (at least two). Null when the plug-in is not this edit's. */
    RackType::Ptr createRackTypeWrapping (const Plugin::Ptr&, const juce::String& rackName);
    /** Deletes a rack and its plug-ins; instances of it fall silent. */
    void removeRackType (RackType*);

    PluginCache& getPluginCache() noexcept { return pluginCache; }
    TransportControl& getTransport() noexcept { return transport; }

    /** Rebuilds the playback graph now when the edit is playing or allocated. */
    void restartPlayback();

    /** Live MIDI sounds while the transport is stopped. */
    bool playInStopEnabled = true;

    /** Whether parameters follow their automation curves (on by default); the
        playback graph is rebuilt when it changes, and switching it off puts
        every parameter back at its explicit value. Message thread. */
    void setReadingAutomation (bool shouldRead);
    bool isReadingAutomation() const noexcept { return readingAutomation; }

    //==============================================================================
    EditItemID createNewItemID();
    void invalidatePlaybackGraph();
    /** Recomputes which tracks sound after a mute or solo change (no graph rebuild). */
    void updateTrackAudibility();
    /** A plug-in's settings changed: its state is flushed 500 ms later. */
    void pluginChanged (Plugin&);
    /** Stores a changed plug-in's state now instead of 500 ms later. */
    void flushPluginStateIfChanged (Plugin&);
    bool hasChangedSinceSaved() const noexcept { return changedSinceSaved; }

    static const juce::Identifier editTag;
    static constexpr int pluginFlushDelayMs = 500;

    juce::ValueTree state;

private:
    Role role;
    bool readingAutomation = true;
    juce::int64 nextID = 1;
    bool changedSinceSaved = false;
    juce::OwnedArray<AudioTrack> tracks;
    juce::ReferenceCountedArray<RackType> rackTypes;
    PluginCache pluginCache;

public:
    TempoSequence tempoSequence;

private:
    TransportControl transport;

    void timerCallback() override;
    void flushChangedPluginStates();
    juce::ValueTree getRacksState();
    /** Logs routing that a damaged file left pointing nowhere. */
    void reportBrokenLinks() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Edit)
};

/** The audio tracks of an edit, in order. */
inline juce::Array<AudioTrack*> getAudioTracks (const Edit& edit) { return edit.getAudioTracks(); }

} // namespace kalvo::engine
