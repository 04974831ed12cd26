/*
 * Renders synthesiser voices: oscillators are summed into a mix, filtered, scaled by the amp
 * envelope and velocity, and added to the output. The note methods set which note a voice plays;
 * one that takes over a sounding voice waits in the pending fields until a short fade has ended.
 * renderNextSubBlock renders one voice sample by sample and carries out that fade and handover.
 * renderGroup takes several voices through the same stages side by side, in halves of four
 * interleaved lanes, and handles no fade. Both leave the filter, its held coefficients and the
 * envelopes ready for the next sub-block, so a voice can go from one to the other.
 */
#include "engine/dsp/FourOscVoice.h"

#include "engine/dsp/AdsrEnvelopeQuad.h"
#include "engine/dsp/ControlRateMath.h"
#include "engine/dsp/StateVariableFilterQuad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace kalvo::engine
{

namespace
{
constexpr double fadeOutSeconds = 0.002;
constexpr int filterUpdateIntervalSamples = 16;

// Note 69 gives 440 Hz, and 12 notes more double it: 81 gives 880 Hz.
inline double noteToHz (double note) noexcept { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }

constexpr int lanesPerHalf = 4;

/** How many leading samples, in whole runs of four, every one of numVoices lanes sounded. */
int wholeRunsOf (const int* samplesOf, int numVoices, int numSamples) noexcept
{
    // Clearing the two low bits rounds down to a multiple of four. With 32 samples and one lane
    // that stopped after 13, the result is 12.
    int whole = numSamples & ~3;

    for (int l = 0; l < numVoices; ++l)
        whole = juce::jmin (whole, samplesOf[l] & ~3);

    return whole;
}

#if defined(__SSE2__)
/** Adds frames from .. from + 3 of each lane's mix times its gain (amp level times velocity)
    into its voice's output, turned into four samples of each lane. */
inline void addFourFramesOut (const float* mix, const float* ampLevels, __m128 velocity, float* const* outputs,
                              int numVoices, int from) noexcept
{
    __m128 rows[lanesPerHalf];

    for (int i = 0; i < lanesPerHalf; ++i)
    {
        const auto frame = (from + i) * lanesPerHalf;
        rows[i] = _mm_mul_ps (_mm_loadu_ps (mix + frame), _mm_mul_ps (_mm_loadu_ps (ampLevels + frame), velocity));
    }

    // Before this, a row holds one frame of four lanes; after it, row l holds four successive
    // samples of lane l, ready for that voice's output.
    _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

    // A spare lane has been computed along with the others but has no output, so only the first
    // numVoices rows are stored.
    for (int l = 0; l < numVoices; ++l)
        _mm_storeu_ps (outputs[l] + from, _mm_add_ps (_mm_loadu_ps (outputs[l] + from), rows[l]));
}
#endif

/** Adds each lane's mix times its gain into its voice's output, for as many samples as the
    voice sounded, from sample `from` (0, or wholeRunsOf when those were added already); no
    mix adds silence. Frames interleave four lanes, as a group's halves do. */
void addVoicesOut (const float* mix, const float* ampLevels, const float* velocities, float* const* outputs,
                   const int* samplesOf, int numVoices, int numSamples, int from = 0) noexcept
{
    constexpr int lanes = lanesPerHalf;
    int s = from;

#if defined(__SSE2__)
    if (mix != nullptr)
    {
        const int whole = wholeRunsOf (samplesOf, numVoices, numSamples);
        const auto velocity = _mm_loadu_ps (velocities);

        for (; s < whole; s += 4)
            addFourFramesOut (mix, ampLevels, velocity, outputs, numVoices, s);
    }
#endif

    // Finishes each lane on its own from where the runs of four stopped. For lanes of 13 and 32
    // samples the runs cover 12, and this adds 1 and 20 more.
    for (int l = 0; l < numVoices; ++l)
        for (int i = s; i < samplesOf[l]; ++i)
            outputs[l][i] += mix != nullptr ? mix[i * lanes + l] * (ampLevels[i * lanes + l] * velocities[l]) : 0.0f;
}
}

// An oscillator counts as silent only if its gain is zero or less at both ends of the sub-block,
// the same test the render methods use to skip it. One that fades in from zero therefore counts.
bool FourOscVoice::soundsSteppedWave (const Settings& settings) noexcept
{
    for (const auto& o : settings.oscillators)
        if ((o.waveShape == PolyBlepOscillator::saw || o.waveShape == PolyBlepOscillator::square
             || o.waveShape == PolyBlepOscillator::triangle)
            && ! (o.gainStart <= 0.0f && o.gainEnd <= 0.0f))
            return true;

    return false;
}

// Gives the tangent of pi times cutoff over sample rate, the form the filter coefficients are made
// from. A cutoff that is not finite is taken as note 69, so 440 Hz.
float FourOscVoice::warpedCutoffOf (float cutoffNote, float sampleRate) noexcept
{
    // The cutoff is kept from 10 Hz to 0.49 of the rate, as StateVariableFilter::setCoefficients keeps it.
    const float note = std::isfinite (cutoffNote) ? juce::jlimit (-200.0f, 400.0f, cutoffNote) : 69.0f;
    const float hz = juce::jlimit (10.0f, sampleRate * 0.49f, 440.0f * controlmath::exp2 ((note - 69.0f) / 12.0f));
    // At 44100 Hz, note 69 gives a ratio of about 0.00998. The ratio is limited again because the
    // division may round to just above 0.49.
    return controlmath::tanOfPiTimes (juce::jmin (0.49f, hz / sampleRate));
}

// Reads four notes and four rates and writes four results, however many lanes are in use, so the
// caller must fill the spare lanes too.
void FourOscVoice::warpedCutoffsOf (const float* cutoffNotes, const float* sampleRates, float* warped) noexcept
{
#if defined(__SSE2__)
    // warpedCutoffOf in four lanes, step for step; its clamps are jlimit's and jmin's compares.
    const auto pick = [] (__m128 mask, __m128 a, __m128 b)
    { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
    const auto limit = [&pick] (__m128 lower, __m128 upper, __m128 x)
    { return pick (_mm_cmplt_ps (x, lower), lower, pick (_mm_cmplt_ps (upper, x), upper, x)); };
    // Evaluates a polynomial from its highest coefficient down: three coefficients give c[0] + x *
    // (c[1] + x * c[2]).
    const auto horner = []<int n> (__m128 x, const float (&c)[n])
    {
        auto sum = _mm_set1_ps (c[n - 1]);

        for (int i = n - 2; i >= 0; --i)
            sum = _mm_add_ps (_mm_set1_ps (c[i]), _mm_mul_ps (x, sum));

        return sum;
    };

    const auto rate = _mm_loadu_ps (sampleRates), given = _mm_loadu_ps (cutoffNotes);
    // Clearing the sign bit gives the absolute value. Comparing it as less than infinity fails for
    // both infinities and for NaN, so those lanes take note 69 below.
    const auto finite =
        _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), given), _mm_set1_ps (std::numeric_limits<float>::infinity()));
    const auto note = pick (finite, limit (_mm_set1_ps (-200.0f), _mm_set1_ps (400.0f), given), _mm_set1_ps (69.0f));

    // controlmath::exp2
    const auto x = _mm_div_ps (_mm_sub_ps (note, _mm_set1_ps (69.0f)), _mm_set1_ps (12.0f));
    // A half with the sign of x turns the truncation below into rounding to the nearest whole. For
    // x = 1.75 that is 2.25, cut to 2, which leaves -0.25 for the series; the remainder stays
    // within half an octave either way.
    const auto half = pick (_mm_cmpge_ps (x, _mm_setzero_ps()), _mm_set1_ps (0.5f), _mm_set1_ps (-0.5f));
    const auto whole = _mm_cvttps_epi32 (_mm_add_ps (x, half));
    const auto y = _mm_mul_ps (_mm_sub_ps (x, _mm_cvtepi32_ps (whole)), _mm_set1_ps (0.69314718f));
    // Builds the power of two directly from the bits of a float, whose exponent is stored with 127
    // added: 2 becomes 129 in the exponent field, which is 4.0. The limits on the note keep x
    // between about -22.4 and 27.6, well inside the exponent's range.
    const auto power = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
    const auto octaves = _mm_mul_ps (horner (y, controlmath::exp2Series), power);

    const auto hz =
        limit (_mm_set1_ps (10.0f), _mm_mul_ps (rate, _mm_set1_ps (0.49f)), _mm_mul_ps (_mm_set1_ps (440.0f), octaves));
    const auto ratio = _mm_div_ps (hz, rate), top = _mm_set1_ps (0.49f);
    const auto turn = pick (_mm_cmplt_ps (ratio, top), ratio, top);

    // controlmath::tanOfPiTimes
    const auto upper = _mm_cmpgt_ps (turn, _mm_set1_ps (0.25f));
    const auto a = _mm_mul_ps (_mm_set1_ps (3.14159265f), pick (upper, _mm_sub_ps (_mm_set1_ps (0.5f), turn), turn));
    const auto a2 = _mm_mul_ps (a, a);
    const auto sine = _mm_mul_ps (a, horner (a2, controlmath::sineSeries)),
               cosine = horner (a2, controlmath::cosineSeries);
    _mm_storeu_ps (warped, _mm_div_ps (pick (upper, cosine, sine), pick (upper, sine, cosine)));
#else
    for (int i = 0; i < 4; ++i)
        warped[i] = warpedCutoffOf (cutoffNotes[i], sampleRates[i]);
#endif
}

// Remembers the last pitch and its frequency, so a steady pitch does not pay for the exponential
// again. The two fields must change together.
double FourOscVoice::PitchToHz::get (double pitch) noexcept
{
    // Compared bit for bit, so the result is always what noteToHz gives.
    if (std::memcmp (&pitch, &lastPitch, sizeof (pitch)) != 0)
    {
        lastPitch = pitch;
        lastHz = noteToHz (pitch);
    }

    return lastHz;
}

void FourOscVoice::prepare (double newRate) noexcept
{
    sampleRate = newRate;

    for (auto& o : oscillators)
        o.setSampleRate (newRate);

    ampEnvelope.setSampleRate (newRate);
    filterEnvelope.setSampleRate (newRate);
    // The fade takes away an equal step per sample: at 48000 Hz it lasts 96 samples, so the step
    // is 1/96. The lower limit of one sample keeps the step from exceeding 1.
    fadeStep = (float) (1.0 / juce::jmax (1.0, fadeOutSeconds * newRate));
    // NaN equals no note, so the comparison with the held cutoff in renderGroup fails at the first
    // filter update.
    coefficientsCutoffNote = std::numeric_limits<float>::quiet_NaN(); // set again at the new rate
    reset();
}

// Makes the voice idle and drops any waiting note; -1 stands for no note. The render methods call
// this when a voice has ended, so it must leave nothing of the fade behind.
void FourOscVoice::reset() noexcept
{
    active = false;
    fadingOut = false;
    goIdleAfterFade = false;
    fadeGain = 1.0f;
    note = pendingNote = -1;
    ampEnvelope.reset();
    filterEnvelope.reset();
    filter.reset();
}

// Puts a note on the voice at once. With restartOscillators false, the filter, envelopes and
// oscillator phases run on from where they are, which suits a voice that is still sounding. The
// fade fields are left alone, so the caller must have settled them.
void FourOscVoice::beginNote (int newNote, float newVelocity, int newChannel, bool restartOscillators) noexcept
{
    note = newNote;
    velocity = newVelocity;
    channel = juce::jlimit (1, 16, newChannel);
    active = true;

    if (restartOscillators)
    {
        filter.reset();
        ampEnvelope.reset();
        filterEnvelope.reset();

        // Spread start phases so that stacked oscillators do not all add at one instant.
        for (size_t i = 0; i < oscillators.size(); ++i)
            oscillators[i].reset (0.25 * (double) i);
    }

    ampEnvelope.noteOn();
    filterEnvelope.noteOn();
}

// Starts from cleared filter and envelopes without fading what was there; steal is the way in for
// a voice that still sounds.
void FourOscVoice::start (int newNote, float newVelocity, int newChannel) noexcept
{
    fadingOut = false;
    goIdleAfterFade = false;
    fadeGain = 1.0f;
    beginNote (newNote, newVelocity, newChannel, true);
}

void FourOscVoice::steal (int newNote, float newVelocity, int newChannel) noexcept
{
    if (! active)
    {
        start (newNote, newVelocity, newChannel);
        return;
    }

    // The note only waits here; renderNextSubBlock begins it when the fade reaches zero. A second
    // steal during the fade replaces the waiting note, and the fade goes on from its present gain
    // instead of starting over.
    pendingNote = newNote;
    pendingVelocity = newVelocity;
    pendingChannel = newChannel;
    fadingOut = true;
    // Takes back an earlier stopQuickly, which would otherwise send the voice idle and lose the
    // new note.
    goIdleAfterFade = false;
}

void FourOscVoice::retrigger (int newNote, float newVelocity, int newChannel) noexcept
{
    // A fading voice cannot simply take the note, because the running fade would silence it. It
    // becomes the waiting note instead.
    if (! active || fadingOut)
    {
        steal (newNote, newVelocity, newChannel);
        return;
    }

    beginNote (newNote, newVelocity, newChannel, false);
}

// Changes pitch and channel without touching velocity or envelopes. During a steal the change goes
// to the waiting note, since the old one is about to vanish.
void FourOscVoice::retune (int newNote, int newChannel) noexcept
{
    if (fadingOut && pendingNote >= 0)
    {
        pendingNote = newNote;
        // No limit is needed here, because beginNote limits the channel to 1 to 16 when the note
        // begins.
        pendingChannel = newChannel;
        return;
    }

    note = newNote;
    channel = juce::jlimit (1, 16, newChannel);
}

// Lets the envelopes run their release, unless a note is still waiting for the fade. The envelopes
// then belong to the old note, so the waiting one is cancelled instead.
void FourOscVoice::release() noexcept
{
    if (fadingOut && pendingNote >= 0)
    {
        // The note that was waiting for the fade is let go before it began.
        pendingNote = -1;
        goIdleAfterFade = true;
        return;
    }

    ampEnvelope.noteOff();
    filterEnvelope.noteOff();
}

void FourOscVoice::stopQuickly() noexcept
{
    if (! active)
        return;

    // Dropping the waiting note and setting goIdleAfterFade lets the fade end in reset. The fade
    // gain is kept, so a fade already under way is not lengthened.
    pendingNote = -1;
    fadingOut = true;
    goIdleAfterFade = true;
}

// Adds the voice's sounding oscillators into mix and returns whether there were any. It also hands
// the envelopes their settings, so it must run before the envelopes are stepped, even if nothing
// sounds.
bool FourOscVoice::renderOscillators (const Settings& settings, float* mix, int numSamples) noexcept
{
    ampEnvelope.setParameters (settings.ampEnvelope);
    filterEnvelope.setParameters (settings.filterEnvelope);

    const float bend = bendOf (settings);
    bool anyOscillator = false;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& o = settings.oscillators[(size_t) i];
        auto& osc = oscillators[(size_t) i];
        // The shape is set before the silence test, so a silent oscillator already has the right
        // one when its gain rises.
        osc.setShape (o.waveShape);

        if (o.waveShape == PolyBlepOscillator::off || (o.gainStart <= 0.0f && o.gainEnd <= 0.0f))
            continue;

        anyOscillator = true;
        // The gain moves in a straight line over the sub-block: from 0.2 to 0.6 in 32 samples is
        // 0.0125 per sample.
        osc.renderAdding (mix, numSamples, oscillatorHz (i, bend, o.semitoneOffset), o.pulseWidth, o.gainStart,
                          (o.gainEnd - o.gainStart) / (float) numSamples);
    }

    return anyOscillator;
}

// Does the work of renderOscillators for several voices, with frames of four lanes. The voices
// share gains, shape and pulse width, but each has its own frequency, from its note and the bend
// of its channel.
bool FourOscVoice::renderOscillatorsInterleaved (FourOscVoice* const* group, int numVoices, const Settings& settings,
                                                 float* const* interleaved, int numSamples) noexcept
{
    constexpr int lanes = PolyBlepOscillator::numLanes;
    jassert (numVoices >= 1 && numVoices <= maxGroupVoices);

    // Oscillator i of every voice at once: the settings that choose what sounds are the group's.
    for (int v = 0; v < numVoices; ++v)
    {
        group[v]->ampEnvelope.setParameters (settings.ampEnvelope);
        group[v]->filterEnvelope.setParameters (settings.filterEnvelope);
    }

    bool anyOscillator = false;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& o = settings.oscillators[(size_t) i];
        PolyBlepOscillator* oscillatorsOf[maxGroupVoices] {};
        double hz[maxGroupVoices] {};

        for (int v = 0; v < numVoices; ++v)
        {
            oscillatorsOf[v] = &group[v]->oscillators[(size_t) i];
            oscillatorsOf[v]->setShape (o.waveShape);
        }

        if (o.waveShape == PolyBlepOscillator::off || (o.gainStart <= 0.0f && o.gainEnd <= 0.0f))
            continue;

        anyOscillator = true;

        for (int v = 0; v < numVoices; ++v)
            hz[v] = group[v]->oscillatorHz (i, group[v]->bendOf (settings), o.semitoneOffset);

        // Six voices make a first set of four lanes and a second of two. With four or fewer, the
        // second set's count is zero or negative, so it is not passed on.
        const PolyBlepOscillator::LaneSet first { oscillatorsOf, juce::jmin (lanes, numVoices), hz, interleaved[0] },
            second { oscillatorsOf + lanes, numVoices - lanes, hz + lanes,
                     numVoices > lanes ? interleaved[1] : nullptr };
        PolyBlepOscillator::renderAddingInterleaved (first, numVoices > lanes ? &second : nullptr, o.pulseWidth,
                                                     o.gainStart, (o.gainEnd - o.gainStart) / (float) numSamples,
                                                     numSamples);
    }

    return anyOscillator;
}

void FourOscVoice::updateFilterCoefficients (const Settings& settings, float baseCutoffNote, float filterLevel) noexcept
{
    const float cutoffNote = cutoffNoteOf (settings, baseCutoffNote, filterLevel);

    // A held cutoff (the envelope at its sustain) makes the very same coefficients.
    if (! coefficientsAreFor (cutoffNote, settings.filterResonance))
        keepFilterCoefficients (StateVariableFilter::coefficientsFor (warpedCutoffOf (cutoffNote, (float) sampleRate),
                                                                      settings.filterResonance),
                                cutoffNote, settings.filterResonance);
}

// Stores the coefficients together with the note and resonance they were made from. Setting one
// without the others would make the held-cutoff test skip an update that is needed, or compare
// with the wrong note.
void FourOscVoice::keepFilterCoefficients (const StateVariableFilter::Coefficients& coefficients, float cutoffNote,
                                           float resonance) noexcept
{
    filter.setCoefficients (coefficients);
    coefficientsCutoffNote = cutoffNote;
    coefficientsResonance = resonance;
}

// Adds one voice to output and returns whether it is still active. When the voice ends partway,
// the rest of output is left as it was. The mix has a fixed size, so numSamples must not exceed
// maxSubBlockSamples.
bool FourOscVoice::renderNextSubBlock (const Settings& settings, float* output, int numSamples) noexcept
{
    if (! active)
        return false;

    jassert (numSamples <= maxSubBlockSamples);

    float mix[maxSubBlockSamples] = {};
    // The cutoff follows the bend of the channel the sub-block began on, even when a waiting note starts in it.
    const float baseCutoffNote = settings.filterNote + bendOf (settings);
    // The oscillators fill the whole sub-block before the loop runs, so a waiting note that begins
    // inside the loop is rendered by them from the next call on.
    const bool anyOscillator = renderOscillators (settings, mix, numSamples);
    const bool filtered = settings.filterType != StateVariableFilter::off;

    for (int s = 0; s < numSamples; ++s)
    {
        // Stepped even with the filter off, so the envelope is at the right place if the filter is
        // switched on during the note.
        const float filterLevel = filterEnvelope.getNextSample();

        if (filtered)
        {
            if (s % filterUpdateIntervalSamples == 0)
                updateFilterCoefficients (settings, baseCutoffNote, filterLevel);

            mix[s] = filter.processSample (settings.filterType, mix[s]);
        }

        float gain = ampEnvelope.getNextSample() * velocity;

        if (fadingOut)
        {
            fadeGain -= fadeStep;

            if (fadeGain <= 0.0f)
            {
                // A gain of zero with fadingOut cleared is the sign, read further down, that the
                // fade ended on this sample.
                fadeGain = 0.0f;
                fadingOut = false;
            }

            gain *= fadeGain;
        }

        output[s] += anyOscillator ? mix[s] * gain : 0.0f;

        // Checked after the output is written, so the old note's last sample goes out at zero gain
        // before anything is reset.
        if (! fadingOut && fadeGain <= 0.0f)
        {
            // The fade has ended: start the waiting note, or go idle.
            fadeGain = 1.0f;

            if (pendingNote >= 0 && ! goIdleAfterFade)
            {
                // The waiting note is copied and cleared first, so the voice no longer counts as
                // having one once the new note has begun.
                const int next = pendingNote;
                pendingNote = -1;
                beginNote (next, pendingVelocity, pendingChannel, true);
            }
            else
            {
                reset();
                return false;
            }
        }
        else if (! ampEnvelope.isActive())
        {
            reset();
            return false;
        }
    }

    filter.snapToZero();
    return true;
}

// Renders voices side by side and returns a mask in which bit v is set if voice v ended in this
// sub-block. There is one output per voice, and each is added to. Settings, filter type and
// resonance are shared by the group, while notes, bends, velocities and sample rates are read per
// voice.
unsigned FourOscVoice::renderGroup (FourOscVoice* const* group, int numVoices, const Settings& settings,
                                    float* const* outputs, int numSamples) noexcept
{
    constexpr int lanes = StateVariableFilterQuad::numLanes, halves = maxGroupVoices / lanes;
    static_assert (lanes == PolyBlepOscillator::numLanes && maxGroupVoices == halves * lanes);
    jassert (numVoices >= 1 && numVoices <= maxGroupVoices && numSamples <= maxSubBlockSamples);

    // Voice v is lane v % lanes of half v / lanes; a half is interleaved by sample: frame s
    // holds its lane l at s * lanes + l.
    float mix[halves][maxSubBlockSamples * lanes];
    // The middle index is the filter update, at samples 0 and 16, so these arrays serve sub-blocks
    // of up to 32 samples.
    StateVariableFilter::Coefficients coefficients[halves][2][lanes] {};
    int samplesOf[maxGroupVoices] {};
    unsigned finished = 0;
    const bool filtered = settings.filterType != StateVariableFilter::off;
    // Rounds up: five voices need two halves, and voicesIn then gives 4 and 1.
    const int numHalves = (numVoices + lanes - 1) / lanes;
    const auto voicesIn = [numVoices] (int half) { return juce::jmin (lanes, numVoices - half * lanes); };

    for (int v = 0; v < numVoices; ++v)
        jassert (group[v]->canRenderInGroup());

    // Oscillators render sample-parallel, both halves in one pass. On its own a stepped wave
    // renders four samples at a time, so a half with idle lanes would cost more than it
    // saves: its voices then render one by one.
    const int partial = numVoices % lanes;
    // With a stepped wave, six voices give four interleaved and two rendered alone; three voices
    // are all rendered alone. Without one, spare lanes are accepted and all voices are
    // interleaved.
    const int interleavedVoices = partial > 0 && soundsSteppedWave (settings) ? numVoices - partial : numVoices;
    bool anyOscillator = false;
    float* mixOf[halves] { mix[0], mix[1] };

    for (int h = 0; h < numHalves; ++h)
        std::fill_n (mix[h], numSamples * lanes, 0.0f);

    if (interleavedVoices > 0)
        anyOscillator = renderOscillatorsInterleaved (group, interleavedVoices, settings, mixOf, numSamples);

    for (int v = interleavedVoices; v < numVoices; ++v)
    {
        float own[maxSubBlockSamples] = {};
        // The call stands before the || so that it runs for each voice; the other way round it
        // would be skipped once one voice had sounded.
        anyOscillator = group[v]->renderOscillators (settings, own, numSamples) || anyOscillator;

        // Puts the voice's own samples into its lane: voice 5 goes to half 1, lane 1, so sample i
        // lands at i * 4 + 1.
        for (int i = 0; i < numSamples; ++i)
            mix[v / lanes][i * lanes + v % lanes] = own[i];
    }

    // Both envelopes of every voice step side by side: half h's amp envelopes in quad h,
    // its filter envelopes in quad numHalves + h.
    AdsrEnvelopeQuad envelopeQuads[2 * halves];
    float envelopeLevels[2 * halves][maxSubBlockSamples * lanes];
    float* envelopeLevelsOf[2 * halves] {};

    for (int h = 0; h < numHalves; ++h)
    {
        AdsrEnvelope* amps[lanes] {};
        AdsrEnvelope* filters[lanes] {};

        for (int l = 0; l < voicesIn (h); ++l)
        {
            amps[l] = &group[h * lanes + l]->ampEnvelope;
            filters[l] = &group[h * lanes + l]->filterEnvelope;
        }

        // The quads in use are packed without a gap, because step takes the first 2 * numHalves of
        // them. With one half, the amp envelopes are in quad 0 and the filter envelopes in quad 1.
        envelopeQuads[h].load (amps, voicesIn (h));
        envelopeQuads[numHalves + h].load (filters, voicesIn (h));
        envelopeLevelsOf[h] = envelopeLevels[h];
        envelopeLevelsOf[numHalves + h] = envelopeLevels[numHalves + h];
    }

    AdsrEnvelopeQuad::step (envelopeQuads, 2 * numHalves, envelopeLevelsOf, numSamples);
    // Voice v's filter level at sample s.
    const auto filterLevelOf = [&] (int v, int s)
    { return envelopeLevels[numHalves + v / lanes][s * lanes + v % lanes]; };

    for (int v = 0; v < numVoices; ++v)
    {
        const int h = v / lanes, l = v % lanes;
        // This count bounds both the filter updates made for the voice and the samples added to
        // its output.
        samplesOf[v] = envelopeQuads[h].getActiveSamples (l);

        // Only noted here: the voice's filter and velocity are still needed below, so its reset
        // waits until the end.
        if (! group[v]->ampEnvelope.isActive())
            finished |= 1u << v;
    }

    // The filter updates of all voices at once. Which need new coefficients is worked out
    // as updateFilterCoefficients would in its order (a held cutoff keeps them); then their
    // cutoffs, four lanes at a time, and the updates are made voice by voice in order.
    if (filtered)
    {
        constexpr int updates = maxSubBlockSamples / filterUpdateIntervalSamples;
        const float firstRate = (float) group[0]->sampleRate;
        float notes[halves][updates][lanes], rates[halves][lanes];
        unsigned changed[halves][updates] {};
        const float resonance = settings.filterResonance;

        for (int h = 0; h < numHalves; ++h)
            for (int l = 0; l < lanes; ++l)
            {
                // Lanes with no update are given a plain cutoff; their results are not used.
                rates[h][l] = firstRate;

                for (int u = 0; u < updates; ++u)
                    notes[h][u][l] = 69.0f;

                if (l >= voicesIn (h))
                    continue;

                const auto& voice = *group[h * lanes + l];
                rates[h][l] = (float) voice.sampleRate;
                // These copies follow what the voice would hold after each update, so the second
                // update is compared with the first. If the voice holds 69 and both updates want
                // 70, only the first is marked.
                float heldNote = voice.coefficientsCutoffNote, heldResonance = voice.coefficientsResonance;

                for (int u = 0; u < updates && u * filterUpdateIntervalSamples < samplesOf[h * lanes + l]; ++u)
                {
                    const float note = cutoffNoteOf (settings, settings.filterNote + voice.bendOf (settings),
                                                     filterLevelOf (h * lanes + l, u * filterUpdateIntervalSamples));
                    notes[h][u][l] = note;

                    // Written as a negated equality so that a NaN, as prepare leaves in the held
                    // note, counts as changed.
                    if (! (note == heldNote && resonance == heldResonance))
                    {
                        changed[h][u] |= 1u << l;
                        heldNote = note;
                        heldResonance = resonance;
                    }
                }
            }

        StateVariableFilter::Coefficients updated[halves][updates][lanes];

        // Four lanes are computed whenever one of them changed; the loop below picks out only the
        // marked ones.
        for (int h = 0; h < numHalves; ++h)
            for (int u = 0; u < updates; ++u)
                if (changed[h][u] != 0)
                {
                    float warped[lanes];
                    warpedCutoffsOf (notes[h][u], rates[h], warped);
                    StateVariableFilterQuad::coefficientsFor (warped, resonance, updated[h][u]);
                }

        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = *group[v];
            const int h = v / lanes, l = v % lanes;
            // An update the voice did not live to reach keeps the lane's last coefficients.
            auto current = voice.filter.getCoefficients();
            int lastUpdate = -1;

            for (int u = 0; u * filterUpdateIntervalSamples < numSamples; ++u)
            {
                if (u * filterUpdateIntervalSamples < samplesOf[v] && (changed[h][u] & (1u << l)) != 0)
                {
                    current = updated[h][u][l];
                    lastUpdate = u;
                }

                coefficients[h][u][l] = current;
            }

            // The voice is left holding the last coefficients it used, with the note they came
            // from, so the next sub-block's comparison starts from the right place.
            if (lastUpdate >= 0)
                voice.keepFilterCoefficients (current, notes[h][lastUpdate][l], resonance);
        }
    }

    float velocities[halves][lanes] {};
    // Counts the leading frames of each half that go out during filtering. The final addVoicesOut
    // starts from this count, so no frame is added twice; it stays zero when there is no filter or
    // no oscillator.
    int addedWhileFiltering[halves] {};

    for (int v = 0; v < numVoices; ++v)
        velocities[v / lanes][v % lanes] = group[v]->velocity;

#if defined(__SSE2__)
    // The filtered frames go out in runs of four as the filters make them, in the shadow of
    // the filters' wait on their last samples; what is left goes out after.
    if (filtered && anyOscillator)
        for (int h = 0; h < numHalves; ++h)
            addedWhileFiltering[h] = wholeRunsOf (samplesOf + h * lanes, voicesIn (h), numSamples);

    const __m128 velocityOf[halves] { _mm_loadu_ps (velocities[0]), _mm_loadu_ps (velocities[1]) };
    const auto addOutWhileFiltering = [&] (int frame)
    {
        // Only frames 3, 7, 11 and so on complete a run of four, which then starts at frame - 3.
        if ((frame & 3) != 3)
            return;

        // Each half stops at its own limit: if its shortest voice sounded 13 samples the limit is
        // 12, so frame 11 still sends a run and frame 15 does not.
        for (int h = 0; h < numHalves; ++h)
            if (frame < addedWhileFiltering[h])
                addFourFramesOut (mix[h], envelopeLevels[h], velocityOf[h], outputs + h * lanes, voicesIn (h),
                                  frame - 3);
    };
#else
    const auto addOutWhileFiltering = [] (int) {};
#endif

    if (filtered)
    {
        // Both halves' filters run in one loop: each waits on its own last sample.
        StateVariableFilterQuad quads[halves];

        for (int h = 0; h < numHalves; ++h)
        {
            StateVariableFilter* filters[lanes] {};

            for (int l = 0; l < voicesIn (h); ++l)
                filters[l] = &group[h * lanes + l]->filter;

            quads[h].load (filters, voicesIn (h));
        }

        // Read from the first voice and used for the whole group, so the voices of a group must
        // agree on it.
        const bool unitGain = group[0]->filter.isBandPassUnitGain();

        for (int from = 0; from < numSamples; from += filterUpdateIntervalSamples)
        {
            const int update = from / filterUpdateIntervalSamples,
                      n = juce::jmin (filterUpdateIntervalSamples, numSamples - from);
            // The filters count frames from the start of their run, so the offset is added: frame
            // 3 of the second run is frame 19 of the sub-block.
            const auto afterFrame = [&, from] (int s) { addOutWhileFiltering (from + s); };

            // With a single half the second quad was not loaded, so only the first may run.
            if (numHalves == 2)
                StateVariableFilterQuad::processPair (quads, settings.filterType, unitGain, coefficients[0][update],
                                                      coefficients[1][update], mix[0] + from * lanes,
                                                      mix[1] + from * lanes, n, afterFrame);
            else
                quads[0].process (settings.filterType, unitGain, coefficients[0][update], mix[0] + from * lanes, n,
                                  afterFrame);
        }

        // The filter states go back to the voices before the resets below; stored later, they
        // would overwrite the state of a voice that had just been cleared.
        for (int h = 0; h < numHalves; ++h)
            quads[h].store();
    }

    // Adds what did not go out during filtering: the uneven ends of the lanes, or the entire
    // sub-block if nothing was added there.
    for (int h = 0; h < numHalves; ++h)
        addVoicesOut (anyOscillator ? mix[h] : nullptr, envelopeLevels[h], velocities[h], outputs + h * lanes,
                      samplesOf + h * lanes, voicesIn (h), numSamples, addedWhileFiltering[h]);

    // Ended voices become idle only now that nothing reads them any more. The caller learns which
    // they were from the mask.
    for (int v = 0; v < numVoices; ++v)
    {
        if ((finished & (1u << v)) != 0)
            group[v]->reset();
        else
            group[v]->filter.snapToZero();
    }

    return finished;
}

} // namespace kalvo::engine
