/*
 * Exercises EventList, which stores CLAP events of different sizes and offers them through the
 * C-style input and output views. A fixed list refuses what does not fit and counts it, while a
 * growing one enlarges its storage. Events are handed over by their header, whose size field tells
 * how large the whole event is.
 */
#include "hosting/EventList.h"

#include <gtest/gtest.h>

using juce::juce_clap_helpers::EventList;

namespace
{
// The header's size is that of the whole note, not of the header alone; otherwise the key would
// lie outside the event as declared.
clap_event_note_t makeNote (uint32_t time, int16_t key)
{
    clap_event_note_t note {};
    note.header = { sizeof (note), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
    note.key = key;
    return note;
}

// The event merely points at the caller's bytes, so the vector must stay alive and unchanged until
// the event has been pushed.
clap_event_midi_sysex_t makeSysex (const std::vector<uint8_t>& bytes)
{
    clap_event_midi_sysex_t sysex {};
    sysex.header = { sizeof (sysex), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 };
    sysex.buffer = bytes.data();
    sysex.size = (uint32_t) bytes.size();
    return sysex;
}
} // namespace

TEST (EventList, AFixedListRefusesWhatDoesNotFitAndCountsIt)
{
    // Four small notes come nowhere near 4096 bytes, so it is the limit of four events that
    // refuses the last two.
    EventList list (4096, 4, EventList::Growth::fixed);

    for (int i = 0; i < 6; ++i)
    {
        auto note = makeNote ((uint32_t) i, (int16_t) (60 + i));
        EXPECT_EQ (list.push (note.header), i < 4);
    }

    EXPECT_EQ (list.size(), 4u);
    EXPECT_EQ (list.getNumDropped(), 2);
    EXPECT_EQ (reinterpret_cast<const clap_event_note_t*> (list.get (3))->key, 63);
    EXPECT_EQ (list.get (4), nullptr);

    list.clear();
    EXPECT_EQ (list.size(), 0u);
    auto note = makeNote (0, 1);
    EXPECT_TRUE (list.push (note.header));
}

TEST (EventList, EventsLargerThan1024BytesAreRefusedByTheOutputView)
{
    // There is ample room and the list may grow, so the 2048-byte size of the event is the one
    // reason left for a refusal.
    EventList list (65536, 16, EventList::Growth::growing);
    std::vector<std::byte> big (2048);
    auto* header = reinterpret_cast<clap_event_header_t*> (big.data());
    *header = { 2048, 0, CLAP_CORE_EVENT_SPACE_ID, 99, 0 };
    EXPECT_FALSE (list.outputView()->try_push (list.outputView(), header));
    EXPECT_EQ (list.size(), 0u);
}

TEST (EventList, SysexPayloadsAreCopiedAndSurviveGrowth)
{
    // Starts far too small for a 200-byte payload and 21 events, which forces the storage to grow
    // after the SysEx has been stored.
    EventList list (64, 2, EventList::Growth::growing);
    std::vector<uint8_t> payload (200);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = (uint8_t) i;

    auto sysex = makeSysex (payload);
    ASSERT_TRUE (list.push (sysex.header));
    payload.assign (payload.size(), 0); // the list has its own copy

    for (int i = 0; i < 20; ++i)
    {
        auto note = makeNote ((uint32_t) i, 40);
        ASSERT_TRUE (list.push (note.header));
    }

    EXPECT_EQ (list.size(), 21u);
    // Read after the growth: if the stored pointer still led to the old storage or to the caller's
    // vector, now all zeros, the last byte would not be 199.
    const auto& stored = *reinterpret_cast<const clap_event_midi_sysex_t*> (list.get (0));
    ASSERT_EQ (stored.size, 200u);
    EXPECT_EQ (stored.buffer[199], 199);
    EXPECT_EQ (list.getNumDropped(), 0);
}

TEST (EventList, TheInputViewReadsWhatWasPushedInOrder)
{
    EventList list (4096, 16, EventList::Growth::fixed);
    for (int i = 0; i < 3; ++i)
    {
        auto note = makeNote ((uint32_t) (i * 10), (int16_t) i);
        list.push (note.header);
    }

    auto* view = list.inputView();
    // The views are plain C structs of function pointers, so the view has to be passed back into
    // each of its own calls.
    ASSERT_EQ (view->size (view), 3u);
    EXPECT_EQ (view->get (view, 2)->time, 20u);
    // An index equal to the size gives null instead of reading past the last event.
    EXPECT_EQ (view->get (view, 3), nullptr);
}
