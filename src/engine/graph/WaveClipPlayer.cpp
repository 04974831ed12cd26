/*
 * Turns a block of edit time into samples of one clip and adds them to a stereo buffer. render
 * reads the clip's shared settings into a Region, finds which samples of the block lie inside the
 * clip, and hands that range to renderStretched if the constructor made a stretcher, otherwise to
 * renderResampled. Both advance phase, the count of source frames consumed, so consecutive blocks
 * join without a new lookup. placed and expectedTime tell whether phase still holds; when it does
 * not, phaseAt computes it afresh from the timeline.
 */
#include "engine/graph/WaveClipPlayer.h"

#include "engine/WaveAudioClip.h"

#include <cmath>

namespace kalvo::engine
{

WaveClipPlayer::WaveClipPlayer (const WaveAudioClip& clip, AudioFileCache::Audio a, double outputSampleRate,
                                int maxBlockSize)
    : state (clip.getPlaybackState()), audio (std::move (a)), outputRate (outputSampleRate),
      maxBlock (juce::jmax (1, maxBlockSize))
{
    // A null stretcher is what sends render down the resampling path. The audio is tested first
    // because prepare needs its sample rate.
    if (audio.isValid()
        && TimeStretcher::checkModeAvailable (clip.getTimeStretchMode()) != TimeStretcher::Mode::disabled)
    {
        stretcher = std::make_unique<TimeStretcher>();
        stretcher->prepare (audio.sampleRate, outputRate, maxBlock);
        feedBuffer.calloc ((size_t) (feedChunkFrames * TimeStretcher::numChannels));
        outputBuffer.calloc ((size_t) (maxBlock * TimeStretcher::numChannels));
    }
}

WaveClipPlayer::~WaveClipPlayer() = default;

//==============================================================================
WaveClipPlayer::Region WaveClipPlayer::makeRegion (const WaveClipPlaybackState& s) const noexcept
{
    // The loop range is in timeline seconds, so speed scales it to source frames, while offset is
    // scaled by the file's rate alone. At rate 48000 and speed 1.5, a loopLength of 2 with 4 loops
    // and start 10 gives a size of 144000 frames and a clipEnd of 18. If that loop begins at frame
    // 96000 of a 200000-frame file, size is cut to 104000.
    Region r;
    const auto rate = audio.sampleRate;
    const auto frames = (double) audio.buffer->getNumSamples();
    const auto speed = s.speedRatio.load (std::memory_order_relaxed);
    const auto loopLength = s.loopLength.load (std::memory_order_relaxed);
    const auto loops = s.numLoops.load (std::memory_order_relaxed);
    const auto start = s.start.load (std::memory_order_relaxed);

    r.reversed = s.reversed.load (std::memory_order_relaxed);
    r.looping = loopLength > 0.0 && loops > 0;

    if (r.looping)
    {
        r.begin = juce::jlimit (0.0, frames, s.loopStart.load (std::memory_order_relaxed) * speed * rate);
        r.size = juce::jmin (loopLength * speed * rate, frames - r.begin);
        r.clipEnd = start + loopLength * loops;
    }
    else
    {
        r.begin = juce::jlimit (0.0, frames, s.offset.load (std::memory_order_relaxed) * rate);
        r.size = frames - r.begin;
        r.clipEnd = start + s.length.load (std::memory_order_relaxed);
    }

    return r;
}

double WaveClipPlayer::wrapPhase (const Region& r, double p) const noexcept
{
    // Without a loop the phase stays as it is, so that the renderers can see it pass the region's
    // end.
    if (! r.looping || r.size <= 0.0)
        return p;

    // fmod keeps the sign of its first argument, hence the lift below: -100 in a loop of 1000
    // frames becomes 900.
    p = std::fmod (p, r.size);
    return p < 0.0 ? p + r.size : p;
}

double WaveClipPlayer::phaseAt (const WaveClipPlaybackState& s, const Region& r, double time) const noexcept
{
    // At rate 48000 and speed 1.5, a clip starting at 10 has played 144000 frames at time 12. In a
    // loop of 100000 frames with an offset of 0.5 seconds, that becomes 24000 + 144000, wrapped to
    // 68000.
    const auto elapsed = juce::jmax (0.0, time - s.start.load (std::memory_order_relaxed))
                         * s.speedRatio.load (std::memory_order_relaxed) * audio.sampleRate;

    if (r.looping)
        return wrapPhase (r, s.offset.load (std::memory_order_relaxed) * audio.sampleRate + elapsed);

    return elapsed;
}

float WaveClipPlayer::sampleAt (const float* channel, const Region& r, double framePosition) const noexcept
{
    const auto length = (juce::int64) audio.buffer->getNumSamples();
    const auto base = (juce::int64) std::floor (framePosition);
    const auto fraction = (float) (framePosition - (double) base);
    const auto loopBegin = (juce::int64) std::llround (r.begin);
    const auto loopSize = juce::jmax ((juce::int64) 1, (juce::int64) std::llround (r.size));

    const auto at = [&] (juce::int64 index) noexcept
    {
        // Neighbours across the seam come from the loop's other end, so the interpolation does not
        // click there. With a loop of 500 frames from frame 1000, index 1500 reads 1000 and index
        // 999 reads 1499.
        if (r.looping)
        {
            if (index >= loopBegin + loopSize)
                index -= loopSize;
            else if (index < loopBegin)
                index += loopSize;
        }

        return index >= 0 && index < length ? channel[index] : 0.0f;
    };

    // Four-point Hermite interpolation.
    const auto xm1 = at (base - 1), x0 = at (base), x1 = at (base + 1), x2 = at (base + 2);
    // The curve gives x0 at fraction 0 and x1 at fraction 1, so adjoining intervals meet without a
    // step.
    const auto c1 = 0.5f * (x1 - xm1);
    const auto c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const auto c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * fraction + c2) * fraction + c1) * fraction + x0;
}

//==============================================================================
void WaveClipPlayer::render (juce::AudioBuffer<float>& destination, int numSamples, juce::Range<double> editTime,
                             bool isPlaying) noexcept
{
    if (! audio.isValid() || numSamples <= 0 || destination.getNumChannels() < 2)
        return;

    const auto& s = *state;

    if (! isPlaying || editTime.getLength() <= 0.0 || s.muted.load (std::memory_order_relaxed))
    {
        // Forgetting the place makes the next audible block look it up from the timeline, as edit
        // time may have moved on meanwhile.
        placed = false;
        return;
    }

    const auto region = makeRegion (s);

    // An offset at or past the end of the file leaves a size of 0. The renderers rely on at least
    // one frame here: subtracting a loop size of 0 from phase would never bring it below the end.
    if (region.size < 1.0)
    {
        placed = false;
        return;
    }

    const auto dt = editTime.getLength() / numSamples;
    const auto t0 = editTime.getStart();
    const auto clipStart = s.start.load (std::memory_order_relaxed);
    // The first and last samples whose time lies inside the clip; the tolerance keeps a start that falls
    // exactly on a sample from being rounded past it.
    const auto firstSampleAtOrAfter = [&] (double time)
    { return (int) juce::jmin ((double) numSamples, std::ceil ((time - t0) / dt - sampleTimeTolerance)); };
    // The range is from up to but not including to. Start and end are rounded alike, so a clip
    // ending on sample 100 stops at 99 and one starting at the same time begins at 100, with no
    // gap or overlap.
    const auto from = t0 >= clipStart ? 0 : firstSampleAtOrAfter (clipStart);
    const auto to = region.clipEnd <= t0 ? 0 : firstSampleAtOrAfter (region.clipEnd);

    if (from >= to)
    {
        placed = false;
        return;
    }

    const auto gain = s.gain.load (std::memory_order_relaxed);

    // The place is looked up again after a stop, when the clip starts inside this block, or when
    // the block begins more than half a sample away from where the last one ended.
    if (! placed || from > 0 || std::abs (t0 - expectedTime) > dt * 0.5)
    {
        phase = phaseAt (s, region, t0 + from * dt);
        // There is no earlier level to ramp from after a jump, so the block starts at the current
        // gain.
        lastGain = gain;

        if (stretcher != nullptr)
            stretcher->reset();

        placed = true;
    }
    else
    {
        // The loop may have been shortened since the last block: a phase of 90000 in a loop now
        // 60000 frames long continues at 30000.
        phase = wrapPhase (region, phase);
    }

    expectedTime = editTime.getEnd();
    const auto speed = s.speedRatio.load (std::memory_order_relaxed);

    // The stretcher was given both sample rates in prepare, so it gets the plain speed ratio here.
    // The resampler needs source frames per output sample, for example 0.91875 for a 44100 Hz file
    // played at 48000 Hz and speed 1.
    if (stretcher != nullptr)
        renderStretched (destination, region, from, to, speed * dt * outputRate, lastGain, gain);
    else
        renderResampled (destination, region, from, to, speed * dt * audio.sampleRate, lastGain, gain);

    lastGain = gain;

    if (to < numSamples)
        placed = false; // the clip ended inside this block
}

void WaveClipPlayer::renderResampled (juce::AudioBuffer<float>& dest, const Region& r, int from, int to,
                                      double framesPerSample, float gainFrom, float gainTo) noexcept
{
    const auto& source = *audio.buffer;
    const auto* left = source.getReadPointer (0);
    const auto* right = source.getReadPointer (juce::jmin (1, source.getNumChannels() - 1));
    auto* outL = dest.getWritePointer (0);
    auto* outR = dest.getWritePointer (1);
    // render has already returned when from >= to, so the divisor is at least 1.
    const auto gainStep = (gainTo - gainFrom) / (float) (to - from);
    auto g = gainFrom;

    for (int j = from; j < to; ++j, g += gainStep)
    {
        if (! r.looping && phase >= r.size)
            break; // the file ended before the clip

        const auto position = r.reversed ? r.begin + r.size - phase : r.begin + phase;
        outL[j] += g * sampleAt (left, r, position);
        outR[j] += g * sampleAt (right, r, position);

        phase += framesPerSample;

        // A step can be longer than a very short loop, so one subtraction may not do: with a size
        // of 2, a phase of 6 is brought back to 0 in three.
        if (r.looping)
            while (phase >= r.size)
                phase -= r.size;
    }
}

void WaveClipPlayer::renderStretched (juce::AudioBuffer<float>& dest, const Region& r, int from, int to, double speed,
                                      float gainFrom, float gainTo) noexcept
{
    const auto& source = *audio.buffer;
    const auto length = (juce::int64) source.getNumSamples();
    const auto* left = source.getReadPointer (0);
    const auto* right = source.getReadPointer (juce::jmin (1, source.getNumChannels() - 1));
    // outputBuffer holds maxBlock frames, so no more than that may be asked for.
    const auto needed = juce::jmin (to - from, maxBlock);

    stretcher->setSpeed (speed);

    // The limit keeps the audio thread from looping on if the stretcher yields too little. For 512
    // frames at speed 2, if maxSpeed allows it, the limit is 64 + 4 feeds.
    const auto maxFeeds = 64 + (int) (needed * juce::jmin (speed, TimeStretcher::maxSpeed) / feedChunkFrames);

    for (int feeds = 0; stretcher->getNumFramesAvailable() < needed && feeds < maxFeeds; ++feeds)
    {
        for (int k = 0; k < feedChunkFrames; ++k)
        {
            float l = 0.0f, rr = 0.0f;

            // Past the end of an unlooped region silence is fed, so the stretcher goes on
            // receiving input.
            if (r.looping || phase < r.size)
            {
                // Phase 0 must read the last frame when reversed: a region of 1000 frames from 0
                // starts at index 999.
                const auto position = r.reversed ? r.begin + r.size - 1.0 - phase : r.begin + phase;
                auto index = (juce::int64) std::floor (position);

                if (r.looping)
                {
                    const auto loopBegin = (juce::int64) std::llround (r.begin);
                    const auto loopSize = juce::jmax ((juce::int64) 1, (juce::int64) std::llround (r.size));

                    if (index >= loopBegin + loopSize)
                        index -= loopSize;
                    else if (index < loopBegin)
                        index += loopSize;
                }

                if (index >= 0 && index < length)
                {
                    l = left[index];
                    rr = right[index];
                }
            }

            feedBuffer[2 * k] = l;
            feedBuffer[2 * k + 1] = rr;
            phase += 1.0;

            if (r.looping && phase >= r.size)
                phase -= r.size;
        }

        stretcher->putSamples (feedBuffer.get(), feedChunkFrames);
    }

    // The stretcher may return fewer frames than needed; the remaining samples of dest are then
    // left as they were.
    const auto got = stretcher->receiveSamples (outputBuffer.get(), needed);
    auto* outL = dest.getWritePointer (0, from);
    auto* outR = dest.getWritePointer (1, from);
    const auto gainStep = (gainTo - gainFrom) / (float) juce::jmax (1, needed);
    auto g = gainFrom;

    for (int j = 0; j < got; ++j, g += gainStep)
    {
        outL[j] += g * outputBuffer[2 * j];
        outR[j] += g * outputBuffer[2 * j + 1];
    }
}

} // namespace kalvo::engine
