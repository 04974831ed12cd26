#pragma once

#include "audio/dsp/LinearAdsr.h"
#include "audio/lirune/LyricStateTable.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace kalvo
{

/** The vocal synth's settings as one block reads them. */
struct LiruneSettings
{
    int voiceType = 0;
    float breathiness = 0.1f, vibrato = 0.3f, vibratoRate = 5.0f, formantShift = 0.0f;
    float ampAttack = 0.01f, ampDecay = 0.1f, ampSustain = 0.8f, ampRelease = 0.3f;
    float phonemeSpeed = 1.0f;
    float masterLevel = 0.7f, outputTrim = 0.14f;
};

/** Where a voice finds what it sings: the block settings, the lyric states,
    which reader it is, and the syllable counter every starting note advances. */
struct LiruneVoiceContext
{
    const LiruneSettings* settings = nullptr;
    const LyricStateTable* states = nullptr;
    LyricStateTable::Reader reader = LyricStateTable::liveVoices;
    std::atomic<int>* syllableCounter = nullptr;
};

/** One singing voice: every note takes the next syllable of the active lyric,
    walks through its phonemes, glides three formants (frequency and bandwidth)
    toward each phoneme's values and sings a glottal pulse with vibrato, and
    breath noise, through three band-pass formant filters. Both channels carry
    the same signal.

    A note that takes over a voice still sounding starts from the neutral
    formants like any note, but keeps the filters' states and the pulse's phase,
    starts its attack from the voice's level and glides to its velocity in two
    milliseconds, so stealing does not click.
    Audio thread (or the message thread inside a preview); no allocation: a
    syllable keeps at most maxPhonemes phonemes.
*/
class LiruneVoice
{
public:
    static constexpr int maxPhonemes = 64;
    static constexpr float glideRate = 0.002f; // share of the way to the target per sample
    static constexpr float openQuotient = 0.6f;
    static constexpr double quickStopSeconds = 0.003;
    static constexpr double velocityGlideSeconds = 0.002;

    // A formant moving less than this keeps its filter coefficients: the tangents are the voice's costliest step.
    static constexpr float retuneHz = 0.5f;

    struct VoiceType
    {
        const char* name;
        float f1Scale, f2Scale, f3Scale;
    };

    /** "Soprano", "Alto", "Tenor", "Bass", "Whisper", "Robot": the voice-type rows. */
    static const std::array<VoiceType, 6> voiceTypes;

    LiruneVoice();

    void bind (const LiruneVoiceContext& context) noexcept { ctx = context; }

    void prepare (double sampleRate) noexcept;
    void noteStarted (int note, float velocity, int channel) noexcept;
    void noteStopped (bool allowTailOff) noexcept;
    void stopQuickly() noexcept;
    void reset() noexcept;

    bool isActive() const noexcept { return ! envelope.isIdle(); }

    /** Adds numSamples into left (and right when not null); false once silent. */
    bool render (float* left, float* right, int numSamples, const float* channelBendSemitones) noexcept;

    /** The syllable the current note sings (for tests and the editor's display). */
    const Syllable& getSyllable() const noexcept { return syllable; }

private:
    struct Formants
    {
        float f1, f2, f3, b1, b2, b3, noise, amplitude;
    };

    using DoublePair = double __attribute__ ((vector_size (16)));

    /** The band pass of one formant on two signals at once, the pulse (lane 0) and the breath
        noise (lane 1): both lanes do the arithmetic of one filter on its own. */
    struct BandPassPair
    {
        DoublePair s1 {}, s2 {};

        DoublePair process (DoublePair x, double a1, double a2, double a3) noexcept
        {
            const DoublePair d = x - s2;
            const DoublePair band = a1 * s1 + a2 * d;
            const DoublePair low = s2 + a2 * s1 + a3 * d;
            s1 = 2.0 * band - s1;
            s2 = 2.0 * low - s2;
            return band;
        }
    };

    struct Coefficients
    {
        double a1 = 1.0, a2 = 0.0, a3 = 0.0;
        float frequency = -1.0f, bandwidth = -1.0f; // what they were computed for
    };

    Formants targetFor (float shift, const VoiceType&) const noexcept;
    bool needsRetune (int formant, float frequency, float bandwidth) const noexcept
    {
        const auto& c = coefficients[(size_t) formant];
        return std::abs (frequency - c.frequency) > retuneHz || std::abs (bandwidth - c.bandwidth) > retuneHz;
    }

    /** New coefficients once the formant moved more than retuneHz. */
    void updateCoefficients (int formant, float frequency, float bandwidth) noexcept
    {
        if (needsRetune (formant, frequency, bandwidth))
            computeCoefficients (formant, frequency, bandwidth);
    }

    /** Whether the next samples change only in the pulse and noise (see render). */
    bool isSteady (const Formants& target) const noexcept;

    void computeCoefficients (int formant, float frequency, float bandwidth) noexcept;

    LiruneVoiceContext ctx;
    double sampleRate = 44100.0;
    LinearAdsr envelope;

    double glottalPhase = 0.0, vibratoPhase = 0.0;
    std::array<BandPassPair, 3> formantFilters;
    std::array<Coefficients, 3> coefficients;

    Syllable syllable; // its steps reserved to maxPhonemes
    bool hasPhonemes = false;
    int phonemeIndex = 0;
    float progress = 0.0f;

    Formants current {};
    float velocity = 0.0f, velocityStep = 0.0f;
    int velocityGlideLeft = 0;
    int note = 60, channel = 1;
    std::uint32_t noiseState = 12345;
};

} // namespace kalvo
