/*
 * Converts notes to and from their saved tree, one child per note, and compares and sorts them.
 * Writing stores the values as they are, and reading is where ranges are enforced. Lists keep
 * their order both ways, so a caller that needs them by start time calls sortByStart itself.
 */
#include "composition/notes/Note.h"

#include "base/SavedValues.h"
#include "composition/nodes/NodeTreeIds.h"

#include <algorithm>
#include <limits>

namespace kalvo
{

namespace
{
namespace ids
{
using NodeTreeIds::notes;
// These names are keys in saved trees: after a rename, existing trees would no longer match and
// their values would read as defaults.
static const juce::Identifier note ("Note");
static const juce::Identifier start ("start");
static const juce::Identifier duration ("duration");
static const juce::Identifier pitch ("pitch");
static const juce::Identifier velocity ("velocity");
static const juce::Identifier channel ("channel");
static const juce::Identifier timingOffset ("timingOffset");
static const juce::Identifier velocityVar ("velocityVar");
static const juce::Identifier aftertouch ("aftertouch");
static const juce::Identifier pressure ("pressure");
static const juce::Identifier slide ("slide");
static const juce::Identifier pitchBend ("pitchBend");
}
}

bool Note::operator== (const Note& o) const noexcept
{
    // Exact comparison of each field, with no tolerance; a note holding a NaN isn't even equal to
    // itself.
    return start == o.start && duration == o.duration && pitch == o.pitch && velocity == o.velocity
           && channel == o.channel && timingOffset == o.timingOffset && velocityVar == o.velocityVar
           && aftertouch == o.aftertouch && pressure == o.pressure && slide == o.slide && pitchBend == o.pitchBend;
}

juce::ValueTree Note::toState (const Note& n)
{
    // The tree is new and belongs to no document yet, so no undo manager is passed.
    juce::ValueTree t (ids::note);
    t.setProperty (ids::start, n.start, nullptr);
    t.setProperty (ids::duration, n.duration, nullptr);
    t.setProperty (ids::pitch, n.pitch, nullptr);
    t.setProperty (ids::velocity, (double) n.velocity, nullptr);
    t.setProperty (ids::channel, n.channel, nullptr);
    t.setProperty (ids::timingOffset, n.timingOffset, nullptr);
    t.setProperty (ids::velocityVar, (double) n.velocityVar, nullptr);

    // The four expression values are left out at zero to keep the tree small. A missing one reads
    // as the default of a Note, so this only round-trips while those defaults are 0.
    if (n.aftertouch > 0.0f)
        t.setProperty (ids::aftertouch, (double) n.aftertouch, nullptr);
    if (n.pressure > 0.0f)
        t.setProperty (ids::pressure, (double) n.pressure, nullptr);
    if (n.slide > 0.0f)
        t.setProperty (ids::slide, (double) n.slide, nullptr);
    // Bend is signed, so the test is for non-zero: -0.25 must be saved too.
    if (n.pitchBend != 0.0f)
        t.setProperty (ids::pitchBend, (double) n.pitchBend, nullptr);

    return t;
}

Note Note::fromState (const juce::ValueTree& t)
{
    // Values outside what a note can carry (a damaged file) are clamped, so no
    // pitch, channel or velocity leaves the MIDI range in playback; a NaN start
    // would also break the ordering that sorting relies on.
    constexpr auto maxVelocityVar = std::numeric_limits<float>::max(); // carried unchanged
    // A default note supplies the fallback for each read below.
    const Note d;
    Note n;
    n.start = SavedValues::readBeats (t, ids::start, d.start);
    n.duration = SavedValues::readDouble (t, ids::duration, d.duration, 0.0, SavedValues::maxBeats);
    // For example, a saved pitch of 200 reads as 127.
    n.pitch = SavedValues::readInt (t, ids::pitch, d.pitch, 0, 127);
    n.velocity = SavedValues::readFloat (t, ids::velocity, d.velocity, 0.0f, 1.0f);
    n.channel = SavedValues::readInt (t, ids::channel, d.channel, 1, 16);
    n.timingOffset = SavedValues::readBeats (t, ids::timingOffset, d.timingOffset);
    n.velocityVar = SavedValues::readFloat (t, ids::velocityVar, d.velocityVar, -maxVelocityVar, maxVelocityVar);
    n.aftertouch = SavedValues::readFloat (t, ids::aftertouch, d.aftertouch, 0.0f, 1.0f);
    n.pressure = SavedValues::readFloat (t, ids::pressure, d.pressure, 0.0f, 1.0f);
    n.slide = SavedValues::readFloat (t, ids::slide, d.slide, 0.0f, 1.0f);
    n.pitchBend = SavedValues::readFloat (t, ids::pitchBend, d.pitchBend, -1.0f, 1.0f);
    return n;
}

juce::ValueTree Note::listToState (const std::vector<Note>& notes)
{
    juce::ValueTree list (ids::notes);

    for (auto& n : notes)
        list.appendChild (toState (n), nullptr);

    return list;
}

// Converts each child whatever its name; an invalid tree has no children and gives an empty list.
std::vector<Note> Note::listFromState (const juce::ValueTree& notesElement)
{
    std::vector<Note> notes;
    notes.reserve ((size_t) notesElement.getNumChildren());

    for (const auto& child : notesElement)
        notes.push_back (fromState (child));

    return notes;
}

void Note::sortByStart (std::vector<Note>& notes)
{
    // Only start counts: a note at 1.0 with a timingOffset of 0.5 still sorts before one at 1.2.
    // std::sort isn't stable, so notes with the same start, such as a chord, may change places.
    std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
}

} // namespace kalvo
