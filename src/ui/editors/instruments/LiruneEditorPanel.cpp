#include "ui/editors/instruments/LiruneEditorPanel.h"

#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/instruments/CompiledSyllables.h"
#include "ui/editors/instruments/LiruneBounce.h"
#include "ui/editors/instruments/LookColour.h"
#include "ui/editors/instruments/PickRandom.h"
#include "ui/editors/instruments/SettingAccess.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
using FloatField = std::atomic<float> LirunePlugin::*;

constexpr int gap = 12, inset = 8, topBand = 232, narrowCharacterBand = 148, secondBand = 124, gridPitch = 136;
constexpr int gridSectionHeight = 124, loopKnobWidth = 80;
constexpr int maxVoiceType = 5, maxVoiceMode = 2;

const char* const voiceTypeNames[] = { "Soprano", "Alto", "Tenor", "Bass", "Whisper", "Robot" };
const char* const voiceModeNames[] = { "Mono", "Legato", "Poly" };
const char* const presetNames[] = { "Soprano",   "Alto",      "Tenor",    "Bass",    "Whisper",     "Robot",
                                    "Choir Pad", "Gregorian", "Ethereal", "Beatbox", "Vowel Drone", "Chant" };
constexpr int numPresets = (int) std::size (presetNames);

template <size_t N>
void addItems (juce::ComboBox& box, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        box.addItem (names[i], (int) i + 1);
}

juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::clamp (height, 0, area.getHeight()));
}

juce::String syllableCountText (int n) { return juce::String (n) + " syllable" + (n == 1 ? "" : "s"); }
} // namespace

LiruneEditorPanel::LiruneEditorPanel (CompositionNode* node)
    : InstrumentEditorPanel (node, builtInPortrait ("lirune", "Lirune instrument portrait")),
      compiledSyllables (std::make_unique<CompiledSyllables>())
{
    setupControls();
    finishSetup();
}

LiruneEditorPanel::~LiruneEditorPanel() = default;

LirunePlugin* LiruneEditorPanel::getLirunePlugin() const
{
    const auto* node = getPluginNode();
    return node != nullptr ? kindCast<LirunePlugin> (node->getPlugin()) : nullptr;
}

void LiruneEditorPanel::setupControls()
{
    for (auto* section : sections)
        addAndMakeVisible (*section);

    addItems (voiceTypeBox, voiceTypeNames);
    voiceTypeBox.setTitle ("Voice Type");
    addItems (voiceModeBox, voiceModeNames);
    voiceModeBox.setTitle ("Voice Mode");
    for (auto* box : { &voiceTypeBox, &voiceModeBox })
        box->onChange = [this] { applyControlsToPlugin(); };

    const KnobSetup setups[] = {
        { shiftKnob, -1, 1, 0.01, 0, 0, "", "Formant Shift", "Formant Shift", 2 },
        { breathKnob, 0, 1, 0.01, 0, 0, "", "Breathiness", "Breathiness", 2 },
        { vibratoKnob, 0, 1, 0.01, 0, 0, "", "Vibrato Depth", "Vibrato Depth", 2 },
        { rateKnob, 0.5, 12, 0.1, 5, 0, " Hz", "Vibrato Rate", "Vibrato Rate", 1 },
        { speedKnob, 0.1, 4, 0.01, 1, 1, "", "Phoneme Speed", "Phoneme Speed", 2 },
        { sharpKnob, 0, 1, 0.01, 0.5, 0, "", "Consonant Sharpness", "Consonant Sharpness", 2 },
        { blendKnob, 0, 1, 0.01, 0.5, 0, "", "Vowel Blend", "Vowel Blend", 2 },
        { voicesKnob, 1, 16, 1, 4, 0, "", "Voices", "Voices", 0 },
        { levelKnob, 0, 1, 0.01, 0.7, 0, "", "Master Level", "Master Level", 2 },
    };
    setupKnobs (setups, [this] { applyControlsToPlugin(); });
    // The loop length belongs to the node, not the plug-in.
    const KnobSetup loopSetup[] = { { loopKnob, 0.25, 32, 0.25, 4, 4, " beats", "Loop Length", "Loop Length", 2 } };
    setupKnobs (loopSetup,
                [this]
                {
                    if (auto* node = getPluginNode())
                    {
                        node->pluginLoopLength = std::max (loopKnob.getSlider().getValue(), 0.25);
                        if (onNodeChanged)
                            onNodeChanged (false);
                    }
                });

    stateSelector.setTarget ([this] { return getNode(); });
    stateSelector.onStateChanged = [this] (int) { refreshControls(); };

    lyricsEditor.setMultiLine (true, true);
    lyricsEditor.setReturnKeyStartsNewLine (false);
    lyricsEditor.setFont (KalvoLookAndFeel::getUiFont (17.0f, 1));
    lyricsEditor.setIndents (12, 12);
    lyricsEditor.setJustification (juce::Justification::topLeft);
    lyricsEditor.setTitle ("Lyrics");
    lyricsEditor.onTextChange = [this] { lyricsChanged(); };

    compiledSyllables->setTitle ("Compiled syllables");
    syllableCountLabel.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
    bounceButton.setTitle ("Bounce to Audio");
    bounceButton.onClick = [this] { showBounceMenu(); };

    for (auto* envelope : { &ampEnvelope })
    {
        envelope->attackMinimum = envelope->decayMinimum = envelope->releaseMinimum = 0.001f;
        envelope->attackMaximum = envelope->decayMaximum = 5.0f;
        envelope->releaseMaximum = 10.0f;
        envelope->useFullWidth = true;
        envelope->onChange = [this] (const juce::String&, float) { applyControlsToPlugin(); };
    }
    ampEnvelope.setTooltip ("Amp envelope  -  drag the four points (Attack, Decay, Sustain, Release)");

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &voiceTypeBox, &shiftKnob, &breathKnob, &vibratoKnob, &rateKnob, &stateSelector, &lyricsEditor,
             &syllableCountLabel, &bounceButton, compiledSyllables.get(), &speedKnob, &sharpKnob, &blendKnob,
             &ampEnvelope })
        addAndMakeVisible (c);
    effects.setup (*this, [this] { applyControlsToPlugin(); });
    for (juce::Component* c : std::initializer_list<juce::Component*> { &voiceModeBox, &voicesKnob, &levelKnob })
        addAndMakeVisible (c);
    addChildComponent (loopKnob);

    setupOutputKnobs ({}, {});
    setupHeaderButtons (true);
    coloursChanged();
}

std::vector<ParamKnob*> LiruneEditorPanel::allKnobs()
{
    std::vector<ParamKnob*> knobs { &shiftKnob, &breathKnob, &vibratoKnob, &rateKnob,   &loopKnob,
                                    &speedKnob, &sharpKnob,  &blendKnob,   &voicesKnob, &levelKnob };
    for (auto* knob : effects.getKnobs())
        knobs.push_back (knob);
    return knobs;
}

ParamKnob* LiruneEditorPanel::findKnob (const juce::String& title) { return findKnobTitled (allKnobs(), title); }

void LiruneEditorPanel::setNode (CompositionNode* node)
{
    cancelBounce();
    bindNode (node);
    stateSelector.setTarget ([this] { return getNode(); });
    registerKnobs();
    refreshControls();
}

void LiruneEditorPanel::applyControlsToPlugin()
{
    auto* voice = getLirunePlugin();
    if (voice == nullptr)
        return;

    settings::writeChoice (voiceTypeBox, maxVoiceType, voice->voiceType);
    const std::pair<const char*, FloatField> knobParameters[] = {
        { "formantShift", &LirunePlugin::formantShift }, { "breathiness", &LirunePlugin::breathiness },
        { "vibrato", &LirunePlugin::vibrato },           { "vibratoRate", &LirunePlugin::vibratoRate },
        { "phonemeSpeed", &LirunePlugin::phonemeSpeed }, { "consonantSharpness", &LirunePlugin::consonantSharpness },
        { "vowelBlend", &LirunePlugin::vowelBlend },
    };
    ParamKnob* const inOrder[] = {
        &shiftKnob, &breathKnob, &vibratoKnob, &rateKnob, &speedKnob, &sharpKnob, &blendKnob
    };
    for (size_t i = 0; i < std::size (knobParameters); ++i)
        settings::write (*voice, knobParameters[i].first, knobParameters[i].second, inOrder[i]->getSlider().getValue());

    settings::write (*voice, "ampAttack", &LirunePlugin::ampAttack, ampEnvelope.getAttack());
    settings::write (*voice, "ampDecay", &LirunePlugin::ampDecay, ampEnvelope.getDecay());
    settings::write (*voice, "ampSustain", &LirunePlugin::ampSustain, ampEnvelope.getSustain());
    settings::write (*voice, "ampRelease", &LirunePlugin::ampRelease, ampEnvelope.getRelease());

    effects.writeTo (*voice);
    settings::write (*voice, "masterLevel", &LirunePlugin::masterLevel, levelKnob.getSlider().getValue());
    settings::writeChoice (voiceModeBox, maxVoiceMode, voice->voiceMode);
    voice->numVoices = std::clamp ((int) voicesKnob.getSlider().getValue(), 1, 16);

    if (onNodeChanged)
        onNodeChanged (false);
}

void LiruneEditorPanel::lyricsChanged()
{
    auto* voice = getLirunePlugin();
    if (voice == nullptr)
        return;

    voice->setLyricStateText (voice->getActiveLyricState(), lyricsEditor.getText());
    updateSyllableDisplay();
    if (onNodeChanged)
        onNodeChanged (false);
}

void LiruneEditorPanel::updateSyllableDisplay()
{
    auto* voice = getLirunePlugin();
    if (voice == nullptr)
        return;

    const int n = voice->getNumSyllablesInState (voice->getActiveLyricState());
    compiledSyllables->setSyllables (voice->getCurrentSyllables());
    syllableCountLabel.setText (syllableCountText (n), juce::dontSendNotification);
}

void LiruneEditorPanel::refreshControls()
{
    auto* voice = getLirunePlugin();
    if (voice == nullptr)
        return;

    const auto show = [] (ParamKnob& knob, double value)
    {
        knob.getSlider().setValue (value, juce::dontSendNotification);
        knob.updateValueReadout();
    };
    const auto param = [voice] (const char* id, FloatField field) { return settings::read (*voice, id, field); };

    settings::showChoice (voiceTypeBox, voice->voiceType.load());
    show (shiftKnob, param ("formantShift", &LirunePlugin::formantShift));
    show (breathKnob, param ("breathiness", &LirunePlugin::breathiness));
    show (vibratoKnob, param ("vibrato", &LirunePlugin::vibrato));
    show (rateKnob, param ("vibratoRate", &LirunePlugin::vibratoRate));

    // An unchanged text keeps the caret and the selection.
    if (const auto text = voice->getLyricStateText (voice->getActiveLyricState()); text != lyricsEditor.getText())
        lyricsEditor.setText (text, juce::dontSendNotification);
    updateSyllableDisplay();

    show (speedKnob, param ("phonemeSpeed", &LirunePlugin::phonemeSpeed));
    show (sharpKnob, param ("consonantSharpness", &LirunePlugin::consonantSharpness));
    show (blendKnob, param ("vowelBlend", &LirunePlugin::vowelBlend));
    ampEnvelope.setEnvelope (param ("ampAttack", &LirunePlugin::ampAttack), param ("ampDecay", &LirunePlugin::ampDecay),
                             param ("ampSustain", &LirunePlugin::ampSustain),
                             param ("ampRelease", &LirunePlugin::ampRelease));

    effects.showFrom (*voice);

    show (levelKnob, param ("masterLevel", &LirunePlugin::masterLevel));
    settings::showChoice (voiceModeBox, voice->voiceMode.load());
    show (voicesKnob, voice->numVoices.load());

    if (const auto* node = getPluginNode())
    {
        output.showStoredValues (*node);
        show (loopKnob, node->pluginLoopLength);
        const bool loopShown = node->getNumStates() > 1;
        if (loopKnob.isVisible() != loopShown)
        {
            loopKnob.setVisible (loopShown);
            resized();
        }
    }
    stateSelector.refresh();
}

void LiruneEditorPanel::registerKnobs()
{
    clearParameterKnobs();
    if (getLirunePlugin() == nullptr)
        return;

    const std::pair<ParamKnob*, const char*> knobs[] = {
        { &shiftKnob, "formantShift" },
        { &breathKnob, "breathiness" },
        { &vibratoKnob, "vibrato" },
        { &rateKnob, "vibratoRate" },
        { &speedKnob, "phonemeSpeed" },
        { &sharpKnob, "consonantSharpness" },
        { &blendKnob, "vowelBlend" },
        { &effects.chorusMixKnob, "chorusMix" },
        { &effects.reverbMixKnob, "reverbMix" },
        { &levelKnob, "masterLevel" },
    };
    for (const auto& [knob, id] : knobs)
        registerParameterKnob (*knob, juce::String (":plugin:") + id);
}

void LiruneEditorPanel::randomize()
{
    auto* voice = getLirunePlugin();
    if (voice == nullptr)
        return;

    juce::Random random;
    const auto r = [&random] { return (double) random.nextFloat(); };
    const auto set = [voice] (const char* id, FloatField field, double value)
    { settings::write (*voice, id, field, value); };

    voice->voiceType = random.nextInt (6);
    set ("breathiness", &LirunePlugin::breathiness, 0.5 * r());
    set ("vibrato", &LirunePlugin::vibrato, 0.6 * r());
    set ("vibratoRate", &LirunePlugin::vibratoRate, 3 + 4 * r());
    set ("formantShift", &LirunePlugin::formantShift, r() - 0.5);

    const bool percussive = r() < 0.4;
    set ("ampAttack", &LirunePlugin::ampAttack, percussive ? 0.001 + 0.019 * r() : 0.1 + 0.7 * r());
    set ("ampDecay", &LirunePlugin::ampDecay, percussive ? 0.1 + 0.2 * r() : 0.2 + 0.3 * r());
    set ("ampSustain", &LirunePlugin::ampSustain, 0.6 + 0.3 * r());
    set ("ampRelease", &LirunePlugin::ampRelease, percussive ? 0.1 + 0.3 * r() : 0.3 + 0.7 * r());

    set ("phonemeSpeed", &LirunePlugin::phonemeSpeed, 0.5 + 1.5 * r());
    set ("consonantSharpness", &LirunePlugin::consonantSharpness, 0.2 + 0.6 * r());
    set ("vowelBlend", &LirunePlugin::vowelBlend, 0.2 + 0.6 * r());

    voice->chorusEnabled = r() > 0.4;
    voice->chorusSpeed = (float) (0.2 + 1.8 * r());
    voice->chorusDepth = (float) (0.1 + 0.4 * r());
    set ("chorusMix", &LirunePlugin::chorusMix, 0.15 + 0.25 * r());
    voice->reverbEnabled = r() > 0.3;
    voice->reverbSize = (float) (0.3 + 0.5 * r());
    voice->reverbDamping = (float) (0.3 + 0.4 * r());
    set ("reverbMix", &LirunePlugin::reverbMix, 0.1 + 0.3 * r());

    voice->voiceMode = pickRandom (random, { 0, 1, 2, 2, 2 });
    voice->numVoices = pickRandom (random, { 4, 6, 8, 8 });

    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

int LiruneEditorPanel::getPreferredHeight() const
{
    const int w = getWidth() <= 0 ? 1200 : getWidth();
    return w >= wideWidth ? 576 : 872;
}

void LiruneEditorPanel::coloursChanged()
{
    ampEnvelope.setColour (KalvoTheme::accent());
    ampEnvelope.repaint();

    lyricsEditor.setColour (
        juce::TextEditor::backgroundColourId,
        lookColour (*this, KalvoLookAndFeel::inputBackgroundColourId, juce::ResizableWindow::backgroundColourId));
    lyricsEditor.setColour (juce::TextEditor::textColourId, KalvoTheme::text());
    lyricsEditor.applyColourToAllText (KalvoTheme::text());
    lyricsEditor.setColour (juce::TextEditor::outlineColourId,
                            lookColour (*this, KalvoLookAndFeel::hairlineColourId, juce::Label::textColourId, 0.12f));
    lyricsEditor.setColour (juce::TextEditor::focusedOutlineColourId, KalvoTheme::accent());
    lyricsEditor.setColour (juce::CaretComponent::caretColourId, KalvoTheme::accent());
    syllableCountLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    bounceButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::surface().brighter (0.1f));
}

void LiruneEditorPanel::showPresetMenu()
{
    // The menu calls back only while the panel exists.
    InstrumentEditorPanel::showPresetMenu (juce::StringArray (presetNames, numPresets),
                                           [this] (int index) { applyPreset (index); });
}

void LiruneEditorPanel::applyPreset (int index)
{
    auto* voice = getLirunePlugin();
    if (voice == nullptr || ! juce::isPositiveAndBelow (index, numPresets))
        return;

    InternalPluginHelpers::applyLirunePreset (*voice, index, voice->getActiveLyricState());
    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

//==============================================================================
juce::PopupMenu LiruneEditorPanel::makeBounceMenu()
{
    juce::PopupMenu menu;
    menu.addItem (newWaveformItem, "New Waveform");
    menu.addItem (newSlicerItem, "New Slicer");
    menu.addSeparator();

    bounceTargets.clear();
    if (project == nullptr)
        return menu;

    for (const auto& node : project->getNodes())
    {
        const auto type = node->getType();
        const char* kind = type == NodeType::waveform   ? "Waveform: "
                           : type == NodeType::slicer   ? "Slicer: "
                           : type == NodeType::granular ? "Granular: "
                                                        : nullptr;
        if (kind == nullptr)
            continue;
        bounceTargets.push_back (node->getId());
        menu.addItem ((int) bounceTargets.size(),
                      kind + (node->displayName.isNotEmpty() ? node->displayName : node->name));
    }
    return menu;
}

void LiruneEditorPanel::showBounceMenu()
{
    if (isBouncing())
    {
        cancelBounce();
        return;
    }
    if (getLirunePlugin() == nullptr || getNode() == nullptr || project == nullptr)
        return;

    makeBounceMenu().showMenuAsync (popupOptionsFor (&bounceButton),
                                    [safe = juce::Component::SafePointer (this)] (int result)
                                    {
                                        if (safe != nullptr)
                                            safe->bounceTo (result);
                                    });
}

void LiruneEditorPanel::bounceTo (int menuResult)
{
    auto* voice = getLirunePlugin();
    const bool known = menuResult == newWaveformItem || menuResult == newSlicerItem
                       || juce::isPositiveAndNotGreaterThan (menuResult, (int) bounceTargets.size());
    if (menuResult == 0 || ! known || voice == nullptr || project == nullptr || isBouncing())
        return;

    const auto target = menuResult > 0 ? bounceTargets[(size_t) menuResult - 1] : juce::Uuid::null();
    const int syllables = std::max (1, voice->getNumSyllablesInState (voice->getActiveLyricState()));
    if (syllables > LiruneBounce::maxSyllables)
        say ("The bounce sings the first " + juce::String (LiruneBounce::maxSyllables) + " of "
             + juce::String (syllables) + " syllables");

    bounceFile = LiruneBounce::makeTargetFile();
    bounce = std::make_unique<LiruneBounce> (
        engine::Plugin::Ptr (voice), syllables, bounceFile,
        [this, menuResult, target] (const juce::File& file, const juce::String& error, bool cancelled)
        { bounceFinished (menuResult, target, file, error, cancelled); });
    showBounceState();
}

void LiruneEditorPanel::bounceFinished (int menuResult, const juce::Uuid& targetNode, const juce::File& file,
                                        const juce::String& error, bool cancelled)
{
    bounce.reset();
    showBounceState();

    if (cancelled)
    {
        say ("Bounce cancelled");
        return;
    }
    if (error.isNotEmpty() || ! file.existsAsFile())
    {
        say ("The bounce was not written: " + error);
        return;
    }

    if (menuResult < 0)
    {
        const juce::String kind = menuResult == newWaveformItem ? "waveform" : "slicer";
        if (onBounceToNewNode)
            onBounceToNewNode (file, kind);
        else if (actions != nullptr)
            actions->bounceToNewNode (file, kind);
    }
    else if (onBounceToNode)
        onBounceToNode (file, targetNode);
    else if (actions != nullptr)
        actions->bounceToNode (file, targetNode);
}

void LiruneEditorPanel::cancelBounce()
{
    if (bounce != nullptr)
    {
        bounce.reset();
        showBounceState();
    }
}

bool LiruneEditorPanel::isBouncing() const { return bounce != nullptr; }

void LiruneEditorPanel::showBounceState()
{
    bounceButton.setButtonText (isBouncing() ? "Cancel Bounce" : "Bounce to...");
}

void LiruneEditorPanel::say (const juce::String& text)
{
    if (onStatusMessage)
        onStatusMessage (text);
}

//==============================================================================
void LiruneEditorPanel::layoutKnobRow (juce::Rectangle<int> row, std::initializer_list<ParamKnob*> knobs, int maxWidth)
{
    const int count = (int) knobs.size();
    const int width = std::min (maxWidth, std::max (1, (row.getWidth() - 4 * (count - 1)) / count));
    for (auto* knob : knobs)
    {
        knob->setBounds (row.removeFromLeft (std::min (width, row.getWidth())));
        row.removeFromLeft (std::min (4, row.getWidth()));
    }
}

void LiruneEditorPanel::resized()
{
    InstrumentEditorPanel::resized();

    const auto c = getContentBounds();
    auto area = juce::Rectangle<int> (c.getX() + inset, c.getY() + inset, std::max (0, c.getWidth() - 16),
                                      std::max (0, c.getHeight() - 16));
    const int w = area.getWidth();
    const bool wide = getWidth() >= wideWidth;

    auto band = takeTop (area, topBand);
    juce::Rectangle<int> phrase, character;
    if (wide)
    {
        phrase = band.removeFromLeft (std::min (w, 3 * w / 5));
        band.removeFromLeft (std::min (gap, band.getWidth()));
        character = band;
    }
    else
    {
        phrase = band;
        takeTop (area, gap);
        character = takeTop (area, narrowCharacterBand);
    }

    placePortrait (phrase);
    phraseSection.setBounds (phrase);
    characterSection.setBounds (character);

    const auto inner = [] (juce::Rectangle<int> s)
    {
        return juce::Rectangle<int> (s.getX() + inset, s.getY() + SectionBlock::headerHeight + 4,
                                     std::max (0, s.getWidth() - 16),
                                     std::max (0, s.getHeight() - SectionBlock::headerHeight - inset));
    };

    auto p = inner (phrase);
    stateSelector.setBounds (takeTop (p, 28));
    takeTop (p, inset);
    auto bottom = p.removeFromBottom (std::min (p.getHeight(), 24));
    bounceButton.setBounds (bottom.removeFromRight (std::min (bottom.getWidth(), 112)));
    syllableCountLabel.setBounds (bottom);
    compiledSyllables->setBounds (p.removeFromBottom (std::min (p.getHeight(), 52)));
    p.removeFromBottom (std::min (p.getHeight(), inset));
    lyricsEditor.setBounds (p);

    auto ch = inner (character);
    voiceTypeBox.setBounds (takeTop (ch, 28));
    takeTop (ch, gap);
    auto knobRow = takeTop (ch, 90);
    if (loopKnob.isVisible() && ! wide)
    {
        loopKnob.setBounds (knobRow.removeFromRight (std::min (knobRow.getWidth(), loopKnobWidth)));
        knobRow.removeFromRight (std::min (knobRow.getWidth(), 4));
        layoutKnobRow (knobRow, { &shiftKnob, &breathKnob, &vibratoKnob, &rateKnob }, 96);
    }
    else
    {
        layoutKnobRow (knobRow, { &shiftKnob, &breathKnob, &vibratoKnob, &rateKnob }, 96);
        loopKnob.setBounds (ch.getX(), ch.getY(), std::min (loopKnobWidth, ch.getWidth()),
                            std::min (ch.getHeight(), 72));
    }

    takeTop (area, gap);
    auto second = takeTop (area, secondBand);
    articulationSection.setBounds (second.removeFromLeft (std::min ({ second.getWidth(), 2 * w / 5, 320 })));
    second.removeFromLeft (std::min (gap, second.getWidth()));
    ampEnvelopeSection.setBounds (second);

    const auto a = articulationSection.getBounds();
    layoutKnobRow ({ a.getX() + inset, a.getY() + 26, std::max (0, a.getWidth() - 16), 94 },
                   { &speedKnob, &sharpKnob, &blendKnob }, 100);
    const auto e = ampEnvelopeSection.getBounds();
    ampEnvelope.setBounds (e.getX() + inset, e.getY() + 26, std::max (0, e.getWidth() - 16),
                           std::max (0, e.getHeight() - 30));

    takeTop (area, gap);
    const int columns = wide ? 4 : 2;
    const int cw = std::max (0, (w - gap * (columns - 1)) / columns);
    SectionBlock* grid[] = { &chorusSection, &reverbSection, &masterSection, &outputSection };
    for (int i = 0; i < 4; ++i)
        grid[i]->setBounds (area.getX() + (i % columns) * (cw + gap), area.getY() + (i / columns) * gridPitch, cw,
                            gridSectionHeight);

    const auto top = [] (const SectionBlock& s, int offset, int height)
    {
        const auto b = s.getBounds();
        return juce::Rectangle<int> (b.getX() + inset, b.getY() + offset, std::max (0, b.getWidth() - 16), height);
    };
    effects.layout (chorusSection, reverbSection);
    voiceModeBox.setBounds (top (masterSection, 26, 24));
    layoutKnobRow (top (masterSection, 50, 70), { &voicesKnob, &levelKnob }, 88);
    layoutKnobRow (top (outputSection, 26, 94), { &output.gainKnob, &output.panKnob }, 88);
}

} // namespace kalvo
