/*
 * Stores performances in a ValueTree, reads them back and checks what survives. Small builders
 * make trees and event lists, tables of cases run them through fromValueTree, and a null result
 * means the performance was refused. Damaged event data refuses the whole performance, while an
 * out-of-range length or rate is corrected and a plain audio path outside the store is dropped.
 * The audio tests need a sample store of their own, because setAudio and the reading of embedded
 * audio put files there.
 */
#include "song/performances/PerformanceRevision.h"

#include "song/performances/SongAudioReference.h"
#include "song/performances/SongMidiData.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
// An invalid midiData adds no child, so a caller can pass {} and append its own. The beat cases
// are measured against the default length of 8.
juce::ValueTree performanceTree (const juce::ValueTree& midiData, double lengthBeats = 8.0)
{
    juce::ValueTree tree ("Performance", { { "id", juce::Uuid().toString() }, { "lengthBeats", lengthBeats } });

    if (midiData.isValid())
        tree.appendChild (midiData, nullptr);

    return tree;
}

PerformanceRevision withEvents (std::initializer_list<std::pair<double, juce::MidiMessage>> events)
{
    PerformanceRevision p;
    p.lengthBeats = 8.0;

    for (const auto& [beat, message] : events)
        p.events.push_back ({ beat, message });

    return p;
}

// Standard Base64 with padding, as packed data uses. MemoryBlock::toBase64Encoding writes another
// format, a byte count and a dot before characters of JUCE's own alphabet, which legacy events and
// embedded audio use.
juce::String base64Of (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

/** One packed event: beat, time stamp, byte count and bytes. */
juce::MemoryBlock packedEvent (double beat, double timeStamp, std::initializer_list<juce::uint8> bytes,
                               int declaredCount = -1)
{
    // JUCE streams write these numbers little-endian, so an event with three message bytes takes 8
    // + 8 + 4 + 3 = 23 bytes.
    juce::MemoryOutputStream out;
    out.writeDouble (beat);
    out.writeDouble (timeStamp);
    // A negative count stands for the true size. Zero is taken literally, so a case can declare 0
    // bytes where 3 follow.
    out.writeInt (declaredCount >= 0 ? declaredCount : (int) bytes.size());

    for (auto b : bytes)
        out.writeByte ((char) b);

    return out.getMemoryBlock();
}

// A void var leaves its property out. Passing {} as the encoding therefore omits it, while leaving
// the argument away stores 1.
juce::ValueTree midiData (const juce::var& count, const juce::var& data, const juce::var& encoding = 1)
{
    juce::ValueTree tree ("MidiData");

    if (! encoding.isVoid())
        tree.setProperty ("encoding", encoding, nullptr);
    if (! count.isVoid())
        tree.setProperty ("count", count, nullptr);
    if (! data.isVoid())
        tree.setProperty ("data", data, nullptr);

    return tree;
}

TEST (PerformanceRevision, EventsRoundTripInBeatOrderWithTheirTimeStamps)
{
    // Given at beats 2, 1 and 1, these must come back as 1, 1 and 2. The two at beat 1 are the on
    // and off of one note, so an unstable sort could put the off first and leave the note
    // sounding.
    auto p = withEvents ({ { 2.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (0.25) },
                           { 1.0, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90) },
                           { 1.0, juce::MidiMessage::noteOff (1, 62) } });
    juce::MemoryBlock sysex (1000);
    sysex.fillWith (0x11);
    static_cast<juce::uint8*> (sysex.getData())[0] = 0xf0;
    p.events.push_back ({ 8.0, juce::MidiMessage (sysex.getData(), (int) sysex.getSize()) }); // at the very end
    p.controls.setProperty ("tempo", 97.5, nullptr);
    p.recipeRevision = 7;
    p.seed = -3;

    const auto back = PerformanceRevision::fromValueTree (p.toValueTree());
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->id, p.id);
    EXPECT_EQ (back->recipeRevision, 7u);
    EXPECT_EQ (back->seed, -3);
    EXPECT_EQ ((double) back->controls["tempo"], 97.5);
    ASSERT_EQ (back->events.size(), 4u);
    EXPECT_EQ (back->events[0].message.getNoteNumber(), 62); // equal beats keep their order
    EXPECT_TRUE (back->events[0].message.isNoteOn());
    EXPECT_TRUE (back->events[1].message.isNoteOff());
    EXPECT_EQ (back->events[2].beat, 2.0);
    EXPECT_EQ (back->events[2].message.getTimeStamp(), 0.25);
    EXPECT_EQ (back->events[3].message.getRawDataSize(), 1000);

    // A performance without events still writes a MidiData child with a count of 0, and reading it
    // is no failure.
    const auto empty = PerformanceRevision::fromValueTree (PerformanceRevision().toValueTree());
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->events.empty());
    EXPECT_EQ (PerformanceRevision().toValueTree().getChildWithName ("MidiData")["data"].toString(), "");
    EXPECT_EQ ((int) PerformanceRevision().toValueTree().getChildWithName ("MidiData")["count"], 0);
}

TEST (PerformanceRevision, DamagedMidiDataIsRefused)
{
    const auto one = packedEvent (1.0, 0.0, { 0x90, 60, 100 });
    // One event uses 23 of these 24 bytes, so the count and the end of the block disagree.
    juce::MemoryBlock leftOver (one);
    leftOver.append ("x", 1);

    // The Base64 must be whole: five characters are no multiple of four, and "QQ==" puts padding
    // before the end. The length itself is a valid beat, so 8.0 reads and 8.5 does not. A declared
    // size of 4 with 3 bytes left would run past the block.
    const struct
    {
        const char* name;
        juce::ValueTree tree;
        bool reads;
    } cases[] = {
        { "one event", midiData (1, base64Of (one)), true },
        { "five characters", midiData (1, "QUJDR"), false },
        { "no count", midiData ({}, base64Of (one)), false },
        { "no data", midiData (1, {}), false },
        { "encoding 2", midiData (1, base64Of (one), 2), false },
        { "no encoding", midiData (1, base64Of (one), {}), false },
        { "padding inside", midiData (1, "QQ==" + base64Of (one)), false },
        { "not the alphabet", midiData (1, base64Of (one).replaceCharacter ('A', '*')), false },
        { "a byte left over", midiData (1, base64Of (leftOver)), false },
        { "count above the block", midiData (2, base64Of (one)), false },
        { "negative count", midiData (-1, base64Of (one)), false },
        { "beat beyond the length", midiData (1, base64Of (packedEvent (8.5, 0.0, { 0x90, 60, 100 }))), false },
        { "beat at the length", midiData (1, base64Of (packedEvent (8.0, 0.0, { 0x90, 60, 100 }))), true },
        { "negative beat", midiData (1, base64Of (packedEvent (-1.0, 0.0, { 0x90, 60, 100 }))), false },
        { "infinite time stamp", midiData (1, base64Of (packedEvent (1.0, INFINITY, { 0x90, 60, 100 }))), false },
        { "size beyond the block", midiData (1, base64Of (packedEvent (1.0, 0.0, { 0x90, 60, 100 }, 4))), false },
        { "size zero", midiData (1, base64Of (packedEvent (1.0, 0.0, { 0x90, 60, 100 }, 0))), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PerformanceRevision::fromValueTree (performanceTree (c.tree)) != nullptr, c.reads) << c.name;
}

juce::ValueTree legacyMidi (double beat, const juce::String& data)
{
    return juce::ValueTree ("Midi", { { "beat", beat }, { "data", data } });
}

TEST (PerformanceRevision, LegacyMidiChildrenAreReadExactly)
{
    juce::MemoryBlock three;
    // Note on, channel 1, note 60, velocity 100. Three bytes are 24 bits, which take four
    // characters of six bits each.
    three.append ("\x90\x3c\x64", 3);
    const auto text = three.toBase64Encoding(); // "3." and four characters
    ASSERT_EQ (text.length(), 6);

    // The text must match its count exactly, so a fifth character is refused, and so is "/", which
    // JUCE's alphabet lacks. Packed data may not stand beside legacy children or a second packed
    // block.
    const struct
    {
        const char* name;
        std::vector<juce::ValueTree> children;
        bool reads;
    } cases[] = {
        { "three bytes", { legacyMidi (2.0, text) }, true },
        { "one character too many", { legacyMidi (2.0, text + "A") }, false },
        { "a character outside the alphabet", { legacyMidi (2.0, text.substring (0, 5) + "/") }, false },
        { "no count", { legacyMidi (2.0, "." + text.substring (2)) }, false },
        { "beat missing", { juce::ValueTree ("Midi", { { "data", text } }) }, false },
        { "beat beyond the length", { legacyMidi (9.0, text) }, false },
        { "beside packed data", { midiData (0, ""), legacyMidi (2.0, text) }, false },
        { "two packed blocks", { midiData (0, ""), midiData (0, "") }, false },
    };

    for (const auto& c : cases)
    {
        auto tree = performanceTree ({});

        // Appending shares the node, and a node has one parent at a time, so a copy keeps the
        // table's own trees unattached.
        for (const auto& child : c.children)
            tree.appendChild (child.createCopy(), nullptr);

        const auto p = PerformanceRevision::fromValueTree (tree);
        EXPECT_EQ (p != nullptr, c.reads) << c.name;

        if (p != nullptr && c.reads)
        {
            ASSERT_EQ (p->events.size(), 1u);
            EXPECT_EQ (p->events[0].message.getRawDataSize(), 3);
            EXPECT_EQ (p->events[0].message.getNoteNumber(), 60);
            EXPECT_EQ (p->events[0].message.getTimeStamp(), 0.0);
        }
    }
}

TEST (PerformanceRevision, StoredNumbersAreBroughtIntoRange)
{
    // Each tree stores one property, so the other column shows a default: 32 beats or a rate of 0.
    // A length of 0 rises to 1/960 beat and 5.0e6 falls to 1.0e6, while NaN, which has no place in
    // the range, becomes the default.
    const struct
    {
        const char* property;
        juce::var stored;
        double length, rate;
    } cases[] = {
        { "lengthBeats", 0.0, 1.0 / 960.0, 0.0 }, { "lengthBeats", std::nan (""), 32.0, 0.0 },
        { "lengthBeats", 5.0e6, 1.0e6, 0.0 },     { "sampleRate", 1.0e6, 32.0, 768000.0 },
        { "sampleRate", -5.0, 32.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("Performance", { { c.property, c.stored } });
        const auto p = PerformanceRevision::fromValueTree (tree);
        ASSERT_NE (p, nullptr) << c.property;
        EXPECT_DOUBLE_EQ (p->lengthBeats, c.length) << c.property;
        EXPECT_EQ (p->sampleRate, c.rate) << c.property;
    }

    EXPECT_EQ (PerformanceRevision::fromValueTree (juce::ValueTree ("Other")), nullptr);
    EXPECT_FALSE (PerformanceRevision::fromValueTree (juce::ValueTree ("Performance", { { "id", "" } }))->id.isNull());
}

TEST (PerformanceRevision, EventsBeyondTheStoredLimitsAreNeverWrittenAsData)
{
    auto tooBig = withEvents ({ { 1.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    juce::MemoryBlock huge ((size_t) PerformanceRevision::maxMessageBytes + 1, true);
    static_cast<juce::uint8*> (huge.getData())[0] = 0xf0;
    tooBig.events.push_back ({ 2.0, juce::MidiMessage (huge.getData(), (int) huge.getSize()) });

    // checkStorable returns a text when something cannot be stored. writeMidiData then leaves out
    // the data property, and the reader refuses a block without it, so an oversized list cannot
    // come back shortened.
    EXPECT_TRUE (tooBig.checkStorable().isNotEmpty());
    EXPECT_FALSE (writeMidiData (tooBig.events).hasProperty ("data"));

    auto outside = withEvents ({ { 9.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    EXPECT_TRUE (outside.checkStorable().isNotEmpty());
    EXPECT_TRUE (withEvents ({ { 8.0, juce::MidiMessage::noteOff (1, 60) } }).checkStorable().isEmpty());
}

//==============================================================================
struct PerformanceAudioTest : public ::testing::Test
{
    test::ScopedSampleStore store;

    // Each call writes the same take.wav, so a new source replaces the previous one. Use the
    // returned file before calling again.
    juce::File writeSource (const juce::String& content)
    {
        auto file = store.root.getChildFile ("take.wav");
        file.replaceWithText (content);
        return file;
    }
};

TEST_F (PerformanceAudioTest, SetAudioStoresTheFileByContent)
{
    PerformanceRevision p;
    // A rate of 7999 Hz and a take of 0 samples are both refused, and neither attempt leaves a
    // file or hash behind.
    EXPECT_FALSE (p.setAudio (writeSource ("audio"), 7999.0, 100));
    EXPECT_FALSE (p.setAudio (writeSource ("audio"), 48000.0, 0));
    EXPECT_EQ (p.audioFile, juce::File());
    EXPECT_FALSE (p.audioReference.hasProperty ("sampleHash"));

    ASSERT_TRUE (p.setAudio (writeSource ("audio"), 48000.0, 100));
    EXPECT_TRUE (p.audioFile.isAChildOf (store.folder));
    EXPECT_EQ (p.audioReference["embeddedAudioName"].toString(), "Song performance");

    const auto back = PerformanceRevision::fromValueTree (p.toValueTree());
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->audioFile, p.audioFile);
    EXPECT_EQ (back->numSamples, 100);
}

TEST_F (PerformanceAudioTest, EmbeddedAudioOfOlderDocumentsMovesIntoTheStore)
{
    juce::MemoryBlock audio;
    audio.append ("RIFF older audio", 16);

    // The stored hash is a repeated pattern that does not belong to these 16 bytes, so the audio
    // must come from the embedded copy and a different hash must replace it.
    juce::ValueTree tree ("Performance", { { "sampleHash", juce::String::repeatedString ("ab", 32) },
                                           { "sampleExt", ".wav" },
                                           { "embeddedAudio", audio.toBase64Encoding() },
                                           { "sampleRate", 44100.0 },
                                           { "numSamples", 10 } });
    const auto p = PerformanceRevision::fromValueTree (tree);
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->audioFile.existsAsFile());
    EXPECT_FALSE (p->audioReference.hasProperty ("embeddedAudio"));
    EXPECT_NE (p->audioReference["sampleHash"].toString(), juce::String::repeatedString ("ab", 32));
    EXPECT_FALSE (p->toValueTree().hasProperty ("embeddedAudio")); // the next write carries no copy

    // Without a usable copy, or with too low a rate, the performance is refused.
    auto broken = tree.createCopy();
    // The text claims 5 bytes, or 40 bits, but its three characters hold 18.
    broken.setProperty ("embeddedAudio", "5.AAA", nullptr);
    EXPECT_EQ (PerformanceRevision::fromValueTree (broken), nullptr);
    auto slow = tree.createCopy();
    // With audio present a low rate refuses the performance, whereas the -5.0 of a tree without
    // audio was merely set to 0.
    slow.setProperty ("sampleRate", 7999.0, nullptr);
    EXPECT_EQ (PerformanceRevision::fromValueTree (slow), nullptr);
}

TEST_F (PerformanceAudioTest, APlainAudioPathIsTakenOnlyInsideTheStore)
{
    PerformanceRevision stored;
    ASSERT_TRUE (stored.setAudio (writeSource ("inside"), 48000.0, 10));

    // The path with ".." begins with the store's folder yet leads out of it, so comparing the
    // start of the strings would not be enough.
    const struct
    {
        juce::String path;
        bool kept;
    } cases[] = {
        { stored.audioFile.getFullPathName(), true },
        { writeSource ("outside").getFullPathName(), false },
        { "/etc/passwd", false },
        { store.folder.getFullPathName() + "/../take.wav", false },
        { "relative/take.wav", false },
    };

    for (const auto& c : cases)
    {
        const auto p =
            PerformanceRevision::fromValueTree (juce::ValueTree ("Performance", { { "audioFile", c.path } }));
        // A rejected path costs the performance its audio and nothing else: it still loads.
        ASSERT_NE (p, nullptr) << c.path;
        EXPECT_EQ (p->audioFile != juce::File(), c.kept) << c.path;
    }
}

TEST (MemoryBlockText, DecodesWhatMemoryBlockWrites)
{
    juce::Random random (42);

    // Divided by 3, the sizes leave remainders of 1, 2 and 0, so the last character is filled to
    // different degrees. One byte takes two characters, 12 bits for 8.
    for (const int size : { 1, 2, 3, 7, 64, 1001 })
    {
        juce::MemoryBlock bytes ((size_t) size);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        const auto decoded = decodeMemoryBlockText (bytes.toBase64Encoding(), 1 << 20);
        ASSERT_TRUE (decoded.has_value()) << size;
        EXPECT_EQ (*decoded, bytes) << size;
    }

    // The limit is 1048576 bytes. This count is above that and above a 32-bit int, so it must be
    // refused rather than wrap to a smaller number.
    EXPECT_FALSE (decodeMemoryBlockText ("99999999999.AAAA", 1 << 20).has_value());
    EXPECT_FALSE (decodeMemoryBlockText ("2000000.", 1 << 20).has_value()); // a count the text cannot hold
    EXPECT_FALSE (decodeMemoryBlockText ("", 1 << 20).has_value());
}

} // namespace
} // namespace kalvo::song
