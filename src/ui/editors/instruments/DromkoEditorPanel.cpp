/*
 * Edits a drum plug-in one channel at a time, with a single set of knobs that is reloaded for
 * whichever channel is selected. A control change goes through pushChannelToPlugin, which writes
 * the whole selected channel; refreshChannelControls goes the other way and sets the controls
 * silently. Both depend on selectedChannel, so a switch has to push before that index moves and
 * refresh after it. Values with an automatable parameter travel through it, the rest straight into
 * the channel's atomic fields. The layout folds in two stages as the panel narrows, and
 * getPreferredHeight has to follow the same breakpoints as resized.
 */
#include "ui/editors/instruments/DromkoEditorPanel.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "composition/plugins/PluginNode.h"
#include "ui/editors/instruments/DrumShape.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
using Channel = DromkoPlugin::Channel;

// lowerRowPitch is lowerSectionHeight plus gap, 104 + 12 = 116. getPreferredHeight holds sums of
// these heights as plain numbers, so a change here has to be carried over there.
constexpr int gap = 12, inset = 8, sectionTop = 26, buttonHeight = 32, buttonRowPitch = 36;
constexpr int upperBandHeight = 228, lowerSectionHeight = 104, lowerRowPitch = 116, lowerKnobHeight = 74;
constexpr int shapeHeight = 92, boxHeight = 26;
constexpr int wideWidth = 800, widestWidth = 1100;
// Highest stored wave shape, counted from zero. It has to agree with the four entries of waveBox
// and with the range randomize draws from.
constexpr int maxWaveShape = 3;

// The position in this array is the index applyKit hands to applyDromkoKitPreset, so reordering
// the names would make the menu load a different kit from the one it shows.
const char* const kitNames[] = { "Default Kit", "808 Classic", "909 Analog", "Minimal Techno",
                                 "Industrial",  "Lo-Fi",       "Trap",       "Electro" };
constexpr int numKits = (int) std::size (kitNames);

// Channels count from 0 in the code and from 1 in the ids: channel 0 with "Tune" gives "ch1Tune".
juce::String parameterId (int channel, const char* suffix) { return "ch" + juce::String (channel + 1) + suffix; }

/** Through the parameter when the plug-in has one of that id, else into the field. */
void writeValue (DromkoPlugin& plugin, const juce::String& id, std::atomic<float>& field, float value)
{
    // With a parameter present the field is not written here. The relaxed store in the other
    // branch gives no ordering between fields, so a reader on another thread must not rely on
    // seeing a channel's values change together.
    if (auto parameter = plugin.getAutomatableParameterByID (id))
        parameter->setParameter (value, juce::sendNotification);
    else
        field.store (value, std::memory_order_relaxed);
}

// Mirrors writeValue: the parameter is asked first and the field is the fallback, so a control
// reads back from the place it was written to.
float readValue (DromkoPlugin& plugin, const juce::String& id, const std::atomic<float>& field)
{
    if (auto parameter = plugin.getAutomatableParameterByID (id))
        return parameter->getCurrentValue();
    return field.load (std::memory_order_relaxed);
}

// Unlike writeValue this has no fallback: without a parameter of that id the value is dropped and
// the field stays as it was.
void setParameterOnly (DromkoPlugin& plugin, const juce::String& id, float value)
{
    if (auto parameter = plugin.getAutomatableParameterByID (id))
        parameter->setParameter (value, juce::sendNotification);
}
} // namespace

// Each channelKnobs row ties a knob to a Channel field by member pointer, which lets push and
// refresh share one table. The third entry is the parameter id's suffix; a null there means the
// value lives in the field alone. A new channel knob needs a row here as well as its setup entry,
// or it is neither loaded nor stored.
DromkoEditorPanel::DromkoEditorPanel (CompositionNode* node)
    : InstrumentEditorPanel (node, builtInPortrait ("dromko", "Dromko instrument portrait")),
      ampShape (std::make_unique<DrumShape>()),
      pitchShape (std::make_unique<DrumShape>()), channelKnobs { {
                                                      { &tuneKnob, &Channel::tune, "Tune" },
                                                      { &sweepKnob, &Channel::pitchDecay, nullptr },
                                                      { &noiseLevelKnob, &Channel::noiseLevel, nullptr },
                                                      { &noiseColorKnob, &Channel::noiseColor, nullptr },
                                                      { &attackKnob, &Channel::attack, nullptr },
                                                      { &holdKnob, &Channel::hold, nullptr },
                                                      { &decayKnob, &Channel::decay, nullptr },
                                                      { &cutoffKnob, &Channel::filterCutoff, nullptr },
                                                      { &resoKnob, &Channel::filterReso, nullptr },
                                                      { &driveKnob, &Channel::drive, nullptr },
                                                      { &channelLevelKnob, &Channel::level, "Level" },
                                                      { &channelPanKnob, &Channel::pan, "Pan" },
                                                  } }
{
    setupControls();
    finishSetup();
}

// Defaulted here, where DrumShape is a complete type, as deleting the two owned shapes requires.
DromkoEditorPanel::~DromkoEditorPanel() = default;

// Looked up on each call instead of being kept, so no plug-in pointer is held between events. The
// result may be null, and callers test it before use.
DromkoPlugin* DromkoEditorPanel::getDromkoPlugin() const
{
    const auto* node = getPluginNode();
    return node != nullptr ? kindCast<DromkoPlugin> (node->getPlugin()) : nullptr;
}

void DromkoEditorPanel::setupControls()
{
    for (auto* section : sections)
        addAndMakeVisible (*section);
    addAndMakeVisible (*ampShape);
    addAndMakeVisible (*pitchShape);

    for (int i = 0; i < numChannels; ++i)
    {
        auto& button = channelButtons[(size_t) i];
        button.setButtonText ("Ch " + juce::String (i + 1));
        // Clicking must not flip the button by itself: selectChannel sets the toggle states so
        // that exactly one channel is lit, even when the lit one is clicked again.
        button.setClickingTogglesState (false);
        setButtonRole (button, KalvoLookAndFeel::tab);
        button.setColour (juce::TextButton::buttonColourId, KalvoTheme::surface().brighter (0.05f));
        button.setTitle ("Channel " + juce::String (i + 1));
        button.onClick = [this, i] { selectChannel (i); };
        addAndMakeVisible (button);
    }

    // Item ids start at 1 because a combo box reports 0 for no selection. The stored shape is the
    // id minus one, so "Saw" has id 3 and is stored as 2.
    waveBox.addItemList ({ "Sine", "Tri", "Saw", "Square" }, 1);
    waveBox.setTitle ("Oscillator Waveform");
    waveBox.onChange = [this] { pushChannelToPlugin(); };
    addAndMakeVisible (waveBox);

    const KnobSetup setups[] = {
        { tuneKnob, -24, 24, 0.1, 0, 0, " st", "Oscillator Tune", "Tune", 1 },
        { sweepKnob, 0.001, 1, 0.001, 0.05, 0.08, " s", "Pitch Decay", "Pitch Decay", 2 },
        { noiseLevelKnob, 0, 1, 0.01, 0, 0, "", "Noise Level", "Noise Level", 2 },
        { noiseColorKnob, 200, 16000, 1, 4000, 3000, " Hz", "Noise Color", "Noise Color", 0 },
        { attackKnob, 0, 0.1, 0.001, 0.001, 0, " s", "Attack", "Attack", 2 },
        { holdKnob, 0, 0.5, 0.001, 0, 0, " s", "Hold", "Hold", 2 },
        { decayKnob, 0.01, 5, 0.01, 0.3, 0.3, " s", "Decay", "Decay", 2 },
        { cutoffKnob, 20, 20000, 1, 8000, 2000, " Hz", "Filter Cutoff", "Cutoff", 0 },
        { resoKnob, 0, 1, 0.01, 0, 0, "", "Filter Resonance", "Resonance", 2 },
        { driveKnob, 0, 1, 0.01, 0, 0, "", "Drive", "Drive", 2 },
        { channelLevelKnob, 0, 1, 0.01, 0.7, 0, "", "Channel Level", "Ch Level", 2 },
        { channelPanKnob, -1, 1, 0.01, 0, 0, "", "Channel Pan", "Ch Pan", 2 },
    };
    const KnobSetup master[] = { { masterKnob, 0, 1, 0.01, 0.7, 0, "", "Master Level", "Master Level", 2 } };

    // One callback serves the twelve channel knobs, since a push writes the complete channel
    // whichever knob moved.
    setupKnobs (setups, [this] { pushChannelToPlugin(); });
    // The master level belongs to no channel, so it has its own callback and does not pass through
    // pushChannelToPlugin.
    setupKnobs (master,
                [this]
                {
                    if (auto* plugin = getDromkoPlugin())
                        writeValue (*plugin, "masterLevel", plugin->masterLevel,
                                    (float) masterKnob.getSlider().getValue());
                    if (onNodeChanged)
                        onNodeChanged (false);
                });
    for (const auto& s : setups)
        addAndMakeVisible (s.knob);
    addAndMakeVisible (masterKnob);

    setupOutputKnobs ({}, {});
    setupHeaderButtons (true);
}

ParamKnob* DromkoEditorPanel::findKnob (const juce::String& title)
{
    return findKnobTitled ({ &tuneKnob, &sweepKnob, &noiseLevelKnob, &noiseColorKnob, &attackKnob, &holdKnob,
                             &decayKnob, &cutoffKnob, &resoKnob, &driveKnob, &channelLevelKnob, &channelPanKnob,
                             &masterKnob },
                           title);
}

// Sets channel 0 directly instead of calling selectChannel. The new node is already bound at that
// point, so with channel 3 selected, selectChannel (0) would first push the old node's control
// values into channel 3 of the new plug-in.
void DromkoEditorPanel::setNode (CompositionNode* node)
{
    bindNode (node);
    showChannelNames();
    selectedChannel = 0;
    for (int i = 0; i < numChannels; ++i)
        channelButtons[(size_t) i].setToggleState (i == 0, juce::dontSendNotification);
    registerKnobs();
    refreshChannelControls();
    updateShapes();
}

void DromkoEditorPanel::showChannelNames()
{
    auto* plugin = getDromkoPlugin();
    for (int i = 0; i < numChannels; ++i)
        channelButtons[(size_t) i].setButtonText (plugin != nullptr ? plugin->channels[(size_t) i].name
                                                                    : "Ch " + juce::String (i + 1));
}

void DromkoEditorPanel::selectChannel (int c)
{
    if (! juce::isPositiveAndBelow (c, numChannels))
        return;

    // Has to run while selectedChannel still names the channel the controls belong to. Choosing
    // the same channel again skips the push, so the controls are reloaded from the plug-in instead
    // of overwriting it.
    if (c != selectedChannel)
        pushChannelToPlugin();

    selectedChannel = c;
    for (int i = 0; i < numChannels; ++i)
        channelButtons[(size_t) i].setToggleState (i == c, juce::dontSendNotification);
    registerKnobs();
    refreshChannelControls();
    updateShapes();
}

// Stores the controls into the selected channel, including those that did not move. The controls
// must therefore already show that channel; after a change made directly in the plug-in,
// refreshChannelControls has to run before the next push or the old values go back in.
void DromkoEditorPanel::pushChannelToPlugin()
{
    auto* plugin = getDromkoPlugin();
    if (plugin == nullptr)
        return;

    auto& channel = plugin->channels[(size_t) selectedChannel];
    // An empty or unknown choice keeps the stored shape rather than writing -1.
    if (const int shape = waveBox.getSelectedId() - 1; shape >= 0 && shape <= maxWaveShape)
        channel.waveShape.store (shape, std::memory_order_relaxed);

    for (const auto& k : channelKnobs)
    {
        const auto value = (float) k.knob->getSlider().getValue();
        if (k.parameterSuffix != nullptr)
            writeValue (*plugin, parameterId (selectedChannel, k.parameterSuffix), channel.*k.field, value);
        else
            (channel.*k.field).store (value, std::memory_order_relaxed);
    }

    updateShapes();
    if (onNodeChanged)
        onNodeChanged (false);
}

// Selecting the current channel again takes the path without a push, which makes it a pure reload
// of buttons, knob registration, controls and shapes.
void DromkoEditorPanel::refreshControls() { selectChannel (selectedChannel); }

// Loads the selected channel into the controls without notifications. A notified change would call
// pushChannelToPlugin halfway through, writing knobs that still hold the previous channel's values
// into this one. Without a plug-in the controls keep what they show.
void DromkoEditorPanel::refreshChannelControls()
{
    auto* plugin = getDromkoPlugin();
    if (plugin == nullptr)
        return;

    auto& channel = plugin->channels[(size_t) selectedChannel];
    waveBox.setSelectedId (channel.waveShape.load (std::memory_order_relaxed) + 1, juce::dontSendNotification);

    for (const auto& k : channelKnobs)
    {
        const float value =
            k.parameterSuffix != nullptr
                ? readValue (*plugin, parameterId (selectedChannel, k.parameterSuffix), channel.*k.field)
                : (channel.*k.field).load (std::memory_order_relaxed);
        k.knob->getSlider().setValue (value, juce::dontSendNotification);
        // The silent setValue calls no listener, so the readout is brought up to date by hand.
        k.knob->updateValueReadout();
    }
    masterKnob.getSlider().setValue (readValue (*plugin, "masterLevel", plugin->masterLevel),
                                     juce::dontSendNotification);
    masterKnob.updateValueReadout();

    if (const auto* node = getPluginNode())
        output.showStoredValues (*node);
}

// Reads the stored fields, not the knobs. The amplitude curve takes attack, hold and decay; the
// pitch curve has a decay alone, so its first two times are zero.
void DromkoEditorPanel::updateShapes()
{
    auto* plugin = getDromkoPlugin();
    if (plugin == nullptr)
        return;

    const auto& channel = plugin->channels[(size_t) selectedChannel];
    ampShape->setShape (channel.attack.load (std::memory_order_relaxed), channel.hold.load (std::memory_order_relaxed),
                        channel.decay.load (std::memory_order_relaxed), false);
    pitchShape->setShape (0.0f, 0.0f, channel.pitchDecay.load (std::memory_order_relaxed), true);
}

// Updates the two curves and leaves the knobs and the waveform box alone.
void DromkoEditorPanel::syncFromPlugin() { updateShapes(); }

// The ids contain the channel number, so the registrations are rebuilt on each channel change:
// channel index 2 registers tuneKnob as ":plugin:ch3Tune". The master knob's id stays the same,
// but it is registered again because the list was cleared.
void DromkoEditorPanel::registerKnobs()
{
    clearParameterKnobs();
    const juce::String prefix (":plugin:");
    registerParameterKnob (tuneKnob, prefix + parameterId (selectedChannel, "Tune"));
    registerParameterKnob (channelLevelKnob, prefix + parameterId (selectedChannel, "Level"));
    registerParameterKnob (channelPanKnob, prefix + parameterId (selectedChannel, "Pan"));
    registerParameterKnob (masterKnob, prefix + "masterLevel");
}

void DromkoEditorPanel::showPresetMenu()
{
    // The choice can arrive after the panel has been deleted, so the callback holds a SafePointer
    // and does nothing once that is null.
    InstrumentEditorPanel::showPresetMenu (juce::StringArray (kitNames, numKits),
                                           [safe = juce::Component::SafePointer (this)] (int index)
                                           {
                                               if (safe != nullptr)
                                                   safe->applyKit (index);
                                           });
}

void DromkoEditorPanel::applyKit (int index)
{
    auto* plugin = getDromkoPlugin();
    if (plugin == nullptr || ! juce::isPositiveAndBelow (index, numKits))
        return;

    // The kit is written straight into the plug-in, so the channel names and controls are read
    // back afterwards; a later push would otherwise restore the previous sound. The selected
    // channel stays selected.
    InternalPluginHelpers::applyDromkoKitPreset (*plugin, index);
    showChannelNames();
    refreshChannelControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

// Changes the selected channel only, leaving its name and the master level alone. The values go
// into the plug-in first and are then read back into the controls, so the next push keeps them.
void DromkoEditorPanel::randomize()
{
    auto* plugin = getDromkoPlugin();
    if (plugin == nullptr)
        return;

    juce::Random random;
    const auto r = [&random] { return random.nextFloat(); };
    auto& channel = plugin->channels[(size_t) selectedChannel];
    const auto store = [] (std::atomic<float>& field, float value) { field.store (value, std::memory_order_relaxed); };

    channel.waveShape.store (random.nextInt (4), std::memory_order_relaxed);
    // nextFloat stays below 1, so r() * span + start covers start up to, but not including, start
    // + span: here -12 to 24.
    setParameterOnly (*plugin, parameterId (selectedChannel, "Tune"), r() * 36.0f - 12.0f);
    store (channel.pitchDecay, 0.001f + r() * (0.3f - 0.001f));
    store (channel.noiseLevel, r());
    store (channel.noiseColor, 1000.0f + r() * 11000.0f);
    store (channel.attack, r() * 0.02f);
    store (channel.hold, r() * 0.1f);
    store (channel.decay, 0.03f + r() * (1.5f - 0.03f));
    store (channel.filterCutoff, 1000.0f + r() * 19000.0f);
    store (channel.filterReso, r() * 0.6f);
    store (channel.drive, r() * 0.7f);
    setParameterOnly (*plugin, parameterId (selectedChannel, "Level"), 0.4f + r() * (0.9f - 0.4f));
    setParameterOnly (*plugin, parameterId (selectedChannel, "Pan"), r() - 0.5f);

    refreshChannelControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

// An unsized panel is treated as 1200 wide. The first term is the channel buttons, gap and upper
// sections: 36 + 12 + 228 = 276, or 72 + 12 + 228 + 12 + 228 = 552 when folded. The second is a
// gap plus one or two lower rows, 116 or 232, with 72 added in either case. A width of 900 gives
// 276 + 304 = 580.
int DromkoEditorPanel::getPreferredHeight() const
{
    const int w = getWidth() <= 0 ? 1200 : getWidth();
    return (w < wideWidth ? 552 : 276) + (w < widestWidth ? 304 : 188);
}

void DromkoEditorPanel::placeKnobs (juce::Rectangle<int> area, std::initializer_list<ParamKnob*> knobs, int maxWidth)
{
    const int count = (int) knobs.size();
    // Shares the width after 4 pixel gaps, then limits it: two knobs in 230 pixels would get 113
    // each and are held to a maxWidth of 112. The lower limit of 1 covers areas narrower than the
    // gaps. The list must not be empty, as its size is the divisor.
    const int width = std::clamp ((area.getWidth() - 4 * (count - 1)) / count, 1, maxWidth);
    int x = area.getX();
    for (auto* knob : knobs)
    {
        knob->setBounds (x, area.getY(), width, area.getHeight());
        x += width + 4;
    }
}

void DromkoEditorPanel::resized()
{
    InstrumentEditorPanel::resized();

    auto area = getContentBounds().reduced (inset);
    // Keeps the height from going negative, because std::clamp in takeTop needs an upper bound
    // that is not below 0.
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    const int width = getWidth(), wi = area.getWidth();
    // Each call cuts a band off area itself, so the order of the calls below is the order of the
    // bands from top to bottom. A band asked for when too little is left comes out shorter or
    // empty.
    const auto takeTop = [&area] (int height) { return area.removeFromTop (std::clamp (height, 0, area.getHeight())); };

    const int perRow = width >= wideWidth ? numChannels : numChannels / 2;
    const int buttonWidth = std::max (0, (wi - gap * (perRow - 1)) / perRow);
    auto buttonBand = takeTop (perRow == numChannels ? buttonRowPitch : 2 * buttonRowPitch);
    for (int i = 0; i < numChannels; ++i)
        channelButtons[(size_t) i].setBounds (buttonBand.getX() + (i % perRow) * (buttonWidth + gap),
                                              buttonBand.getY() + (i / perRow) * buttonRowPitch, buttonWidth,
                                              buttonHeight);
    takeTop (gap);

    auto upper = takeTop (upperBandHeight);
    placePortrait (upper);

    if (width >= wideWidth)
    {
        // Taking 6 from each half leaves the 12 pixel gap: 900 wide gives 444 for each section,
        // the second starting at 456.
        const int half = std::max (0, upper.getWidth() / 2 - 6);
        pitchSection.setBounds (upper.withWidth (half));
        amplitudeSection.setBounds (upper.withTrimmedLeft (half + gap).withWidth (half));
    }
    else
    {
        pitchSection.setBounds (upper);
        takeTop (gap);
        amplitudeSection.setBounds (takeTop (upperBandHeight));
    }

    // The space below a section's heading. A full 228 high section leaves 228 - 26 - 8 = 194, of
    // which the curve takes 92 and a spacer 8, leaving 94 for the knobs.
    const auto inner = [] (const juce::Rectangle<int>& section)
    {
        return juce::Rectangle<int> (section.getX() + inset, section.getY() + sectionTop,
                                     std::max (0, section.getWidth() - 2 * inset),
                                     std::max (0, section.getHeight() - sectionTop - inset));
    };

    auto pitchInner = inner (pitchSection.getBounds());
    pitchShape->setBounds (pitchInner.removeFromTop (std::min (shapeHeight, pitchInner.getHeight())));
    pitchInner.removeFromTop (std::min (inset, pitchInner.getHeight()));
    const int boxWidth = std::min (120, pitchInner.getWidth() / 3);
    waveBox.setBounds (pitchInner.getX(), pitchInner.getY(), boxWidth, std::min (boxHeight, pitchInner.getHeight()));
    placeKnobs (pitchInner.withTrimmedLeft (std::min (pitchInner.getWidth(), boxWidth + inset)),
                { &tuneKnob, &sweepKnob }, 112);

    auto ampInner = inner (amplitudeSection.getBounds());
    ampShape->setBounds (ampInner.removeFromTop (std::min (shapeHeight, ampInner.getHeight())));
    ampInner.removeFromTop (std::min (inset, ampInner.getHeight()));
    placeKnobs (ampInner, { &attackKnob, &holdKnob, &decayKnob }, 104);

    takeTop (gap);
    // The lower sections are placed by offset from here, not with takeTop, so they keep their full
    // height even when the panel is too short for them.
    const int top = area.getY();
    const bool oneRow = width >= widestWidth;
    const int sectionWidth = oneRow ? (wi - 3 * gap) / 4 : (wi - gap) / 2;
    SectionBlock* lower[] = { &noiseSection, &toneSection, &channelSection, &masterSection };
    for (int i = 0; i < 4; ++i)
    {
        // In two columns, index 2 lands in column 0 of row 1, 116 pixels below top. Widths from
        // 800 to 1099 use this grid while the sections above still sit side by side.
        const int column = oneRow ? i : i % 2, row = oneRow ? 0 : i / 2;
        lower[i]->setBounds (area.getX() + column * (sectionWidth + gap), top + row * lowerRowPitch, sectionWidth,
                             lowerSectionHeight);
    }

    const auto knobArea = [] (const SectionBlock& section)
    {
        const auto b = section.getBounds();
        return juce::Rectangle<int> (b.getX() + inset, b.getY() + sectionTop, std::max (0, b.getWidth() - 16),
                                     lowerKnobHeight);
    };
    placeKnobs (knobArea (noiseSection), { &noiseLevelKnob, &noiseColorKnob }, 88);
    placeKnobs (knobArea (toneSection), { &cutoffKnob, &resoKnob }, 88);
    placeKnobs (knobArea (channelSection), { &driveKnob, &channelLevelKnob, &channelPanKnob }, 88);
    // The gain and pan knobs come from the output member, not from the knob tables in
    // setupControls, but share the master section.
    placeKnobs (knobArea (masterSection), { &masterKnob, &output.gainKnob, &output.panKnob }, 88);
}

} // namespace kalvo
