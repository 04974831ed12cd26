#pragma once

#include "composition/modulation/ModSource.h"
#include "composition/modulation/ModulationMatrix.h"

#include <cmath>
#include <functional>

namespace kalvo::test
{

/** Runs a source alone as the matrix would: 1 ms ticks, the beat moving at the tempo. */
struct SourceClock
{
    double beat = 0.0, bpm = 120.0;

    void run (ModSource& source, double seconds, double stepSeconds = 0.001,
              const std::function<void (double)>& afterTick = {})
    {
        const auto steps = (int) std::llround (seconds / stepSeconds);

        for (int i = 0; i < steps; ++i)
        {
            beat += bpm / 60.0 * stepSeconds;
            source.beatPosition = beat;
            source.bpm = bpm;
            source.advance (stepSeconds);

            if (afterTick)
                afterTick (beat);
        }
    }
};

/** Drives a matrix in 1 ms ticks, the beat moving at the tempo. */
struct MatrixClock
{
    double beat = 0.0, bpm = 120.0;

    void run (ModulationMatrix& matrix, double seconds, const std::function<void()>& afterTick = {})
    {
        constexpr double stepSeconds = 0.001;
        const auto steps = (int) std::llround (seconds / stepSeconds);

        for (int i = 0; i < steps; ++i)
        {
            beat += bpm / 60.0 * stepSeconds;
            matrix.captureBaseValues();
            matrix.recordAutomationSources (beat, bpm);
            matrix.advance (stepSeconds, beat, bpm);

            if (afterTick)
                afterTick();
        }
    }
};

/** A target of range 0..1 whose applied values the test can read. */
struct RecordingTarget
{
    explicit RecordingTarget (const juce::String& id, float minimum = 0.0f, float maximum = 1.0f, float base = 0.5f)
        : target (std::make_shared<ModTarget> (id, "Test:" + id, minimum, maximum, base))
    {
        target->apply = [this] (float v)
        {
            last = v;
            ++applications;
        };
    }

    // The matrix may hold the target longer than the test holds this.
    ~RecordingTarget() { target->apply = nullptr; }

    std::shared_ptr<ModTarget> target;
    float last = std::nanf ("");
    int applications = 0;
};

} // namespace kalvo::test
