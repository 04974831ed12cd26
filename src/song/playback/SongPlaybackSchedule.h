#pragma once

#include "song/performances/SongMidiEvent.h"
#include "song/playback/SongAudioSegment.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kalvo::song
{

/** What one song player plays for one part: the part's MIDI in song beats, the
    ranges where the live graph plays instead (clips marked live) and the audio
    segments. Built whole on the message thread and handed to a player, which
    owns it from then on and publishes it to the audio thread; never changed
    once published. */
struct SongPlaybackSchedule
{
    /** The state the song's MIDI leaves at a beat, so a seek replays only from here. */
    struct Checkpoint
    {
        double beat = 0.0;
        /** The first event whose beat is not below the checkpoint's. */
        std::uint64_t eventIndex = 0;
        std::vector<juce::MidiMessage> chaseMessages;
    };

    std::uint64_t generation = 0;
    double endBeat = 0.0;
    std::vector<SongMidiEvent> events;
    /** (start, end) beats. */
    std::vector<std::pair<double, double>> liveRanges;
    std::vector<SongAudioSegment> audioSegments;
    /** The part plays audio: its endpoint is a sample source or an audio input, or it has segments. */
    bool audioPart = false;
    /** Only in the schedule of a part's audio player: it plays segments and leaves MIDI alone. */
    bool audioOnly = false;
    bool valid = true;

    // Set by the player at hand-over.
    double switchBeat = -1.0;
    std::uint64_t version = 0;
    std::vector<Checkpoint> checkpoints;
};

} // namespace kalvo::song
