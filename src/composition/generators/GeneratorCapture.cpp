/*
 * Renders a generator offline into the states of other nodes. captureAsPattern runs the node's
 * clock in small steps with its note callback diverted into a vector, then returns those notes in
 * a new Pattern. captureVariationsIntoPattern repeats that render with a new seed for each added
 * state. captureVariationsIntoRhythm never runs the clock: it copies the target's active hits and
 * alters them with random draws. Both variation methods take the graph lock and derive their seeds
 * from one base seed.
 */
#include "composition/generators/Generator.h"

#include "composition/patterns/Pattern.h"
#include "composition/nodes/RandomDraws.h"
#include "composition/patterns/Rhythm.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
constexpr double captureStepBeats = 0.01;
// Floor for the stored pattern length only. The render still uses the requested length, so a
// request of 0 gives an empty pattern 0.0625 beats long.
constexpr double minCaptureLengthBeats = 0.0625;
constexpr double maxCaptureLengthBeats = 16384.0; // over an hour even at 240 BPM

/** Renders run under the graph lock, so a length from an edited file must not
        keep it there for ever: a length that is not finite renders nothing. */
double boundedCaptureLength (double lengthBeats)
{
    // NaN and both infinities become 0, not the maximum; zero and negative lengths pass through
    // unchanged.
    return std::isfinite (lengthBeats) ? std::min (lengthBeats, maxCaptureLengthBeats) : 0.0;
}

/** The node's seed for a run of variations: its own, or a fresh one when it has none. */
std::uint64_t variationBaseSeed (CompositionNode& node) { return node.randomSeed != 0 ? node.randomSeed : node.rng(); }
}

//==============================================================================
std::vector<Note> Generator::rhythmHitsAsNotes (const RhythmState& state)
{
    std::vector<Note> notes;

    // The notes come out grouped by lane, not in start order, and a lane survives only as its
    // pitch.
    for (const auto& lane : state.lanes)
    {
        for (const auto& hit : lane.hits)
        {
            Note note;
            note.start = hit.start;
            note.duration = Rhythm::hitDurationBeats;
            note.pitch = lane.midiNote;
            note.velocity = hit.velocity;
            note.channel = 1;
            notes.push_back (note);
        }
    }

    return notes;
}

//==============================================================================
std::unique_ptr<Pattern> Generator::captureAsPattern (double lengthBeats)
{
    lengthBeats = boundedCaptureLength (lengthBeats);
    auto pattern = std::make_unique<Pattern>();
    pattern->getActiveStateData().length = std::max (lengthBeats, minCaptureLengthBeats);
    pattern->setName (name + " (frozen)");

    std::vector<Note> collected;

    {
        // The clock must not advance the node mid-render, nor reach the collector.
        const ScopedGraphLock sl (*this);

        const double savedPosition = position;
        const double savedLastPosition = lastPosition;

        reset();
        setRandomSeed (randomSeed);

        auto ownCallback = std::exchange (noteCallback,
                                          [&collected] (const NoteEvent& event)
                                          {
                                              if (event.isNoteOn)
                                                  collected.push_back (event.note);
                                          });

        // At the maximum length this takes about 1.64 million steps (16384 / 0.01), all under the
        // lock.
        while (lengthBeats > position)
            advance (captureStepBeats);

        noteCallback = std::move (ownCallback);
        position = savedPosition;
        lastPosition = savedLastPosition;
        publishDisplayValues();
    }

    // The last step can pass the end (steps of 0.01 add up inexactly): fold it back.
    for (auto& note : collected)
        note.start = std::fmod (note.start, lengthBeats);

    pattern->addNotes (collected);
    return pattern;
}

void Generator::captureVariationsIntoPattern (Pattern& target, int count, double lengthBeats)
{
    const ScopedGraphLock sl (*this);
    lengthBeats = boundedCaptureLength (lengthBeats);

    // Read once before the loop, because setRandomSeed below would otherwise make each variation's
    // seed depend on the one before.
    const auto seed = variationBaseSeed (*this);
    // With 3 free slots and a count of 5 this gives 3; a full target or a negative count skips the
    // loop.
    const int variations = std::min (maxStates - target.getNumStates(), count);

    for (int i = 0; i < variations; ++i)
    {
        setRandomSeed (RandomDraws::variationSeed (seed, (std::uint64_t) i + 1));
        const auto render = captureAsPattern (lengthBeats);
        target.addStateWithNotes (render->getActiveStateData().notes, lengthBeats);
    }
}

void Generator::captureVariationsIntoRhythm (Rhythm& target, int count, double lengthBeats)
{
    const ScopedGraphLock sl (*this);
    lengthBeats = boundedCaptureLength (lengthBeats);

    const int variations = std::min (maxStates - target.getNumStates(), count);
    const auto baseNotes = rhythmHitsAsNotes (target.getActiveStateData());
    const auto seed = variationBaseSeed (*this);

    constexpr double echoOffsetBeats = 0.25;
    constexpr float echoVelocityFactor = 0.6f;

    for (int k = 0; k < variations; ++k)
    {
        std::mt19937_64 random (RandomDraws::variationSeed (seed, (std::uint64_t) k + 1));
        // The draws form one sequence, so adding, removing or reordering a draw changes everything
        // after it for the same seed.
        auto draw = [&random] { return RandomDraws::nextFloat (random); };

        // Later variations change more: h runs from 0.3 towards 0.8.
        const float h = (float) k / (float) std::max (variations, 1) * 0.5f + 0.3f;
        // With 4 variations h is 0.3, 0.425, 0.55 and 0.675. At 0.3 a note has an 18% chance of a
        // velocity change, 9% of removal in a thinned variation and 7.5% of an echo.
        auto notes = baseNotes;

        for (auto& note : notes)
            if (draw() < h * 0.6f)
                note.velocity = juce::jlimit (0.0f, 1.0f, note.velocity + (draw() - 0.5f) * 0.3f);

        if (draw() < 0.5f)
        {
            std::vector<Note> kept;

            for (const auto& note : notes)
                if (! (h * 0.3f > draw()))
                    kept.push_back (note);

            notes = std::move (kept);
        }

        if (! notes.empty())
        {
            // The count is fixed here so that echoes appended below do not get echoes of their
            // own.
            const size_t present = notes.size();

            for (size_t i = 0; i < present; ++i)
            {
                if (draw() < h * 0.25f)
                {
                    auto echo = notes[i];
                    echo.start += echoOffsetBeats;
                    echo.velocity = juce::jlimit (0.0f, 1.0f, echo.velocity * echoVelocityFactor);

                    // An echo at or past the end is dropped, not wrapped: in 4 beats, a hit at
                    // 3.75 would echo at 4.0 and gets none.
                    if (lengthBeats > echo.start)
                        notes.push_back (echo);
                }
            }
        }

        // Needed because the base notes are in lane order and the echoes sit at the back.
        Note::sortByStart (notes);
        target.addStateFromNotes (notes, lengthBeats);
    }
}

} // namespace kalvo
