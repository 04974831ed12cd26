/*
 * Feeds note and pedal events straight to a VoiceAllocator and checks the action it answers with.
 * No audio is rendered: the action's type, voice and note are the whole result, and each test
 * depends on the order of its events.
 */
#include "engine/dsp/VoiceAllocator.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using Type = VoiceAllocator::Action::Type;

TEST (VoiceAllocator, PolyStealsTheOldestHeldVoiceWhenAllAreBusy)
{
    VoiceAllocator va;
    va.setNumVoices (3);

    for (int n = 60; n < 63; ++n)
        EXPECT_EQ (va.noteOn (n, 1).type, Type::start);

    // Notes 60, 61 and 62 took the three voices in turn, so 70 has to take voice 0, which held 60
    // the longest.
    const auto a = va.noteOn (70, 1);
    EXPECT_EQ (a.type, Type::steal);
    EXPECT_EQ (a.voice, 0);
    EXPECT_EQ (va.getNoteForVoice (0), 70);
}

TEST (VoiceAllocator, PolyPrefersAReleasedVoiceOverAHeldOne)
{
    VoiceAllocator va;
    va.setNumVoices (3);
    va.noteOn (60, 1);
    va.noteOn (61, 1);
    va.noteOn (62, 1);
    EXPECT_EQ (va.noteOff (61, 1).type, Type::release);

    // Voice 0 is older, but its key is still down. Voice 1 is taken because 61 was released, and
    // 60 keeps sounding.
    const auto a = va.noteOn (70, 1);
    EXPECT_EQ (a.voice, 1);
    EXPECT_EQ (va.getNoteForVoice (0), 60);
}

TEST (VoiceAllocator, FinishedVoicesAreFreeAgain)
{
    VoiceAllocator va;
    va.setNumVoices (1);
    va.noteOn (60, 1);
    va.noteOff (60, 1);
    va.voiceFinished (0);
    EXPECT_EQ (va.noteOn (61, 1).type, Type::start);
}

TEST (VoiceAllocator, LegatoRetunesAndReturnsToTheHeldNote)
{
    VoiceAllocator va;
    va.setMode (VoiceAllocator::Mode::legato);
    EXPECT_EQ (va.noteOn (60, 1).type, Type::start);

    const auto second = va.noteOn (64, 1);
    EXPECT_EQ (second.type, Type::retune);
    EXPECT_EQ (second.voice, 0);

    // Key 60 is still down, so lifting 64 glides back to it. Only lifting the last key gives a
    // release.
    const auto back = va.noteOff (64, 1);
    EXPECT_EQ (back.type, Type::retune);
    EXPECT_EQ (back.note, 60);

    EXPECT_EQ (va.noteOff (60, 1).type, Type::release);
}

TEST (VoiceAllocator, MonoRetriggersEveryNote)
{
    VoiceAllocator va;
    va.setMode (VoiceAllocator::Mode::mono);
    va.noteOn (60, 1);
    EXPECT_EQ (va.noteOn (64, 1).type, Type::steal);
    EXPECT_EQ (va.noteOff (60, 1).type, Type::none); // not the sounding key
}

TEST (VoiceAllocator, SustainPedalHoldsReleasedNotesUntilLifted)
{
    VoiceAllocator va;
    // Lifting the pedal can release several voices at once, so the array has room for all of them
    // and numReleased tells how many entries were filled.
    VoiceAllocator::Action released[VoiceAllocator::maxVoices];
    int numReleased = 0;

    va.setSustainPedal (true, released, numReleased);
    va.noteOn (60, 1);
    EXPECT_EQ (va.noteOff (60, 1).type, Type::none);

    va.setSustainPedal (false, released, numReleased);
    ASSERT_EQ (numReleased, 1);
    EXPECT_EQ (released[0].note, 60);
}
