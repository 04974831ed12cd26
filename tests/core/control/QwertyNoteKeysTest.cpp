/*
 * Plays made-up held keys into QwertyNoteKeys and checks the notes that leave a real
 * MidiInputManager. The helpers press and release change a set of held characters and then
 * announce a change; the object under test reads that set through the predicate it was given.
 * Notes come back through the listener callback as short texts such as "on 36 0.8", so a test can
 * compare a whole sequence of events in one string.
 */
#include "core/control/MidiInputManager.h"
#include "core/control/QwertyNoteKeys.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

#include <set>

namespace kalvo
{
namespace
{

/** The computer keyboard with keys the test holds down, playing into a MIDI
    input manager whose notes are collected. */
class QwertyNoteKeysTest : public ::testing::Test, private MidiInputManager::Listener
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        midiInput = std::make_unique<MidiInputManager> (folder.getChildFile ("midi_settings.xml"));
        midiInput->addListener (this);
        keys =
            std::make_unique<QwertyNoteKeys> (*midiInput, [this] (juce::juce_wchar c) { return held.count (c) > 0; });
        keys->setEnabled (true);
    }

    void TearDown() override
    {
        // The keys were built on a reference to the manager, so they have to go before it.
        keys.reset();
        midiInput.reset();
        folder.deleteRecursively();
    }

    void press (juce::juce_wchar key, bool ctrl = false)
    {
        // The set must change before the call, because keyStateChanged is not told which key
        // moved.
        held.insert (key);
        keys->keyStateChanged (ctrl);
    }

    void release (juce::juce_wchar key, bool ctrl = false)
    {
        held.erase (key);
        keys->keyStateChanged (ctrl);
    }

    void midiNoteReceived (int note, float velocity, bool on, int channel, const juce::String& id) override
    {
        EXPECT_EQ (channel, 1);
        EXPECT_TRUE (id.isEmpty());
        // One decimal place keeps float rounding out of the comparisons; a note-off is recorded
        // without its velocity.
        played.add ((on ? "on " : "off ") + juce::String (note) + (on ? " " + juce::String (velocity, 1) : ""));
    }

    void midiControllerReceived (int, int, int, const juce::String&) override {}
    void midiPitchWheelReceived (int, int, const juce::String&) override {}
    void midiChannelPressureReceived (int, int, const juce::String&) override {}

    test::FakeMidiDevices devices;
    juce::File folder = juce::File::createTempFile ("kalvo_qwerty");
    std::unique_ptr<MidiInputManager> midiInput;
    std::unique_ptr<QwertyNoteKeys> keys;
    std::set<juce::juce_wchar> held;
    juce::StringArray played;
};

TEST_F (QwertyNoteKeysTest, TheTwentyFourKeysPlayAndReleaseTwoOctaves)
{
    const juce::String characters (QwertyNoteKeys::keyCharacters);
    ASSERT_EQ (characters.length(), 24);

    for (int i = 0; i < characters.length(); ++i)
    {
        played.clear();
        press (characters[i]);
        release (characters[i]);
        // Key i plays 36 + i in the starting octave, so the 24 keys cover notes 36 to 59.
        const auto note = juce::String (36 + i);
        EXPECT_EQ (played.joinIntoString (","), "on " + note + " 0.8,off " + note) << (char) characters[i];
    }
}

TEST_F (QwertyNoteKeysTest, HeldKeysOverlapAndOnlyTheReleasedOneStops)
{
    press ('Z');
    press ('S');
    release ('S');
    EXPECT_EQ (played.joinIntoString (","), "on 36 0.8,on 37 0.8,off 37");
    release ('Z');
    EXPECT_EQ (played[played.size() - 1], "off 36");
}

TEST_F (QwertyNoteKeysTest, TheHighestOctaveStillPlaysEveryKeyInRange)
{
    midiInput->setBaseOctave (9); // the manager keeps it at 8
    press ('U');
    // Octave 8 starts at 8 * 12 = 96 and 'U' is the last key, giving 96 + 23 = 119. Octave 9 would
    // give 131, above the MIDI limit of 127.
    EXPECT_EQ (played.joinIntoString (","), "on 119 0.8");
    EXPECT_EQ (keys->noteForKey (0), 96);
}

TEST_F (QwertyNoteKeysTest, AKeyHeldWhileInputIsSwitchedOffStillGetsItsNoteOff)
{
    press ('Z');
    keys->setEnabled (false);
    // 'Z' is still in the held set here, so the note-off comes from setEnabled and not from a
    // release.
    EXPECT_EQ (played.joinIntoString (","), "on 36 0.8,off 36");

    press ('X'); // off: plays nothing
    release ('Z');
    release ('X');
    EXPECT_EQ (played.size(), 2);
}

TEST_F (QwertyNoteKeysTest, AKeyReleasedWhileCtrlIsHeldOrAfterAnOctaveChangeEndsTheNoteItStarted)
{
    press ('Z');
    midiInput->setBaseOctave (5);
    release ('Z', true);
    // In octave 5 'Z' would be note 60; the note-off must still name 36, the note that was
    // started.
    EXPECT_EQ (played.joinIntoString (","), "on 36 0.8,off 36");

    press ('Z', true); // Ctrl held: no note
    EXPECT_EQ (played.size(), 2);
    EXPECT_FALSE (keys->consumesKey ('z', true));
    EXPECT_TRUE (keys->consumesKey ('z', false));
    EXPECT_FALSE (keys->consumesKey ('a', false));
}

} // namespace
} // namespace kalvo
