#pragma once

#include <algorithm>

namespace kalvo
{

/** Where a grain's samples go: two channel pointers (right may be null) and their gains. */
struct GrainOutput
{
    float* left = nullptr;
    float* right = nullptr;
    float leftGain = 0.0f, rightGain = 0.0f;
};

/** Reads grains out of a source of one or two channels, interpolating between
    neighbouring frames and wrapping round the source's end in either direction.

    While the read position stays inside the source with a next frame to read,
    samples go through a plain loop (no clamp, no wrap); only the samples at the
    edge take the careful way. Audio thread; no allocation, nothing but
    arithmetic per sample.
*/
struct GrainReader
{
    const float* left = nullptr;
    const float* right = nullptr; // the left channel again for a mono source
    int lastFrame = 0;
    double frames = 1.0;

    /** Adds count samples to out, the first at out's start: source at the position times
        window (age + i), the position moving by step and wrapping into [0, frames). */
    template <typename Window>
    void render (const GrainOutput& out, const Window& window, double& position, double step, int age,
                 int count) const noexcept
    {
        auto v = position;

        for (int j = 0; j < count;)
        {
            // Whole steps that keep v in [0, lastFrame): each of them reads frames i0 and i0 + 1.
            double run = 0.0;

            if (v >= 0.0 && v < (double) lastFrame)
                run = step > 0.0 ? ((double) lastFrame - v) / step : (step < 0.0 ? v / -step : 0.0);

            const auto end = j + (int) std::min (run, (double) (count - j));

            for (; j < end; ++j)
            {
                const auto a = window (age + j);
                const auto i0 = (int) v;
                const auto f = (float) (v - (double) i0);
                out.left[j] += (left[i0] + (left[i0 + 1] - left[i0]) * f) * a * out.leftGain;

                if (out.right != nullptr)
                    out.right[j] += (right[i0] + (right[i0 + 1] - right[i0]) * f) * a * out.rightGain;

                v += step;
            }

            if (j < count)
            {
                // At the edge: the last frame's neighbour is the first, and the position wraps.
                const auto a = window (age + j);
                const auto i0 = std::clamp ((int) v, 0, lastFrame);
                const auto i1 = i0 == lastFrame ? 0 : i0 + 1;
                const auto f = (float) (v - (double) i0);
                out.left[j] += (left[i0] + (left[i1] - left[i0]) * f) * a * out.leftGain;

                if (out.right != nullptr)
                    out.right[j] += (right[i0] + (right[i1] - right[i0]) * f) * a * out.rightGain;

                v += step;

                if (v >= frames)
                    v -= frames;
                else if (v < 0.0)
                    v += frames;

                ++j;
            }
        }

        position = v;
    }
};

} // namespace kalvo
