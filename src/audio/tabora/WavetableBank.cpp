/*
 * Builds single-cycle waveforms as sums of sines and lays them out for interpolated reading. Each
 * make function fills one category: five of them give an amplitude per harmonic, Metallic lists
 * partials at free frequency ratios, and Digital and Warm reshape a finished saw. Whichever way a
 * frame is made, it passes through normalise before it is stored. The constructor runs the makers
 * first and pairs the frames last, because the pairs are copies: a frame changed after pairing
 * would not reach the oscillator.
 */
#include "audio/tabora/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kalvo
{

namespace
{
using Frame = WavetableCategory::Frame;
constexpr int frameLength = WavetableCategory::frameLength;
constexpr int numHarmonics = WavetableBank::numHarmonics;
// Serves as the limit for silence in three places: it skips harmonics, ends a partial list and
// keeps normalise from dividing by a peak near zero.
constexpr double negligibleAmplitude = 1.0e-8;
constexpr double pi = juce::MathConstants<double>::pi;

using Harmonics = std::array<double, numHarmonics + 1>; // index 1..64

// Scales by the largest absolute sample, so the sign and shape stay. A silent frame is left as it
// is.
void normalise (Frame& frame)
{
    float peak = 0.0f;

    for (auto s : frame)
        peak = std::max (peak, std::abs (s));

    if (peak > (float) negligibleAmplitude)
        for (auto& s : frame)
            s /= peak;
}

/** Sum of sines at (possibly fractional) frequency ratios, in single precision as the table is stored. */
void addPartial (Frame& frame, double amplitude, double ratio)
{
    // The phase runs over j / 2048, so a whole ratio closes the cycle at the frame's end. A
    // fractional one such as 2.76 stops partway, and the wrap to sample 0 then has a step.
    const float a = (float) amplitude, r = (float) ratio;
    const float twoPi = juce::MathConstants<float>::twoPi;

    for (int j = 0; j < frameLength; ++j)
        frame[(size_t) j] += a * std::sin ((float) j * (1.0f / (float) frameLength) * r * twoPi);
}

Frame fromHarmonics (const Harmonics& a)
{
    Frame frame {};

    // The magnitude is tested, so negative amplitudes count as inverted partials. Skipping the
    // negligible ones saves a pass of 2048 sines each; sine() needs just one pass.
    for (int n = 1; n <= numHarmonics; ++n)
        if (std::abs (a[(size_t) n]) >= negligibleAmplitude)
            addPartial (frame, a[(size_t) n], (double) n);

    normalise (frame);
    return frame;
}

template <typename Amplitude>
Frame fromRecipe (Amplitude amplitudeOf)
{
    Harmonics a {};

    for (int n = 1; n <= numHarmonics; ++n)
        a[(size_t) n] = amplitudeOf (n);

    return fromHarmonics (a);
}

// Gives 1 at the centre and about 0.61 one width away, on either side.
double gaussian (double n, double centre, double width)
{
    const double x = (n - centre) / width;
    return std::exp (-0.5 * x * x);
}

bool isOdd (int n) { return (n & 1) != 0; }

Frame sine()
{
    return fromRecipe ([] (int n) { return n == 1 ? 1.0 : 0.0; });
}

Frame saw()
{
    return fromRecipe ([] (int n) { return (isOdd (n) ? 1.0 : -1.0) / n; });
}

// Takes the frame by value, so callers can shape the same clean saw again for each frame. Shaping
// changes the peak, hence the second normalise.
Frame shaped (Frame frame, auto&& shape)
{
    for (auto& s : frame)
        s = shape (s);

    normalise (frame);
    return frame;
}

struct Partial
{
    double amplitude, ratio;
};

Frame fromPartials (std::initializer_list<Partial> partials)
{
    Frame frame {};

    for (const auto& p : partials)
    {
        // The list ends at the first amplitude below the limit, and unlike in fromHarmonics the
        // sign counts, so amplitudes must be positive here.
        if (p.amplitude < negligibleAmplitude)
            break;

        addPartial (frame, p.amplitude, p.ratio);
    }

    normalise (frame);
    return frame;
}

void makeBasic (WavetableCategory& c)
{
    c.name = "Basic";
    c.frameNames = { "Sine", "Triangle", "Saw", "Square", "Pulse" };
    c.frames[0] = sine();
    // Odd harmonics alternate in sign and fall with the square: 1, -1/9, 1/25 for n = 1, 3, 5.
    c.frames[1] =
        fromRecipe ([] (int n) { return isOdd (n) ? (((n - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / ((double) n * n) : 0.0; });
    c.frames[2] = saw();
    c.frames[3] = fromRecipe ([] (int n) { return isOdd (n) ? 1.0 / n : 0.0; });
    // The fundamental is left out. For even n the sine is zero but for rounding, which
    // fromHarmonics skips, so n = 3, 5, 7 and so on remain with alternating signs.
    c.frames[4] = fromRecipe ([] (int n) { return n >= 2 ? std::sin (n * 2.0 * pi * 0.25) / (n * pi) : 0.0; });
}

void makePwm (WavetableCategory& c)
{
    c.name = "PWM";
    c.frameNames = { "PW 10%", "PW 25%", "PW 50%", "PW 75%", "PW 90%" };
    const double duties[] = { 0.10, 0.25, 0.50, 0.75, 0.90 };

    // These are the sine terms for a duty d without the constant one, so a frame has no offset.
    // Duties 0.25 and 0.75 share their magnitudes, but the even harmonics change sign: n = 2 gives
    // sin (pi / 2) = 1 against sin (3 pi / 2) = -1, before the division.
    for (int f = 0; f < WavetableCategory::numFrames; ++f)
        c.frames[(size_t) f] = fromRecipe ([d = duties[f]] (int n) { return std::sin (n * pi * d) / (n * pi); });
}

void makeFormant (WavetableCategory& c)
{
    c.name = "Formant";
    c.frameNames = { "Low", "Mid-Low", "Mid", "Mid-High", "High" };
    const double centres[] = { 3, 8, 16, 28, 45 }, widths[] = { 4, 6, 8, 10, 12 };

    // The captured c is a centre and hides the category of the same name inside the lambda.
    // Harmonic 1 is fixed at 0.3, because far from the centre it would all but vanish: with centre
    // 45 and width 12 the bell gives it about 0.001.
    for (int f = 0; f < WavetableCategory::numFrames; ++f)
        c.frames[(size_t) f] =
            fromRecipe ([c = centres[f], w = widths[f]] (int n) { return n == 1 ? 0.3 : gaussian (n, c, w) / n; });
}

void makeDigital (WavetableCategory& c)
{
    c.name = "Digital";
    c.frameNames = { "Clean", "4-bit", "3-bit", "2-bit", "1-bit" };
    const auto clean = saw();
    const float steps[] = { 16.0f, 8.0f, 4.0f, 2.0f };
    c.frames[0] = clean;

    // Rounds to multiples of 1 / q. With q = 2 the levels are -1, -0.5, 0, 0.5 and 1, so a sample
    // of 0.3 becomes 0.5.
    for (int f = 1; f < WavetableCategory::numFrames; ++f)
        c.frames[(size_t) f] = shaped (clean, [q = steps[f - 1]] (float s) { return std::round (q * s) / q; });
}

void makeMetallic (WavetableCategory& c)
{
    c.name = "Metallic";
    c.frameNames = { "Bell", "Chime", "Clang", "Ring", "Noise" };
    c.frames[0] = fromPartials ({ { 1.0, 1.0 }, { 0.6, 2.76 }, { 0.3, 5.4 }, { 0.1, 8.93 } });
    c.frames[1] = fromPartials ({ { 1.0, 1.0 }, { 0.5, 3.14 }, { 0.25, 6.28 }, { 0.12, 11.0 }, { 0.06, 15.7 } });
    c.frames[2] =
        fromPartials ({ { 1.0, 1.0 }, { 0.8, 1.41 }, { 0.6, 2.82 }, { 0.4, 4.24 }, { 0.3, 5.65 }, { 0.2, 7.07 } });
    c.frames[3] = fromPartials (
        { { 1.0, 1.0 }, { 0.7, 2.0 }, { 0.5, 3.5 }, { 0.3, 5.19 }, { 0.2, 7.27 }, { 0.1, 9.8 }, { 0.05, 12.6 } });
    c.frames[4] = fromPartials ({ { 0.8, 1.0 },
                                  { 0.7, 1.17 },
                                  { 0.6, 2.33 },
                                  { 0.5, 3.71 },
                                  { 0.4, 5.43 },
                                  { 0.3, 7.89 },
                                  { 0.2, 11.3 },
                                  { 0.15, 15.7 } });
}

void makeWarm (WavetableCategory& c)
{
    c.name = "Warm";
    c.frameNames = { "Pure", "Soft", "Drive", "Saturate", "Crush" };
    const auto clean = saw();
    const float drives[] = { 1.5f, 3.0f, 8.0f, 20.0f };
    c.frames[0] = sine();

    // A higher gain flattens more of the wave. With g = 1.5 a sample of 0.5 becomes 0.64, or 0.70
    // once the peak of 0.91 is scaled to 1; with g = 20 even 0.1 reaches 0.96.
    for (int f = 1; f < WavetableCategory::numFrames; ++f)
        c.frames[(size_t) f] = shaped (clean, [g = drives[f - 1]] (float s) { return std::tanh (g * s); });
}

void makeEthereal (WavetableCategory& c)
{
    c.name = "Ethereal";
    c.frameNames = { "Hollow", "Sparse", "Open", "Dense", "Shimmer" };
    const double amounts[] = { 0.05, 0.15, 0.35, 0.65, 1.0 };

    // The odd harmonics reach their full 1 / n once 3a passes 1, which is from the third frame on
    // (3 x 0.35 = 1.05). After that only the even ones still grow: harmonic 2 goes from 0.0875 to
    // 0.25.
    for (int f = 0; f < WavetableCategory::numFrames; ++f)
        c.frames[(size_t) f] = fromRecipe ([a = amounts[f]] (int n)
                                           { return isOdd (n) ? std::min (3.0 * a, 1.0) / n : a / ((double) n * n); });
}

void makeVocal (WavetableCategory& c)
{
    c.name = "Vocal";
    c.frameNames = { "Ah", "Ee", "Oo", "Oh", "Uh" };

    // Centres and widths are counted in harmonics, not Hz, so the peaks move with the played
    // pitch.
    struct Formants
    {
        double c1, c2, c3, w1, w2, w3;
    };

    const Formants vowels[] = { { 5.4, 8.5, 19.2, 3, 4, 5 },
                                { 2.1, 17.7, 22.3, 2, 3, 4 },
                                { 2.3, 5.0, 17.7, 2, 3, 5 },
                                { 3.8, 6.5, 19.2, 2.5, 3.5, 5 },
                                { 4.8, 7.7, 16.2, 3, 4, 5 } };

    for (int f = 0; f < WavetableCategory::numFrames; ++f)
        c.frames[(size_t) f] = fromRecipe (
            [v = vowels[f]] (int n) {
                // The constant 0.1 keeps harmonics between and above the peaks from dropping out.
                return (gaussian (n, v.c1, v.w1) + 0.7 * gaussian (n, v.c2, v.w2) + 0.4 * gaussian (n, v.c3, v.w3)
                        + 0.1)
                       / n;
            });
}
}

void WavetableCategory::pairFrames() noexcept
{
    for (int f = 0; f + 1 < numFrames; ++f)
        for (int j = 0; j <= frameLength; ++j)
        {
            // At j = 2048 the remainder is 0, so the first sample closes the pair. A read at the
            // last position, 2047, can thus load four floats and find its right neighbour without
            // wrapping.
            float* entry = pairs.data() + f * pairStride + 2 * j;
            entry[0] = frames[(size_t) f][(size_t) (j % frameLength)];
            entry[1] = frames[(size_t) f + 1][(size_t) (j % frameLength)];
        }
}

WavetableBank::WavetableBank()
{
    // The order here sets the category indices that getCategory takes.
    makeBasic (categories[0]);
    makePwm (categories[1]);
    makeFormant (categories[2]);
    makeDigital (categories[3]);
    makeMetallic (categories[4]);
    makeWarm (categories[5]);
    makeEthereal (categories[6]);
    makeVocal (categories[7]);

    for (auto& c : categories)
        c.pairFrames();
}

const WavetableBank& WavetableBank::get()
{
    static const WavetableBank bank;
    return bank;
}

const WavetableCategory& WavetableBank::getCategory (int index) const noexcept
{
    return categories[(size_t) juce::jlimit (0, numCategories - 1, index)];
}

} // namespace kalvo
