#pragma once

#include "ui/editors/instruments/MarzelEditorPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace kalvo
{

/** The waveform of the selected drum sampler sound with its length, or a hint
    while there is none. Every open preview shares one thumbnail cache, which
    lives as long as a preview does. Message thread, apart from the cache's
    own thread that builds the waveforms. */
class MarzelEditorPanel::SamplePreview : public juce::Component, private juce::ChangeListener
{
public:
    /** The thumbnail cache the previews share. */
    struct SharedCache
    {
        juce::AudioThumbnailCache cache { 16 };
    };

    SamplePreview();
    ~SamplePreview() override;

    /** Shows the file's waveform; a missing file (or none) clears it. Same file: nothing. */
    void setFile (const juce::File& file);
    const juce::File& getFile() const noexcept { return currentFile; }
    juce::AudioThumbnail& getThumbnail() noexcept { return thumbnail; }
    /** The cache in use (shared with every other live preview). */
    const std::shared_ptr<SharedCache>& getSharedCache() const noexcept { return sharedCache; }

    /** The live shared cache, or a new one published for the next preview. */
    static std::shared_ptr<SharedCache> acquireSharedCache();

    void paint (juce::Graphics&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

    juce::AudioFormatManager formats;
    std::shared_ptr<SharedCache> sharedCache;
    juce::AudioThumbnail thumbnail;
    juce::File currentFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePreview)
};

} // namespace kalvo
