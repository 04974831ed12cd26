/*
 * Plays a sound source as a cloud of short, overlapping grains from a fixed pool. In mode 0
 * applyToBuffer starts grains on a countdown set by the density, while handleMessage starts one
 * for a note-on and ends it on the note-off. A block first takes any pending reset, then spawns,
 * mixes the active grains into the destination and last publishes which slots still sound. Mode
 * and run changes only raise a reset flag for the next block. Rendering copies active grains into
 * compact runs and, with SSE2, mixes Hann stereo runs in pairs.
 */
#include "audio/samples/GranularPlugin.h"

#include "base/Logger.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo
{

namespace
{
// Limits the length before it becomes a sample count: 10 seconds at 48 kHz is 480000 samples, well
// within an int.
constexpr float maxGrainMs = 10000.0f;

// Has to come before a clamp, since a NaN fails both of jlimit's comparisons and would pass
// straight through it.
float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

/** The grain envelope at t (0..1 of the grain): 0 Hann, 1 triangle, 2 trapezoid, otherwise flat. */
float window (int type, float t) noexcept
{
    // The triangle gives 0.5 at t = 0.25. The trapezoid gives 0.5 at t = 0.075 and again at 0.925,
    // with a flat 1 from 0.15 to 0.85.
    switch (type)
    {
        case 0: return 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * t));
        case 1: return t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
        case 2: return t < 0.15f ? t / 0.15f : (t > 0.85f ? (1.0f - t) / 0.15f : 1.0f);
        default: return 1.0f;
    }
}
} // namespace

GranularPlugin::GranularPlugin (const engine::PluginCreationInfo& info) : SampleSourcePlugin (info) {}

GranularPlugin::~GranularPlugin() = default;

// Gives the live atomic itself, so a store through the pointer is what the next grain or block
// reads. An unknown id gives null. Mode and running aren't offered here, because their setters may
// also have to request a reset.
std::atomic<float>* GranularPlugin::findSetting (const juce::String& id) noexcept
{
    if (id == "position")
        return &position;
    if (id == "grainSize")
        return &grainSizeMs;
    if (id == "density")
        return &density;
    if (id == "scatter")
        return &scatter;
    if (id == "pitch")
        return &pitch;
    if (id == "panSpread")
        return &panSpread;
    if (id == "reverseProb")
        return &reverseProb;
    if (id == "gain")
        return &gain;
    return nullptr;
}

void GranularPlugin::setMode (int newMode) noexcept
{
    // Setting the same mode again does nothing. A real change only raises the flag; the grains are
    // cleared at the start of a later block, so this call never writes to the pool.
    if (mode.exchange (newMode) != newMode)
        resetRequested.store (true);
}

void GranularPlugin::setRunning (bool shouldRun) noexcept
{
    // Only the change from running to stopped asks for a reset. Starting, or stopping twice,
    // leaves the grains alone.
    if (running.exchange (shouldRun, std::memory_order_relaxed) && ! shouldRun)
        resetRequested.store (true);
}

void GranularPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    deviceRate = info.sampleRate;
    // A countdown of 0 falls due as soon as a block's length is taken off, so the cloud starts
    // with its first block.
    samplesToNextGrain = 0.0;
    KALVO_LOG_INFO ("GranularPlugin::initialise  -  device SR=%.0f, buffer=%s", info.sampleRate,
                    snapshots.getLatest()->hasAudio() ? "valid" : "empty");
}

//==============================================================================
float GranularPlugin::nextRandom() noexcept
{
    randomState = randomState * 1664525u + 1013904223u;
    // Keeps 23 bits, which a float holds exactly, so the result runs from 0 up to but not
    // including 1.
    return (float) (randomState & 0x7fffffu) / (float) (1u << 23);
}

// Takes a free slot, or else the grain furthest through its life, then fixes the new grain's
// start, length, direction and pan for good. Later setting changes only affect grains spawned
// after them. The rate is the pitch ratio alone; renderGrains adds the sample rate correction.
void GranularPlugin::spawnGrain (const NodeAudioSnapshot& snapshot, float grainGain, double rate, int note) noexcept
{
    const auto frames = snapshot.getNumFrames();

    if (! snapshot.hasAudio())
        return;

    Grain* slot = nullptr;

    for (auto& g : grains)
        if (! g.active)
        {
            slot = &g;
            break;
        }

    if (slot == nullptr)
    {
        // Starts below any real progress, so even a pool of grains all at age 0 yields a slot. On
        // a tie the earlier slot wins.
        float best = -1.0f;

        for (auto& g : grains)
        {
            const auto progress = g.lengthSamples > 0 ? (float) g.age / (float) g.lengthSamples : 1.0f;

            if (progress > best)
            {
                best = progress;
                slot = &g;
            }
        }
    }

    if (slot == nullptr)
        return;

    // All three are drawn for every grain, whatever the settings, so changing the reverse
    // probability doesn't shift the random sequence for position and pan.
    const auto u1 = nextRandom(), u2 = nextRandom(), u3 = nextRandom();
    auto& g = *slot;
    const auto centre = finiteOr (position.load (std::memory_order_relaxed), 0.5f);
    const auto spread = finiteOr (scatter.load (std::memory_order_relaxed), 0.0f);
    const auto sizeMs = juce::jlimit (0.0f, maxGrainMs, finiteOr (grainSizeMs.load (std::memory_order_relaxed), 80.0f));
    // With centre 0.5, spread 0.2 and u1 = 0.75 the grain starts at 0.55 of the source. A result
    // of exactly 1 lands on the frame count, which renderGrains wraps to 0.
    g.startPosition = (double) frames * juce::jlimit (0.0f, 1.0f, centre + (u1 - 0.5f) * spread);
    g.lengthSamples = juce::jmax (minGrainSamples, (int) (sizeMs / 1000.0f * (float) deviceRate));
    // As u3 stays below 1, a probability of 0 never reverses and 1 always does. A NaN compares
    // false and plays forwards.
    g.reverse = reverseProb.load (std::memory_order_relaxed) > u3;
    g.pan =
        juce::jlimit (-1.0f, 1.0f, (u2 - 0.5f) * 2.0f * finiteOr (panSpread.load (std::memory_order_relaxed), 0.0f));
    g.active = true;
    g.rate = rate;
    g.gain = grainGain;
    g.age = 0;
    g.note = note;
}

void GranularPlugin::handleMessage (const juce::MidiMessage& m, const NodeAudioSnapshot& snapshot) noexcept
{
    if (m.isNoteOn())
    {
        // A note-on starts a single grain with the velocity as its gain. Note 60 plays at the
        // source's own pitch; note 72 with a pitch setting of -12 gives 2 x 0.5 = 1.
        if (snapshot.hasAudio())
            spawnGrain (snapshot, m.getFloatVelocity(),
                        std::pow (2.0, (m.getNoteNumber() - 60) / 12.0)
                            * std::pow (2.0, pitch.load (std::memory_order_relaxed) / 12.0),
                        m.getNoteNumber());
    }
    else if (m.isNoteOff())
    {
        // JUCE also reports a note-on with velocity 0 as a note-off, so it ends up here. The grain
        // stops at once instead of playing out its window. Cloud grains carry note -1, which no
        // message matches.
        for (auto& g : grains)
            if (g.active && g.note == m.getNoteNumber())
                g.active = false;
    }
    else if (m.isAllNotesOff() || m.isAllSoundOff())
    {
        for (auto& g : grains)
            g.active = false;
    }
}

void GranularPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr)
        return;

    // Read and cleared in one step, so a request made just afterwards isn't lost but waits for the
    // next block.
    if (resetRequested.exchange (false))
    {
        for (auto& g : grains)
            g.active = false;

        samplesToNextGrain = 0.0;
    }

    // Spawning, rendering and publishing all use this one snapshot, so they agree on the source's
    // length within the block.
    const auto& snapshot = beginBlock (rc);
    auto& dest = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto count = rc.bufferNumSamples;

    const auto grainsPerSecond = density.load (std::memory_order_relaxed);

    // A density that is zero, negative or NaN fails the test. While the cloud is off the countdown
    // stands still.
    if (mode.load() == 0 && running.load (std::memory_order_relaxed) && grainsPerSecond > 0.0f)
    {
        const auto interval = deviceRate / grainsPerSecond;

        if (interval > 0.0)
        {
            // At 48 kHz and a density of 100 the interval is 480. Leaving the jitter aside, a
            // 512-sample block goes from 0 to -512, spawns, reaches -32, spawns again and ends at
            // 448. Both grains begin at the block's first sample.
            samplesToNextGrain -= count;

            // More than a full cloud in one block would only replace itself.
            for (int spawned = 0; samplesToNextGrain <= 0.0; ++spawned)
            {
                if (spawned == maxGrains)
                {
                    // Drops the backlog; carried over, it would fill the next block with spawns
                    // too.
                    samplesToNextGrain = interval;
                    break;
                }

                spawnGrain (snapshot, 1.0f, std::pow (2.0, pitch.load (std::memory_order_relaxed) / 12.0), -1);
                const auto u = nextRandom();
                // Varies the gap between 0.9 and 1.1 intervals. The factor stays above zero, so
                // each pass brings the loop nearer its end.
                samplesToNextGrain += interval * (1.0 + 0.2 * (u - 0.5));
            }
        }
    }

    renderGrains (snapshot, dest, start, count);

    const auto numFrames = snapshot.getNumFrames();
    // Avoids a division by zero for an empty source.
    const auto frames = (double) (numFrames < 2 ? 1 : numFrames);
    std::uint64_t mask = 0;
    double sum = 0.0;
    int sounding = 0;

    for (size_t i = 0; i < grains.size(); ++i)
        if (grains[i].active)
        {
            // Bit i stands for slot i, so the pool must not grow past 64 slots.
            mask |= (std::uint64_t) 1 << i;
            sum += grains[i].startPosition / frames;
            ++sounding;
        }

    activeGrainMask.store (mask, std::memory_order_relaxed);

    if (snapshot.soundingMask != nullptr)
        snapshot.soundingMask->store (mask, std::memory_order_relaxed);

    // With nothing sounding the last mean is kept, which also avoids dividing by zero.
    if (sounding > 0)
        meanGrainPosition.store ((float) (sum / sounding), std::memory_order_relaxed);
}

namespace
{
/** One grain's walk through a block: its read position and its window's rotation. */
struct GrainRun
{
    // v counts source frames. The phase pair is the cosine and sine of 2 pi x age / length, and
    // the step pair turns it on by one sample.
    double v, step, cosPhase, sinPhase, cosStep, sinStep;
    float left, right;
    int age, length, remaining;
};

/** What the source sounds at a run's read position, through its window. Unchecked, the
    position is known to lie in 0..lastFrame - 1, where the clamp and the wrap to frame 0
    change nothing. */
template <bool hann, bool checked>
[[gnu::always_inline]] inline float grainSample (const GrainRun& r, int type, const float* source,
                                                 int lastFrame) noexcept
{
    const auto amplitude = hann ? 0.5f * (1.0f - (float) r.cosPhase) : window (type, (float) r.age / (float) r.length);
    const auto i0 = checked ? juce::jlimit (0, lastFrame, (int) r.v) : (int) r.v;
    // Between the last frame and the end of the source, the sample is blended with frame 0, so a
    // wrapping grain has no gap at the seam.
    const auto i1 = checked && i0 == lastFrame ? 0 : i0 + 1;
    const auto f = (float) (r.v - i0);
    return (source[i0] + (source[i1] - source[i0]) * f) * amplitude;
}

/** One step on; unchecked, the new position is known to stay inside the audio. */
template <bool checked>
[[gnu::always_inline]] inline void advance (GrainRun& r, double frames) noexcept
{
    ++r.age;
    r.v += r.step;

    if constexpr (checked)
    {
        // One correction is enough as long as a step is shorter than the source.
        if (r.v >= frames)
            r.v -= frames;
        else if (r.v < 0.0)
            r.v += frames;
    }

    // Turns the phase by the angle-sum formulas. The new cosine waits in c because the sine still
    // needs the old one.
    const auto c = r.cosPhase * r.cosStep - r.sinPhase * r.sinStep;
    r.sinPhase = r.sinPhase * r.cosStep + r.cosPhase * r.sinStep;
    r.cosPhase = c;
}

// What all runs of a block share. The output pointers already include the block's start, so j
// counts from 0. The right output is null for a mono destination, where only the non-stereo
// templates run.
struct GrainOutput
{
    const float *sourceLeft, *sourceRight;
    int lastFrame;
    double frames;
    float *left, *right;
    int type;
};

template <bool hann, bool stereo, bool checked>
[[gnu::always_inline]] inline void addSample (GrainRun& r, const GrainOutput& o, int j) noexcept
{
    // Both channels must be read before advance moves the position and the window.
    o.left[j] += grainSample<hann, checked> (r, o.type, o.sourceLeft, o.lastFrame) * r.left;

    if constexpr (stereo)
        o.right[j] += grainSample<hann, checked> (r, o.type, o.sourceRight, o.lastFrame) * r.right;

    advance<checked> (r, o.frames);
}

/** How many samples (at most limit) the run can take from here with its position staying in
    0..lastFrame - 1 throughout; two steps of margin cover the rounding of the running sum. */
int uncheckedSteps (const GrainRun& r, int lastFrame, int limit) noexcept
{
    const auto size = std::abs (r.step);

    // Written as a negation so that a NaN step also returns 0. Very small steps stay on the
    // checked path, which keeps the division below away from zero.
    if (! (size >= 1.0e-3) || r.v < 0.0 || r.v >= (double) lastFrame)
        return 0;

    const auto room = r.step > 0.0 ? (double) lastFrame - r.v : r.v;
    // With v = 90, step 1.5 and lastFrame 99 there is room for 6 steps, less 2 gives 4. Clamping
    // before the cast keeps a huge quotient from overflowing the int.
    return (int) juce::jlimit (0.0, (double) limit, std::floor (room / size) - 2.0);
}

/** Adds samples from..to of one run into the output: the stretches that stay inside the
    audio without the per-sample clamp and wrap tests, the samples near its ends with them. */
template <bool hann, bool stereo>
void renderRun (GrainRun& run, const GrainOutput& o, int from, int to) noexcept
{
    auto r = run;

    for (int j = from; j < to;)
    {
        for (const auto end = j + uncheckedSteps (r, o.lastFrame, to - j); j < end; ++j)
            addSample<hann, stereo, false> (r, o, j);

        // One checked sample always moves j on, even when no unchecked step is possible. After a
        // wrap the next pass can return to the fast loop.
        if (j < to)
            addSample<hann, stereo, true> (r, o, j++);
    }

    run = r;
}

#if defined(__SSE2__)
/** Two Hann-windowed runs into stereo side by side, each register holding both runs' read
    positions or rotations: every lane does its run's own arithmetic, and each output sample
    adds the first run's share and then the second's, as one run after the other would. */
class HannStereoPair
{
public:
    HannStereoPair (const GrainRun& a, const GrainRun& b, const GrainOutput& output) noexcept
        : o (output), v (_mm_set_pd (b.v, a.v)), cosPhase (_mm_set_pd (b.cosPhase, a.cosPhase)),
          sinPhase (_mm_set_pd (b.sinPhase, a.sinPhase)), step (_mm_set_pd (b.step, a.step)),
          cosStep (_mm_set_pd (b.cosStep, a.cosStep)), sinStep (_mm_set_pd (b.sinStep, a.sinStep)),
          frames (_mm_set1_pd (output.frames)), gains (_mm_set_ps (b.right, b.left, a.right, a.left))
    {
    }

    template <bool checked>
    [[gnu::always_inline]] void addSample (int j) noexcept
    {
        const auto amplitude =
            _mm_mul_ps (_mm_set1_ps (0.5f), _mm_sub_ps (_mm_set1_ps (1.0f), _mm_cvtpd_ps (cosPhase)));
        auto index = _mm_cvttpd_epi32 (v);
        auto i0a = _mm_cvtsi128_si32 (index), i0b = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1));

        if constexpr (checked)
        {
            i0a = juce::jlimit (0, o.lastFrame, i0a);
            i0b = juce::jlimit (0, o.lastFrame, i0b);
            // The fraction below is taken from index, so it has to hold the clamped frames as
            // well.
            index = _mm_set_epi32 (0, 0, i0b, i0a);
        }

        const auto i1a = checked && i0a == o.lastFrame ? 0 : i0a + 1;
        const auto i1b = checked && i0b == o.lastFrame ? 0 : i0b + 1;
        const auto f = _mm_cvtpd_ps (_mm_sub_pd (v, _mm_cvtepi32_pd (index)));
        // Lanes run first left, first right, second left, second right, the same order as gains.
        // The unpacklo calls double each run's fraction and amplitude to fit.
        const auto x0 = _mm_set_ps (o.sourceRight[i0b], o.sourceLeft[i0b], o.sourceRight[i0a], o.sourceLeft[i0a]);
        const auto x1 = _mm_set_ps (o.sourceRight[i1b], o.sourceLeft[i1b], o.sourceRight[i1a], o.sourceLeft[i1a]);
        const auto lerp = _mm_add_ps (x0, _mm_mul_ps (_mm_sub_ps (x1, x0), _mm_unpacklo_ps (f, f)));
        const auto shares = _mm_mul_ps (_mm_mul_ps (lerp, _mm_unpacklo_ps (amplitude, amplitude)), gains);
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, shares);
        // The brackets fix the order of addition. Float sums depend on it, and adding the two
        // shares together first could round differently.
        o.left[j] = (o.left[j] + lanes[0]) + lanes[2];
        o.right[j] = (o.right[j] + lanes[1]) + lanes[3];

        v = _mm_add_pd (v, step);

        if constexpr (checked)
        {
            // Picks v - frames, v + frames or v for each lane by mask, so one run can wrap while
            // the other doesn't.
            const auto over = _mm_cmpge_pd (v, frames), under = _mm_cmplt_pd (v, _mm_setzero_pd());
            v = _mm_or_pd (
                _mm_or_pd (_mm_and_pd (over, _mm_sub_pd (v, frames)), _mm_and_pd (under, _mm_add_pd (v, frames))),
                _mm_andnot_pd (_mm_or_pd (over, under), v));
        }

        const auto c = _mm_sub_pd (_mm_mul_pd (cosPhase, cosStep), _mm_mul_pd (sinPhase, sinStep));
        sinPhase = _mm_add_pd (_mm_mul_pd (sinPhase, cosStep), _mm_mul_pd (cosPhase, sinStep));
        cosPhase = c;
    }

    /** Both runs' state, as if each had rendered on its own for the samples so far. */
    void store (GrainRun& a, GrainRun& b) const noexcept
    {
        // Ages aren't held in the registers, so the caller has to count them itself.
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, v);
        a.v = lanes[0];
        b.v = lanes[1];
        _mm_store_pd (lanes, cosPhase);
        a.cosPhase = lanes[0];
        b.cosPhase = lanes[1];
        _mm_store_pd (lanes, sinPhase);
        a.sinPhase = lanes[0];
        b.sinPhase = lanes[1];
    }

private:
    const GrainOutput& o;
    __m128d v, cosPhase, sinPhase;
    const __m128d step, cosStep, sinStep, frames;
    const __m128 gains;
};

void renderHannStereoPair (GrainRun& a, GrainRun& b, const GrainOutput& o) noexcept
{
    // Pairs run only while both last. With 512 and 200 samples remaining, 200 are mixed together
    // and the first run does 200 to 512 alone.
    const auto both = juce::jmin (a.remaining, b.remaining);
    HannStereoPair pair (a, b, o);

    for (int j = 0; j < both;)
    {
        // uncheckedSteps reads the runs, not the registers, so the positions must be written back
        // before each estimate.
        pair.store (a, b);
        const auto unchecked =
            juce::jmin (uncheckedSteps (a, o.lastFrame, both - j), uncheckedSteps (b, o.lastFrame, both - j));

        for (const auto end = j + unchecked; j < end; ++j)
            pair.addSample<false> (j);

        if (j < both)
            pair.addSample<true> (j++);
    }

    pair.store (a, b);
    a.age += both;
    b.age += both;
    renderRun<true, true> (a, o, both, a.remaining);
    renderRun<true, true> (b, o, both, b.remaining);
}
#endif

template <bool hann, bool stereo>
void renderRuns (GrainRun* runs, int numRuns, const GrainOutput& o) noexcept
{
    // Shared by both loops: of five runs, 0 to 3 go in pairs and 4 is left for the single loop.
    // Without SSE2, or for another window or a mono output, the single loop takes them all.
    int i = 0;

#if defined(__SSE2__)
    if constexpr (hann && stereo)
        for (; i + 1 < numRuns; i += 2)
            renderHannStereoPair (runs[i], runs[i + 1], o);
#endif

    for (; i < numRuns; ++i)
        renderRun<hann, stereo> (runs[i], o, 0, runs[i].remaining);
}
} // namespace

void GranularPlugin::renderGrains (const NodeAudioSnapshot& snapshot, juce::AudioBuffer<float>& dest, int start,
                                   int count) noexcept
{
    if (! snapshot.hasAudio())
        return;

    const auto& source = *snapshot.buffer;
    const auto frames = (double) source.getNumSamples();
    const auto sourceChannels = source.getNumChannels();
    // Source frames per output sample at rate 1: a 44.1 kHz source on a 48 kHz device gives
    // 0.91875.
    const auto q = deviceRate > 0.0 ? snapshot.sampleRate / deviceRate : 1.0;
    const auto type = envelopeType.load (std::memory_order_relaxed);
    const auto outputGain = finiteOr (gain.load (std::memory_order_relaxed), 0.0f);
    const auto numDest = dest.getNumChannels();

    if (numDest < 1)
        return;

    // Runs are packed without gaps, so owners keeps the way back from a run to its slot.
    std::array<GrainRun, maxGrains> runs;
    std::array<Grain*, maxGrains> owners;
    int numRuns = 0;

    for (auto& g : grains)
    {
        if (! g.active)
            continue;

        // Equal-power panning: -1 gives the left channel alone, 0 gives both about 0.707. A mono
        // destination receives just the left share.
        const auto angle = (g.pan + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        const auto panGain = outputGain * g.gain;
        const auto left = std::cos (angle) * panGain, right = std::sin (angle) * panGain;
        const auto remaining = juce::jmin (count, g.lengthSamples - g.age);

        if (remaining <= 0 || g.lengthSamples <= 0)
        {
            g.active = false;
            continue;
        }

        // The read position and the Hann window move by fixed steps: worked out once a
        // block (so no error builds up) instead of a modulo and a cosine per sample.
        const auto step = (g.reverse ? -1.0 : 1.0) * g.rate * q;
        // A reversed grain covers the same stretch from its far end: with start 1000, length 400
        // and one frame per sample it reads 1400 first and 1001 last.
        auto v = (double) (g.reverse ? g.lengthSamples - g.age : g.age) * g.rate * q + g.startPosition;
        v = std::isfinite (v) && std::isfinite (step) ? std::fmod (v, frames) : 0.0;

        if (v < 0.0)
            v += frames;

        const auto phaseStep = juce::MathConstants<double>::twoPi / (double) g.lengthSamples;
        // Filled by position, so the order must follow the fields of GrainRun.
        runs[(size_t) numRuns] = { v,
                                   step,
                                   std::cos (phaseStep * g.age),
                                   std::sin (phaseStep * g.age),
                                   std::cos (phaseStep),
                                   std::sin (phaseStep),
                                   left,
                                   right,
                                   g.age,
                                   g.lengthSamples,
                                   remaining };
        owners[(size_t) numRuns++] = &g;
    }

    const GrainOutput output { source.getReadPointer (0),
                               source.getReadPointer (juce::jmin (1, sourceChannels - 1)),
                               (int) frames - 1,
                               frames,
                               dest.getWritePointer (0, start),
                               numDest > 1 ? dest.getWritePointer (1, start) : nullptr,
                               type };
    // Chosen once per block, so the window kind and channel count cost no test per sample.
    const auto render = type == 0 ? (numDest > 1 ? &renderRuns<true, true> : &renderRuns<true, false>)
                                  : (numDest > 1 ? &renderRuns<false, true> : &renderRuns<false, false>);
    render (runs.data(), numRuns, output);

    for (int i = 0; i < numRuns; ++i)
    {
        auto& g = *owners[(size_t) i];
        // Only the age goes back to the grain, since position and phase are worked out from it
        // again next block. Finished grains are freed here, before applyToBuffer builds its mask.
        g.age = runs[(size_t) i].age;

        if (g.age >= g.lengthSamples)
            g.active = false;
    }
}

} // namespace kalvo
