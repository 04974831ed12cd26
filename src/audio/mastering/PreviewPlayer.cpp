/*
 * Replaces the live samples with a looping comparison clip, or with the difference of two clips,
 * on the audio thread. The message thread leaves a requested mode and a match flag in atomics and
 * publishes the clips through the exchange. render picks these up once per block, turns a change
 * of mode into a crossfade and asks source for the outgoing and the incoming signal of every
 * sample. One position serves all modes, so a switch between clips of equal length keeps its place
 * in the music.
 */
#include "audio/mastering/PreviewPlayer.h"

#include <algorithm>

namespace kalvo::mastering
{

namespace
{
bool isEmpty (const juce::AudioBuffer<float>& clip) noexcept
{
    return clip.getNumChannels() < 1 || clip.getNumSamples() < 1;
}

int normalisedMode (int m) noexcept { return m >= liveMix && m <= differenceClip ? m : masterClip; }

const juce::AudioBuffer<float>& clipFor (const MasteringPreview& p, int m) noexcept
{
    switch (m)
    {
        case originalTake: return p.original;
        case referenceClip: return p.reference;
        default: return p.master;
    }
}
} // namespace

void PreviewPlayer::setPreview (std::shared_ptr<const MasteringPreview> preview)
{
    mode.store (liveMix);
    // One the audio thread still reads goes with the next preview.
    previews.publish (std::move (preview));
}

void PreviewPlayer::setPreviewMode (int m, bool match) noexcept
{
    // Stored before the mode because render loads the mode first: a block that sees the new mode
    // then also sees this match setting or a later one.
    loudnessMatch.store (match);
    mode.store (m);
}

void PreviewPlayer::returnToLive() noexcept { setPreviewMode (liveMix, true); }

bool PreviewPlayer::hasAudio (const MasteringPreview& p, int m) noexcept
{
    m = normalisedMode (m);

    if (m == liveMix)
        return true;

    // The difference needs both clips; with one missing there is nothing to subtract, and the mode
    // counts as silent.
    if (m == differenceClip)
        return ! isEmpty (p.master) && ! isEmpty (p.original);

    return ! isEmpty (clipFor (p, m));
}

float PreviewPlayer::source (const MasteringPreview& p, int m, int channel, float live) const noexcept
{
    if (m == liveMix || ! hasAudio (p, m))
        return live;

    const auto& clip = clipFor (p, m);
    auto length = (std::uint64_t) clip.getNumSamples();

    // The shorter of the two clips sets the loop, so the same index is valid in both.
    if (m == differenceClip)
        length = std::min (length, (std::uint64_t) p.original.getNumSamples());

    const auto i = position % length;
    // Outputs beyond the clip's channels reuse its last one, so a mono clip plays on all of them.
    auto v = clip.getSample (std::min (channel, clip.getNumChannels() - 1), (int) i);

    // The difference is taken at the clips' own levels. The other modes scale by a gain that
    // matchAmount fades in: a gain of 0.5 at matchAmount 0.5 gives a factor of 0.75.
    if (m == differenceClip)
        v -= p.original.getSample (std::min (channel, p.original.getNumChannels() - 1), (int) i);
    else
        v *= 1.0f + (p.gains[(size_t) (m - 1)] - 1.0f) * matchAmount;

    // Fade in over the first and out over the last samples of every pass.
    const auto f = std::min ((std::uint64_t) edge, std::max ((std::uint64_t) 1, length / 4));
    // Distance to the nearer end, zero at the first and last sample, so both sides of the seam are
    // silent. At 48 kHz edge is 144, but a clip of 400 samples fades over 100.
    const auto d = std::min (i, length - 1 - i);
    return v * std::min ((float) d / (float) f, 1.0f);
}

void PreviewPlayer::render (float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1 || sampleRate <= 0.0)
        return;

    const auto requested = normalisedMode (mode.load());

    // Settled on the live mix, the block stays untouched and position stands still, so the same
    // preview later resumes where it stopped.
    if (requested == liveMix && toMode == liveMix && crossfade >= 1.0f)
        return;

    // Two tries: a block that races two new previews plays the live mix.
    const auto* p = previews.acquire (2);

    if (p == nullptr || std::abs (p->sampleRate - sampleRate) > 0.1)
    {
        fromMode = toMode = liveMix;
        crossfade = 1.0f;
        previews.release();
        return;
    }

    // A different address means new clips: start at the top and from the live mix. The old pointer
    // is only compared, not read.
    if (p != lastPreview)
    {
        position = 0;
        fromMode = toMode = liveMix;
        crossfade = 1.0f;
        lastPreview = p;
    }

    const auto target = hasAudio (*p, requested) ? requested : liveMix;

    if (target != toMode)
    {
        fromMode = toMode;
        toMode = target;
        crossfade = 0.0f;
    }

    const auto step = (float) (1.0 / (sampleRate * 0.01));
    const auto matchTarget = loudnessMatch.load() ? 1.0f : 0.0f;
    edge = std::max (1, (int) (sampleRate * 0.003));

    for (int j = 0; j < numSamples; ++j)
    {
        crossfade = std::min (crossfade + step, 1.0f);
        matchAmount += juce::jlimit (-step, step, matchTarget - matchAmount);

        for (int k = 0; k < numChannels; ++k)
        {
            if (channels[k] == nullptr)
                continue;

            // Read before the channel is overwritten, so both sources fall back to the same live
            // sample.
            const auto x = channels[k][j];
            const auto a = source (*p, fromMode, k, x);
            const auto b = source (*p, toMode, k, x);
            channels[k][j] = a + (b - a) * crossfade;
        }

        ++position;
    }

    previews.release();
}

} // namespace kalvo::mastering
