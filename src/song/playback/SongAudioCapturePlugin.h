#pragma once

#include "engine/Plugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kalvo::song
{

/** Copies the audio that passes it, unchanged, into a 32-bit float WAV file
    during a Record-to-Song take ("Song Audio Capture"). A take is good only when
    it was continuous from the armed start on: same rate throughout, no jump,
    loop or offline render, no overflow, no non-finite sample, every sample
    written and read back; any violation fails the take with a fixed message and
    its file is deleted at stop.

    Threads: the message thread starts, arms and stops captures and initialises
    the plug-in; the audio thread pushes each block into a preallocated FIFO
    without allocating or locking; one shared writer thread ("Song audio file
    writer") moves the FIFO to the file.
*/
class SongAudioCapturePlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (SongAudioCapturePlugin, engine::Plugin)
public:
    static constexpr const char* xmlTypeName = "kalvo_song_audio_capture";
    static constexpr int minFifoFrames = 8;
    static constexpr int maxFifoFrames = 4194304;

    explicit SongAudioCapturePlugin (const engine::PluginCreationInfo&);
    ~SongAudioCapturePlugin() override;

    juce::String getName() const override { return "Song Audio Capture"; }
    juce::String getSelectableDescription() override { return getName(); }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    //==============================================================================
    // Message thread
    /** Opens a new file for a take; "" or the reason. fifoFrames 0 or less: two seconds. */
    juce::String startCapture (const juce::File& file, double sampleRate, int numChannels, int fifoFrames);
    /** The edit time, in seconds, at which the take begins. */
    void armCapture (double startSeconds);
    /** Ends the take and checks the file; "" when the take is good, else why it failed. */
    juce::String stopCapture();
    /** The file of the last good take, else an empty file. */
    juce::File getCapturedFile() const;
    double getCaptureSampleRate() const noexcept;
    juce::int64 getCapturedSampleCount() const noexcept;
    /** Frames the FIFO holds (its capacity), for checks. */
    int getFifoCapacity() const noexcept;
    /** The first failure's code, 0 while the take is good. */
    int getStatus() const noexcept;

    static juce::String messageForStatus (int status, bool writeFailed);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    double lastInitialisedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongAudioCapturePlugin)
};

} // namespace kalvo::song
