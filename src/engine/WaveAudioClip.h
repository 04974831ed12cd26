#pragma once

#include "engine/EditItemID.h"
#include "engine/WaveClipPlaybackState.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::engine
{

class AudioTrack;

/** An audio file placed on a track: where it starts and how long it lasts on
    the timeline, where in the file it begins (offset), an optional loop range
    played a number of times, its speed ratio (source seconds per timeline
    second), direction, gain, mute and time-stretch mode.

    Looping: with a loop range and a loop count above 0 the clip plays the
    range over and over, from the clip's start, for loop length x loop count,
    and its own length does not limit it. The loop range is in timeline
    seconds from the clip's start at the clip's speed, so the part of the file
    it covers is the range times the speed ratio. Reversed, the covered part
    (the loop range, or the whole file without one) plays backwards.

    Stretching: with the default time-stretch mode a speed change keeps the
    pitch; without stretching the file is resampled and its pitch moves with
    the speed.

    Message thread. The settings the player reads are copied into a shared
    playback state at once; a new source or stretch mode needs a new graph.
*/
class WaveAudioClip : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveAudioClip>;

    WaveAudioClip (AudioTrack&, const juce::ValueTree&);
    ~WaveAudioClip() override;

    AudioTrack& track;
    juce::ValueTree state;
    const EditItemID itemID;

    juce::String getName() const { return name.get(); }
    void setName (const juce::String&);

    /** The file the clip plays. */
    juce::File getSourceFile() const;
    void setSourceFile (const juce::File&);
    /** The file's length in seconds, 0 when it is missing or unreadable. */
    double getSourceLength() const;

    /** Timeline seconds. */
    double getPosition() const noexcept { return start.get(); }
    double getLength() const noexcept { return length.get(); }
    double getOffset() const noexcept { return offset.get(); }
    void setPosition (double startSeconds, double lengthSeconds, double offsetSeconds);

    /** The loop range; an empty range ends looping. Ignored while the source length is unknown. */
    void setLoopRange (juce::Range<double>);
    juce::Range<double> getLoopRange() const noexcept;
    void setNumberOfLoops (int);
    int getNumberOfLoops() const noexcept { return numLoops.get(); }
    bool isLooping() const noexcept;

    /** Values that are not finite or not above 0 are ignored. */
    void setSpeedRatio (double);
    double getSpeedRatio() const noexcept { return speedRatio.get(); }

    void setIsReversed (bool);
    bool getIsReversed() const noexcept { return reversed.get(); }

    void setGainDB (float);
    float getGainDB() const noexcept { return gainDb.get(); }

    void setMuted (bool);
    bool isMuted() const noexcept { return muted.get(); }

    /** The stored mode (0 none, any other the default stretcher). */
    void setTimeStretchMode (int);
    int getTimeStretchMode() const noexcept { return stretchMode.get(); }

    WaveClipPlaybackState::Ptr getPlaybackState() const { return playbackState; }

    /** Gains at or below the minimum are silence. */
    static constexpr float minGainDb = -100.0f, maxGainDb = 24.0f;
    static const juce::Identifier clipTag, nameProperty, sourceProperty, startProperty, lengthProperty, offsetProperty,
        loopStartProperty, loopLengthProperty, loopsProperty, speedProperty, reverseProperty, gainProperty,
        muteProperty, stretchProperty;

private:
    juce::CachedValue<juce::String> name, source;
    juce::CachedValue<double> start, length, offset, loopStart, loopLength, speedRatio;
    juce::CachedValue<int> numLoops, stretchMode;
    juce::CachedValue<bool> reversed, muted;
    juce::CachedValue<float> gainDb;
    WaveClipPlaybackState::Ptr playbackState;

    void updatePlaybackState();
    void changedStructure();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveAudioClip)
};

} // namespace kalvo::engine
