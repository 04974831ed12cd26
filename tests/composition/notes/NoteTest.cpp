/*
 * Checks how kalvo::Note values are written to and read from a juce::ValueTree, and how a list is
 * sorted by start. The saving tests write with toState or listToState and compare what fromState
 * or listFromState gives back. The reading tests first put awkward input into a tree: missing
 * attributes, NaN, infinity, text or numbers out of range. Each test builds its own notes, so they
 * can run in any order.
 */
#include "composition/notes/Note.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using kalvo::Note;

namespace
{
// XML holds attributes as text, so this round trip makes the reader turn strings back into
// numbers, as it must for a saved file.
juce::ValueTree throughXml (const juce::ValueTree& tree) { return juce::ValueTree::fromXml (tree.toXmlString()); }
}

TEST (NoteList, RoundTripKeepsEveryFieldAndOrder)
{
    Note a;
    a.start = 0.5;
    a.duration = 0.25;
    a.pitch = 72;
    a.velocity = 0.6f;
    a.channel = 10;
    a.timingOffset = -0.01;
    a.velocityVar = 0.2f;
    a.aftertouch = 0.3f;
    a.pressure = 0.4f;
    a.slide = 0.5f;
    a.pitchBend = -0.75f;
    Note b;
    // b starts before a, so a list that came back sorted by start would fail the comparison.
    b.start = 0.25;

    const std::vector<Note> notes { a, b };
    EXPECT_EQ (Note::listFromState (throughXml (Note::listToState (notes))), notes);
}

TEST (NoteList, ExpressionValuesAreWrittenOnlyWhenSet)
{
    Note n;
    // Here a negative value counts as unset, just like 0: it isn't written and reads back as 0.
    // pitchBend is signed, so its -0.25 further down must survive.
    n.aftertouch = -0.5f;
    n.pressure = 0.0f;
    n.slide = -1.0f;

    const auto tree = Note::toState (n);
    for (auto* key : { "aftertouch", "pressure", "slide", "pitchBend" })
        EXPECT_FALSE (tree.hasProperty (key)) << key;
    for (auto* key : { "start", "duration", "pitch", "velocity", "channel", "timingOffset", "velocityVar" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    const auto back = Note::fromState (tree);
    EXPECT_EQ (back.aftertouch, 0.0f);
    EXPECT_EQ (back.slide, 0.0f);

    n.pitchBend = -0.25f;
    EXPECT_EQ (Note::fromState (Note::toState (n)).pitchBend, -0.25f);
}

TEST (NoteList, MissingOrEmptyListsGiveNoNotes)
{
    EXPECT_TRUE (Note::listFromState (juce::ValueTree()).empty());
    EXPECT_TRUE (Note::listFromState (juce::ValueTree ("Notes")).empty());
}

TEST (NoteList, AnyChildIsReadAsANoteWithDefaultsForMissingAttributes)
{
    juce::ValueTree notes ("Notes");
    // The child's type name plays no part in reading, so a "Hit" becomes a note too.
    notes.appendChild (juce::ValueTree ("Hit").setProperty ("pitch", 36, nullptr), nullptr);

    const auto list = Note::listFromState (notes);
    ASSERT_EQ (list.size(), 1u);

    Note expected;
    expected.pitch = 36;
    EXPECT_EQ (list[0], expected);
}

TEST (NoteList, NonFiniteNumbersFromAFileReadAsDefaults)
{
    auto tree = Note::toState (Note {});
    tree.setProperty ("start", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty ("duration", std::numeric_limits<double>::infinity(), nullptr);

    const auto n = Note::fromState (tree);
    EXPECT_EQ (n.start, 0.0);
    EXPECT_EQ (n.duration, 1.0);
}

TEST (NoteList, OutOfRangeNumbersFromAFileAreClampedAndEdgeValuesKept)
{
    struct Case
    {
        const char* key;
        juce::var saved;
        double expected;
    };
    // Finite numbers go to the nearest limit, so pitch -5 gives 0 and duration 1.0e300 gives
    // 1.0e6. NaN has no nearest limit and gives the default pitch 60. The expected values are
    // exact in float, so the plain equality check below holds for velocity and pitchBend.
    const Case cases[] = {
        { "pitch", 127, 127 },
        { "pitch", 0, 0 },
        { "pitch", 2147483647, 127 },
        { "pitch", -5, 0 },
        { "pitch", std::numeric_limits<double>::quiet_NaN(), 60 },
        { "channel", 16, 16 },
        { "channel", 1, 1 },
        { "channel", 0, 1 },
        { "channel", 99, 16 },
        { "channel", "garbage", 1 },
        { "velocity", 1.0, 1.0 },
        { "velocity", 0.0, 0.0 },
        { "velocity", 7.5, 1.0 },
        { "velocity", -1.0, 0.0 },
        { "duration", 1.0e300, 1.0e6 },
        { "duration", -2.0, 0.0 },
        { "start", -1.0e300, -1.0e6 },
        { "pitchBend", -3.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.saved.toString());
        auto tree = Note::toState (Note {});
        tree.setProperty (c.key, c.saved, nullptr);
        const auto n = Note::fromState (tree);
        const auto values = std::map<juce::String, double> { { "pitch", n.pitch },       { "channel", n.channel },
                                                             { "velocity", n.velocity }, { "duration", n.duration },
                                                             { "start", n.start },       { "pitchBend", n.pitchBend } };
        EXPECT_EQ (values.at (c.key), c.expected);
    }
}

TEST (NoteList, SortOrdersByStart)
{
    // The starts are 0 to 3 in mixed order, so after sorting each note's start equals its index.
    std::vector<Note> notes (4);
    notes[0].start = 3.0;
    notes[1].start = 1.0;
    notes[2].start = 2.0;
    notes[3].start = 0.0;
    Note::sortByStart (notes);

    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i].start, (double) i);
}
