/*
 * Sings one note by sending a pulse and a noise source through three formant filters and adding
 * the result to the output buffers. noteStarted draws a number from the syllable counter behind
 * ctx, copies that syllable and starts the envelope, so ctx must be filled in first. render then
 * walks the phonemes and glides the formants towards what targetFor gives. Once isSteady finds
 * them at rest, a faster loop takes over the same phases, noise state and filter memory. The
 * sources, mix and gain exist in both loops and have to be changed together.
 */
#include "audio/lirune/LiruneVoice.h"

#include "audio/dsp/SineTable.h"
#include "audio/lirune/PhonemeTable.h"

#include <juce_core/juce_core.h>

#include <cmath>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace kalvo
{

namespace
{
// The open vowel that a voice falls back on: each note starts its formant glide here, and
// targetFor stays here while the syllable has no phonemes.
constexpr float neutralF1 = 730.0f, neutralF2 = 1090.0f, neutralF3 = 2440.0f;
constexpr float neutralB1 = 80.0f, neutralB2 = 90.0f, neutralB3 = 120.0f;

constexpr float minPhonemeSeconds = 0.02f, secondsPerSyllable = 0.3f;

// Pulse shape: rise over 65 % of the open phase, fall over the rest, a short negative return after closing.
constexpr float riseShare = 0.65f, returnShare = 0.15f, returnDepth = 0.15f;

// Equal temperament with note 69 at 440 Hz; the bend is added in semitones before the power. Note
// 57 gives 220 Hz, and note 69 bent by 12 gives 880 Hz.
double noteFrequency (int note, float bendSemitones) noexcept
{
    return 440.0 * std::pow (2.0, ((double) note + (double) bendSemitones - 69.0) / 12.0);
}

// The pieces meet without a jump: the rise ends at 1 where the fall begins, the fall ends at 0
// where the negative return begins, and the shape is 0 at both p = 0 and p = 1, so successive
// periods join up.
float glottalPulseShape (float p) noexcept
{
    constexpr float pi = juce::MathConstants<float>::pi;

    if (p < LiruneVoice::openQuotient)
    {
        // x runs from 0 to 1 over the open phase. At x = 0.325, half the rise, the value is (1 -
        // cos (pi / 2)) / 2 = 0.5.
        const float x = p / LiruneVoice::openQuotient;
        return x < riseShare ? (1.0f - std::cos (pi * x / riseShare)) * 0.5f
                             : std::cos ((x - riseShare) / (1.0f - riseShare) * pi * 0.5f);
    }

    const float x = (p - LiruneVoice::openQuotient) / (1.0f - LiruneVoice::openQuotient);
    return x < returnShare ? -returnDepth * std::sin (pi * x / returnShare) : 0.0f;
}

// One period of the pulse, read with linear interpolation: a cosine per sample costs more than the whole filter bank.
constexpr int pulseTableSize = 4096;

// The extra entry at index 4096 holds phase 1, so a read in the last interval can interpolate
// towards index + 1 without leaving the array.
std::array<float, pulseTableSize + 1> makePulseTable()
{
    std::array<float, pulseTableSize + 1> table {};

    for (int i = 0; i <= pulseTableSize; ++i)
        table[(size_t) i] = glottalPulseShape ((float) i / pulseTableSize);

    return table;
}

const std::array<float, pulseTableSize + 1> pulseTable = makePulseTable(); // filled at program start

float glottalPulse (double p) noexcept
{
    const double position = p * pulseTableSize;
    // The clamp matters at p = 1: position 4096 becomes index 4095 with t = 1, which lands exactly
    // on the closing entry.
    const int index = juce::jlimit (0, pulseTableSize - 1, (int) position);
    const float t = (float) (position - index);
    return pulseTable[(size_t) index] + (pulseTable[(size_t) index + 1] - pulseTable[(size_t) index]) * t;
}

/** Four reads of a 4096-entry table (and its closing entry) at phases 0..1 with linear interpolation,
    in SSE lanes: each lane does what glottalPulse and SineTable::sineOfPhase do for a phase in 0..1. */
__m128 readTableFour (const float* table, const double* phases) noexcept
{
    // One index calculation serves both the pulse and the sine table, so their sizes have to
    // agree.
    static_assert (pulseTableSize == SineTable::size);
    const __m128d size = _mm_set1_pd ((double) pulseTableSize);
    const __m128d p01 = _mm_mul_pd (_mm_loadu_pd (phases), size), p23 = _mm_mul_pd (_mm_loadu_pd (phases + 2), size);
    // Truncation leaves two integers in the low half of each register; the unpack joins them into
    // four indices in the order of the phases.
    __m128i index = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (p01), _mm_cvttpd_epi32 (p23));
    // SSE2 has no 32-bit integer minimum or maximum, so masks do the clamping: lanes above 4095
    // take 4095, then negative lanes become 0.
    const __m128i top = _mm_set1_epi32 (pulseTableSize - 1), over = _mm_cmpgt_epi32 (index, top);
    index = _mm_or_si128 (_mm_and_si128 (over, top), _mm_andnot_si128 (over, index));
    index = _mm_andnot_si128 (_mm_cmplt_epi32 (index, _mm_setzero_si128()), index);

    // The fraction is taken from the clamped index and in double precision, as in glottalPulse.
    // The shuffle with 0xee brings indices 2 and 3 down to where the conversion to double reads
    // them.
    const __m128 t01 = _mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (index)));
    const __m128 t23 = _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (_mm_shuffle_epi32 (index, 0xee))));
    const __m128 t = _mm_movelh_ps (t01, t23);

    alignas (16) int at[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
    // One 64-bit load fetches an entry and its successor together. After two loads r01 holds
    // entry, next, entry, next; the shuffles below gather the entries in a and the successors in
    // b.
    const auto pairAt = [table] (int i) noexcept { return reinterpret_cast<const __m64*> (table + i); };
    const __m128 r01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (at[0])), pairAt (at[1]));
    const __m128 r23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (at[2])), pairAt (at[3]));
    const __m128 a = _mm_shuffle_ps (r01, r23, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (r01, r23, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t));
}

/** 2^x for the small exponents of a vibrato (|x| < 0.05): a cubic, within 1e-7. */
float smallExp2 (float x) noexcept
{
    // The cubic loses accuracy as the exponent grows, so larger vibrato depths take the library
    // function.
    if (std::abs (x) > 0.1f)
        return std::exp2 (x);

    const float y = x * 0.69314718f;
    return 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f)));
}

/** smallExp2 of four exponents within ±0.1, as each lane alone. */
__m128 smallExp2Four (__m128 x) noexcept
{
    const __m128 y = _mm_mul_ps (x, _mm_set1_ps (0.69314718f)), one = _mm_set1_ps (1.0f);
    const __m128 r = _mm_add_ps (_mm_set1_ps (0.5f), _mm_mul_ps (y, _mm_set1_ps (1.0f / 6.0f)));
    return _mm_add_ps (one, _mm_mul_ps (y, _mm_add_ps (one, _mm_mul_ps (y, r))));
}
}

// The voiceType setting is an index into these rows, so reordering them changes the voice a stored
// setting selects. The numbers scale F1, F2 and F3 in targetFor: Bass takes the neutral F1 from
// 730 to 598.6 Hz.
const std::array<LiruneVoice::VoiceType, 6> LiruneVoice::voiceTypes { {
    { "Soprano", 1.15f, 1.08f, 1.05f },
    { "Alto", 1.05f, 1.02f, 1.01f },
    { "Tenor", 0.95f, 0.98f, 0.99f },
    { "Bass", 0.82f, 0.90f, 0.95f },
    { "Whisper", 1.0f, 1.0f, 1.0f },
    { "Robot", 1.0f, 1.0f, 1.0f },
} };

LiruneVoice::LiruneVoice()
{
    // Room for the longest syllable is taken up front, because notes start on the audio thread,
    // where allocating could stall it. Clearing the steps later keeps this capacity.
    syllable.steps.reserve (maxPhonemes);
    current = { neutralF1, neutralF2, neutralF3, neutralB1, neutralB2, neutralB3, 0.0f, 1.0f };
}

void LiruneVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

// Drops the filter memory and a pending velocity glide, so nothing of the old sound carries over.
// The noise state runs on, and the phoneme position is set again by noteStarted.
void LiruneVoice::reset() noexcept
{
    envelope.reset();
    velocityGlideLeft = 0;
    formantFilters = {};
    glottalPhase = 0.0;
}

void LiruneVoice::noteStarted (int newNote, float newVelocity, int newChannel) noexcept
{
    // Read before the envelope restarts below, since both branches depend on how the voice stood
    // before this note.
    const bool wasSounding = isActive();
    note = newNote;
    // render uses the channel as an index into the bend array, which must therefore reach index
    // 16; index 0 is not read.
    channel = juce::jlimit (1, 16, newChannel);
    vibratoPhase = 0.0;

    if (wasSounding)
    {
        // Glide to the new velocity instead of jumping the gain.
        const int glide = juce::jmax (1, (int) (velocityGlideSeconds * sampleRate));
        // Starts from the velocity reached so far, even in the middle of an earlier glide. From
        // 0.4 to 0.8 over 200 samples the step is 0.002; the minimum of one sample keeps the
        // division valid at very low rates.
        velocityStep = (newVelocity - velocity) / (float) glide;
        velocityGlideLeft = glide;
    }
    else
    {
        velocity = newVelocity;
        velocityGlideLeft = 0;
    }

    // The formants restart from neutral even in a voice taken over, so each note glides into its
    // first phoneme rather than on from the previous one.
    current = { neutralF1, neutralF2, neutralF3, neutralB1, neutralB2, neutralB3, 0.0f, 1.0f };

    if (! wasSounding)
    {
        // A voice taken over while it sounds keeps these, so its output does not jump.
        glottalPhase = 0.0;
        formantFilters = {};
    }

    const auto& s = *ctx.settings;
    // The envelope times are taken at the note's start and render does not read them again, so a
    // changed attack or release leaves a sounding note as it is.
    envelope.set (s.ampAttack, s.ampDecay, s.ampSustain, s.ampRelease, sampleRate);
    envelope.noteOn();

    // Emptied before the copy, so that when no syllable can be had the voice does not repeat its
    // previous one.
    syllable.steps.clear();
    syllable.accent = syllable.hold = syllable.blank = syllable.glide = false;
    phonemeIndex = 0;
    progress = 0.0f;

    // fetch_add returns the old value, so voices sharing the counter draw different numbers and
    // the first note after a restart gets 0. As unsigned, the number keeps rising when the signed
    // counter wraps: after 2147483647 comes 2147483648, not a negative index.
    const auto n = (unsigned int) ctx.syllableCounter->fetch_add (1);

    // A blank syllable still uses up its turn in the lyric, but the note is sung on the neutral
    // vowel.
    if (ctx.states->copyActiveSyllable (ctx.reader, n, syllable) && syllable.blank)
        syllable.steps.clear();

    hasPhonemes = ! syllable.steps.empty();
}

void LiruneVoice::noteStopped (bool allowTailOff) noexcept
{
    if (allowTailOff)
        envelope.noteOff();
    else
        envelope.reset();
}

void LiruneVoice::stopQuickly() noexcept
{
    if (! isActive())
        return;

    // The fade shortens with the level: from 0.5 it is set to half of quickStopSeconds. The floor
    // of 0.001 keeps the release time above zero for a voice that is barely audible.
    const float level = envelope.getLevel();
    envelope.set (0.0f, 0.0f, 0.0f, (float) quickStopSeconds * juce::jmax (level, 0.001f), sampleRate);
    envelope.noteOff();
}

// Works out where the formants should head for the current phoneme and progress, without changing
// the voice. render calls it again when either of them moves the target.
LiruneVoice::Formants LiruneVoice::targetFor (float shift, const VoiceType& type) const noexcept
{
    Formants t { neutralF1, neutralF2, neutralF3, neutralB1, neutralB2, neutralB3, 0.0f, 1.0f };

    if (hasPhonemes)
    {
        const int last = (int) syllable.steps.size() - 1;
        const auto& a = PhonemeTable::get (syllable.steps[(size_t) phonemeIndex].row);
        t = { a.f1, a.f2, a.f3, a.b1, a.b2, a.b3, a.noise, a.amplitude };

        // The last phoneme has no successor, so the test against last also keeps the read of the
        // next step inside the list.
        if (syllable.glide && phonemeIndex < last)
        {
            const auto& b = PhonemeTable::get (syllable.steps[(size_t) phonemeIndex + 1].row);
            // With progress 0.25, a formant going from 700 to 300 Hz has its target at 600 Hz.
            auto mix = [p = progress] (float from, float to) { return from + (to - from) * p; };
            t = { mix (a.f1, b.f1), mix (a.f2, b.f2), mix (a.f3, b.f3),       mix (a.b1, b.b1),
                  mix (a.b2, b.b2), mix (a.b3, b.b3), mix (a.noise, b.noise), mix (a.amplitude, b.amplitude) };
        }

        if (syllable.accent)
        {
            t.f1 *= 1.02f;
            t.amplitude *= 1.2f;
        }
    }

    // Voice type and shift move the frequencies but leave bandwidths, noise and amplitude alone.
    // The limits come last, so extreme shifts still give the filters a positive frequency, which
    // computeCoefficients divides by.
    t.f1 = juce::jlimit (80.0f, 5000.0f, t.f1 * type.f1Scale * shift);
    t.f2 = juce::jlimit (200.0f, 8000.0f, t.f2 * type.f2Scale * shift);
    t.f3 = juce::jlimit (500.0f, 12000.0f, t.f3 * type.f3Scale * shift);
    return t;
}

void LiruneVoice::computeCoefficients (int formant, float frequency, float bandwidth) noexcept
{
    auto& c = coefficients[(size_t) formant];

    // Below Nyquist whatever the rate.
    const double f = juce::jmin ((double) frequency, 0.45 * sampleRate);
    // k comes out as bandwidth / frequency, held between 0.01 and 1: 80 Hz at 730 Hz gives r =
    // 0.945 and k = 0.11. A smaller k rings longer, and the lower bound keeps some damping in a
    // very narrow formant.
    const double r = juce::jlimit (0.5, 0.995, 1.0 - (double) bandwidth / (2.0 * f));
    const double k = 2.0 - 2.0 * r;
    // The cap at 0.45 of the rate keeps the tangent's argument below pi / 2, where it would blow
    // up; at the cap t is about 6.3.
    const double t = std::tan (juce::MathConstants<double>::pi * f / sampleRate);
    c.a1 = 1.0 / (1.0 + t * (t + k));
    c.a2 = t * c.a1;
    c.a3 = t * c.a2;
    // Keeps the frequency as requested, not the capped f, alongside the coefficients made from it.
    c.frequency = frequency;
    c.bandwidth = bandwidth;
}

bool LiruneVoice::isSteady (const Formants& target) const noexcept
{
    // Nothing left to move but the pulse: the envelope holds, no glide, the last phoneme (or none) reached.
    if (velocityGlideLeft > 0 || envelope.getStage() != LinearAdsr::sustain
        || (hasPhonemes && phonemeIndex < (int) syllable.steps.size() - 1))
        return false;

    // The formants' glide has come to rest when one more step leaves them where they are.
    const float from[] = { current.f1, current.f2, current.f3,    current.b1,
                           current.b2, current.b3, current.noise, current.amplitude };
    const float to[] = { target.f1, target.f2, target.f3,    target.b1,
                         target.b2, target.b3, target.noise, target.amplitude };

    // The comparison is exact on purpose: the glide stops when its step is lost in float rounding.
    // A tolerance would freeze the formants early and make the quick loop differ from the
    // per-sample one.
    for (int i = 0; i < 8; ++i)
        if (from[i] + (to[i] - from[i]) * glideRate != from[i])
            return false;

    // The quick loop never recalculates coefficients, so a formant still due for a retune has to
    // go through the per-sample path first.
    return ! needsRetune (0, current.f1, current.b1) && ! needsRetune (1, current.f2, current.b2)
           && ! needsRetune (2, current.f3, current.b3);
}

// Adds to the buffers rather than overwriting them, so they must hold valid samples beforehand.
// right may be null for mono, and a null bend array means no bend. Returns whether the voice is
// still sounding.
bool LiruneVoice::render (float* left, float* right, int numSamples, const float* channelBendSemitones) noexcept
{
    if (! isActive())
        return false;

    const auto& s = *ctx.settings;
    const auto& type = voiceTypes[(size_t) juce::jlimit (0, (int) voiceTypes.size() - 1, s.voiceType)];
    // The shift is in octaves: 1 doubles the formant frequencies and -1 halves them, while the
    // sung pitch stays put.
    const float shift = std::pow (2.0f, s.formantShift);
    const float gainFactor = s.masterLevel * s.outputTrim;
    const double base = noteFrequency (note, channelBendSemitones != nullptr ? channelBendSemitones[channel] : 0.0f);
    const double sr = sampleRate;
    const int last = (int) syllable.steps.size() - 1;
    const float speed = s.phonemeSpeed > 0.0f ? s.phonemeSpeed : 1.0f;
    auto target = targetFor (shift, type);
    int targetIndex = phonemeIndex;
    // The peak deviation in octaves: a vibrato of 1 swings half a semitone either way, or about
    // 0.042.
    const float vibratoExponent = s.vibrato * 0.5f / 12.0f;
    const double inverseRate = 1.0 / sr;
    // Matches no phoneme, so the first advanceProgress of the call works out the step; after that
    // it is recalculated only when the phoneme changes.
    int stepIndex = -1;
    float progressStep = 0.0f;

    const auto advanceProgress = [&]
    {
        if (phonemeIndex != stepIndex)
        {
            // Each phoneme's share of the syllable, at least 20 ms, quicker with the speed.
            const float seconds =
                juce::jmax (secondsPerSyllable * syllable.steps[(size_t) phonemeIndex].fraction, minPhonemeSeconds)
                / speed;
            // A phoneme with half the syllable lasts 0.15 s, or 0.075 s at speed 2, which is 3600
            // samples at 48 kHz. The minimum applies before the speed divides, so speed 2 can
            // shorten a phoneme to 10 ms.
            progressStep = (float) (1.0 / ((double) seconds * sr));
            stepIndex = phonemeIndex;
        }

        progress += progressStep;

        while (progress >= 1.0f && phonemeIndex < last)
        {
            // The remainder carries into the next phoneme, so rounding to whole samples does not
            // stretch the syllable.
            progress -= 1.0f;
            ++phonemeIndex;
        }

        // The last phoneme is held for as long as the note sounds.
        if (phonemeIndex >= last)
            progress = juce::jmin (progress, 1.0f);
    };

    // The pulse with vibrato (silent for an unvoiced phoneme) and the breath noise of the next sample.
    const auto& sineTable = SineTable::get();
    // The held loop passes its own copies of the phases and the noise state.
    const double vibratoStep = (double) s.vibratoRate * inverseRate;
    const auto nextSources = [&](double& vibrato, double& glottal, std::uint32_t& random, bool voicedPhoneme, float& g,
                                 float& noise) __attribute__ ((always_inline))
    {
        vibrato += vibratoStep;

        if (vibrato >= 1.0)
            vibrato -= std::floor (vibrato);

        const double f0 = base * (double) smallExp2 (SineTable::sineOfPhase (sineTable, vibrato) * vibratoExponent);
        g = 0.0f;

        if (f0 > 0.0 && sr > 0.0)
        {
            glottal += f0 * inverseRate;

            if (glottal >= 1.0)
                glottal -= std::floor (glottal);

            g = glottalPulse (glottal);
        }

        // Unsigned arithmetic wraps by definition, and the low 16 bits map to -1 up to just below
        // 1. heldSources repeats this line and must keep producing the same sequence.
        random = random * 1664525u + 1013904223u;
        noise = (float) (random % 65536u) / 32768.0f - 1.0f;

        // Muted only here, after the phase has advanced, so the pulse keeps its rhythm through an
        // unvoiced phoneme.
        if (! voicedPhoneme)
            g = 0.0f;
    };

    // Both sources through the three formants, mixed by the breath share m.
    const auto formantSample = [this] (float g, float noise, float m)
    {
        // Pulse and noise pass through the same coefficients side by side, each with its own
        // filter memory, so the breath share can change without disturbing either.
        DoublePair sums {}; // pulse, noise
        const DoublePair x { (double) g, 0.5 * noise };
        const double weights[] = { 1.0, 0.7, 0.3 };

        for (int f = 0; f < 3; ++f)
        {
            const auto& c = coefficients[(size_t) f];
            sums += weights[f] * formantFilters[(size_t) f].process (x, c.a1, c.a2, c.a3);
        }

        const double voicedSum = sums[0], noiseSum = sums[1];
        return (float) (noiseSum * m + voicedSum * (1.0f - m));
    };

    const auto isVoiced = [this]
    { return ! hasPhonemes || PhonemeTable::get (syllable.steps[(size_t) phonemeIndex].row).voiced; };

    // A held note at rest goes the quick way for the rest of the call: the same samples, less work.
    const auto renderHeld = [&] (int from)
    {
        const float m = juce::jlimit (0.0f, 1.0f, current.noise + s.breathiness);
        // Reads the envelope level without advancing it, which holds because the envelope is in
        // its sustain stage.
        const float gain = envelope.getLevel() * velocity * gainFactor * current.amplitude;
        const bool voiced = isVoiced();

        if (hasPhonemes)
            advanceProgress(); // sets the step; past the last phoneme the progress only saturates

        // Everything the loop changes in locals, with the coefficients in registers: the stores
        // into left and right could otherwise be this voice's members.
        double vibrato = vibratoPhase, glottal = glottalPhase;
        std::uint32_t random = noiseState;
        float held = progress;
        const double c1[] = { coefficients[0].a1, coefficients[1].a1, coefficients[2].a1 };
        const double c2[] = { coefficients[0].a2, coefficients[1].a2, coefficients[2].a2 };
        const double c3[] = { coefficients[0].a3, coefficients[1].a3, coefficients[2].a3 };
        BandPassPair filters[] = { formantFilters[0], formantFilters[1], formantFilters[2] };
        const double weights[] = { 1.0, 0.7, 0.3 };

        // In runs: first the sources, then the filters, whose states then fit in registers.
        constexpr int run = 64;
        float pulses[run], noises[run];

        // The sources as nextSources gives them, their table reads and vibrato factors four at a time;
        // with a vibrato this small smallExp2 never takes exp2, and the pitch stays above 0.
        const bool inLanes = base > 0.0 && sr > 0.0 && std::abs (vibratoExponent) < 0.09f;
        const auto heldSources = [&](int start, int count, double& vibrato, double& glottal, std::uint32_t& random,
                                     float& held, float* pulses, float* noises) __attribute__ ((always_inline))
        {
            alignas (16) double phases[run], pitches[run];

            // Each phase depends on the one before, so the phases are accumulated singly and only
            // the table reads and factors run in fours.
            for (int n = 0; n < count; ++n)
            {
                // advanceProgress has already counted the sample at from, so the progress moves on
                // from the one after it.
                if (hasPhonemes && start + n > from)
                    held = juce::jmin (held + progressStep, 1.0f);

                vibrato += vibratoStep;

                if (vibrato >= 1.0)
                    vibrato -= std::floor (vibrato);

                phases[n] = vibrato;
            }

            int n = 0;

            for (; n + 4 <= count; n += 4)
            {
                const __m128 factor = smallExp2Four (
                    _mm_mul_ps (readTableFour (sineTable.data(), phases + n), _mm_set1_ps (vibratoExponent)));
                // The aligned stores rely on the alignas above and on n being a multiple of four.
                // The multiplication is done in double, as in nextSources.
                _mm_store_pd (pitches + n, _mm_mul_pd (_mm_set1_pd (base), _mm_cvtps_pd (factor)));
                _mm_store_pd (pitches + n + 2,
                              _mm_mul_pd (_mm_set1_pd (base), _mm_cvtps_pd (_mm_movehl_ps (factor, factor))));
            }

            for (; n < count; ++n)
                pitches[n] =
                    base * (double) smallExp2 (SineTable::sineOfPhase (sineTable, phases[n]) * vibratoExponent);

            for (n = 0; n < count; ++n)
            {
                glottal += pitches[n] * inverseRate;

                if (glottal >= 1.0)
                    glottal -= std::floor (glottal);

                // Reuses the array: the vibrato phases are finished with once the pitches are
                // known, and the pulse reads below need the glottal ones.
                phases[n] = glottal;
                random = random * 1664525u + 1013904223u;
                noises[n] = (float) (random % 65536u) / 32768.0f - 1.0f;
            }

            for (n = 0; n + 4 <= count; n += 4)
                _mm_storeu_ps (pulses + n, voiced ? readTableFour (pulseTable.data(), phases + n) : _mm_setzero_ps());

            for (; n < count; ++n)
                pulses[n] = voiced ? glottalPulse (phases[n]) : 0.0f;
        };

        for (int start = from; start < numSamples; start += run)
        {
            // A call of 150 samples from 0 gives runs of 64, 64 and 22; the last has five groups
            // of four and two samples left for the scalar loops.
            const int count = juce::jmin (run, numSamples - start);

            if (inLanes)
                heldSources (start, count, vibrato, glottal, random, held, pulses, noises);
            else
                for (int n = 0; n < count; ++n)
                {
                    if (hasPhonemes && start + n > from)
                        held = juce::jmin (held + progressStep, 1.0f);

                    nextSources (vibrato, glottal, random, voiced, pulses[n], noises[n]);
                }

            for (int n = 0; n < count; ++n)
            {
                DoublePair sums {}; // pulse, noise
                const DoublePair x { (double) pulses[n], 0.5 * noises[n] };

#pragma GCC unroll 3
                for (int f = 0; f < 3; ++f)
                    sums += weights[f] * filters[f].process (x, c1[f], c2[f], c3[f]);

                const double voicedSum = sums[0], noiseSum = sums[1];
                const float y = (float) (noiseSum * m + voicedSum * (1.0f - m));
                left[start + n] += y * gain;

                if (right != nullptr)
                    right[start + n] += y * gain;
            }
        }

        // The local copies go back to the voice, or the next call would resume from old phases and
        // filter memory and click.
        vibratoPhase = vibrato;
        glottalPhase = glottal;
        noiseState = random;

        if (hasPhonemes)
            progress = held;

        for (int f = 0; f < 3; ++f)
            formantFilters[(size_t) f] = filters[f];
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // Tested at the first two samples only, which bounds its cost; a note that settles later
        // in the call takes the quick way from the next call on.
        if (i < 2 && isSteady (target))
        {
            renderHeld (i);
            break;
        }

        if (hasPhonemes)
            advanceProgress();

        // The target moves only with the phoneme, or with the progress while gliding.
        if (phonemeIndex != targetIndex || (syllable.glide && phonemeIndex < last))
        {
            target = targetFor (shift, type);
            targetIndex = phonemeIndex;
        }

        // Each sample closes the share glideRate of the remaining gap, so the formants move fast
        // at first and then ease in, and a jump of the target at a phoneme change is smoothed.
        current.f1 += (target.f1 - current.f1) * glideRate;
        current.f2 += (target.f2 - current.f2) * glideRate;
        current.f3 += (target.f3 - current.f3) * glideRate;
        current.b1 += (target.b1 - current.b1) * glideRate;
        current.b2 += (target.b2 - current.b2) * glideRate;
        current.b3 += (target.b3 - current.b3) * glideRate;
        current.noise += (target.noise - current.noise) * glideRate;
        current.amplitude += (target.amplitude - current.amplitude) * glideRate;

        float g, noise;
        nextSources (vibratoPhase, glottalPhase, noiseState, isVoiced(), g, noise);

        const float m = juce::jlimit (0.0f, 1.0f, current.noise + s.breathiness);
        // Has to come after the formants have moved and before formantSample, which filters with
        // these coefficients.
        updateCoefficients (0, current.f1, current.b1);
        updateCoefficients (1, current.f2, current.b2);
        updateCoefficients (2, current.f3, current.b3);

        const float y = formantSample (g, noise, m);

        if (velocityGlideLeft > 0)
        {
            velocity += velocityStep;
            --velocityGlideLeft;
        }

        // getNextSample advances the envelope, so it is called once per sample, even when there
        // are two channels.
        const float gain = envelope.getNextSample() * velocity * gainFactor * current.amplitude;
        left[i] += y * gain;

        if (right != nullptr)
            right[i] += y * gain;

        // The release has ended within this call; the rest of the buffers stays as it was, since
        // this voice has nothing more to add.
        if (envelope.isIdle())
            return false;
    }

    return isActive();
}

} // namespace kalvo
