#pragma once

#include "engine/Plugin.h"

#include <atomic>

namespace kalvo
{

/** Records a track's audio into a buffer sized beforehand, type
    "kalvo_recording_capture"; the track plays on unchanged. Placed on the track
    of a node whose audio feeds a node that records it.

    prepare, then start: the audio thread copies each block until the buffer is
    full, when capturing ends by itself (it never wraps), or until stop. The
    owner reads the buffer only once capturing has ended. Prepare and the
    reads run on the message thread; the flag and the count are atomics.
*/
class RecordingCapturePlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (RecordingCapturePlugin, engine::Plugin)
public:
    explicit RecordingCapturePlugin (const engine::PluginCreationInfo&);

    static constexpr const char* xmlTypeName = "kalvo_recording_capture";

    juce::String getName() const override { return "Recording Capture"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Recording Capture Plugin"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    /** Message thread, while not capturing: sizes the buffer (emptied) and forgets what was captured. */
    void prepareCapture (double sampleRate, int numFrames, int numChannels);
    void startCapture() noexcept;
    void stopCapture() noexcept { capturing.store (false); }

    bool isCapturing() const noexcept { return capturing.load(); }
    int getNumCaptured() const noexcept { return written.load(); }
    double getCaptureSampleRate() const noexcept { return captureRate; }
    /** The captured audio is its first getNumCaptured() frames; read it once capturing has ended. */
    const juce::AudioBuffer<float>& getCaptureBuffer() const noexcept { return captureBuffer; }

private:
    juce::AudioBuffer<float> captureBuffer;
    std::atomic<bool> capturing { false };
    std::atomic<int> written { 0 };
    double captureRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingCapturePlugin)
};

} // namespace kalvo
