/*
 * Drives a Slicer node from the toolbar, the sensitivity slider and the waveform display, along
 * two routes. A load runs through the base class's reload helpers, with rewireNode making the
 * track again and nodeReloaded refreshing the controls. A change of slices alone goes through
 * reslice or the marker callback, which update the plug-in with publishSlices and then report the
 * edit. getSlicer casts the current node at each call and may return null, so code that uses the
 * node checks for that first. In the constructor, buildToolbar has to run before addScrubControls,
 * which dereferences the scrub button made there.
 */
#include "ui/editors/samples/SlicerEditorPanel.h"

#include "audio/samples/SlicerPlugin.h"
#include "audio/samples/TapewalkPlugin.h"
#include "composition/io/MidiExporter.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/project/KalvoProject.h"
#include "engine/Track.h"
#include "ui/FileDialogs.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/samples/SampleSourcePanelSupport.h"

namespace kalvo
{

namespace
{
constexpr float auditionVelocity = 0.8f;
} // namespace

SlicerEditorPanel::SlicerEditorPanel (CompositionNode* node) : SampleSourceEditorPanel (node, true)
{
    display.nodeSource = [this] { return getSlicer(); };
    // Slices are published on each call, so the plug-in follows the marker during a drag, while
    // only the call with released set commits the edit.
    display.onMarkersChanged = [this] (bool released)
    {
        publishSlices();
        report (released);
    };
    display.onSliceAudition = [this] (int slice, bool on) { auditionSlice (slice, on); };
    addAndMakeVisible (display);

    buildToolbar();
    addAndMakeVisible (toolbar);

    setupWavButton ("Export WAV");
    wavButton.onClick = [this] { showSaveWavDialog(); };

    addScrubControls (*scrubButton, display.onScrub, display.scrubPosition);

    sensitivitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
    sensitivitySlider.setTooltip ("Transient detection threshold used by Detect");
    sensitivitySlider.setRange (0.0, 1.0, 0.01);
    sensitivitySlider.setDoubleClickReturnValue (true, 0.5);
    sensitivitySlider.setTitle ("Detection Sensitivity");
    const auto* s = getSlicer();
    sensitivitySlider.setValue (s != nullptr ? s->transientSensitivity : 0.5, juce::dontSendNotification);
    sensitivitySlider.onValueChange = [this] { setSensitivity ((float) sensitivitySlider.getValue()); };
    setupSliderReadout (sensitivitySlider, "Sensitivity", {}, 2);
    addAndMakeVisible (sensitivitySlider);
    addAndMakeVisible (sensitivityLabel);
}

SlicerEditorPanel::~SlicerEditorPanel() = default;

void SlicerEditorPanel::buildToolbar()
{
    toolbar.addButton ("Load File", "Load an audio file from disk", [this] { showLoadFileDialog(); })
        .setTitle ("Load Audio File");
    addLibraryButtons ("Random wave from the library, re-sliced");
    toolbar.addSeparator();
    toolbar.addButton ("Detect", "Detect transients; Sensitivity sets the threshold", [this] { detectTransients(); })
        .setTitle ("Detect Transients");
    toolbar.addButton ("1/8", "Slice at straight eighths", [this] { sliceStraight (1); })
        .setTitle ("Straight 8th Slices");
    toolbar.addButton ("1/16", "Slice at straight sixteenths", [this] { sliceStraight (2); })
        .setTitle ("Straight 16th Slices");
    toolbar.addSeparator();
    toolbar.addButton ("To Waveform", "Send slices to a Waveform node", [this] { sendToWaveform(); })
        .setTitle ("Send to Waveform");
    addScrubButton();
}

Slicer* SlicerEditorPanel::getSlicer() const { return kindCast<Slicer> (getNode()); }

void SlicerEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    display.nodeChanged();

    // Set silently, because a notification would run setSensitivity and so detect transients again
    // on a node that is merely being shown.
    if (const auto* s = getSlicer())
        sensitivitySlider.setValue (s->transientSensitivity, juce::dontSendNotification);
}

//==============================================================================
void SlicerEditorPanel::rewireNode()
{
    if (auto* s = getSlicer(); s != nullptr && project != nullptr)
    {
        // Routing comes second so that it applies to the track just made.
        project->wireUpSlicer (s); // replaces the node's track
        project->updateSlicerRouting (s);
    }
}

// Passing the same node through setNode again refreshes the display and the slider from its
// reloaded contents.
void SlicerEditorPanel::nodeReloaded() { setNode (getSlicer()); }

bool SlicerEditorPanel::loadFile (const juce::File& file)
{
    return reloadFile (file, "Loaded slicer audio: ",
                       [&file] (SampleSourceNode& node, juce::String& error)
                       {
                           auto* s = kindCast<Slicer> (&node);

                           if (s == nullptr)
                               return false;

                           // The extension alone picks the loader. A REX loop returns here and
                           // keeps its own slices; running the detection below on it would replace
                           // them. Other audio is sliced only once its load has worked.
                           if (isRexFileName (file.getFileName()))
                               return s->loadRexFile (file, &error);

                           if (! s->loadAudioFile (file, &error))
                               return false;

                           s->applyTransientDetection();
                           return true;
                       });
}

void SlicerEditorPanel::loadLibraryWave (int itemId)
{
    reloadLibraryWave (itemId, true,
                       [] (SampleSourceNode& node)
                       {
                           if (auto* s = kindCast<Slicer> (&node))
                               s->applyTransientDetection();
                       });
}

void SlicerEditorPanel::showLoadFileDialog()
{
    // These patterns and isAcceptedFileName describe the same set of files, so a new type has to
    // be added to both.
    SampleSourceEditorPanel::showLoadFileDialog (juce::String (samplepanel::audioPatterns) + ";*.rex;*.rx2");
}

void SlicerEditorPanel::showSaveWavDialog() { showSaveWholeFileDialog(); }

//==============================================================================
void SlicerEditorPanel::publishSlices()
{
    auto* s = getSlicer();

    if (s == nullptr || project == nullptr)
        return;

    // The plug-in works from a snapshot, so an edit of the node is not heard until a new one is
    // handed over. Without a plug-in the edit simply stays in the node.
    if (auto* plugin = project->findSlicerPlugin (*s))
        plugin->setAudioSnapshot (s->getAudioSnapshot());
}

// The order matters: slice edits the node first, because publishSlices takes its snapshot from the
// node and the display draws the result. commit goes to report unchanged: true for a finished
// action such as Detect, false for one step of a running gesture.
template <typename Slice>
void SlicerEditorPanel::reslice (Slice&& slice, bool commit)
{
    auto* s = getSlicer();

    if (s == nullptr)
        return;

    slice (*s);
    publishSlices();
    display.repaint();
    report (commit);
}

void SlicerEditorPanel::detectTransients()
{
    reslice ([] (Slicer& s) { s.applyTransientDetection(); }, true);
}

void SlicerEditorPanel::sliceStraight (int mode)
{
    reslice ([mode] (Slicer& s) { s.applyStraightSlices (mode); }, true);
}

void SlicerEditorPanel::setSensitivity (float value)
{
    // A slider drag calls this for value after value, each time with a full detection, so the edit
    // is reported without a commit. Values outside the range are clamped: 1.3 is stored as 1.0.
    reslice (
        [value] (Slicer& s)
        {
            s.transientSensitivity = juce::jlimit (0.0f, 1.0f, value);
            s.applyTransientDetection();
        },
        false);
}

void SlicerEditorPanel::sendToWaveform()
{
    // Only the audio file is handed on, so it must exist on disk; otherwise the button does
    // nothing.
    if (const auto* s = getSlicer(); s != nullptr && s->audioFile.existsAsFile() && actions != nullptr)
        actions->convertToWaveform (s->audioFile);
}

void SlicerEditorPanel::auditionSlice (int slice, bool on)
{
    auto* s = getSlicer();

    if (s == nullptr || project == nullptr || slice < 0)
        return;

    auto* plugin = project->findSlicerPlugin (*s);

    if (plugin == nullptr)
        return;

    // A muted track would keep the slice silent. The unmuting is lasting: the note-off does not
    // mute the track again.
    if (auto* track = plugin->getOwnerTrack(); track != nullptr && track->isMuted())
    {
        track->setMute (false);
        project->getOutputRouting().applyTrackOutputRouting (track);
    }

    // Slice 0 plays note 48 and slice 3 note 51; from slice 79 on the note stays at 127, the top
    // of the MIDI range. Note-on and note-off share this calculation, so the same slice index
    // always stops the note it started.
    const auto note = juce::jlimit (0, 127, 48 + slice);
    plugin->queueMidiMessage (on ? juce::MidiMessage::noteOn (1, note, auditionVelocity)
                                 : juce::MidiMessage::noteOff (1, note));
}

bool SlicerEditorPanel::canScrub() const
{
    const auto* s = getSlicer();
    return s != nullptr && s->getAudioBuffer().getNumSamples() > 0;
}

//==============================================================================
bool SlicerEditorPanel::isRexFileName (const juce::String& path)
{
    return path.endsWithIgnoreCase (".rex") || path.endsWithIgnoreCase (".rx2");
}

bool SlicerEditorPanel::isAcceptedFileName (const juce::String& path)
{
    return samplepanel::isAudioFileName (path) || isRexFileName (path);
}

//==============================================================================
int SlicerEditorPanel::getPreferredHeight() const
{
    // Before the first layout the width is 0, so 1200 stands in and the wide layout is measured.
    const auto width = getWidth() > 0 ? getWidth() : 1200;
    // Must be the exact opposite of the narrow condition in resized, or the height would be
    // computed for the other layout.
    const auto wide = width >= wideWidth && ! scrubMode;
    const auto toolbarHeight = toolbar.getHeightForWidth (std::max (width - 32 - (wide ? 176 : 0), 200));
    // The 176 above is buttonRowWidth plus the 16 px gap beside the toolbar. At width 1200 the
    // toolbar gets 992; if it needs a height of 60, the result is 366. Narrow, the same 60 gives
    // 404, the extra 38 being the separate button row and its 8 px gap.
    return wide ? std::max (std::max (toolbarHeight, rowHeight) + 306, 336) : toolbarHeight + 344;
}

void SlicerEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    // Scrub mode forces the narrow layout even in a wide panel, since record and "WAV" fill the
    // 160 px row and would leave the scrub window slider no width.
    samplepanel::layoutToolbarAndButtons (area, toolbar, recordButton, wavButton,
                                          scrubMode ? &scrubWindowSlider : nullptr, getWidth() < wideWidth || scrubMode,
                                          buttonRowWidth, rowHeight);
    // The sensitivity row takes its height before the display does, so in a panel that is too low
    // the display shrinks first, down to nothing.
    auto bottom = area.removeFromBottom (std::min (rowHeight, area.getHeight()));
    sensitivityLabel.setBounds (bottom.removeFromLeft (std::min (88, bottom.getWidth())));
    sensitivitySlider.setBounds (bottom.removeFromLeft (std::min (380, bottom.getWidth())));
    area.removeFromBottom (std::min (12, area.getHeight()));
    display.setBounds (area);
}

} // namespace kalvo
