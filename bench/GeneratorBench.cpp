// Generator throughput on one core: notes generated per second of CPU time for
// a busy rule set, driven in clock steps of 0.01 beat as in playback.
#include "composition/generators/Generator.h"

#include <chrono>
#include <cstdio>

namespace
{
constexpr double clockStepBeats = 0.01;
// One run comes to 20000 / 0.01 = 2,000,000 calls of advance, so the two clock reads around them
// hardly weigh in the result.
constexpr double beatsPerRun = 20000.0;
constexpr int runs = 5;

// Sets the rules in two ways: most go straight into the active state, the last three by name
// through setParameterValue. Figures compare between builds only while these values stay as they
// are.
void makeBusy (kalvo::Generator& generator)
{
    auto& state = generator.getActiveStateData();
    state.scale = { "Dorian", 62, 3, 4, { 1.0f, 0.5f, 0.7f, 0.6f, 0.8f, 0.5f, 0.3f } };
    state.rhythm.patternName = "Sixteenths";
    state.harmony.useChordProgression = true;
    state.harmony.chordChangeProb = 0.6f;
    state.harmony.chordToneBias = 0.4f;
    state.dynamics.pressureMax = 0.8f;
    state.dynamics.slideMax = 0.5f;
    state.dynamics.pitchBendMin = -0.2f;
    state.dynamics.pitchBendMax = 0.2f;
    state.contour.shape = 6;
    state.phrase.tensionArc = 3;
    state.motive.developmentMode = 6;

    generator.setParameterValue ("density", 1.0f);
    generator.setParameterValue ("humanize", 0.5f);
    generator.setParameterValue ("motiveLength", 8.0f);
}
}

int main()
{
    kalvo::Generator generator;
    generator.setRandomSeed (12345);
    makeBusy (generator);

    long long notes = 0;
    // The lambda holds notes by reference, so the counter has to outlive the calls of advance.
    // Counting note-ons alone keeps a note's start and end from scoring twice.
    generator.setNoteEventCallback (
        [&notes] (const kalvo::NoteEvent& event)
        {
            if (event.isNoteOn)
                ++notes;
        });

    double best = 0.0;

    for (int run = 0; run < runs; ++run)
    {
        // The count is zeroed after the reset, so an event sent during it could not score.
        generator.reset();
        notes = 0;

        const auto steps = (long long) (beatsPerRun / clockStepBeats);
        const auto started = std::chrono::steady_clock::now();

        for (long long i = 0; i < steps; ++i)
            generator.advance (clockStepBeats);

        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        const double notesPerSecond = (double) notes / elapsed.count();
        // Keeps the fastest run, since other load on the machine tends to lower the rate.
        best = std::max (best, notesPerSecond);

        std::printf ("run %d: %lld notes in %.3f s, %.0f notes/s (%.0f clock steps/s)\n", run + 1, notes,
                     elapsed.count(), notesPerSecond, (double) steps / elapsed.count());
    }

    std::printf ("generator, busy rule set: %.0f notes per second (best of %d)\n", best, runs);
    return 0;
}
