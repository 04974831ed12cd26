#include "ui/editors/samples/WaveformEditorPanel.h"

#include "audio/samples/TapewalkPlugin.h"
#include "composition/io/MidiExporter.h"
#include "composition/sampling/Waveform.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/project/KalvoProject.h"
#include "ui/FileDialogs.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/samples/WaveformRegionExport.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

#include <random>

namespace kalvo
{

namespace
{
constexpr juce::juce_wchar recordGlyph = 0xE061;
constexpr int recordWidth = 76, wavWidth = 76, modeButtonWidth = 60;
const char* const audioPatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";

std::mt19937& libraryRandom()
{
    static std::mt19937 random { std::random_device {}() };
    return random;
}
} // namespace

WaveformEditorPanel::WaveformEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    display.nodeSource = [this] { return getWaveform(); };
    display.onRegionEdited = [this] { regionEdited(); };
    addAndMakeVisible (display);

    buildToolbar();
    addAndMakeVisible (toolbar);

    wavButton.setTooltip ("Click to save WAV; drag to a DAW or Finder to export the audio");
    wavButton.setTitle ("Save WAV");
    wavButton.onClick = [this] { showSaveWavDialog(); };
    wavButton.fileProvider = [this]
    {
        const auto* w = getWaveform();
        return w != nullptr ? MidiExporter::makeAudioExportFile (w->audioFile, w->name) : juce::File();
    };
    addAndMakeVisible (wavButton);

    recordButton.setButtonText (juce::String::charToString (recordGlyph) + " Rec");
    recordButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::record().withAlpha (0.8f));
    recordButton.setTooltip ("Hold to record input");
    recordButton.setTitle ("Record Audio");
    recordButton.addMouseListener (this, false);
    addAndMakeVisible (recordButton);

    for (size_t i = 0; i < laneStrips.size(); ++i)
    {
        laneStrips[i] = std::make_unique<WaveLaneControlStrip> ((int) i);
        laneStrips[i]->nodeSource = [this] { return getWaveform(); };
        laneStrips[i]->onChange = [this] { laneChanged(); };
        addAndMakeVisible (*laneStrips[i]);
    }

    buildScrubControls();
    refreshModeButtons();
}

WaveformEditorPanel::~WaveformEditorPanel()
{
    recordButton.removeMouseListener (this);

    // Leaving without Done drops the scrubber and any take.
    if (scrubMode && project != nullptr && getNode() != nullptr)
        project->removeTapewalkPlugin (getNode());
}

void WaveformEditorPanel::buildToolbar()
{
    auto& load = toolbar.addButton ("Load File", "Load an audio file from disk", [this] { showLoadFileDialog(); });
    load.setTitle ("Load Audio File");
    libraryButton = &toolbar.addButton ("Wave Library", "Load a sample from the built-in wave library",
                                        [this] { showWaveLibraryMenu(); });
    // Downloading from the web is not offered: the button stays, disabled, and says so.
    downloadButton = &toolbar.addButton ("YT", "Downloading audio from a web link is not available", [] {});
    downloadButton->setTitle ("Download from URL");
    downloadButton->setEnabled (false);
    toolbar.addRandomizeButton ([this] { loadRandomLibraryWave(); }, "Random wave from the library");
    toolbar.addSeparator();
    toolbar.addButton ("Reset", "Reset the loop region", [this] { resetRegions(); });
    toolbar.addButton ("/2", "Halve the loop length", [this] { halveLength(); }).setTitle ("Halve Duration");
    toolbar.addButton ("x2", "Double the loop length", [this] { doubleLength(); }).setTitle ("Double Duration");
    stretchButton = &toolbar.addButton (
        "Repitch", "Repitch playback to the project tempo", [this] { toggleStretch(); }, modeButtonWidth);
    stretchButton->setTitle ("Stretch Mode");
    toolbar.addSeparator();
    routingButton = &toolbar.addButton (
        "Merged", "Toggle merged or per-lane output routing", [this] { toggleRouting(); }, modeButtonWidth);
    routingButton->setTitle ("Toggle Routing View");
    toolbar.addButton ("To Slicer", "Send this audio to a Slicer node", [this] { convertToSlicer(); })
        .setTitle ("Convert to Slicer");
    scrubButton = &toolbar.addButton ("Tapewalk", "Scrub the waveform with the mouse", [this] { toggleScrubMode(); });
    scrubButton->setTitle ("Tapewalk Audio Scrubber");
}

void WaveformEditorPanel::buildScrubControls()
{
    scrubWindowSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    scrubWindowSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, 20);
    scrubWindowSlider.setRange (10.0, 500.0, 1.0);
    scrubWindowSlider.setValue (100.0, juce::dontSendNotification);
    scrubWindowSlider.setDoubleClickReturnValue (true, 100.0);
    scrubWindowSlider.setTextValueSuffix (" ms");
    scrubWindowSlider.setTitle ("Tapewalk Window Size");
    scrubWindowSlider.onValueChange = [this]
    {
        if (auto* scrubber = findScrubber())
            scrubber->grainLengthMs.store ((float) scrubWindowSlider.getValue(), std::memory_order_relaxed);
    };
    addChildComponent (scrubWindowSlider);

    display.onScrub = [this] (double position, double height, bool down) { scrubTo (position, height, down); };
    display.scrubPosition = [this]
    {
        const auto* scrubber = findScrubber();
        return scrubber != nullptr ? scrubber->playhead.load (std::memory_order_relaxed) : 0.0f;
    };
}

TapewalkPlugin* WaveformEditorPanel::findScrubber() const
{
    const auto* node = getNode();
    return project != nullptr && node != nullptr ? dynamic_cast<TapewalkPlugin*> (project->getTapewalkPlugin (node))
                                                 : nullptr;
}

void WaveformEditorPanel::scrubTo (double position, double height, bool down)
{
    if (auto* scrubber = findScrubber())
    {
        scrubber->target.store (position, std::memory_order_relaxed);
        scrubber->rate.store (TapewalkPlugin::rateForPointerHeight (height), std::memory_order_relaxed);
        scrubber->scrubbing.store (down, std::memory_order_relaxed);
    }
}

void WaveformEditorPanel::toggleScrubMode()
{
    auto* w = getWaveform();

    if (! scrubMode)
    {
        if (w == nullptr || project == nullptr || ! w->audioFile.existsAsFile())
            return;

        scrubMode = true;
        display.setScrubMode (true);
        project->ensureTapewalkPlugin (w);

        // The scrubber plays the node's file and records into a fresh take.
        if (auto* scrubber = findScrubber())
        {
            scrubber->loadFromFile (w->audioFile);
            const auto rate = project->getEngine().getDeviceManager().getSampleRate();
            scrubber->prepareRecordBuffer (rate > 0.0 ? rate : w->audioSampleRate);
            scrubber->grainLengthMs.store ((float) scrubWindowSlider.getValue(), std::memory_order_relaxed);
        }

        scrubButton->setButtonText ("Done");
        scrubButton->setColour (juce::TextButton::buttonColourId, KalvoTheme::record().withAlpha (0.7f));
    }
    else
    {
        if (auto* scrubber = findScrubber(); scrubber != nullptr && scrubber->getRecordPosition() > 0)
            commitScrubTake();

        scrubMode = false;
        display.setScrubMode (false);

        if (project != nullptr && getNode() != nullptr)
            project->removeTapewalkPlugin (getNode());

        scrubButton->setButtonText ("Tapewalk");
        scrubButton->removeColour (juce::TextButton::buttonColourId);
    }

    scrubWindowSlider.setVisible (scrubMode);
    resized();

    if (onLayoutChanged)
        onLayoutChanged();
}

bool WaveformEditorPanel::commitScrubTake()
{
    auto* scrubber = findScrubber();

    if (scrubber == nullptr || getWaveform() == nullptr)
        return false;

    scrubber->scrubbing.store (false, std::memory_order_relaxed); // it records only while scrubbing
    const auto& recorded = scrubber->getRecordBuffer();
    const auto count = std::min (scrubber->getRecordPosition(), recorded.getNumSamples());

    if (count <= 0 || recorded.getNumChannels() <= 0)
        return false;

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kalvo_tapewalk_" + juce::Uuid().toString() + ".wav");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);

        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), scrubber->getRecordSampleRate(), (unsigned int) recorded.getNumChannels(), 16, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (recorded, 0, count))
            return false;
    }

    return loadFile (file);
}

Waveform* WaveformEditorPanel::getWaveform() const { return dynamic_cast<Waveform*> (getNode()); }

void WaveformEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    display.nodeChanged();

    if (getWaveform() != nullptr)
        refreshModeButtons();
}

void WaveformEditorPanel::releaseTracks()
{
    if (onBeforeReload)
        onBeforeReload();

    if (actions != nullptr)
        actions->releaseNodeTracks (getNodeId());
}

void WaveformEditorPanel::report (bool commit)
{
    if (onNodeChanged)
        onNodeChanged (commit);
}

void WaveformEditorPanel::status (const juce::String& text)
{
    if (onStatusMessage)
        onStatusMessage (text);
}

//==============================================================================
template <typename Load>
bool WaveformEditorPanel::reload (Load&& load)
{
    auto* w = getWaveform();

    if (w == nullptr)
        return false;

    // Clock and audio threads stay off the tracks that are about to go.
    const auto wasPlaying = project != nullptr && project->isPlaying();

    if (project != nullptr)
        project->stop();

    // A load that fails leaves the node, its tracks and the history as they were.
    if (! load (*w))
    {
        if (wasPlaying && project != nullptr)
            project->play();
        return false;
    }

    releaseTracks();

    if (project != nullptr)
    {
        project->removeWaveformTracks (*w);
        project->wireUpWaveform (w);
        project->updateWaveformRouting (w);
    }

    if (actions != nullptr)
        actions->nodeTracksRebuilt (w->getId());

    refreshTitle();
    display.nodeChanged();
    refreshModeButtons();

    if (wasPlaying && project != nullptr)
        project->play();

    report (true);
    return true;
}

bool WaveformEditorPanel::loadFile (const juce::File& file)
{
    juce::String error;
    const auto loaded = reload ([&] (Waveform& w) { return w.loadAudioFile (file, &error); });

    if (loaded)
        status ("Loaded audio: " + file.getFileNameWithoutExtension());
    else if (getWaveform() != nullptr)
        status ("Could not load " + file.getFileName() + ": " + (error.isNotEmpty() ? error : "no usable audio"));

    return loaded;
}

void WaveformEditorPanel::loadLibraryWave (int itemId)
{
    const auto& library = getWaveLibrary();

    if (itemId < 1 || itemId > (int) library.size())
        return;

    const auto& entry = library[(size_t) itemId - 1];
    reload (
        [&entry] (Waveform& w)
        {
            w.loadLibraryWave (entry);
            w.presetWaveId = entry.id;
            w.setName (entry.displayName);

            if (w.changeCounter != nullptr)
                w.changeCounter->fetch_add (1);
            return true;
        });
}

void WaveformEditorPanel::loadRandomLibraryWave()
{
    const auto& library = getWaveLibrary();

    if (library.empty())
        return;

    std::uniform_int_distribution<int> pick (0, (int) library.size() - 1);
    loadLibraryWave (pick (libraryRandom()) + 1);
}

void WaveformEditorPanel::showLoadFileDialog()
{
    dialogs::launchOpenDialog (
        "Load Audio File", {}, audioPatterns,
        [safe = juce::WeakReference<WaveformEditorPanel> (this)] (const dialogs::PickedFile& picked)
        {
            if (safe != nullptr)
                safe->loadFile (picked.file);
        });
}

void WaveformEditorPanel::showSaveWavDialog()
{
    const auto* w = getWaveform();

    if (w == nullptr || ! w->audioFile.existsAsFile())
        return;

    const auto suggested = (w->name.isEmpty() ? juce::String ("export") : w->name) + ".wav";
    dialogs::launchSaveDialog ("Save WAV File",
                               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (suggested),
                               "*.wav",
                               [safe = juce::WeakReference<WaveformEditorPanel> (this)] (const juce::File& target)
                               {
                                   if (safe == nullptr || target == juce::File())
                                       return;

                                   const auto* node = safe->getWaveform();
                                   const auto written = node != nullptr && writeRegionAsWav (*node, target);
                                   safe->status (written ? "Saved WAV: " + target.getFileName()
                                                         : "Could not save WAV: " + target.getFullPathName());
                               });
}

void WaveformEditorPanel::showWaveLibraryMenu()
{
    juce::PopupMenu menu;
    const auto& library = getWaveLibrary();

    for (size_t i = 0; i < library.size(); ++i)
        menu.addItem ((int) i + 1, library[i].displayName);

    menu.showMenuAsync (popupOptionsFor (libraryButton),
                        [safe = juce::WeakReference<WaveformEditorPanel> (this)] (int id)
                        {
                            if (safe != nullptr)
                                safe->loadLibraryWave (id);
                        });
}

//==============================================================================
void WaveformEditorPanel::resetRegions()
{
    auto* w = getWaveform();

    if (w == nullptr)
        return;

    {
        const CompositionNode::ScopedGraphLock lock (*w);
        w->sampleStart = 0.0;
        w->sampleEnd = -1.0;
        w->loopStart = 0.0;
        w->loopEnd = -1.0;
    }

    if (project != nullptr)
        project->updateWaveformClips (w);

    display.repaint();
    report (true);
}

void WaveformEditorPanel::halveLength()
{
    if (auto* w = getWaveform())
    {
        {
            const CompositionNode::ScopedGraphLock lock (*w);
            w->length = std::max (w->length * 0.5, 1.0);
        }
        regionEdited();
    }
}

void WaveformEditorPanel::doubleLength()
{
    if (auto* w = getWaveform())
    {
        {
            const CompositionNode::ScopedGraphLock lock (*w);
            w->length *= 2.0;
        }
        regionEdited();
    }
}

void WaveformEditorPanel::toggleStretch()
{
    if (auto* w = getWaveform())
    {
        w->timeStretchMode = w->timeStretchMode == 1 ? 0 : 1;
        refreshModeButtons();
        regionEdited();
    }
}

void WaveformEditorPanel::toggleRouting()
{
    if (auto* w = getWaveform())
    {
        w->outputRouting = w->outputRouting != 0 ? 0 : 1;
        refreshModeButtons();
        releaseTracks();

        if (actions != nullptr)
        {
            actions->rewireWaveform (w->getId());
            actions->nodeTracksRebuilt (w->getId());
            actions->nodeOutputsChanged (w->getId());
        }
        else if (project != nullptr)
        {
            project->wireUpWaveform (w);
            project->updateWaveformRouting (w);
        }

        report (true);
    }
}

void WaveformEditorPanel::convertToSlicer()
{
    if (const auto* w = getWaveform(); w != nullptr && w->audioFile.existsAsFile() && actions != nullptr)
        actions->convertToSlicer (w->audioFile);
}

void WaveformEditorPanel::refreshModeButtons()
{
    const auto* w = getWaveform();

    if (w == nullptr)
        return;

    routingButton->setButtonText (w->outputRouting != 0 ? "Per-Lane" : "Merged");
    stretchButton->setButtonText (w->timeStretchMode == 1 ? "Stretch" : "Repitch");

    for (auto& strip : laneStrips)
        strip->refreshFromNode();
}

void WaveformEditorPanel::setRecordingActive (bool active)
{
    recordButton.setToggleState (active, juce::dontSendNotification);
    recordButton.setColour (juce::TextButton::buttonOnColourId,
                            active ? KalvoTheme::record() : KalvoTheme::record().withAlpha (0.8f));
}

/** A finished edit of the regions or the length: the lanes' clips follow, one undo step. */
void WaveformEditorPanel::regionEdited()
{
    if (auto* w = getWaveform(); w != nullptr && project != nullptr)
        project->updateWaveformClips (w);

    display.repaint();
    report (true);
}

void WaveformEditorPanel::laneChanged()
{
    if (auto* w = getWaveform(); w != nullptr && project != nullptr)
        project->updateWaveformClips (w);

    report (false);
    display.repaint();
}

//==============================================================================
bool WaveformEditorPanel::isAudioFileName (const juce::String& path)
{
    for (const auto* extension : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
        if (path.endsWithIgnoreCase (extension))
            return true;
    return false;
}

bool WaveformEditorPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (isAudioFileName (f))
            return true;
    return false;
}

void WaveformEditorPanel::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& f : files)
    {
        if (isAudioFileName (f))
        {
            loadFile (juce::File (f));
            return;
        }
    }
}

void WaveformEditorPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &recordButton)
    {
        if (actions != nullptr && getWaveform() != nullptr)
            actions->setAudioRecording (getNodeId(), true);
        return;
    }

    NodeEditorPanel::mouseDown (e);
}

void WaveformEditorPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &recordButton)
    {
        if (actions != nullptr && getWaveform() != nullptr)
            actions->setAudioRecording (getNodeId(), false);
        return;
    }

    NodeEditorPanel::mouseUp (e);
}

//==============================================================================
int WaveformEditorPanel::getPreferredHeight() const
{
    const auto width = getWidth() > 0 ? getWidth() : 1200;
    const auto wide = width >= wideWidth && ! scrubMode;
    const auto toolbarHeight = toolbar.getHeightForWidth (std::max (width - 32 - (wide ? 176 : 0), 200));
    return wide ? std::max (toolbarHeight, rowHeight) + 388 : toolbarHeight + 426;
}

void WaveformEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    juce::Rectangle<int> row;

    if (getWidth() < wideWidth || scrubMode)
    {
        toolbar.setBounds (
            area.removeFromTop (std::min (area.getHeight(), toolbar.getHeightForWidth (area.getWidth()))));
        area.removeFromTop (std::min (8, area.getHeight()));
        row = area.removeFromTop (std::min (rowHeight, area.getHeight()));
    }
    else
    {
        auto firstLine = area;
        row = firstLine.removeFromRight (std::min (buttonRowWidth, area.getWidth()))
                  .withHeight (std::min (rowHeight, area.getHeight()));
        const auto toolbarHeight = juce::jlimit (std::min (rowHeight, area.getHeight()), area.getHeight(),
                                                 toolbar.getHeightForWidth (area.getWidth() - buttonRowWidth - 16));
        toolbar.setBounds (
            area.withWidth (std::max (0, area.getWidth() - buttonRowWidth - 16)).withHeight (toolbarHeight));
        area.removeFromTop (toolbarHeight);
    }

    recordButton.setBounds (row.removeFromRight (std::min (recordWidth, row.getWidth())));
    row.removeFromRight (std::min (8, row.getWidth()));
    wavButton.setBounds (row.removeFromRight (std::min (wavWidth, row.getWidth())));

    if (scrubMode)
        scrubWindowSlider.setBounds (row.withWidth (std::min (160, row.getWidth())));

    area.removeFromTop (std::min (12, area.getHeight()));
    auto lanes = area.removeFromBottom (std::min (laneHeight * (int) laneStrips.size(), area.getHeight()));

    for (auto& strip : laneStrips)
        strip->setBounds (lanes.removeFromTop (std::min (laneHeight, lanes.getHeight())));

    area.removeFromBottom (std::min (16, area.getHeight()));
    display.setBounds (area);
}

} // namespace kalvo
