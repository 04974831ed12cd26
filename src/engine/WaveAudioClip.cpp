/*
 * Stores a clip's settings in its value tree and mirrors those needed during playback into a
 * shared playback state. Most setters clean their input, write the cached property and call
 * updatePlaybackState(), so the change reaches the player without a new graph. The source file and
 * the stretch mode are not mirrored; their setters go through changedStructure(), which
 * invalidates the edit's playback graph. The name affects neither. Values are cleaned a second
 * time on the way to the player, because the tree may hold values that never passed through a
 * setter.
 */
#include "engine/WaveAudioClip.h"

#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "engine/Engine.h"

namespace kalvo::engine
{

const juce::Identifier WaveAudioClip::clipTag ("AUDIOCLIP");
const juce::Identifier WaveAudioClip::nameProperty ("name");
const juce::Identifier WaveAudioClip::sourceProperty ("source");
const juce::Identifier WaveAudioClip::startProperty ("start");
const juce::Identifier WaveAudioClip::lengthProperty ("length");
const juce::Identifier WaveAudioClip::offsetProperty ("offset");
const juce::Identifier WaveAudioClip::loopStartProperty ("loopStart");
const juce::Identifier WaveAudioClip::loopLengthProperty ("loopLength");
const juce::Identifier WaveAudioClip::loopsProperty ("loops");
const juce::Identifier WaveAudioClip::speedProperty ("speed");
const juce::Identifier WaveAudioClip::reverseProperty ("reverse");
const juce::Identifier WaveAudioClip::gainProperty ("gain");
const juce::Identifier WaveAudioClip::muteProperty ("mute");
const juce::Identifier WaveAudioClip::stretchProperty ("timeStretch");

namespace
{
// A new id is written back into the tree, so building the clip again from the same tree gives the
// same id.
EditItemID clipItemID (Edit& edit, juce::ValueTree& state)
{
    auto id = EditItemID::fromVar (state["id"]);

    if (! id.isValid())
    {
        id = edit.createNewItemID();
        state.setProperty ("id", id.toString(), nullptr);
    }

    return id;
}

// Needed before the clamps below: comparisons with NaN are false, so a jmax or jlimit alone cannot
// be relied on to remove it.
double finiteOr (double value, double fallback) { return std::isfinite (value) ? value : fallback; }
} // namespace

WaveAudioClip::WaveAudioClip (AudioTrack& t, const juce::ValueTree& v)
    : track (t), state (v), itemID (clipItemID (t.edit, state)), playbackState (new WaveClipPlaybackState())
{
    name.referTo (state, nameProperty, nullptr);
    source.referTo (state, sourceProperty, nullptr);
    start.referTo (state, startProperty, nullptr, 0.0);
    length.referTo (state, lengthProperty, nullptr, 0.0);
    offset.referTo (state, offsetProperty, nullptr, 0.0);
    loopStart.referTo (state, loopStartProperty, nullptr, 0.0);
    loopLength.referTo (state, loopLengthProperty, nullptr, 0.0);
    numLoops.referTo (state, loopsProperty, nullptr, 0);
    speedRatio.referTo (state, speedProperty, nullptr, 1.0);
    reversed.referTo (state, reverseProperty, nullptr, false);
    gainDb.referTo (state, gainProperty, nullptr, 0.0f);
    muted.referTo (state, muteProperty, nullptr, false);
    stretchMode.referTo (state, stretchProperty, nullptr, 0);
    // The playback state starts with its own defaults, so the loaded values must be copied once
    // before anyone plays the clip.
    updatePlaybackState();
}

WaveAudioClip::~WaveAudioClip() = default;

void WaveAudioClip::setName (const juce::String& newName) { name = newName; }

juce::File WaveAudioClip::getSourceFile() const
{
    const auto path = source.get();
    // An empty or relative path gives an empty File, which getSourceLength() then reports as
    // length 0.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void WaveAudioClip::setSourceFile (const juce::File& file)
{
    source = file.getFullPathName();
    changedStructure();
}

double WaveAudioClip::getSourceLength() const
{
    const auto file = getSourceFile();

    if (! file.existsAsFile())
        return 0.0;

    const auto info = track.edit.engine.getAudioFileManager().getAudioFile (file);
    return info.isValid() ? info.getLengthInSeconds() : 0.0;
}

// Negative and non-finite values become 0, each on its own: (-1, 4, 0.5) is stored as start 0,
// length 4, offset 0.5.
void WaveAudioClip::setPosition (double startSeconds, double lengthSeconds, double offsetSeconds)
{
    start = juce::jmax (0.0, finiteOr (startSeconds, 0.0));
    length = juce::jmax (0.0, finiteOr (lengthSeconds, 0.0));
    offset = juce::jmax (0.0, finiteOr (offsetSeconds, 0.0));
    updatePlaybackState();
}

void WaveAudioClip::setLoopRange (juce::Range<double> range)
{
    // With no readable source the old loop range stays, even when the new one is empty.
    if (getSourceLength() <= 0.0)
        return;

    // The start is clamped before the length is taken, so the end stays where it was asked for: -1
    // to 2 gives start 0 and length 2, not 3. A range wholly below 0, such as -4 to -1, gives
    // length 0 and ends looping.
    const auto s = juce::jmax (0.0, finiteOr (range.getStart(), 0.0));
    const auto e = finiteOr (range.getEnd(), s);
    loopStart = s;
    loopLength = juce::jmax (0.0, e - s);
    updatePlaybackState();
}

juce::Range<double> WaveAudioClip::getLoopRange() const noexcept
{
    return { loopStart.get(), loopStart.get() + loopLength.get() };
}

void WaveAudioClip::setNumberOfLoops (int loops)
{
    numLoops = juce::jmax (0, loops);
    updatePlaybackState();
}

// Both parts are needed: a range of 3 seconds with a count of 0 does not loop, nor does a count of
// 4 with an empty range.
bool WaveAudioClip::isLooping() const noexcept { return loopLength.get() > 0.0 && numLoops.get() > 0; }

void WaveAudioClip::setSpeedRatio (double ratio)
{
    // A bad ratio is dropped rather than clamped, so the previous speed stays in force.
    if (std::isfinite (ratio) && ratio > 0.0)
    {
        speedRatio = ratio;
        updatePlaybackState();
    }
}

void WaveAudioClip::setIsReversed (bool shouldReverse)
{
    reversed = shouldReverse;
    updatePlaybackState();
}

void WaveAudioClip::setGainDB (float db)
{
    gainDb = std::isfinite (db) ? juce::jlimit (minGainDb, maxGainDb, db) : 0.0f;
    updatePlaybackState();
}

void WaveAudioClip::setMuted (bool shouldMute)
{
    muted = shouldMute;
    updatePlaybackState();
}

void WaveAudioClip::setTimeStretchMode (int mode)
{
    // Choosing the same mode again must not cost a new graph.
    if (stretchMode.get() != mode)
    {
        stretchMode = mode;
        changedStructure();
    }
}

// Copies the whole set on each change, so a setter need not know which fields depend on it. A new
// setting that the player reads must be added here too, or it will not reach playback. The cached
// values themselves are not corrected, so the getters still return what the tree holds.
void WaveAudioClip::updatePlaybackState()
{
    auto& s = *playbackState;
    s.start.store (juce::jmax (0.0, finiteOr (start.get(), 0.0)));
    s.length.store (juce::jmax (0.0, finiteOr (length.get(), 0.0)));
    s.offset.store (juce::jmax (0.0, finiteOr (offset.get(), 0.0)));
    s.loopStart.store (juce::jmax (0.0, finiteOr (loopStart.get(), 0.0)));
    s.loopLength.store (juce::jmax (0.0, finiteOr (loopLength.get(), 0.0)));
    s.numLoops.store (juce::jmax (0, numLoops.get()));
    const auto speed = finiteOr (speedRatio.get(), 1.0);
    // A stored speed of 0 or below plays at 1, so the player never receives a ratio that stands
    // still or runs backwards; direction is carried by reversed.
    s.speedRatio.store (speed > 0.0 ? speed : 1.0);
    const auto db = gainDb.get();
    // The player gets a linear factor, not decibels: 0 dB gives 1, 6 dB about 2, and a stored 30
    // dB is held to 24 dB, about 15.8. At -100 dB or below the factor is exactly 0.
    s.gain.store (std::isfinite (db) && db > minGainDb ? juce::Decibels::decibelsToGain (juce::jmin (db, maxGainDb))
                                                       : 0.0f);
    s.reversed.store (reversed.get());
    s.muted.store (muted.get());
}

void WaveAudioClip::changedStructure() { track.edit.invalidatePlaybackGraph(); }

} // namespace kalvo::engine
