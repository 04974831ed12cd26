/*
 * Builds and runs one editor panel for eight kinds of built-in effect, chosen by the effectType
 * string. buildControlsForType creates the knobs, toggles or mode box of that kind, and their
 * handlers write to the plug-in and report a live edit. refreshControls and frameTick carry values
 * the other way without notification, so reading a knob back is not reported as an edit. The order
 * in which knobs are built matters, because resized and refreshControls address them by index.
 * When setNode finds a different plug-in behind the node, the controls are discarded and built
 * anew, as their handlers hold the old one.
 */
#include "ui/editors/instruments/InternalEffectEditorPanel.h"

#include "audio/UtilityPlugin.h"
#include "composition/plugins/PluginNode.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "ui/editors/instruments/InternalEffectPresets.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
// Texts for one kind of effect, found by findKind. The eq entry leaves both titles empty, because
// resized hides those sections and shows the four band sections instead.
struct KindInfo
{
    const char* kind;
    const char* primary;
    const char* secondary;
    const char* description;
};

const KindInfo kindInfos[] = {
    { "reverb", "Space", "Balance", "Shape a space around the sound" },
    { "delay", "Echo", "Balance", "Set the time and the length of the echo trail" },
    { "eq", "", "", "Four bands / low shelf, two peak filters and high shelf" },
    { "compressor", "Compression", "Timing & makeup", "Control dynamics, then shape the movement" },
    { "chorus", "Movement", "Stereo & blend", "Add movement and stereo depth" },
    { "phaser", "Sweep", "Resonance", "Sweep the tone with a resonant phase effect" },
    { "filter", "Tone", "Filter mode", "Choose the frequency range to retain" },
    { "utility", "Stereo image", "Channel operations", "Trim level, adjust the image and manage polarity" },
};

const KindInfo* findKind (const juce::String& kind)
{
    for (const auto& info : kindInfos)
        if (kind == info.kind)
            return &info;
    return nullptr;
}

// The Ratio knob works on the inverse ratio, so 0.5 means 2:1. Its range ends at 0.95, one step is
// 0.001, and a value no greater than one step reads as infinite.
constexpr double maxInverseRatio = 0.95, ratioStep = 0.001, infiniteRatioBelow = 0.001;
// Pixel sizes used by resized; getPreferredHeight holds totals that depend on them, so a change
// here needs the matching change there.
constexpr int descriptionHeight = 24, sectionHeight = 144, bandHeight = 132, outputBelowHeight = 104, gap = 12;
constexpr int sectionInnerTop = 26, sectionInnerInset = 8, knobGap = 4, maxKnobHeight = 120;

// One equaliser band: its section title, the caption prefix and tooltip name of its knobs, and the
// ids its three parameters are looked up by.
struct BandInfo
{
    const char* section;
    const char* shortName;
    const char* longName;
    const char* frequencyId;
    const char* gainId;
    const char* qId;
    double frequencyDefault;
};

// Order is position: entry b fills bandSections[b] and knobs 3b to 3b + 2. The ids are lookup
// keys, so their spelling has to match the plug-in's parameters whatever the band is called here.
const BandInfo bandInfos[4] = {
    { "Low shelf", "Lo", "Low", "Low-pass freq", "Low-pass gain", "Low-pass Q", 80 },
    { "Low mid", "M1", "Mid 1", "Mid freq 1", "Mid gain 1", "Mid Q 1", 500 },
    { "High mid", "M2", "Mid 2", "Mid freq 2", "Mid gain 2", "Mid Q 2", 2000 },
    { "High shelf", "Hi", "High", "High-pass freq", "High-pass gain", "High-pass Q", 8000 },
};

int modeIdFor (const juce::String& mode) { return mode == "bandpass" ? 3 : (mode == "highpass" ? 2 : 1); }

const char* modeForId (int id) { return id == 2 ? "highpass" : (id == 3 ? "bandpass" : "lowpass"); }

// Takes 26 px off the top for the title and leaves 4 at the bottom, 30 in all: a 300 by 144
// section gives 284 by 114. A section that is too small gives zero sizes, not negative ones.
juce::Rectangle<int> innerArea (juce::Rectangle<int> section)
{
    return { section.getX() + sectionInnerInset, section.getY() + sectionInnerTop,
             std::max (0, section.getWidth() - 2 * sectionInnerInset), std::max (0, section.getHeight() - 30) };
}
} // namespace

InternalEffectEditorPanel::InternalEffectEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    if (node != nullptr)
        if (const auto* plugin = node->asPluginNode())
            effectType = plugin->internalType;

    for (const auto& band : bandInfos)
        bandSections.push_back (std::make_unique<SectionBlock> (juce::String (band.section)));

    output.setupOutputKnobs (
        *this, { "Node output gain", "Node stereo position", "Gain", "Pan" }, [this] { return getNode(); },
        [this] { reportLiveEdit(); });
    output.setupReadouts (*this, "Gain", "Pan");
    output.setupHeaderButtons (
        *this, true, [this] { randomize(); }, [this] { showPresetMenu(); }, "Randomize parameters",
        "Save or load presets");

    buildControlsForType();

    // The sections are siblings of the knobs, not their parents. They are added after them, so
    // each is sent to the back to keep the knobs visible and clickable.
    for (auto* section : { &primarySection, &secondarySection, &outputSection })
    {
        addAndMakeVisible (*section);
        section->toBack();
    }
    for (auto& band : bandSections)
    {
        addAndMakeVisible (*band);
        band->toBack();
    }

    if (const auto* info = findKind (effectType))
    {
        primarySection.setTitle (info->primary);
        secondarySection.setTitle (info->secondary);
        descriptionLabel.setText (info->description, juce::dontSendNotification);
    }
    descriptionLabel.setFont (KalvoLookAndFeel::getUiFont (14.0f, 1));
    addAndMakeVisible (descriptionLabel);

    refreshControls();
    UiFrameClock::Pump::instance().addListener (this, frameRateHz);
}

InternalEffectEditorPanel::~InternalEffectEditorPanel() { UiFrameClock::Pump::instance().removeListener (this); }

PluginNode* InternalEffectEditorPanel::getPluginNode() const
{
    auto* node = getNode();
    return node != nullptr ? node->asPluginNode() : nullptr;
}

engine::Plugin* InternalEffectEditorPanel::getKindPlugin() const
{
    const auto* node = getPluginNode();
    auto* plugin = node != nullptr ? node->getPlugin() : nullptr;
    return InternalEffectPresets::isPluginOfKind (plugin, effectType) ? plugin : nullptr;
}

// Passes false for a change from a control that may still be moving; reportFinishedEdit passes
// true after a preset or Randomize, which are complete in one step.
void InternalEffectEditorPanel::reportLiveEdit()
{
    if (onNodeChanged)
        onNodeChanged (false);
}

void InternalEffectEditorPanel::reportFinishedEdit()
{
    if (onNodeChanged)
        onNodeChanged (true);
}

//==============================================================================
EffectKnob* InternalEffectEditorPanel::addKnob (engine::AutomatableParameter::Ptr parameter, const KnobSpec& spec,
                                                double value)
{
    auto knob = std::make_unique<EffectKnob> (spec.caption, std::move (parameter));
    // The range is set before the value, because a juce::Slider clamps a value to its current
    // range.
    knob->setRange (spec.minimum, spec.maximum, spec.interval, spec.doubleClick, spec.tooltip);
    knob->getSlider().setValue (value, juce::dontSendNotification);

    if (juce::String (spec.suffix).isNotEmpty())
        knob->getSlider().setTextValueSuffix (spec.suffix);
    if (spec.skewMidpoint > 0.0)
        knob->getSlider().setSkewFactorFromMidPoint (spec.skewMidpoint);

    knob->getSlider().setTitle (spec.caption);
    knob->setValueReadout (true);
    addAndMakeVisible (*knob);
    // Owned through unique_ptr, so the returned pointer and those held by handlers stay valid when
    // the vector grows. The index a knob gets here is the one the layout uses.
    knobs.push_back (std::move (knob));
    return knobs.back().get();
}

void InternalEffectEditorPanel::setupKnobReadout (EffectKnob& knob, const KnobSpec& spec)
{
    // After the knob's own change handler, which the readout chains.
    setupSliderReadout (knob.getSlider(), spec.caption, spec.suffix, 2);
}

// Returns null, and adds nothing, when there is no such parameter. The caller has to check before
// using the result, as the compressor branch does for its ratio.
EffectKnob* InternalEffectEditorPanel::addParamKnob (engine::AutomatableParameter::Ptr parameter, const KnobSpec& spec)
{
    if (parameter == nullptr)
        return nullptr;

    // The pointer is copied and not moved, as its paramID is still needed below.
    auto* knob = addKnob (parameter, spec, parameter->getCurrentValue());
    // Captures the raw knob: the handler is stored in that knob's own slider and goes with it.
    knob->getSlider().onValueChange = [this, knob]
    {
        knob->parameter->setParameter ((float) knob->getSlider().getValue(), juce::sendNotification);
        reportLiveEdit();
    };
    // Assigning onValueChange after this call would drop the readout's handler.
    setupKnobReadout (*knob, spec);
    registerParameterKnob (*knob, ":plugin:" + parameter->paramID);
    return knob;
}

// For settings that are not automatable parameters: the setter writes the value, and the knob is
// not registered as a parameter knob. It is re-read by refreshControls, by index or caption, and
// not by frameTick.
EffectKnob* InternalEffectEditorPanel::addCachedKnob (const KnobSpec& spec, double currentValue,
                                                      std::function<void (float)> setter)
{
    auto* knob = addKnob ({}, spec, currentValue);
    knob->getSlider().onValueChange = [this, knob, setter = std::move (setter)]
    {
        setter ((float) knob->getSlider().getValue());
        reportLiveEdit();
    };
    setupKnobReadout (*knob, spec);
    return knob;
}

void InternalEffectEditorPanel::addParamToggle (engine::AutomatableParameter::Ptr parameter, const juce::String& text,
                                                const juce::String& tooltip)
{
    if (parameter == nullptr)
        return;

    auto toggle = std::make_unique<EffectToggle> (text, std::move (parameter));
    toggle->setTooltip (tooltip);
    toggle->setTitle (text);
    auto* raw = toggle.get();
    toggle->onClick = [this, raw]
    {
        raw->parameter->setParameter (raw->getToggleState() ? 1.0f : 0.0f, juce::sendNotification);
        reportLiveEdit();
    };
    addAndMakeVisible (*toggle);
    toggles.push_back (std::move (toggle));
}

// Adds frequency, gain and Q in that order, which resized counts on: band 2 owns knobs 6, 7 and 8.
// buildControlsForType has checked that builtFor is not null.
void InternalEffectEditorPanel::addEqBand (int band)
{
    auto* plugin = builtFor.get();
    const auto& info = bandInfos[band];
    // Named strings, because the specs below take raw pointers into them that must last through
    // each addParamKnob call.
    const auto shortName = juce::String (info.shortName), longName = juce::String (info.longName);
    const auto freqCaption = shortName + " Freq", gainCaption = shortName + " Gain", qCaption = shortName + " Q";
    const auto freqTip = longName + " band frequency", gainTip = longName + " band boost/cut",
               qTip = longName + " band width (higher = narrower)";

    // The last number is the skew mid-point: 1000 Hz sits at half travel, while gain and Q pass 0
    // and stay linear.
    addParamKnob (plugin->getAutomatableParameterByID (info.frequencyId),
                  { freqCaption.toRawUTF8(), 20, 20000, 1, info.frequencyDefault, freqTip.toRawUTF8(), " Hz", 1000 });
    addParamKnob (plugin->getAutomatableParameterByID (info.gainId),
                  { gainCaption.toRawUTF8(), -20, 20, 0.1, 0, gainTip.toRawUTF8(), " dB", 0 });
    addParamKnob (plugin->getAutomatableParameterByID (info.qId),
                  { qCaption.toRawUTF8(), 0.1, 4, 0.01, 0.7, qTip.toRawUTF8(), "", 0 });
}

// 0.25 reads as 4.00:1 and 0.95 as 1.05:1. The test for small values also keeps the division away
// from zero.
juce::String InternalEffectEditorPanel::ratioToText (double inverseRatio)
{
    return inverseRatio > infiniteRatioBelow ? juce::String (1.0 / inverseRatio, 2) + ":1" : juce::String ("INF:1");
}

// The way back from typed text: "4:1" gives 0.25, "inf" gives 0, "1" is held at 0.95, and "0",
// "-2" or "abc" return previous.
double InternalEffectEditorPanel::textToRatio (const juce::String& text, double previous)
{
    const auto trimmed = text.trim();

    if (trimmed.containsChar (0x221e) || trimmed.containsIgnoreCase ("inf"))
        return 0.0;

    // "4", "4:1" and "4.0 : 1" all read as 4; anything that is not a positive number keeps the ratio.
    const auto number = trimmed.upToFirstOccurrenceOf (":", false, false).trim();
    // getDoubleValue stops at the first character it cannot read, so without this test "4 dB"
    // would be taken as 4.
    if (number.isEmpty() || ! number.containsOnly ("0123456789.+-eE"))
        return previous;

    const auto x = number.getDoubleValue();
    return x > 0.0 && std::isfinite (x) ? std::min (maxInverseRatio, 1.0 / x) : previous;
}

// Runs the knob backwards so that turning it up compresses more: position 0 is 0.95 (1.05:1) and
// position 1 is 0 (INF:1). The value 0.5 then lies at (0.95 - 0.5) / 0.95, about 0.47 of the
// travel. The third function snaps to the step, so 0.2504 becomes 0.25.
void InternalEffectEditorPanel::setupRatioKnob (EffectKnob& knob)
{
    juce::NormalisableRange<double> reversed (
        0.0, maxInverseRatio, [] (double, double end, double position) { return end - end * position; },
        [] (double, double end, double value) { return (end - value) / end; },
        [] (double start, double end, double value)
        { return juce::jlimit (start, end, std::round (value / ratioStep) * ratioStep); });

    auto& slider = knob.getSlider();
    // Read before the range is replaced and put back silently after it, so the swap neither moves
    // the value nor reports an edit.
    const auto value = slider.getValue();
    slider.setNormalisableRange (reversed);
    slider.setValue (value, juce::dontSendNotification);
    slider.textFromValueFunction = [] (double v) { return ratioToText (v); };
    slider.valueFromTextFunction = [&slider] (const juce::String& text)
    { return textToRatio (text, slider.getValue()); };
    knob.setValueReadout (true, [] (double v) { return ratioToText (v); });
}

// Expects no controls of an earlier kind: the constructor starts empty and setNode calls
// clearKindControls first. The calls below fix each knob's index, so adding or reordering one
// means changing the index lists in resized and the value lists in refreshControls.
void InternalEffectEditorPanel::buildControlsForType()
{
    auto* node = getPluginNode();
    auto* plugin = node != nullptr ? node->getPlugin() : nullptr;
    // A missing plug-in, or one of another kind, leaves the panel without kind controls. The casts
    // below rest on this check.
    builtFor = InternalEffectPresets::isPluginOfKind (plugin, effectType) ? plugin : nullptr;

    if (builtFor == nullptr)
        return;

    auto* p = builtFor.get();
    const auto param = [p] (const char* id) { return p->getAutomatableParameterByID (id); };

    if (effectType == "reverb")
    {
        addParamKnob (param ("room size"), { "Room Size", 0, 1, 0.01, 0.5, "Size of the simulated space", "", 0 });
        addParamKnob (param ("damping"),
                      { "Damp", 0, 1, 0.01, 0.5, "High-frequency damping of the reverb tail", "", 0 });
        addParamKnob (param ("wet level"), { "Wet", 0, 1, 0.01, 0.33, "Reverb level", "", 0 });
        addParamKnob (param ("dry level"), { "Dry", 0, 1, 0.01, 1, "Direct signal level", "", 0 });
        addParamKnob (param ("width"), { "Width", 0, 1, 0.01, 1, "Stereo width of the reverb", "", 0 });
    }
    else if (effectType == "delay")
    {
        // Feedback becomes knob 0, Mix 1 and Length 2; resized places Length first all the same.
        auto* delay = static_cast<engine::DelayPlugin*> (p);
        addParamKnob (param ("feedback"),
                      { "Feedback", -30, 0, 0.1, -12, "Regeneration - how long echoes repeat", " dB", 0 });
        addParamKnob (param ("mix proportion"), { "Mix", 0, 1, 0.01, 0.3, "Dry/wet balance", "", 0 });
        addCachedKnob ({ "Length", 1, 2000, 1, 250, "Delay time in milliseconds", " ms", 200 }, delay->lengthMs.get(),
                       [delay] (float v)
                       {
                           // Cut to whole milliseconds, so 250 against a current 250 is skipped,
                           // unless the state has no length property yet, in which case it is
                           // assigned although equal.
                           const auto ms = (int) v;
                           if (ms != delay->lengthMs.get() || ! delay->state.hasProperty ("length"))
                               delay->lengthMs = ms;
                       });
    }
    else if (effectType == "eq")
    {
        for (int band = 0; band < 4; ++band)
            addEqBand (band);
    }
    else if (effectType == "compressor")
    {
        addParamKnob (param ("threshold"), { "Threshold", 0.01, 1, 0.01, 1, "Level where compression starts", "", 0 });
        if (auto* ratio = addParamKnob (param ("ratio"), { "Ratio", 0, maxInverseRatio, ratioStep, 0.5,
                                                           "Compression amount above the threshold", "", 0 }))
            setupRatioKnob (*ratio);
        addParamKnob (param ("attack"), { "Attack", 0.3, 200, 0.1, 10, "How fast compression engages", " ms", 20 });
        addParamKnob (param ("release"), { "Release", 10, 1000, 1, 100, "How fast compression lets go", " ms", 100 });
        addParamKnob (param ("output gain"), { "Output", -20, 20, 0.1, 0, "Makeup gain after compression", " dB", 0 });
    }
    else if (effectType == "chorus")
    {
        auto* chorus = static_cast<engine::ChorusPlugin*> (p);
        // Depth, Width, Speed, Mix: refreshControls lists the values in this same order.
        addCachedKnob ({ "Depth", 0, 20, 0.1, 3, "Modulation depth", " ms", 0 }, chorus->depthMs.get(),
                       [chorus] (float v) { chorus->depthMs = v; });
        addCachedKnob ({ "Width", 0, 1, 0.01, 0.5, "Stereo width", "", 0 }, chorus->width.get(),
                       [chorus] (float v) { chorus->width = v; });
        addCachedKnob ({ "Speed", 0.1, 10, 0.01, 1, "Modulation rate", " Hz", 0 }, chorus->speedHz.get(),
                       [chorus] (float v) { chorus->speedHz = v; });
        addCachedKnob ({ "Mix", 0, 1, 0.01, 0.3, "Dry/wet balance", "", 0 }, chorus->mixProportion.get(),
                       [chorus] (float v) { chorus->mixProportion = v; });
    }
    else if (effectType == "phaser")
    {
        auto* phaser = static_cast<engine::PhaserPlugin*> (p);
        addCachedKnob ({ "Depth", 0, 1, 0.01, 0.5, "Sweep depth", "", 0 }, phaser->depth.get(),
                       [phaser] (float v) { phaser->depth = v; });
        addCachedKnob ({ "Rate", 0.1, 10, 0.01, 1, "Sweep rate", " Hz", 0 }, phaser->rate.get(),
                       [phaser] (float v) { phaser->rate = v; });
        addCachedKnob ({ "Feedback", 0, 0.95, 0.01, 0.5, "Resonance of the sweep", "", 0 }, phaser->feedback.get(),
                       [phaser] (float v) { phaser->feedback = v; });
    }
    else if (effectType == "filter")
    {
        auto* filter = static_cast<engine::LowPassPlugin*> (p);
        modeLabel = std::make_unique<juce::Label> (juce::String(), "Mode");
        modeLabel->setFont (KalvoLookAndFeel::getUiFont (10.0f, 2));
        modeLabel->setColour (juce::Label::textColourId, KalvoTheme::textDim());
        modeLabel->setJustificationType (juce::Justification::centredTop);
        addAndMakeVisible (*modeLabel);

        modeBox = std::make_unique<juce::ComboBox>();
        modeBox->addItem ("Low Pass", 1);
        modeBox->addItem ("High Pass", 2);
        modeBox->addItem ("Band Pass", 3);
        modeBox->setTooltip ("Filter type");
        modeBox->setTitle ("Filter Mode");
        // Selected before onChange is set and without notification, so showing the stored mode
        // does not write it back.
        modeBox->setSelectedId (modeIdFor (filter->mode.get()), juce::dontSendNotification);
        // An empty or unknown selection (id 0) plays as low pass: never an unknown mode text.
        modeBox->onChange = [this, filter]
        {
            filter->mode = juce::String (modeForId (modeBox->getSelectedId()));
            reportLiveEdit();
        };
        addAndMakeVisible (*modeBox);

        addParamKnob (param ("frequency"), { "Frequency", 10, 22000, 1, 22000, "Cutoff frequency", " Hz", 2000 });
    }
    else if (effectType == "utility")
    {
        addParamKnob (param ("utilGain"), { "Gain", -24, 24, 0.1, 0, "Level trim", " dB", 0 });
        addParamKnob (param ("utilWidth"), { "Width", 0, 2, 0.01, 1, "Stereo width (1 = unchanged, 0 = mono)", "", 0 });
        addParamKnob (param ("utilBalance"), { "Balance", -1, 1, 0.01, 0, "Attenuates the opposite side", "", 0 });
        addParamToggle (param ("utilMono"), "Mono", "Sum both channels to mono");
        addParamToggle (param ("utilSwap"), "Swap", "Swap left and right channels");
        addParamToggle (param ("utilInvertL"), juce::String::fromUTF8 ("\xc3\x98 L"), "Invert left channel polarity");
        addParamToggle (param ("utilInvertR"), juce::String::fromUTF8 ("\xc3\x98 R"), "Invert right channel polarity");
    }
}

// clearParameterKnobs goes first, while the registered knobs still exist. With builtFor null
// again, refreshControls has no plug-in to read settings from.
void InternalEffectEditorPanel::clearKindControls()
{
    clearParameterKnobs();
    knobs.clear();
    toggles.clear();
    modeBox.reset();
    modeLabel.reset();
    builtFor = nullptr;
}

//==============================================================================
void InternalEffectEditorPanel::setNode (CompositionNode* node)
{
    // Bound first, since the rebuild below looks the plug-in up through getNode.
    NodeEditorPanel::setNode (node);
    const auto* plugin = node != nullptr ? node->asPluginNode() : nullptr;

    // A null node, or one that is not a plug-in, keeps the last kind and its controls.
    if (plugin != nullptr)
        effectType = plugin->internalType;

    // An undo or a reload gives the node a new plug-in: the knobs must not move the old one.
    if (plugin != nullptr && plugin->getPlugin() != builtFor.get())
    {
        // Old handlers go before new ones are made. resized is called by hand because the panel's
        // own size may not change, which would leave the new controls without bounds.
        clearKindControls();
        buildControlsForType();
        resized();
    }

    refreshControls();
}

EffectKnob* InternalEffectEditorPanel::findKnob (const juce::String& caption) const
{
    for (const auto& knob : knobs)
        if (knob->name == caption)
            return knob.get();
    return nullptr;
}

// Copies plug-in state into the controls without notification; with it, a changed knob would run
// its handler, write the value back and report an edit.
void InternalEffectEditorPanel::refreshControls()
{
    for (const auto& knob : knobs)
        if (knob->parameter != nullptr)
            knob->getSlider().setValue (knob->parameter->getCurrentValue(), juce::dontSendNotification);

    if (auto* p = builtFor.get())
    {
        // Pairs the values with knobs 0, 1, 2 and so on. The null test keeps a plain setting from
        // landing on a parameter knob, and a surplus value is dropped.
        const auto showCached = [this] (std::initializer_list<float> values)
        {
            size_t index = 0;
            for (const auto value : values)
            {
                if (index < knobs.size() && knobs[index]->parameter == nullptr)
                    knobs[index]->getSlider().setValue (value, juce::dontSendNotification);
                ++index;
            }
        };

        // Length is found by caption because two parameter knobs are built before it.
        if (effectType == "delay")
        {
            if (auto* length = findKnob ("Length"))
                length->getSlider().setValue (static_cast<engine::DelayPlugin*> (p)->lengthMs.get(),
                                              juce::dontSendNotification);
        }
        else if (effectType == "chorus")
        {
            auto* chorus = static_cast<engine::ChorusPlugin*> (p);
            showCached (
                { chorus->depthMs.get(), chorus->width.get(), chorus->speedHz.get(), chorus->mixProportion.get() });
        }
        else if (effectType == "phaser")
        {
            auto* phaser = static_cast<engine::PhaserPlugin*> (p);
            showCached ({ phaser->depth.get(), phaser->rate.get(), phaser->feedback.get() });
        }
        else if (effectType == "filter" && modeBox != nullptr)
        {
            modeBox->setSelectedId (modeIdFor (static_cast<engine::LowPassPlugin*> (p)->mode.get()),
                                    juce::dontSendNotification);
        }
    }

    for (const auto& toggle : toggles)
        toggle->setToggleState (toggle->parameter->getCurrentValue() >= 0.5f, juce::dontSendNotification);

    if (const auto* node = getPluginNode())
        output.showStoredValues (*node);

    // Silent changes do not run the handlers, so the readouts are brought up to date by hand.
    for (const auto& knob : knobs)
        knob->updateValueReadout();
}

// Follows parameter changes made elsewhere, such as automation. Plain settings, toggles and the
// mode box wait for the next refreshControls.
void InternalEffectEditorPanel::frameTick()
{
    const auto* node = getPluginNode();

    if (node == nullptr)
        return;

    // Comes before the plug-in test: gain and pan belong to the node and are shown even if its
    // plug-in is absent.
    output.showModulatedValues (*node);

    if (node->getPlugin() == nullptr)
        return;

    for (const auto& knob : knobs)
        if (knob->parameter != nullptr && knob->getSlider().getValue() != knob->parameter->getCurrentValue())
            knob->getSlider().setValue (knob->parameter->getCurrentValue(), juce::dontSendNotification);
}

//==============================================================================
void InternalEffectEditorPanel::showPresetMenu()
{
    // The menu can answer after the panel has been deleted; the safe pointer is null by then and
    // the choice is dropped.
    juce::Component::SafePointer<InternalEffectEditorPanel> safeThis (this);
    output.showPresetMenu (
        *this, InternalEffectPresets::getNames (effectType),
        [safeThis] (int index)
        {
            if (safeThis != nullptr)
                safeThis->applyPreset (index);
        },
        onSavePreset, onBrowsePresets);
}

void InternalEffectEditorPanel::applyPreset (int index)
{
    if (const auto* node = getPluginNode(); node != nullptr && node->getPlugin() != nullptr)
    {
        InternalEffectPresets::apply (getKindPlugin(), effectType, index);
        // Refresh comes before the report, so whoever handles it finds the knobs already showing
        // the new values.
        refreshControls();
        reportFinishedEdit();
    }
}

void InternalEffectEditorPanel::randomize()
{
    if (const auto* node = getPluginNode(); node != nullptr && node->getPlugin() != nullptr)
    {
        juce::Random random;
        random.setSeedRandomly();
        InternalEffectPresets::randomize (getKindPlugin(), effectType, random);
        refreshControls();
        reportFinishedEdit();
    }
}

//==============================================================================
int InternalEffectEditorPanel::getPreferredHeight() const
{
    const auto w = getWidth() <= 0 ? 1200 : getWidth();

    // Two rows of bands need one bandHeight and one gap more: 352 + 132 + 12 = 496.
    if (effectType == "eq")
        return w >= wideEqWidth ? 352 : 496;

    // When wide, resized uses 8 + 24 + 8 for the description and 144 for the sections, 184 in all,
    // which leaves 64 for the rest. When narrow, the output section moves below and adds 12 + 104,
    // and 248 + 116 = 364.
    return w >= wideWidth ? 248 : 364;
}

// The label was given its colour explicitly when built, so it does not follow a theme change
// unless it is set again.
void InternalEffectEditorPanel::coloursChanged()
{
    if (modeLabel != nullptr)
        modeLabel->setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

// Shares the inner width equally among the listed knobs, up to maxWidth. With 284 px, three knobs
// and a limit of 112, each gets (284 - 8) / 3 = 92 and they start 96 apart. An index without a
// knob leaves its place empty, so the others do not shift.
void InternalEffectEditorPanel::layoutKnobsByIndex (juce::Rectangle<int> section, std::initializer_list<int> indices,
                                                    int maxWidth)
{
    const auto inner = innerArea (section);
    const auto n = (int) indices.size();
    const auto each = std::max (1, std::min (maxWidth, (inner.getWidth() - knobGap * (n - 1)) / std::max (1, n)));
    auto x = inner.getX();

    for (const auto index : indices)
    {
        const auto width = std::min (std::max (0, inner.getRight() - x), each);
        if (juce::isPositiveAndBelow (index, (int) knobs.size()))
            knobs[(size_t) index]->setBounds (x, inner.getY(), width, std::min (inner.getHeight(), maxKnobHeight));
        x += width + knobGap;
    }
}

void InternalEffectEditorPanel::resized()
{
    NodeEditorPanel::resized();

    layoutTitleLabels (
        output.layoutHeaderButtons (PanelOutputControls::headerRow (getLocalBounds(), getFreezeButton().isVisible())));

    const auto content = getContentBounds();
    const auto x0 = content.getX() + 12;
    const auto W = std::max (0, content.getWidth() - 24);
    auto top = content.getY() + 8;
    descriptionLabel.setBounds (x0, top, W, std::min (std::max (0, content.getHeight() - 16), descriptionHeight));
    const auto y1 = top + descriptionHeight + 8;

    const auto isEq = effectType == "eq";
    primarySection.setVisible (! isEq);
    secondarySection.setVisible (! isEq);
    for (auto& band : bandSections)
        band->setVisible (isEq);

    auto placeOutputKnobs = [this] (juce::Rectangle<int> section, int height)
    {
        const auto each = std::min (88, std::max (1, (section.getWidth() - 16 - knobGap) / 2));
        output.gainKnob.setBounds (section.getX() + 8, section.getY() + sectionInnerTop, each, height);
        output.panKnob.setBounds (section.getX() + 8 + each + knobGap, section.getY() + sectionInnerTop, each, height);
    };

    if (isEq)
    {
        const auto columns = getWidth() >= wideEqWidth ? 4 : 2;
        const auto columnWidth = (W - gap * (columns - 1)) / columns;

        for (int b = 0; b < 4; ++b)
        {
            // Column is b % columns and row is b / columns: with two columns, band 3 lands in
            // column 1 of row 1, 144 px below y1.
            const juce::Rectangle<int> bounds (x0 + (b % columns) * (columnWidth + gap),
                                               y1 + (b / columns) * (bandHeight + gap), columnWidth, bandHeight);
            bandSections[(size_t) b]->setBounds (bounds);

            // Skips a band whose three knobs were not built, as when there is no plug-in.
            if ((size_t) (3 * b + 2) < knobs.size())
            {
                // 16 is the two side insets and 8 the two gaps: a 241 px band gives (241 - 24) / 3
                // = 72 per knob.
                const auto each = std::min (100, std::max (1, (bounds.getWidth() - 16 - 8) / 3));
                for (int k = 0; k < 3; ++k)
                    knobs[(size_t) (3 * b + k)]->setBounds (bounds.getX() + 8 + k * (each + knobGap),
                                                            bounds.getY() + sectionInnerTop, each, 102);
            }
        }

        const auto gridHeight = columns == 4 ? bandHeight : 2 * bandHeight + gap;
        const juce::Rectangle<int> out (x0, y1 + gridHeight + gap, W, outputBelowHeight);
        outputSection.setBounds (out);
        placeOutputKnobs (out, innerArea (out).getHeight());
        return;
    }

    const auto wide = getWidth() >= wideWidth;
    // W = 1000 gives three columns of 325 px when wide, else two of 494 with the output section
    // across the row below.
    const auto sectionWidth = wide ? (W - 2 * gap) / 3 : (W - gap) / 2;
    const juce::Rectangle<int> primary (x0, y1, sectionWidth, sectionHeight);
    const juce::Rectangle<int> secondary (x0 + sectionWidth + gap, y1, sectionWidth, sectionHeight);
    primarySection.setBounds (primary);
    secondarySection.setBounds (secondary);

    if (wide)
    {
        const juce::Rectangle<int> out (x0 + 2 * (sectionWidth + gap), y1, sectionWidth, sectionHeight);
        outputSection.setBounds (out);
        placeOutputKnobs (out, std::min (100, innerArea (out).getHeight()));
    }
    else
    {
        const juce::Rectangle<int> out (x0, y1 + sectionHeight + gap, W, outputBelowHeight);
        outputSection.setBounds (out);
        placeOutputKnobs (out, outputBelowHeight - 30);
    }

    // The lists hold build order indices, here Room Size, Damp and Width, then Wet and Dry.
    if (effectType == "reverb")
    {
        layoutKnobsByIndex (primary, { 0, 1, 4 }, 112);
        layoutKnobsByIndex (secondary, { 2, 3 }, 88);
    }
    else if (effectType == "delay")
    {
        layoutKnobsByIndex (primary, { 2, 0 }, 116);
        layoutKnobsByIndex (secondary, { 1 }, 88);
    }
    else if (effectType == "compressor")
    {
        layoutKnobsByIndex (primary, { 0, 1 }, 116);
        layoutKnobsByIndex (secondary, { 2, 3, 4 }, 88);
    }
    else if (effectType == "chorus")
    {
        layoutKnobsByIndex (primary, { 0, 2 }, 116);
        layoutKnobsByIndex (secondary, { 1, 3 }, 88);
    }
    else if (effectType == "phaser")
    {
        layoutKnobsByIndex (primary, { 0, 1 }, 116);
        layoutKnobsByIndex (secondary, { 2 }, 88);
    }
    else if (effectType == "filter")
    {
        layoutKnobsByIndex (primary, { 0 }, 128);
        auto inner = innerArea (secondary);
        if (modeLabel != nullptr)
            modeLabel->setBounds (inner.removeFromTop (std::min (inner.getHeight(), 22)));
        if (modeBox != nullptr)
            modeBox->setBounds (inner.getX(), inner.getY(), std::min (160, inner.getWidth()),
                                std::min (inner.getHeight(), 30));
    }
    else if (effectType == "utility")
    {
        layoutKnobsByIndex (primary, { 0, 1, 2 }, 108);
        auto inner = innerArea (secondary);
        // Four toggles at 30 px need 120, but the inner height is 114, so the last one gets the
        // remaining 24.
        for (auto& toggle : toggles)
            toggle->setBounds (inner.removeFromTop (std::min (inner.getHeight(), 30)));
    }
}

} // namespace kalvo
