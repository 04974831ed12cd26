/*
 * Free functions the sample editors use for file names, the wave library, the record button, the
 * panel's top rows and the Tapewalk scrubber. They keep no state of their own: the caller passes
 * in the widgets, project, node and random generator. Scrub gestures reach the plug-in through
 * atomics that scrubTo writes, and a take ends in writeScrubTake, which turns the plug-in's record
 * buffer into a temporary WAV file. Menu ids and random ids both count from 1, leaving 0 to mean
 * no choice.
 */
#include "ui/editors/samples/SampleSourcePanelSupport.h"

#include "audio/samples/TapewalkPlugin.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/project/KalvoProject.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo::samplepanel
{

namespace
{
constexpr juce::juce_wchar recordGlyph = 0xE061;
}

const char* const audioPatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";

bool isAudioFileName (const juce::String& path)
{
    // Keep this list in step with audioPatterns: that one is a wildcard filter, this one tests a
    // name, ignoring case, so "LOOP.WAV" passes.
    for (const auto* extension : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
        if (path.endsWithIgnoreCase (extension))
            return true;
    return false;
}

juce::String firstAccepted (const juce::StringArray& paths, const std::function<bool (const juce::String&)>& accepted)
{
    for (const auto& path : paths)
        if (accepted (path))
            return path;
    return {};
}

void showWaveLibraryMenu (juce::Component* anchor, std::function<void (int)> onResult)
{
    juce::PopupMenu menu;
    const auto& library = getWaveLibrary();

    // Ids start at 1 because PopupMenu reports 0 when it is closed without a choice.
    for (size_t i = 0; i < library.size(); ++i)
        menu.addItem ((int) i + 1, library[i].displayName);

    menu.showMenuAsync (popupOptionsFor (anchor), std::move (onResult));
}

int randomLibraryItem (std::mt19937& random)
{
    const auto& library = getWaveLibrary();

    // Guards the distribution below, which is undefined for an upper bound of -1. With 5 waves it
    // draws 0 to 4 and returns ids 1 to 5.
    if (library.empty())
        return 0;

    std::uniform_int_distribution<int> pick (0, (int) library.size() - 1);
    return pick (random) + 1;
}

void setupRecordButton (juce::TextButton& button)
{
    button.setButtonText (juce::String::charToString (recordGlyph) + " Rec");
    button.setTooltip ("Hold to record input");
    button.setTitle ("Record Audio");
    showRecordingActive (button, false);
}

void showRecordingActive (juce::TextButton& button, bool active)
{
    button.setToggleState (active, juce::dontSendNotification);
    button.setColour (juce::TextButton::buttonOnColourId,
                      active ? KalvoTheme::record() : KalvoTheme::record().withAlpha (0.8f));
}

TapewalkPlugin* findScrubber (KalvoProject* project, const CompositionNode* node)
{
    return project != nullptr && node != nullptr ? kindCast<TapewalkPlugin> (project->getTapewalkPlugin (node))
                                                 : nullptr;
}

void scrubTo (TapewalkPlugin* scrubber, double position, double height, bool down)
{
    if (scrubber != nullptr)
    {
        // Three separate relaxed stores: a reader may see the new target together with the
        // previous rate, so none of them signals that the others have arrived.
        scrubber->target.store (position, std::memory_order_relaxed);
        scrubber->rate.store (TapewalkPlugin::rateForPointerHeight (height), std::memory_order_relaxed);
        scrubber->scrubbing.store (down, std::memory_order_relaxed);
    }
}

void setupScrubWindowSlider (juce::Slider& slider, std::function<TapewalkPlugin*()> scrubber)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, 20);
    slider.setRange (10.0, 500.0, 1.0);
    slider.setValue (100.0, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, 100.0);
    slider.setTextValueSuffix (" ms");
    slider.setTitle ("Tapewalk Window Size");
    // Assigned after the silent setValue, so setup writes nothing to a scrubber. The scrubber is
    // looked up at each change rather than stored, so the slider follows a replaced plug-in and
    // does nothing when there is none.
    slider.onValueChange = [&slider, scrubber = std::move (scrubber)]
    {
        if (auto* s = scrubber())
            s->grainLengthMs.store ((float) slider.getValue(), std::memory_order_relaxed);
    };
}

void showScrubButtonActive (juce::TextButton& button, bool active)
{
    button.setButtonText (active ? "Done" : "Tapewalk");

    if (active)
        button.setColour (juce::TextButton::buttonColourId, KalvoTheme::record().withAlpha (0.7f));
    else
        button.removeColour (juce::TextButton::buttonColourId);
}

void layoutToolbarAndButtons (juce::Rectangle<int>& area, EditorToolbar& toolbar, juce::Component& record,
                              juce::Component& wav, juce::Component* scrubWindow, bool narrow, int rowWidth,
                              int rowHeight)
{
    constexpr int recordWidth = 76, wavWidth = 76;
    juce::Rectangle<int> row;

    if (narrow)
    {
        toolbar.setBounds (
            area.removeFromTop (std::min (area.getHeight(), toolbar.getHeightForWidth (area.getWidth()))));
        area.removeFromTop (std::min (8, area.getHeight()));
        row = area.removeFromTop (std::min (rowHeight, area.getHeight()));
    }
    else
    {
        auto firstLine = area;
        row = firstLine.removeFromRight (std::min (rowWidth, area.getWidth()))
                  .withHeight (std::min (rowHeight, area.getHeight()));
        // At least as tall as the button row, so the content below clears both. In an area of 1000
        // by 400 with rowWidth 160 and rowHeight 30, the toolbar is 824 wide; if it needs a height
        // of 60, the area loses 60 here and 12 at the end, leaving 328.
        const auto toolbarHeight = juce::jlimit (std::min (rowHeight, area.getHeight()), area.getHeight(),
                                                 toolbar.getHeightForWidth (area.getWidth() - rowWidth - 16));
        toolbar.setBounds (area.withWidth (std::max (0, area.getWidth() - rowWidth - 16)).withHeight (toolbarHeight));
        area.removeFromTop (toolbarHeight);
    }

    // The row fills from the right: 76 + 8 + 76 uses up 160, so the scrub window slider gets a
    // width only in a wider row.
    record.setBounds (row.removeFromRight (std::min (recordWidth, row.getWidth())));
    row.removeFromRight (std::min (8, row.getWidth()));
    wav.setBounds (row.removeFromRight (std::min (wavWidth, row.getWidth())));

    if (scrubWindow != nullptr)
        scrubWindow->setBounds (row.withWidth (std::min (160, row.getWidth())));

    area.removeFromTop (std::min (12, area.getHeight()));
}

juce::File writeScrubTake (TapewalkPlugin& scrubber)
{
    const auto frames = scrubber.finishRecording();
    const auto& recorded = scrubber.getRecordBuffer();
    const auto count = std::min (frames, recorded.getNumSamples());

    if (count <= 0 || recorded.getNumChannels() <= 0)
        return {};

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kalvo_tapewalk_" + juce::Uuid().toString() + ".wav");
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);

    if (! stream->openedOk())
        return {};

    juce::WavAudioFormat wav;
    // The writer takes over the stream only on success, so the unique_ptr keeps it until the null
    // check has passed; releasing it sooner would leak it on failure.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), scrubber.getRecordSampleRate(), (unsigned int) recorded.getNumChannels(), 16, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (recorded, 0, count))
    {
        // Closes the file first, since some platforms refuse to delete an open one.
        writer.reset();
        file.deleteFile();
        return {};
    }

    // The writer is destroyed as the function returns, which completes the WAV header before the
    // caller opens the file.
    return file;
}

} // namespace kalvo::samplepanel
