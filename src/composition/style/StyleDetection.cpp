/*
 * Guesses key, melodic outline and phrase length from notes or their pitch-class histogram. Key
 * and outline work alike: the data is correlated with a set of templates and the best fit wins,
 * with a margin or minimum that keeps weak fits from replacing the default choice. Both go through
 * one shared correlation routine, fed by a callable that yields value pairs. Phrase length instead
 * looks for unusually long gaps between note starts. The outline and phrase functions expect their
 * notes sorted by start and do not sort them.
 */
#include "composition/style/StyleDetection.h"

#include "composition/theory/MusicTheory.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
// Lower bound for the root of the two deviation sums' product; a flat list, which has no
// deviation, would otherwise divide by zero.
constexpr float minDeviationProduct = 0.0001f;

// Krumhansl-Kessler probe-tone ratings, starting at the tonic.
constexpr std::array<float, 12> majorKeyProfile { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                                  2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr std::array<float, 12> minorKeyProfile { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                                  2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

constexpr float otherScaleMargin = 0.05f;
constexpr float contourMinimumFit = 0.3f;
constexpr float randomWalkMinStep = 0.15f;
constexpr double phraseGapFactor = 1.8;

template <typename ValueAt>
float correlate (int n, ValueAt&& valueAt)
{
    // The callable runs twice for each index, so it must return the same pair both times. n must
    // be at least 1, because the means divide by it.
    float meanA = 0.0f, meanB = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        meanA += valueAt (i).first;
        meanB += valueAt (i).second;
    }
    meanA /= (float) n;
    meanB /= (float) n;

    float sumAB = 0.0f, sumAA = 0.0f, sumBB = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto [a, b] = valueAt (i);
        const float da = a - meanA, db = b - meanB;
        sumAB += da * db;
        sumAA += da * da;
        sumBB += db * db;
    }

    const float denominator = std::sqrt (sumAA * sumBB);
    return denominator <= minDeviationProduct ? 0.0f : sumAB / denominator;
}

std::array<float, 12> normalised (const std::array<float, 12>& histogram, float total)
{
    auto result = histogram;
    for (auto& v : result)
        v /= total;
    return result;
}
}

float pearsonCorrelation (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0f;

    return correlate ((int) a.size(), [&] (int i) { return std::pair { a[(size_t) i], b[(size_t) i] }; });
}

float keyProfileCorrelation (const std::array<float, 12>& histogram, const std::array<float, 12>& profile, int k)
{
    // Wraps any k, negative ones included, into 0 to 11: -1 becomes 11.
    const int rotation = ((k % 12) + 12) % 12;
    return correlate (12,
                      [&] (int i) {
                          // Lines the assumed tonic up with the start of the profile: for k = 7,
                          // histogram bin 7 meets profile entry 0 and bin 2 meets entry 7, the
                          // fifth.
                          return std::pair { histogram[(size_t) ((rotation + i) % 12)], profile[(size_t) i] };
                      });
}

DetectedKey detectKey (const std::array<float, 12>& histogram)
{
    float total = 0.0f;
    for (auto v : histogram)
        total += v;

    DetectedKey result;
    // Less than one whole note leaves the default, Major on 0, and keeps the total usable as a
    // divisor.
    if (total < 1.0f)
        return result;

    // Scaling does not alter a correlation, but it does alter the deviations compared with
    // minDeviationProduct; with shares instead of counts that limit means the same for short and
    // long note lists.
    const auto h = normalised (histogram, total);

    // Below the lowest possible correlation of -1, so the first root already sets a result.
    float best = -2.0f;
    for (int k = 0; k < 12; ++k)
    {
        const float g = keyProfileCorrelation (h, majorKeyProfile, k);
        const float m = keyProfileCorrelation (h, minorKeyProfile, k);

        // When both modes fit equally well, Major wins, because Minor must be strictly better.
        // Between roots, the lower one keeps a tie.
        if (m > best && m > g)
            result = { "Minor", k };
        else if (g > best)
            result = { "Major", k };

        best = std::max ({ best, g, m });
    }

    // best stays fixed from here as the major/minor score, while bestOther rises. With best at
    // 0.80, another scale needs more than 0.85 and must also beat the other scales accepted so
    // far.
    float bestOther = best;
    for (const auto& name : MusicTheory::getScaleNames())
    {
        if (name == "Major" || name == "Minor" || name == "Chromatic")
            continue;

        const auto& intervals = MusicTheory::findScale (name).intervals;
        // Scales of ten or more notes are passed over; they cover nearly the whole octave and so
        // tell little about the key.
        if (intervals.empty() || intervals.size() > 9)
            continue;

        std::array<float, 12> scaleTemplate {};
        for (int offset : intervals)
        {
            const int index = ((offset % 12) + 12) % 12;
            // Root and fifth weigh more than the other degrees, which helps tell apart scales that
            // share the same notes but start on different roots.
            scaleTemplate[(size_t) index] = index == 0 ? 2.0f : (index == 7 ? 1.5f : 1.0f);
        }

        for (int k = 0; k < 12; ++k)
        {
            const float c = keyProfileCorrelation (h, scaleTemplate, k);
            if (c > best + otherScaleMargin && c > bestOther)
            {
                bestOther = c;
                result = { name, k };
            }
        }
    }

    return result;
}

DetectedContour detectContour (const std::vector<Note>& sortedNotes)
{
    const size_t n = sortedNotes.size();
    if (n < 3)
        return {};

    auto [lowIt, highIt] = std::minmax_element (sortedNotes.begin(), sortedNotes.end(),
                                                [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
    const int lowest = lowIt->pitch, highest = highIt->pitch;
    // A flat line has no outline, and the pitch range is a divisor below. This result has strength
    // 0, unlike the free contour at the end, which has contourMinimumFit.
    if (lowest == highest)
        return {};

    std::vector<float> y (n);
    for (size_t i = 0; i < n; ++i)
        y[i] = (float) (sortedNotes[i].pitch - lowest) / (float) (highest - lowest);

    const auto templateFor = [n] (int shape)
    {
        std::vector<float> t (n);
        for (size_t i = 0; i < n; ++i)
        {
            // Position is the note's index, not its start time, so rhythm has no influence on the
            // outline. At least three notes remain here, so n - 1 is not zero.
            const float x = (float) i / (float) (n - 1);
            const float pi = juce::MathConstants<float>::pi;
            switch (shape)
            {
                case contourAscending: t[i] = x; break;
                case contourDescending: t[i] = 1.0f - x; break;
                case contourArch: t[i] = std::sin (pi * x); break;
                case contourValley: t[i] = 1.0f - std::sin (pi * x); break;
                // One full sine cycle around the middle: up, down and back.
                default: t[i] = 0.5f + 0.5f * std::sin (2.0f * pi * x); break;
            }
        }
        return t;
    };

    // Starting from the minimum makes a shape count only when it correlates above 0.3. Pitches 60,
    // 64, 67 scale to 0, 0.57, 1 and fit the ascending line at about 0.997.
    DetectedContour result { contourFree, contourMinimumFit };
    for (int shape : { contourAscending, contourDescending, contourArch, contourValley, contourPendulum })
    {
        const float c = pearsonCorrelation (y, templateFor (shape));
        if (c > result.strength)
            result = { shape, c };
    }

    if (result.shape != contourFree)
        return result;

    float meanStep = 0.0f;
    for (size_t i = 1; i < n; ++i)
        meanStep += std::abs (y[i] - y[i - 1]);
    meanStep /= (float) (n - 1);

    // Steps are fractions of the whole pitch range, so a mean of 0.2 is a fifth of it per note and
    // gives strength 0.4.
    if (meanStep > randomWalkMinStep)
        return { contourRandomWalk, std::min (1.0f, 2.0f * meanStep) };

    return { contourFree, contourMinimumFit };
}

double estimatePhraseLength (const std::vector<Note>& sortedNotes)
{
    constexpr double defaultPhraseBeats = 4.0;
    const size_t n = sortedNotes.size();
    if (n < 3)
        return defaultPhraseBeats;

    double gapSum = 0.0;
    for (size_t i = 1; i < n; ++i)
        gapSum += sortedNotes[i].start - sortedNotes[i - 1].start;
    // Starts 0, 1, 2, 3, 6, 7, 8, 9 have a mean gap of 9 / 7, so the threshold is about 2.3 and
    // only the gap of 3 beats splits them.
    const double threshold = phraseGapFactor * gapSum / (double) (n - 1);

    std::vector<double> lengths;
    double phraseStart = sortedNotes[0].start;
    for (size_t i = 1; i < n; ++i)
    {
        if (sortedNotes[i].start - sortedNotes[i - 1].start > threshold)
        {
            // A phrase ends where its last note ends, so the silence after it is not counted. In
            // the example above with notes of 1 beat, both phrases measure 4.
            lengths.push_back (sortedNotes[i - 1].start + sortedNotes[i - 1].duration - phraseStart);
            phraseStart = sortedNotes[i].start;
        }
    }
    lengths.push_back (sortedNotes.back().start + sortedNotes.back().duration - phraseStart);

    std::sort (lengths.begin(), lengths.end());
    // The median, so one odd phrase hardly matters; with an even number it is the upper of the two
    // middle values. The phrase added after the loop means the list is not empty.
    const double typical = lengths[lengths.size() / 2];

    double nearest = 1.0;
    // The strict comparison gives a tie to the shorter candidate: 3 beats become 2, not 4.
    for (double candidate : { 1.0, 2.0, 4.0, 8.0, 16.0 })
        if (std::abs (candidate - typical) < std::abs (nearest - typical))
            nearest = candidate;

    return nearest;
}

} // namespace kalvo
