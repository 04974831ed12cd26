#pragma once

#include "audio/mastering/MasteringPreview.h"
#include "base/SnapshotExchange.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo::mastering
{

/** Plays the comparison clips in place of the live mix: loops the clip of the
    current mode with short fades at the seam, cross-fades between modes (and
    the live mix) in 10 ms, and ramps the loudness-matching gains.

    Threads: setPreview, setPreviewMode and returnToLive on the message thread;
    render on the audio thread. A preview is handed over through a
    SnapshotExchange, which keeps it alive while the audio thread reads it;
    previews are freed only on the message thread.
*/
class PreviewPlayer
{
public:
    PreviewPlayer() = default;

    /** Message thread: a new preview (or none); the mode returns to the live mix. */
    void setPreview (std::shared_ptr<const MasteringPreview>);

    /** Message thread. Any mode outside 0 to 4 plays as the master clip. */
    void setPreviewMode (int mode, bool loudnessMatch) noexcept;

    /** Message thread: back to the live mix, loudness matching on. */
    void returnToLive() noexcept;

    int getPreviewMode() const noexcept { return mode.load(); }
    bool isLoudnessMatched() const noexcept { return loudnessMatch.load(); }

    /** Whether a mode has something to play in a preview (mode 0 always has). */
    static bool hasAudio (const MasteringPreview&, int mode) noexcept;

    /** Audio thread: mixes the preview into the channels in place. */
    void render (float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept;

private:
    float source (const MasteringPreview&, int mode, int channel, float live) const noexcept;

    SnapshotExchange<MasteringPreview> previews;
    std::atomic<int> mode { liveMix };
    std::atomic<bool> loudnessMatch { true };

    const MasteringPreview* lastPreview = nullptr;
    int fromMode = liveMix, toMode = liveMix, edge = 1;
    std::uint64_t position = 0;
    float crossfade = 1.0f, matchAmount = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewPlayer)
};

} // namespace kalvo::mastering
