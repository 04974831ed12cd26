/*
 * Replaces each pitch with the nearest tone of a scale, looked up by name and placed over a root
 * note. transform hands every event it gets to quantize, which repeats the lookup each time, so a
 * new scale or root counts from the next note. Notes already sounding are released by the base
 * class at the pitches it recorded for them. Loading accepts both a scale name and the older
 * numeric index.
 */
#include "composition/transformers/ScaleQuantizer.h"

#include "composition/theory/MusicTheory.h"
#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
// Scale indices of files written before scales were saved by name.
const juce::StringArray& legacyScaleNames()
{
    // The position is the saved index, so the order is part of the file format: 3 must stay
    // "Dorian". Adding or moving an entry in the middle would change the scale of old projects.
    static const juce::StringArray names {
        "Chromatic", "Major",          "Minor",         "Dorian",           "Phrygian", "Lydian",    "Mixolydian",
        "Locrian",   "Harmonic Minor", "Melodic Minor", "Pentatonic Major", "Blues",    "Whole Tone"
    };
    return names;
}
}

ScaleQuantizer::ScaleQuantizer() : Transformer ("Scale Quantizer") {}

const juce::StringArray& ScaleQuantizer::getRootNoteNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

void ScaleQuantizer::setScaleName (const juce::String& name)
{
    const ScopedGraphLock lock (*this);
    scaleName = name;
}

void ScaleQuantizer::setRootNote (int pitchClass)
{
    const ScopedGraphLock lock (*this);
    rootNote = pitchClass;
}

juce::String ScaleQuantizer::getScaleName() const
{
    const ScopedGraphLock lock (*this);
    return scaleName;
}

int ScaleQuantizer::quantize (int pitch) const
{
    const auto& scale = MusicTheory::findScale (scaleName);
    int result = scale.snapPitch (juce::jlimit (0, 127, pitch), rootNote);

    // The nearest tone can lie just outside the MIDI range: take the nearest one inside it.
    if (result > 127 || result < 0)
    {
        // Walks back into the range: a snapped pitch of 128 starts at 127 and goes down, one of -1
        // starts at 0 and goes up.
        const int step = result > 127 ? -1 : 1;
        result = juce::jlimit (0, 127, result);
        // A negative degree means the pitch is not in the scale. An empty scale skips the search
        // and keeps the clamped pitch, and the range checks end the loop even if no tone is found.
        while (! scale.intervals.empty() && scale.degreeOf (result, rootNote) < 0 && result + step >= 0
               && result + step <= 127)
            result += step;
    }
    return result;
}

bool ScaleQuantizer::transform (NoteEvent& event)
{
    // There is no note-on test: a note-off with no recorded pitches is quantized too, by the scale
    // and root in force at that moment.
    event.note.pitch = quantize (event.note.pitch);
    return true;
}

juce::String ScaleQuantizer::getStatusText() const
{
    const auto& roots = getRootNoteNames();
    // The root can lie outside 0..11, since setRootNote stores its argument as it is and loadState
    // accepts negatives; such a root shows no name instead of indexing past the table.
    const auto root = juce::isPositiveAndBelow (rootNote, 12) ? roots[rootNote] : juce::String();
    return root + " " + getScaleName();
}

juce::ValueTree ScaleQuantizer::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("scaleName", scaleName, nullptr);
    tree.setProperty ("rootNote", rootNote, nullptr);
    return tree;
}

void ScaleQuantizer::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);

    // The name wins when both properties are present. With neither, the current scale stays as it
    // is.
    if (state.hasProperty ("scaleName"))
    {
        scaleName = state.getProperty ("scaleName", "Major").toString();
    }
    else if (state.hasProperty ("scale"))
    {
        const int index = SavedValues::readInt (state, "scale", 1);
        // Index 3 gives "Dorian"; a negative index or one from 13 up falls back to "Major".
        scaleName = juce::isPositiveAndBelow (index, legacyScaleNames().size()) ? legacyScaleNames()[index]
                                                                                : juce::String ("Major");
    }

    // A pitch class; any root a MIDI note could give still loads unchanged.
    rootNote = SavedValues::readInt (state, "rootNote", 0, -127, 127);
}

} // namespace kalvo
