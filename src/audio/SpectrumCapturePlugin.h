#pragma once

#include "base/TryLock.h"
#include "engine/AudioFifo.h"
#include "engine/Plugin.h"

#include <atomic>

namespace kalvo
{

/** Copies a track's audio into a FIFO for a spectrum display, type
    "kalvo_spectrum_capture"; the track plays on unchanged.

    The FIFO has one writer, the audio thread, and one reader, the display on
    the message thread. When the display falls behind and the FIFO is full, the
    writer drops the oldest frames, so the FIFO always ends with the newest
    audio. Dropping moves the read position, so the reader holds a lock while it
    reads; the writer only tries it, and during the rare block that meets a read
    keeps what fits instead. The display switches capture on while it is seen
    (enabled), drops what waited from before, and inserts the plug-in itself.
*/
class SpectrumCapturePlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (SpectrumCapturePlugin, engine::Plugin)
public:
    explicit SpectrumCapturePlugin (const engine::PluginCreationInfo&);

    static constexpr const char* xmlTypeName = "kalvo_spectrum_capture";
    static constexpr int defaultCapacity = 4096;
    /** Frames the display reads at a time. */
    static constexpr int displayBlockFrames = 1024;

    juce::String getName() const override { return "Spectrum Capture"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Spectrum Capture Plugin"; }

    /** Sizes the FIFO to max (2 x block size, 4096) frames of two channels, empty. */
    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}

    /** Audio thread: writes up to capacity frames of the block (channels beyond two are
        not copied, a missing second channel is written as silence), dropping the oldest
        frames to make room. */
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    /** Capture runs only while this is set; any thread. */
    std::atomic<bool> enabled { false };

    int getCapacity() const noexcept { return capacity; }

    //==============================================================================
    // Reader side (the display, message thread)
    int getNumReady() const noexcept { return fifo.getNumReady(); }
    /** Reads the oldest ready frames into dest; returns the count. */
    int read (juce::AudioBuffer<float>& dest, int numFrames) noexcept;
    /** Drops every ready frame (audio from before the display last looked). */
    void dropReady() noexcept;

private:
    engine::AudioFifo fifo { 2, defaultCapacity };
    int capacity = defaultCapacity;
    TryLock readLock; // held by the reader; the writer drops old frames only when it gets it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumCapturePlugin)
};

} // namespace kalvo
