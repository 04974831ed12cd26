/*
 * Plays a schedule's audio segments into one output block, between the beats l and w. Each output
 * sample's beat is turned into a position in the segment's memory buffer or file through the
 * segment's tempo, and the value is interpolated linearly between two neighbouring samples. File
 * audio goes through scratch in chunks, and inputLost is set when a chunk cannot be had.
 */
#include "song/playback/SongAudioSegmentRenderer.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
void clearSamples (const SongAudioSegmentRenderer::Block& block, int from, int to) noexcept
{
    if (to > from)
        block.buffer->clear (block.startSample + from, to - from);
}
}

void SongAudioSegmentRenderer::render (const SongPlaybackSchedule& schedule, const Block& block, double l, double w,
                                       juce::AudioBuffer<float>& scratch, bool& inputLost) noexcept
{
    const auto a = block.startBeat, b = block.endBeat;
    const auto n = block.numSamples;

    if (! schedule.audioPart || block.buffer == nullptr || ! (l < w) || ! (a < b) || n <= 0)
        return;

    // The first sample at or after beat x: for beats 4 to 5 over 100 samples, 4.255 gives 25.5 and
    // so 26. The 1e-8 keeps rounding noise above a whole number from adding a sample.
    const auto indexOf = [a, b, n] (double x)
    { return juce::jlimit (0, n, (int) std::ceil ((x - a) / (b - a) * n - 1e-8)); };
    const auto h = n < 2 ? b - a : (b - a) / n; // beats per output sample

    const auto first = indexOf (l), last = indexOf (w);

    if (! schedule.audioOnly)
        clearSamples (block, first, last);

    const auto numOut = block.buffer->getNumChannels();

    for (const auto& segment : schedule.audioSegments)
    {
        const auto end = std::min ({ w, segment.startBeat + segment.lengthBeats, schedule.endBeat });
        const auto begin = std::max (segment.startBeat, l);

        if (! (begin < end) || ! segment.hasAudio() || ! std::isfinite (segment.tempo) || segment.tempo <= 0.0
            || ! std::isfinite (segment.sampleRate) || segment.sampleRate <= 0.0)
            continue;

        const auto from = std::max (first, indexOf (begin));
        const auto to = std::min (indexOf (end), last);

        // Leaves the block alone outside the segments; where two overlap, the later one replaces
        // the earlier instead of mixing with it.
        if (schedule.audioOnly)
            clearSamples (block, from, to);

        const auto* memory = segment.buffer.get();
        const auto total = memory != nullptr ? (std::int64_t) memory->getNumSamples() : segment.numSamples;
        // Audio made at 120 bpm and 48000 Hz has 24000 samples per beat, so a 60 bpm song at 48000
        // Hz output gives step 0.5.
        const auto step = h * 60.0 / segment.tempo * segment.sampleRate; // file samples per output sample
        const auto sourceChannels =
            memory != nullptr ? memory->getNumChannels() : juce::jlimit (1, 2, segment.reader->getNumChannels());

        for (int k = from; k < to;)
        {
            const auto pos = ((a + k * h - segment.startBeat) * 60.0 / segment.tempo + segment.sourceOffsetSeconds)
                             * segment.sampleRate;

            // Outside the file nothing is added, and the loop tries the next output sample.
            if (! std::isfinite (pos) || pos < 0.0 || pos >= (double) total || ! (step > 0.0))
            {
                ++k;
                continue;
            }

            auto m = to - k;
            const auto firstSample = (std::int64_t) std::floor (pos);
            const float* const* source = nullptr;
            std::int64_t base = 0;

            if (memory != nullptr)
            {
                source = memory->getArrayOfReadPointers();
            }
            else
            {
                // Limits the chunk to what scratch can hold, keeping two samples spare for
                // interpolation; at least one output sample keeps the loop moving.
                m = std::max (1, (int) std::min ((double) m, (scratchSamples - 2) / step));
                const auto lastNeeded =
                    std::min ((std::int64_t) std::floor ((m - 1) * step + pos) + 2, (std::int64_t) total);
                const auto count = lastNeeded - firstSample;

                if (count > scratchSamples)
                {
                    inputLost = true;
                    break;
                }

                scratch.clear (0, (int) count);
                segment.reader->setReadPosition (firstSample);
                const auto timeOut = block.isRendering ? offlineReadTimeOutMs : 0;

                // A failed read drops this chunk only, and the segment goes on after it.
                if (! segment.reader->readSamples (scratch.getArrayOfWritePointers(), 2, 0, (int) count, timeOut))
                {
                    inputLost = true;
                    k += m;
                    continue;
                }

                source = scratch.getArrayOfReadPointers();
                base = firstSample;
            }

            for (int i = 0; i < m; ++i)
            {
                const auto q = pos + i * step;

                if (q >= (double) total)
                    break;

                const auto j = (std::int64_t) std::floor (q);
                const auto f = (float) (q - (double) j);
                // At the last sample next stays on it, so no read goes past the end.
                const auto next = std::min (j + 1, total - 1);

                for (int c = 0; c < numOut; ++c)
                {
                    const auto* s = source[std::min (c, sourceChannels - 1)];
                    const auto x0 = s[j - base];
                    const auto x1 = s[next - base];
                    block.buffer->addSample (c, block.startSample + k + i, x0 + (x1 - x0) * f);
                }
            }

            k += m;
        }
    }
}

} // namespace kalvo::song
