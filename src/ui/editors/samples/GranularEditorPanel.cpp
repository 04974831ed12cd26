/*
 * Edits a Granular node through knobs built from one table, a mode button and an envelope box,
 * with the waveform above the knobs. Values go two ways: refreshFromNode copies the node into the
 * controls without notifying, and the control callbacks write to the node and then report. Loads,
 * library waves and the randomize action go through the base class's reload, which calls back into
 * rewireNode and then nodeReloaded, so the controls show the new state before the change is
 * reported. resized and getPreferredHeight work from the same heights and the same width switch
 * and have to change together.
 */
#include "ui/editors/samples/GranularEditorPanel.h"

#include "composition/sampling/Granular.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/samples/SampleSourcePanelSupport.h"

namespace kalvo
{

namespace
{
// The first engineKnobs entries of knobSpecs go to the engine section and the next pitchKnobs to
// the pitch section. Together they must make up the table's 8 entries, or a knob is left without
// bounds or the layout runs past the array.
constexpr int engineKnobs = 3, pitchKnobs = 5, wavWidth = 52;

/** A draw turned into 0 <= r < 1 from its top 24 bits. */
float unitDraw (std::mt19937& random) { return (float) (random() >> 8) / 16777216.0f; }
} // namespace

// The index in this table is also the index in knobs, and the order decides the section: Position,
// Grain Size and Density fall into the first, the other five into the second. Moving a row moves
// its knob, and getKnob callers see the new index.
const std::array<GranularEditorPanel::KnobSpec, 8> GranularEditorPanel::knobSpecs { {
    { "Position", "position", 0.0, 1.0, 0.01, 0.5, "Playback position in the sample", "Grain Position", "Position",
      "" },
    { "Grain Size", "grainSize", 10.0, 500.0, 1.0, 80.0, "Length of each grain", "Grain Size", "Grain Size", " ms" },
    { "Density", "density", 0.5, 100.0, 0.5, 10.0, "Grains per second", "Grain Density", "Density", " Hz" },
    { "Scatter", "scatter", 0.0, 1.0, 0.01, 0.1, "Random position spread", "Grain Scatter", "Scatter", "" },
    { "Pitch", "pitch", -24.0, 24.0, 0.5, 0.0, "Grain pitch shift", "Grain Pitch", "Pitch", " st" },
    { "Pan Spread", "panSpread", 0.0, 1.0, 0.01, 0.5, "Random stereo placement", "Pan Spread", "Pan Spread", "" },
    { "Reverse", "reverseProb", 0.0, 1.0, 0.01, 0.0, "Chance a grain plays backwards", "Reverse Probability", "Reverse",
      "" },
    { "Gain", "gain", 0.0, 2.0, 0.01, 1.0, "Output level", "Gain", "Gain", "" },
} };

std::mt19937& GranularEditorPanel::random()
{
    // Seeded once, on the first call, and then shared by every panel, so opening a second editor
    // goes on with the sequence instead of starting it again.
    static std::mt19937 generator { std::random_device {}() };
    return generator;
}

GranularEditorPanel::GranularEditorPanel (CompositionNode* node) : SampleSourceEditorPanel (node, false)
{
    // The display asks for the node each time it needs it, so a change of node takes no more than
    // a repaint.
    display.nodeSource = [this] { return getGranular(); };
    addAndMakeVisible (engineSection);
    addAndMakeVisible (pitchSection);
    addAndMakeVisible (display);

    const auto* g = getGranular();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& spec = knobSpecs[i];
        knobs[i] = std::make_unique<ParamKnob> (spec.caption, spec.tooltip);
        auto& knob = *knobs[i];
        knob.setRange (spec.minimum, spec.maximum, spec.step, spec.defaultValue, spec.tooltip);
        registerParameterKnob (knob, juce::String (":") + spec.parameterId);

        // A node without this parameter leaves the knob as setRange set it up. The value goes in
        // before onValueChange is attached and without notification, so opening the editor does
        // not count as an edit.
        if (g != nullptr && g->findParameter (spec.parameterId) != nullptr)
            knob.getSlider().setValue (g->getParameterValue (spec.parameterId), juce::dontSendNotification);

        knob.getSlider().setTitle (spec.title);
        // The index is captured by value: knobChanged uses it to find both the knob and its
        // parameter id.
        knob.getSlider().onValueChange = [this, i] { knobChanged (i); };
        addAndMakeVisible (knob);
        setupSliderReadout (knob.getSlider(), spec.readout, spec.suffix, 2);
        knob.setValueReadout (true);
    }

    modeButton.setTooltip ("Toggle between free-running and MIDI-triggered grain playback");
    modeButton.setTitle ("Playback Mode");
    modeButton.onClick = [this] { toggleMode(); };
    addAndMakeVisible (modeButton);

    envelopeBox.addItem ("Hann", 1);
    envelopeBox.addItem ("Triangle", 2);
    envelopeBox.addItem ("Trapezoid", 3);
    // Item ids are the envelope type plus 1, because a JUCE combo box keeps id 0 for "nothing
    // selected": type 2 shows as id 3, Trapezoid.
    envelopeBox.setSelectedId (g != nullptr ? g->envelopeType + 1 : 1, juce::dontSendNotification);
    envelopeBox.onChange = [this] { envelopeChanged(); };
    envelopeBox.setTooltip ("Grain amplitude envelope shape");
    envelopeBox.setTitle ("Grain Envelope");
    addAndMakeVisible (envelopeBox);
    addAndMakeVisible (envelopeLabel);

    toolbar.addButton ("Load File", "Load an audio file from disk", [this] { showLoadFileDialog(); })
        .setTitle ("Load Audio File");
    // Kept because the base class opens the library menu at this button.
    libraryButton = &toolbar.addButton ("Wave Library", "Load a sample from the built-in wave library",
                                        [this] { showWaveLibraryMenu(); });
    toolbar.addSeparator();
    toolbar
        .addRandomizeButton ([this] { randomizeFromLibrary(); },
                             "Random wave from the library with randomized grain settings")
        .setTitle ("Randomize");
    addAndMakeVisible (toolbar);

    setupWavButton ("Export WAV");
    wavButton.onClick = [this] { showSaveWavDialog(); };

    refreshFromNode();
}

GranularEditorPanel::~GranularEditorPanel() = default;

Granular* GranularEditorPanel::getGranular() const { return kindCast<Granular> (getNode()); }

// With no Granular node refreshFromNode returns early, so the controls keep the values they showed
// last.
void GranularEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    display.repaint();
    refreshFromNode();
}

void GranularEditorPanel::refreshFromNode()
{
    const auto* g = getGranular();

    if (g == nullptr)
        return;

    // Sent without notification: otherwise each value shown would come back through knobChanged as
    // an edit of the node it was just read from.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (g->findParameter (knobSpecs[i].parameterId) != nullptr)
            knobs[i]->getSlider().setValue (g->getParameterValue (knobSpecs[i].parameterId),
                                            juce::dontSendNotification);

    modeButton.setButtonText (g->granularMode != 0 ? "MIDI Triggered" : "Free-Running");
    envelopeBox.setSelectedId (g->envelopeType + 1, juce::dontSendNotification);
}

//==============================================================================
void GranularEditorPanel::knobChanged (size_t index)
{
    if (auto* g = getGranular())
        g->setParameterValue (knobSpecs[index].parameterId, (float) knobs[index]->getSlider().getValue());

    // False marks a live change that makes no undo step, since a single drag sends many of these.
    report (false);
}

void GranularEditorPanel::toggleMode()
{
    auto* g = getGranular();

    if (g == nullptr)
        return;

    {
        const CompositionNode::ScopedGraphLock lock (*g); // the clock thread hands it to the plug-in
        // Any mode other than 0 goes back to 0, in line with the button text, which shows each
        // non-zero mode as MIDI Triggered.
        g->granularMode = g->granularMode == 0 ? 1 : 0;
    }

    // The lock has ended with the block above, so the callback that report runs is not called with
    // the graph locked.
    modeButton.setButtonText (g->granularMode != 0 ? "MIDI Triggered" : "Free-Running");
    report (true);
}

void GranularEditorPanel::envelopeChanged()
{
    auto* g = getGranular();

    // With nothing selected the id is 0, which would be stored as envelope type -1.
    if (g == nullptr || envelopeBox.getSelectedId() < 1)
        return;

    {
        const CompositionNode::ScopedGraphLock lock (*g);
        g->envelopeType = envelopeBox.getSelectedId() - 1;
    }

    report (true);
}

//==============================================================================
void GranularEditorPanel::rewireNode()
{
    // Called by reload once the old tracks have been released. Routing comes second because it has
    // to apply to the track that the wiring has just put in place.
    if (auto* g = getGranular(); g != nullptr && project != nullptr)
    {
        project->wireUpGranular (g); // replaces the node's track
        project->updateGranularRouting (g);
    }
}

void GranularEditorPanel::nodeReloaded()
{
    display.repaint();
    refreshFromNode();
}

bool GranularEditorPanel::loadFile (const juce::File& file)
{
    // If the node is not a Granular the loader returns false with no error text, and the status
    // then reads "no usable audio".
    return reloadFile (file, "Loaded granular audio: ",
                       [&file] (SampleSourceNode& node, juce::String& error)
                       {
                           auto* g = kindCast<Granular> (&node);
                           return g != nullptr && g->loadAudioFile (file, &error);
                       });
}

// False keeps the node's own name instead of taking the wave's.
void GranularEditorPanel::loadLibraryWave (int itemId) { reloadLibraryWave (itemId, false); }

void GranularEditorPanel::randomizeFromLibrary()
{
    const auto& library = getWaveLibrary();

    if (getGranular() == nullptr || library.empty())
        return;

    auto& generator = random();
    std::uniform_int_distribution<int> pick (0, (int) library.size() - 1);
    // Library items count from 1, so index 0 is item 1; reloadLibraryWave subtracts the 1 again.
    const auto item = pick (generator) + 1;

    // The settings are made in the callback that runs after the wave has loaded and before the
    // change is reported. An unreadable wave therefore leaves the settings alone, and wave and
    // settings together make one undo step.
    reloadLibraryWave (item, false,
                       [&generator] (SampleSourceNode& node)
                       {
                           auto* g = kindCast<Granular> (&node);

                           if (g == nullptr)
                               return;

                           // Each pair is a start and a span, not a minimum and a maximum: pitch
                           // runs from -7 up to -7 + 14 = 7, and grain size from 20 up to 300.
                           // Gain is not listed, so the output level stays as the user set it.
                           const std::pair<const char*, std::pair<float, float>> settings[] {
                               { "position", { 0.1f, 0.8f } },    { "grainSize", { 20.0f, 280.0f } },
                               { "density", { 2.0f, 38.0f } },    { "scatter", { 0.0f, 0.5f } },
                               { "pitch", { -7.0f, 14.0f } },     { "panSpread", { 0.0f, 1.0f } },
                               { "reverseProb", { 0.0f, 0.4f } },
                           };

                           for (const auto& [id, range] : settings)
                           {
                               // A draw of 0.5 gives pitch -7 + 14 * 0.5 = 0 and density 2 + 38 *
                               // 0.5 = 21. The values are not rounded to the knobs' steps.
                               const auto value = range.first + range.second * unitDraw (generator);

                               if (g->findParameter (id) != nullptr)
                                   g->setParameterValue (id, value);
                           }

                           std::uniform_int_distribution<int> envelope (0, 2);
                           // Drawn before the lock is taken, so the lock covers just the two
                           // assignments.
                           const auto shape = envelope (generator);
                           const CompositionNode::ScopedGraphLock lock (*g);
                           g->granularMode = 0;
                           g->envelopeType = shape;
                       });
}

void GranularEditorPanel::showLoadFileDialog()
{
    SampleSourceEditorPanel::showLoadFileDialog (samplepanel::audioPatterns);
}

void GranularEditorPanel::showSaveWavDialog() { showSaveWholeFileDialog(); }

//==============================================================================
int GranularEditorPanel::getPreferredHeight() const
{
    const auto w = getWidth();

    // Before the first layout there is no width to measure with, so the toolbar is measured at
    // 728, which a panel 1200 wide would give below: 1200 - 472.
    if (w <= 0)
        return 400 + std::max (toolbar.getHeightForWidth (728), rowHeight);

    // The stacked layout in resized uses 30 + 8 + 12 + 180 + 16 + 120 + 12 + 120 = 498 besides the
    // toolbar. The other 72 are for the margins and what lies outside the content bounds.
    if (w < wideWidth)
        return 570 + toolbar.getHeightForWidth (std::max (w - 32, 200));

    // 472 is the same 32 as in the narrow case plus the 424 of the control row and the 16 beside
    // it. The band is as high as the taller of toolbar and control row, and the fixed parts below
    // it take 328 of the 400.
    return 400 + std::max (toolbar.getHeightForWidth (std::max (w - 472, 200)), rowHeight);
}

void GranularEditorPanel::layoutKnobs (juce::Rectangle<int> frame, size_t first, size_t count, int maxWidth)
{
    // The top 22 pixels are left to the section's title. A frame 120 high leaves 120 - 22 - 8 = 90
    // for the knobs, which start 26 down and so end 4 above the bottom edge.
    const auto title = std::min (frame.getHeight(), 22);
    const auto height = std::max (0, frame.getHeight() - title - 8);
    const auto available = std::max (0, frame.getWidth() - 16);
    // The gaps of 4 come off before the division: a frame 436 wide has 420 available, and five
    // knobs get (420 - 16) / 5 = 80 each. In a frame too narrow for the gaps the result is
    // negative and is raised to 1.
    const auto width = juce::jlimit (1, maxWidth, (available - 4 * ((int) count - 1)) / (int) count);
    auto x = frame.getX() + 8;
    const auto right = frame.getX() + 8 + available;

    for (size_t i = first; i < first + count; ++i)
    {
        // Cut at the right edge, so in a tiny frame the last knobs shrink to zero width instead of
        // leaving the section.
        const auto w = std::max (0, std::min (width, right - x));
        knobs[i]->setBounds (x, frame.getY() + 4 + title, w, height);
        x += w + 4;
    }
}

void GranularEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8);
    // std::clamp in the two helpers below needs an upper limit of at least 0, so the height must
    // not be negative.
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    // Takes no more than is left: once the height is used up, later rows come out empty instead of
    // overlapping the earlier ones.
    const auto take = [&area] (int height) { return area.removeFromTop (std::clamp (height, 0, area.getHeight())); };
    const auto gap = [&area] (int height) { area.removeFromTop (std::clamp (height, 0, area.getHeight())); };
    juce::Rectangle<int> row, engine, pitch;

    if (getWidth() < wideWidth)
    {
        row = take (rowHeight);
        gap (8);
        toolbar.setBounds (take (toolbar.getHeightForWidth (area.getWidth())));
        gap (12);
        display.setBounds (take (180));
        gap (16);
        engine = take (120);
        gap (12);
        pitch = take (120);
    }
    else
    {
        // Toolbar and control row share this band. The 440 are the control row's 424 and the 16
        // between the two, so the toolbar is measured at the width it gets below.
        auto band = take (std::max (toolbar.getHeightForWidth (area.getWidth() - 440), rowHeight));
        const auto rowWidth = std::min (band.getWidth(), controlRowWidth);
        row = band.removeFromRight (rowWidth).withHeight (std::min (rowHeight, band.getHeight()));
        toolbar.setBounds (band.withWidth (std::max (0, band.getWidth() - 16)));
        gap (12);
        display.setBounds (take (180));
        gap (16);
        auto sections = take (120);
        // Two fifths go to the three engine knobs: of 1000 pixels the engine gets 400, the gap 12
        // and the pitch section 588.
        engine = sections.removeFromLeft (std::min (sections.getWidth(), sections.getWidth() * 2 / 5));
        sections.removeFromLeft (std::min (12, sections.getWidth()));
        pitch = sections;
    }

    // Taken from the right before the others, so a row that is too short cuts into the envelope
    // controls first and not into the WAV button. The parts need 52 + 136 + 16 + 64 + 116 = 384 of
    // the 424 in the wide layout.
    wavButton.setBounds (row.removeFromRight (std::min (wavWidth, row.getWidth())));
    modeButton.setBounds (row.removeFromLeft (std::min (136, row.getWidth())));
    row.removeFromLeft (std::min (16, row.getWidth()));
    envelopeLabel.setBounds (row.removeFromLeft (std::min (64, row.getWidth())));
    envelopeBox.setBounds (row.removeFromLeft (std::min (116, row.getWidth())));

    engineSection.setBounds (engine);
    pitchSection.setBounds (pitch);
    // The sections are only backgrounds to the knobs: the knobs are children of the panel, so they
    // are placed in the panel's coordinates inside each frame.
    layoutKnobs (engine, 0, engineKnobs, 112);
    layoutKnobs (pitch, engineKnobs, pitchKnobs, 88);
}

} // namespace kalvo
