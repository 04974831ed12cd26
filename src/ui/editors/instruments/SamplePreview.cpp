/*
 * Draws a sample's waveform and hands the previews a common thumbnail cache. setFile gives the
 * thumbnail a source, the thumbnail's change messages trigger repaints, and paint picks the
 * waveform or a hint from the length known so far. File scope holds the cache only weakly, so the
 * previews' own shared pointers decide how long it lives.
 */
#include "ui/editors/instruments/SamplePreview.h"

#include "base/RegularFileInputSource.h"
#include "ui/editors/instruments/LookColour.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

namespace
{
constexpr int sourceSamplesPerThumbnailSample = 256;

juce::SpinLock sharedCacheLock;
std::weak_ptr<MarzelEditorPanel::SamplePreview::SharedCache> sharedCacheInUse;
} // namespace

std::shared_ptr<MarzelEditorPanel::SamplePreview::SharedCache> MarzelEditorPanel::SamplePreview::acquireSharedCache()
{
    // The lock covers both the check and the publishing; otherwise two callers could each find the
    // pointer expired and create separate caches.
    const juce::SpinLock::ScopedLockType lock (sharedCacheLock);
    if (auto live = sharedCacheInUse.lock())
        return live;
    auto created = std::make_shared<SharedCache>();
    sharedCacheInUse = created;
    return created;
}

// The thumbnail works with formats and the cache by reference, so both are declared before it and
// destroyed after it.
MarzelEditorPanel::SamplePreview::SamplePreview()
    : sharedCache (acquireSharedCache()), thumbnail (sourceSamplesPerThumbnailSample, formats, sharedCache->cache)
{
    formats.registerBasicFormats();
    thumbnail.addChangeListener (this);
}

MarzelEditorPanel::SamplePreview::~SamplePreview() { thumbnail.removeChangeListener (this); }

void MarzelEditorPanel::SamplePreview::setFile (const juce::File& file)
{
    if (file == currentFile)
        return;

    currentFile = file;
    // The thumbnail takes ownership of the new source.
    if (file.existsAsFile())
        thumbnail.setSource (new RegularFileInputSource (file));
    else
        thumbnail.clear();
    repaint();
}

void MarzelEditorPanel::SamplePreview::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (
        lookColour (*this, KalvoLookAndFeel::inputBackgroundColourId, juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);

    g.setColour (lookColour (*this, KalvoLookAndFeel::hairlineColourId, juce::Label::textColourId, 0.12f));
    g.drawHorizontalLine (juce::roundToInt (bounds.getHeight() / 2.0f), 8.0f, (float) bounds.getWidth() - 8.0f);

    auto inner = bounds.reduced (12);
    const auto dim = lookColour (*this, KalvoLookAndFeel::dimTextColourId, juce::Label::textColourId, 0.65f);
    const double length = thumbnail.getTotalLength();

    if (length > 0.0)
    {
        // The footer is cut off first, so the waveform is drawn above the length text; a length of
        // 2.5 reads "2.50 s".
        const auto footer = inner.removeFromBottom (std::min (inner.getHeight(), 18));
        g.setColour (findColour (juce::Slider::thumbColourId));
        thumbnail.drawChannels (g, inner, 0.0, length, 1.0f);
        g.setFont (getCachedFont (11.0f, juce::Font::plain));
        g.setColour (dim);
        g.drawText (juce::String (length, 2) + " s", footer, juce::Justification::centredRight, false);
        return;
    }

    // Reached while the length is zero: an existing file gets the loading text, no file the hint.
    g.setFont (getCachedFont (12.0f, juce::Font::plain));
    g.setColour (dim);
    g.drawText (currentFile.existsAsFile() ? "Loading waveform..." : "Load a sample for this sound", inner,
                juce::Justification::centred, true);
}

} // namespace kalvo
