/*
 * Edits a generator node through a table of fields, where a field pairs a slider or combo with one
 * closure that reads the node and one that writes it. updateFromNode carries the node's active
 * state into the controls, and applyToNode carries the whole form back under the graph lock, so a
 * single changed control rewrites every field. The updating flag keeps the first path from setting
 * off the second. resized hides the fields, then places and shows those of the current page, and
 * it leaves the heading and degree rectangles that paint draws from. Randomize, Learn Style and
 * Generate Variations act on the node or the controls and then go through these same paths or
 * report through onNodeChanged.
 */
#include "ui/editors/generator/GeneratorEditorPanel.h"

#include "composition/generators/ConductorSettings.h"
#include "composition/generators/Generator.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/theory/MusicTheory.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/notes/ComboItems.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

using State = GeneratorState;

/** One field of a page: its label and its slider or combo, with how it reads and writes the node. */
struct GeneratorEditorPanel::Field
{
    // The key for find and for the layout code as well as the visible text, so it must be unique
    // over the three pages. "Phrase" and "Phrase length" are two different fields.
    juce::String labelText;
    int page = 0;
    juce::Label label;
    // Exactly one of slider and combo is set for a field. Code here tests slider and takes the
    // combo when it is null.
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::ComboBox> combo;
    /** A slider's value or a combo's id (0 for none) from the node. */
    std::function<double (const Generator&)> read;
    /** Stores the control into the active state (or the node); called under the graph lock. */
    std::function<void (Generator&, State&, double value, const juce::String& text)> write;

    juce::Component* control() const
    {
        // The cast gives both branches of the conditional one type; without it a Slider pointer
        // and a ComboBox pointer have no common type to convert to.
        return slider != nullptr ? static_cast<juce::Component*> (slider.get()) : combo.get();
    }
};

namespace
{
// These sizes are also built into the fixed sums of getPreferredHeight and resized, such as 142
// for a heading (24 + 10) and two rows (2 * 54). A change here has to be carried into those
// numbers.
constexpr int headingHeight = 24, rowHeight = 54, sectionTop = 134, pageButtonWidth = 170;

// Drops the fraction. The fields that use it have sliders with a step of 1, or combo ids, so the
// values are already whole.
int toInt (double v) { return (int) v; }

const State& activeOf (const Generator& g) { return g.getActiveStateData(); }

/** A field slider's status readout where it is not its title with no suffix. */
struct Readout
{
    const char* title;
    // Null means that the slider's own title serves as the readout's label.
    const char* label;
    const char* suffix;
    int decimals;
};

// Rows are matched by slider title, not by the label beside the slider. The two differ for
// phrases: the field labelled "Phrase" has the title "Phrase Length" and reads out as "Contour
// Phrase", while "Phrase length" has the title "Phrase Beats" and reads out as "Phrase Length" in
// beats.
constexpr Readout namedReadouts[] = {
    { "Note Probability", "Note Prob", "", 2 },        { "Rest Probability", "Rest Prob", "", 2 },
    { "L-System Iterations", "Iterations", "", 0 },    { "Density Curve Shape", "Density Shape", "", 2 },
    { "Density Curve Steps", "Density Steps", "", 0 }, { "Outer Euclidean Hits", "Outer Hits", "", 0 },
    { "Outer Euclidean Steps", "Outer Steps", "", 0 }, { "Inner Euclidean Hits", "Inner Hits", "", 0 },
    { "Inner Euclidean Steps", "Inner Steps", "", 0 }, { "Development Probability", "Dev Probability", "", 2 },
    { "Phrase Length", "Contour Phrase", "", 0 },      { "Phrase Beats", "Phrase Length", " beats", 1 },
    { "Phrase Rest", "Phrase Rest", " beats", 2 },
};

// Looks for an exact title match and otherwise derives the decimals from the step: 0 for a step of
// 1 or more, else 2. "Phrase Beats" moves in steps of 0.5 and would get 2 decimals that way; its
// row in the table gives it 1.
Readout readoutOf (const juce::String& title, double step)
{
    for (const auto& r : namedReadouts)
        if (title == r.title)
            return r;
    return { nullptr, nullptr, "", step >= 1.0 ? 0 : 2 };
}

void styleFieldLabel (juce::Label& label)
{
    label.setFont (KalvoLookAndFeel::getUiFont (13.0f, 2));
    // With no colour of its own the label takes its text colour from the look and feel, the same
    // source that paint uses for the headings.
    label.removeColour (juce::Label::textColourId);
    // A scale of 1 forbids squeezing the text horizontally when the label is narrow.
    label.setMinimumHorizontalScale (1.0f);
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

// One list serves both to fill the Rhythm combo and to find the id of a stored name. The text
// itself goes into the state, so after an entry is reworded, states that hold the old wording no
// longer match and show as the first style.
const juce::StringArray& GeneratorEditorPanel::rhythmStyleNames()
{
    static const juce::StringArray names {
        "Straight Quarters", "Straight Eighths", "Sixteenths", "Swung Eighths", "Funk",
        "Bossa Nova",        "Clave 3-2",        "Clave 2-3"
    };
    return names;
}

// The order counts: the fields and degree sliders have to exist before the closing updateFromNode,
// which fills them from the node and lays out the page.
GeneratorEditorPanel::GeneratorEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    // The selector gets a function rather than a node pointer, so after setNode its refresh finds
    // the new node.
    stateSelector.setTarget ([this] { return getNode(); });
    // Another active state means other values for the whole form, so the controls are reloaded
    // before the owner is told. The owner gets true here, while an edit through applyToNode
    // reports false.
    stateSelector.onStateChanged = [this] (int)
    {
        updateFromNode();
        if (onNodeChanged)
            onNodeChanged (true);
    };
    addAndMakeVisible (stateSelector);

    randomizeButton.setTitle ("Randomize");
    randomizeButton.setTooltip ("Randomize the generator's parameters into a fresh musical character");
    randomizeButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::accent().withAlpha (0.3f));
    setButtonRole (randomizeButton, 2);
    randomizeButton.onClick = [this] { randomizeParameters(); };
    addAndMakeVisible (randomizeButton);

    const char* pageNames[] = { "Pitch & rhythm", "Phrases & harmony", "Expression" };
    for (int i = 0; i < 3; ++i)
    {
        auto& button = pageButtons[(size_t) i];
        button.setButtonText (pageNames[i]);
        setButtonRole (button, 3);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        button.onClick = [this, i] { setPage (i); };
        addAndMakeVisible (button);
    }

    buildFields();

    for (auto* toggle : { &chordToggle, &conductorToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, KalvoTheme::text());
        toggle->setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
        toggle->onClick = [this] { applyToNode(); };
        // Added as a hidden child; resized shows it when its page comes up. The degree label, the
        // learning buttons and the hint are handled the same way.
        addChildComponent (*toggle);
    }
    chordToggle.setTitle ("Chord Progression");
    conductorToggle.setTooltip ("Voice-lead to the shared global chord + ride the shared energy curve");

    degreeLabel.setText ("Scale degree probability", juce::dontSendNotification);
    styleFieldLabel (degreeLabel);
    addChildComponent (degreeLabel);

    learnStyleButton.setTitle ("Learn Style");
    learnStyleButton.setTooltip ("Learn pitch, rhythm, and contour tendencies from an existing node");
    // The candidates are gathered at the click, so nodes added or removed since the panel opened
    // are taken into account. The last argument picks the action: true learns from the chosen
    // node, false writes variations into it.
    learnStyleButton.onClick = [this]
    { showCandidateMenu (findLearningSources(), "(No patterns or rhythms with data)", learnStyleButton, true); };
    generateVariationsButton.setTitle ("Generate Variations");
    generateVariationsButton.setTooltip ("Generate variations of the learned style into a target node");
    setButtonRole (generateVariationsButton, 1);
    generateVariationsButton.onClick = [this]
    { showCandidateMenu (findVariationTargets(), "(No available targets)", generateVariationsButton, false); };
    addChildComponent (learnStyleButton);
    addChildComponent (generateVariationsButton);
    styleFieldLabel (hintLabel);
    addChildComponent (hintLabel);

    // Starts with as many degree sliders as the scale has intervals. Without a generator there are
    // 7, and they stay at 0.5 because updateFromNode returns at once.
    const auto* generator = getGenerator();
    rebuildDegreeSliders (generator != nullptr
                              ? (int) MusicTheory::findScale (activeOf (*generator).scale.scaleName).intervals.size()
                              : 7);
    updateFromNode();
}

// Defined here and not inline because the panel owns its fields by unique_ptr, and deleting a
// Field needs the complete type, which exists only in this source file.
GeneratorEditorPanel::~GeneratorEditorPanel() = default;

// Null when the panel's node is of another kind, so the methods that use the node test the result
// first.
Generator* GeneratorEditorPanel::getGenerator() const { return kindCast<Generator> (getNode()); }

// The order in which fields are added is the order in which applyToNode runs their write closures.
// A closure runs on every edit, whichever control moved, so it has to give the right result for an
// untouched control too.
void GeneratorEditorPanel::buildFields()
{
    // Makes one slider field. Its write takes no text, so it is wrapped below to fit the
    // four-argument form that combos need.
    auto slider = [this] (int page, const juce::String& label, const juce::String& title, double minimum,
                          double maximum, double step, double defaultValue, auto read, auto write)
    {
        auto field = std::make_unique<Field>();
        field->labelText = label;
        field->page = page;
        field->slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        auto& s = *field->slider;
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 24);
        s.setRange (minimum, maximum, step);
        s.setNumDecimalPlacesToDisplay (step >= 1.0 ? 0 : 2);
        // A double click brings the slider to this default. It goes through onValueChange like a
        // drag and so reaches the node.
        s.setDoubleClickReturnValue (true, defaultValue);
        s.setTitle (title);
        s.onValueChange = [this] { applyToNode(); };
        // A null label falls back to the title; suffix and decimals come from the table or from
        // the step.
        const auto readout = readoutOf (title, step);
        setupSliderReadout (s, readout.label != nullptr ? juce::String (readout.label) : title, readout.suffix,
                            readout.decimals);
        field->read = read;
        field->write = [write] (Generator& g, State& st, double v, const juce::String&) { write (g, st, v); };
        fields.push_back (std::move (field));
    };

    // Makes one combo field. Its write gets both the id and the text, because some settings are
    // stored by number and others by name.
    auto combo = [this] (int page, const char* label, const char* title, juce::StringArray items, auto read, auto write)
    {
        auto field = std::make_unique<Field>();
        field->labelText = label;
        field->page = page;
        field->combo = std::make_unique<juce::ComboBox>();
        auto& c = *field->combo;
        c.setTitle (title);
        ComboItems::fill (c, items);
        c.onChange = [this] { applyToNode(); };
        field->read = read;
        field->write = write;
        fields.push_back (std::move (field));
    };

    // Page 0: pitch and rhythm.
    const auto scales = ComboItems::scales();
    combo (
        0, "Scale", "Scale", scales,
        [scales] (const Generator& g) { return (double) ComboItems::idOf (scales, activeOf (g).scale.scaleName); },
        [] (Generator&, State& st, double id, const juce::String& text)
        {
            // Id 0 means that nothing is selected, for instance when the stored name is not in the
            // list. Skipping the write keeps the stored name instead of replacing it with an empty
            // text.
            if (id > 0)
                st.scale.scaleName = text;
        });
    // The double modulo brings negative notes into 0 to 11 as well: note 50 gives 2 and id 3, "D",
    // while -1 gives 11 and id 12, "B".
    combo (
        0, "Root", "Root Note", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" },
        [] (const Generator& g) { return (double) (((activeOf (g).scale.rootNote % 12) + 12) % 12 + 1); },
        [] (Generator&, State&, double, const juce::String&) {}); // stored with Base Octave
    slider (
        0, "Octave Range", "Octave Range", 1, 4, 1, 2,
        [] (const Generator& g) { return (double) activeOf (g).scale.octaveRange; },
        [] (Generator&, State& st, double v) { st.scale.octaveRange = toInt (v); });
    slider (
        0, "Base Octave", "Base Octave", 1, 7, 1, 4,
        [] (const Generator& g) { return (double) activeOf (g).scale.baseOctave; },
        [this] (Generator&, State& st, double v)
        {
            // The root note joins two controls: octave 4 with "D" (id 3) gives 4 * 12 + 3 - 1 =
            // 50. A change of Root arrives here too, since applyToNode runs this closure after any
            // edit. With no root selected, max makes it id 1, "C".
            st.scale.baseOctave = toInt (v);
            // The combo is found by its label and used without a null test, so the Root field must
            // exist under exactly this name.
            const auto rootId = std::max (1, findCombo ("Root")->getSelectedId());
            st.scale.rootNote = toInt (v) * 12 + rootId - 1;
        });
    // Combo ids start at 1 and the stored source at 0: source 2 shows as id 3, "Density Curve",
    // and is stored back as 2. A source of -1 gives id 0, no match. rhythmSource, the page height
    // and the layout test these same numbers, so the order of the items is fixed.
    combo (
        0, "Source", "Rhythm Source", { "Library", "L-System", "Density Curve", "Nested Euclidean" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 4, activeOf (g).rhythm.source + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0)
                st.rhythm.source = toInt (id) - 1;
        });
    combo (
        0, "Rhythm", "Rhythm Pattern", rhythmStyleNames(),
        // A name the generator does not know plays as the first style, and shows as it.
        [] (const Generator& g)
        { return (double) std::max (1, ComboItems::idOf (rhythmStyleNames(), activeOf (g).rhythm.patternName)); },
        [] (Generator&, State& st, double id, const juce::String& text)
        {
            if (id > 0)
                st.rhythm.patternName = text;
        });
    slider (
        0, "Note probability", "Note Probability", 0, 1, 0.01, 0.8,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.noteProbability; },
        [] (Generator& g, State& st, double v)
        {
            st.rhythm.noteProbability = (float) v;
            g.setParameterValue ("density", (float) v); // the parameter shadows the field in playback
        });
    slider (
        0, "Rest probability", "Rest Probability", 0, 1, 0.01, 0.2,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.restProbability; },
        [] (Generator&, State& st, double v) { st.rhythm.restProbability = (float) v; });
    const auto presets = MusicTheory::getFractalRhythmNames();
    // The preset is stored by name. A name that is not in the list gives at least id 1, so the
    // first preset shows, and the next edit stores its name.
    combo (
        0, "Preset", "L-System Preset", presets,
        [presets] (const Generator& g)
        { return (double) std::max (1, ComboItems::idOf (presets, activeOf (g).rhythm.lSystemPreset)); },
        [] (Generator&, State& st, double id, const juce::String& text)
        {
            if (id > 0)
                st.rhythm.lSystemPreset = text;
        });
    slider (
        0, "Iterations", "L-System Iterations", 1, 6, 1, 3,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.lSystemIterations; },
        [] (Generator&, State& st, double v) { st.rhythm.lSystemIterations = toInt (v); });
    slider (
        0, "Shape", "Density Curve Shape", 0, 1, 0.01, 0.5,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.densityCurveShape; },
        [] (Generator&, State& st, double v) { st.rhythm.densityCurveShape = (float) v; });
    slider (
        0, "Steps", "Density Curve Steps", 4, 32, 1, 16,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.densitySteps; },
        [] (Generator&, State& st, double v) { st.rhythm.densitySteps = toInt (v); });
    slider (
        0, "Outer Hits", "Outer Euclidean Hits", 1, 16, 1, 4,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.outerHits; },
        [] (Generator&, State& st, double v) { st.rhythm.outerHits = toInt (v); });
    slider (
        0, "Outer Steps", "Outer Euclidean Steps", 1, 16, 1, 8,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.outerSteps; },
        [] (Generator&, State& st, double v) { st.rhythm.outerSteps = toInt (v); });
    slider (
        0, "Inner Hits", "Inner Euclidean Hits", 1, 16, 1, 3,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.innerHits; },
        [] (Generator&, State& st, double v) { st.rhythm.innerHits = toInt (v); });
    slider (
        0, "Inner Steps", "Inner Euclidean Steps", 1, 16, 1, 4,
        [] (const Generator& g) { return (double) activeOf (g).rhythm.innerSteps; },
        [] (Generator&, State& st, double v) { st.rhythm.innerSteps = toInt (v); });

    // Page 1: phrases and harmony.
    slider (
        1, "Length", "Motive Length", 2, 8, 1, 4,
        [] (const Generator& g) { return (double) activeOf (g).motive.motiveLength; },
        [] (Generator& g, State& st, double v)
        {
            // The value goes both to the state's field, which the read closure uses, and to the
            // node parameter of the same meaning. Writing one alone would let the two drift apart;
            // the other fields that call setParameterValue next to a state write follow the same
            // rule.
            st.motive.motiveLength = toInt (v);
            g.setParameterValue ("motiveLength", (float) toInt (v));
        });
    // The mode is stored as the item's position, so "Invert" is id 3 and mode 2. Moving or
    // inserting an item would change what the stored numbers mean.
    combo (
        1, "Development", "Development Mode",
        { "Repeat", "Transpose", "Invert", "Retrograde", "Augment", "Diminish", "Vary" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 7, activeOf (g).motive.developmentMode + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0)
                st.motive.developmentMode = toInt (id) - 1;
        });
    slider (
        1, "Development probability", "Development Probability", 0, 1, 0.01, 0.7,
        [] (const Generator& g) { return (double) activeOf (g).motive.developmentProbability; },
        [] (Generator& g, State& st, double v)
        {
            st.motive.developmentProbability = (float) v;
            g.setParameterValue ("developmentProb", (float) v);
        });
    slider (
        1, "Variation", "Variation", 0, 1, 0.01, 0.3,
        [] (const Generator& g) { return (double) activeOf (g).motive.variationAmount; },
        [] (Generator& g, State& st, double v)
        {
            st.motive.variationAmount = (float) v;
            g.setParameterValue ("variationAmount", (float) v);
        });
    combo (
        1, "Contour", "Contour", { "Free", "Ascending", "Descending", "Arch", "Valley", "Random Walk", "Pendulum" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 7, activeOf (g).contour.shape + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0)
                st.contour.shape = toInt (id) - 1;
        });
    slider (
        1, "Strength", "Contour Strength", 0, 1, 0.01, 0.5,
        [] (const Generator& g) { return (double) activeOf (g).contour.strength; },
        [] (Generator&, State& st, double v) { st.contour.strength = (float) v; });
    // This is the contour's phrase length, a whole number. The "Phrase length" field further down
    // sets phrase.phraseLength, which moves in half steps.
    slider (
        1, "Phrase", "Phrase Length", 2, 32, 1, 8,
        [] (const Generator& g) { return (double) activeOf (g).contour.phraseLength; },
        [] (Generator&, State& st, double v) { st.contour.phraseLength = toInt (v); });
    combo (
        1, "Progression mode", "Chord Mode", { "Probabilistic", "Template" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 2, activeOf (g).harmony.progressionMode + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0)
                st.harmony.progressionMode = toInt (id) - 1;
        });
    combo (
        1, "Template", "Chord Template",
        { "I-IV-V-I", "I-V-vi-IV", "ii-V-I", "12-bar Blues", "Andalusian", "I-vi-IV-V", "vi-IV-I-V", "I-IV-vi-V" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 8, activeOf (g).harmony.templateIndex + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0) // none chosen keeps "no template"
                st.harmony.templateIndex = toInt (id) - 1;
        });
    slider (
        1, "Chord Tone Bias", "Chord Tone Bias", 0, 1, 0.01, 0,
        [] (const Generator& g) { return (double) activeOf (g).harmony.chordToneBias; },
        [] (Generator&, State& st, double v) { st.harmony.chordToneBias = (float) v; });
    // Stored as the double it is, without toInt, so that a half such as 4.5 survives.
    slider (
        1, "Phrase length", "Phrase Beats", 1, 16, 0.5, 4,
        [] (const Generator& g) { return activeOf (g).phrase.phraseLength; },
        [] (Generator&, State& st, double v) { st.phrase.phraseLength = v; });
    slider (
        1, "Rest", "Phrase Rest", 0, 4, 0.25, 0,
        [] (const Generator& g) { return activeOf (g).phrase.restBetweenPhrases; },
        [] (Generator&, State& st, double v) { st.phrase.restBetweenPhrases = v; });
    combo (
        1, "Tension", "Tension Arc", { "Flat", "Rising", "Falling", "Wave", "Build & Release" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 5, activeOf (g).phrase.tensionArc + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0)
                st.phrase.tensionArc = toInt (id) - 1;
        });
    combo (
        1, "End", "Phrase Ending", { "Sustain", "Rest", "Resolve" },
        [] (const Generator& g) { return (double) juce::jlimit (0, 3, activeOf (g).phrase.phraseEndBehavior + 1); },
        [] (Generator&, State& st, double id, const juce::String&)
        {
            if (id > 0)
                st.phrase.phraseEndBehavior = toInt (id) - 1;
        });

    // Page 2: expression.
    using DynamicsField = float State::DynamicsRule::*;
    // Pairs a label with a pointer to a member of the dynamics data, so one loop can build six
    // fields that differ only in the float they touch.
    const std::pair<const char*, DynamicsField> dynamics[] = {
        { "Pressure minimum", &State::DynamicsRule::pressureMin },
        { "Pressure maximum", &State::DynamicsRule::pressureMax },
        { "Slide minimum", &State::DynamicsRule::slideMin },
        { "Slide maximum", &State::DynamicsRule::slideMax },
        { "Pitch bend minimum", &State::DynamicsRule::pitchBendMin },
        { "Pitch bend maximum", &State::DynamicsRule::pitchBendMax },
    };
    // Runs parallel to the array above by index; an entry added, removed or moved in one needs the
    // same in the other and in the loop's bound.
    const char* dynamicsTitles[] = { "Pressure Min", "Pressure Max",   "Slide Min",
                                     "Slide Max",    "Pitch Bend Min", "Pitch Bend Max" };
    for (size_t i = 0; i < 6; ++i)
    {
        // Copied out so the closures hold the member pointer itself; the arrays are local and gone
        // when buildFields returns.
        const auto member = dynamics[i].second;
        // The first four, pressure and slide, run from 0 to 1. Entries 4 and 5 are the pitch bend
        // limits and run from -1 to 1.
        slider (
            2, dynamics[i].first, dynamicsTitles[i], i < 4 ? 0.0 : -1.0, 1, 0.01, 0,
            [member] (const Generator& g) { return (double) (activeOf (g).dynamics.*member); },
            [member] (Generator&, State& st, double v) { st.dynamics.*member = (float) v; });
    }
    slider (
        2, "Humanize", "Humanize", 0, 1, 0.01, 0,
        [] (const Generator& g) { return (double) activeOf (g).humanization; },
        [] (Generator& g, State& st, double v)
        {
            st.humanization = juce::jlimit (0.0f, 1.0f, (float) v);
            g.setParameterValue ("humanize", st.humanization); // the parameter shadows the field in playback
        });
    struct ParameterField
    {
        const char *label, *title, *parameterId;
        double defaultValue;
    };
    // These two live as parameters of the node and not in the state data, which is why their write
    // closures ignore the state. A parameter that is not there reads as 0.5.
    for (const auto& p : { ParameterField { "Register stability", "Register Stability", "registerStability", 0.7 },
                           ParameterField { "Metric awareness", "Metric Awareness", "metricAwareness", 0.5 } })
    {
        const juce::String parameterId (p.parameterId);
        slider (
            2, p.label, p.title, 0, 1, 0.01, p.defaultValue,
            [parameterId] (const Generator& g) { return (double) g.getParameterValue (parameterId, 0.5f); },
            [parameterId] (Generator& g, State&, double v) { g.setParameterValue (parameterId, (float) v); });
    }
    slider (
        2, "Voice Leading", "Voice Leading", 0, 1, 0.01, 0.5,
        [] (const Generator& g) { return (double) activeOf (g).harmony.voiceLeadingStrength; },
        [] (Generator& g, State& st, double v)
        {
            st.harmony.voiceLeadingStrength = (float) v;
            g.setParameterValue ("voiceLeadingStrength", (float) v);
        });

    for (auto& field : fields)
    {
        field->label.setText (field->labelText, juce::dontSendNotification);
        styleFieldLabel (field->label);
        // The label of a slider lets clicks fall through to what lies behind it; the label of a
        // combo keeps them.
        if (field->slider != nullptr)
            field->label.setInterceptsMouseClicks (false, false);
        addChildComponent (field->label);
        addChildComponent (*field->control());
    }
}

// A linear, case-sensitive search over the three pages, null when no label matches. cell accepts a
// null result, while the randomizer and the root note closure rely on a match.
GeneratorEditorPanel::Field* GeneratorEditorPanel::find (const juce::String& label) const
{
    for (const auto& field : fields)
        if (field->labelText == label)
            return field.get();
    return nullptr;
}

juce::Component* GeneratorEditorPanel::findControl (const juce::String& label) const
{
    const auto* field = find (label);
    return field != nullptr ? field->control() : nullptr;
}

// Null for an unknown label and also for a field that is a combo.
juce::Slider* GeneratorEditorPanel::findSlider (const juce::String& label) const
{
    const auto* field = find (label);
    return field != nullptr ? field->slider.get() : nullptr;
}

// Null for an unknown label and also for a field that is a slider.
juce::ComboBox* GeneratorEditorPanel::findCombo (const juce::String& label) const
{
    const auto* field = find (label);
    return field != nullptr ? field->combo.get() : nullptr;
}

// The base class takes the node first, because the selector's refresh and updateFromNode both ask
// getNode for it.
void GeneratorEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    stateSelector.refresh();
    updateFromNode();
}

// Changes the number of sliders at the end of the row and touches no others: going from 7 to 5
// retires the last two, and going back to 7 makes new ones for degrees 6 and 7. It does not place
// them, so callers follow it with resized.
void GeneratorEditorPanel::rebuildDegreeSliders (int count)
{
    // The sliders that stay keep their weights (and a drag under way); new ones start at 0.5.
    while ((int) degreeSliders.size() > std::max (0, count))
    {
        // The slider leaves the panel now but stays alive in the retired list. The call may come
        // from within a control's callback, and deleting a component there could pull it away from
        // under code that still runs.
        removeChildComponent (degreeSliders.back().get());
        retiredDegreeSliders.push_back (std::move (degreeSliders.back()));
        degreeSliders.pop_back();
    }

    // Empties the retired list on a later turn of the message loop, once the present callbacks
    // have returned. The safe pointer covers a panel deleted in between. Two rebuilds in a row
    // post two calls, and the second finds an empty list.
    if (! retiredDegreeSliders.empty())
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<GeneratorEditorPanel> (this)]
            {
                if (safe != nullptr)
                    safe->retiredDegreeSliders.clear();
            });

    for (auto i = (int) degreeSliders.size(); i < count; ++i)
    {
        auto s = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        s->setRange (0.0, 1.0, 0.01);
        // Set before the callback is attached and without notification, so making a slider does
        // not write to the node.
        s->setValue (0.5, juce::dontSendNotification);
        s->setTitle ("Degree " + juce::String (i + 1) + " Weight");
        s->onValueChange = [this] { applyToNode(); };
        addChildComponent (*s);
        degreeSliders.push_back (std::move (s));
    }
}

void GeneratorEditorPanel::updateFromNode()
{
    auto* generator = getGenerator();

    if (generator == nullptr)
        return;

    // While this is set applyToNode returns at once, so filling the form cannot write half-loaded
    // values back to the node. The setter restores the old value on every way out.
    const juce::ScopedValueSetter<bool> guard (updating, true);
    const auto& state = activeOf (*generator);

    for (auto& field : fields)
    {
        const auto value = field->read (*generator);
        if (field->slider != nullptr)
            field->slider->setValue (value, juce::dontSendNotification);
        else if (toInt (value) > 0) // nothing that matches: the selection stays
            field->combo->setSelectedId (toInt (value), juce::dontSendNotification);
    }

    chordToggle.setToggleState (state.harmony.useChordProgression, juce::dontSendNotification);
    conductorToggle.setToggleState (generator->followConductor, juce::dontSendNotification);

    const auto degrees = (int) MusicTheory::findScale (state.scale.scaleName).intervals.size();
    // Runs before the weights are handed out, so there is a slider for each degree of the scale.
    if ((int) degreeSliders.size() != degrees)
        rebuildDegreeSliders (degrees);

    // The loop below reads one weight per slider, so the stored list must be as long as the scale.
    // With 5 weights and 7 degrees, two weights of 0.5 are added; surplus ones are cut. This
    // changes the node and so takes the graph lock, but only when the lengths differ.
    if ((int) state.scale.degreeWeights.size() != degrees)
    {
        const CompositionNode::ScopedGraphLock lock (*generator);
        generator->getActiveStateData().scale.degreeWeights.resize ((size_t) degrees, 0.5f);
    }

    for (size_t i = 0; i < degreeSliders.size(); ++i)
        degreeSliders[i]->setValue (state.scale.degreeWeights[i], juce::dontSendNotification);

    // The loaded state may have another rhythm source or number of degrees, which changes what the
    // first page shows and where.
    resized();
}

// Runs after an edit of a control, and after the randomizer has set several controls silently. It
// does nothing without a generator or while the form is being filled.
void GeneratorEditorPanel::applyToNode()
{
    auto* generator = getGenerator();

    if (generator == nullptr || updating)
        return;

    // Taken before the write because the height follows the stored rhythm source. In one column on
    // the first page, Library needs 300 + 142 + 166 = 608 and Nested Euclidean 300 + 296 + 166 =
    // 762.
    const auto heightBefore = getPreferredHeight();
    {
        // The braces end the lock before the layout and the callbacks below, so the owner's code
        // does not run with the graph held.
        const CompositionNode::ScopedGraphLock lock (*generator);
        auto& state = generator->getActiveStateData();
        // A copy, since the Scale field's write is about to replace the name it is compared with.
        const auto scaleBefore = state.scale.scaleName;

        for (auto& field : fields)
        {
            if (field->slider != nullptr)
                field->write (*generator, state, field->slider->getValue(), {});
            else
                field->write (*generator, state, field->combo->getSelectedId(), field->combo->getText());
        }

        // A new scale may have another number of degrees. The sliders are adapted before the
        // weights are collected from them; remaining degrees keep their weights and added ones get
        // 0.5.
        if (state.scale.scaleName != scaleBefore)
        {
            const auto degrees = (int) MusicTheory::findScale (state.scale.scaleName).intervals.size();
            if (degrees != (int) degreeSliders.size())
                rebuildDegreeSliders (degrees);
        }

        // The fill value does not last, because the loop gives every entry its slider's value.
        state.scale.degreeWeights.resize (degreeSliders.size(), 0.0f);
        for (size_t i = 0; i < degreeSliders.size(); ++i)
            state.scale.degreeWeights[i] = (float) degreeSliders[i]->getValue();

        state.harmony.useChordProgression = chordToggle.getToggleState();
        generator->followConductor = conductorToggle.getToggleState();
        // Following the conductor switches on the one shared by the project. Clearing the toggle
        // takes this generator out but leaves the shared one as it is.
        if (generator->followConductor && project != nullptr)
            project->getConductor().enabled = true;
    }

    resized();
    // The panel paints the percentages above the degree sliders itself, so a moved slider needs a
    // repaint of the panel.
    repaint();
    // The owner is asked for a new layout only when the height really changed, which spares it one
    // for each step of a drag.
    if (getPreferredHeight() != heightBefore && onLayoutChanged)
        onLayoutChanged();
    if (onNodeChanged)
        onNodeChanged (false);
}

// Sets controls without notification and then writes them in two passes, so the node is not
// rewritten for each value. Root, base octave and rhythm source are among the controls it leaves
// alone.
void GeneratorEditorPanel::randomizeParameters()
{
    if (getGenerator() == nullptr)
        return;

    juce::Random random;
    auto uniform = [&random] (double a, double b) { return a + random.nextDouble() * (b - a); };
    // Uses the slider without a null test: the label must name a slider field exactly, and pick
    // has the same need for combos.
    auto set = [this] (const char* label, double v) { findSlider (label)->setValue (v, juce::dontSendNotification); };
    auto pick = [&random, this] (const char* label)
    {
        auto* c = findCombo (label);
        c->setSelectedItemIndex (random.nextInt (c->getNumItems()), juce::dontSendNotification);
    };

    pick ("Scale");
    // Gives 1 to 3 octaves, although the slider goes up to 4.
    set ("Octave Range", random.nextInt (3) + 1);
    // Written first because the picked scale decides how many degree sliders there are; the loop
    // below must run over the new set.
    applyToNode();

    // Favours the first and fifth degrees. In a scale of seven, degree 1 gets 0.85 to 1, degree 5
    // gets 0.6 to 0.9 and the others 0.2 to 0.8.
    for (size_t i = 0; i < degreeSliders.size(); ++i)
    {
        const auto v = i == 0                                 ? uniform (0.85, 1.0)
                       : (i == 4 && degreeSliders.size() > 4) ? uniform (0.6, 0.9)
                                                              : uniform (0.2, 0.8);
        degreeSliders[i]->setValue (v, juce::dontSendNotification);
    }

    pick ("Rhythm");
    set ("Note probability", uniform (0.55, 0.9));
    set ("Rest probability", uniform (0.1, 0.35));
    pick ("Contour");
    set ("Strength", uniform (0.3, 0.8));
    set ("Chord Tone Bias", uniform (0.2, 0.65));
    // nextInt (7) gives 0 to 6, so the length lands on 2 to 8, the full range of its slider.
    set ("Length", random.nextInt (7) + 2);
    set ("Development probability", uniform (0.2, 0.7));
    set ("Variation", uniform (0.2, 0.7));
    set ("Voice Leading", uniform (0.3, 0.8));
    set ("Register stability", uniform (0.3, 0.8));
    set ("Metric awareness", uniform (0.3, 0.8));
    set ("Humanize", uniform (0.05, 0.3));
    applyToNode();
}

std::vector<GeneratorEditorPanel::Candidate> GeneratorEditorPanel::findLearningSources() const
{
    return project != nullptr ? LearningSources::find (*project) : std::vector<Candidate> {};
}

std::vector<GeneratorEditorPanel::Candidate> GeneratorEditorPanel::findVariationTargets() const
{
    std::vector<Candidate> candidates;
    if (project == nullptr)
        return candidates;

    for (const auto& node : project->getNodes())
    {
        const auto name = LearningSources::displayNameOf (*node);
        const auto type = node->getType();
        // Offers patterns and rhythms that are still below the limit of states; a full one is left
        // out of the menu.
        if ((type == NodeType::pattern || type == NodeType::rhythm) && node->getNumStates() < StateSelector::maxStates)
            candidates.push_back (
                { node->getId(), (type == NodeType::pattern ? "Pattern: " : "Rhythm: ") + name, name });
    }
    return candidates;
}

// The source is looked up by id because the menu answers later, when the node may be gone. A
// missing node, or one that is neither a pattern nor a rhythm, ends the call with no change and no
// message.
void GeneratorEditorPanel::learnFrom (const juce::Uuid& sourceId)
{
    auto* generator = getGenerator();
    auto* source = project != nullptr ? project->findNode (sourceId) : nullptr;

    if (generator == nullptr || source == nullptr)
        return;

    if (auto* pattern = kindCast<Pattern> (source))
        generator->learnFromPattern (*pattern);
    else if (auto* rhythm = kindCast<Rhythm> (source))
        generator->learnFromRhythm (*rhythm);
    else
        return;

    // Learning changes the generator behind the controls, so they are reloaded; otherwise the next
    // edit would write the old form over what was learned.
    updateFromNode();
    hintLabel.setText ("Learned from " + LearningSources::displayNameOf (*source), juce::dontSendNotification);
    if (onNodeChanged)
        onNodeChanged (true);
}

// Finds its target by id as learnFrom does. The form is not reloaded here, because the material
// goes into the target and not into the settings shown.
void GeneratorEditorPanel::generateVariationsInto (const juce::Uuid& targetId)
{
    auto* generator = getGenerator();
    auto* target = project != nullptr ? project->findNode (targetId) : nullptr;

    if (generator == nullptr || target == nullptr)
        return;

    if (auto* pattern = kindCast<Pattern> (target))
        generator->captureVariationsIntoPattern (*pattern, variationCount, generator->loopLength);
    else if (auto* rhythm = kindCast<Rhythm> (target))
        generator->captureVariationsIntoRhythm (*rhythm, variationCount, generator->loopLength);
    else
        return;

    hintLabel.setText ("Generated " + juce::String (variationCount) + " variations to "
                           + LearningSources::displayNameOf (*target),
                       juce::dontSendNotification);
    if (onNodeChanged)
        onNodeChanged (true);
}

void GeneratorEditorPanel::showCandidateMenu (const std::vector<Candidate>& candidates, const juce::String& emptyText,
                                              juce::Component& target, bool learn)
{
    if (getGenerator() == nullptr || project == nullptr)
        return;

    juce::PopupMenu menu;
    // Item ids are the index plus 1, since a menu returns 0 when it is dismissed.
    for (size_t i = 0; i < candidates.size(); ++i)
        menu.addItem ((int) i + 1, candidates[i].text);
    // A disabled row tells why there is nothing to choose. Its id of -1 would fail the range test
    // below as well.
    if (candidates.empty())
        menu.addItem (-1, emptyText, false);

    juce::Component::SafePointer<GeneratorEditorPanel> safe (this);
    // The menu returns at once and answers later, so the callback owns a copy of the list and
    // holds the panel by a safe pointer. Result 3 picks candidates[2]; 0, negative results and
    // those past the end do nothing.
    menu.showMenuAsync (popupOptionsFor (&target),
                        [safe, candidates, learn] (int result)
                        {
                            if (safe == nullptr || result <= 0 || result > (int) candidates.size())
                                return;
                            const auto& id = candidates[(size_t) result - 1].id;
                            if (learn)
                                safe->learnFrom (id);
                            else
                                safe->generateVariationsInto (id);
                        });
}

void GeneratorEditorPanel::setPage (int newPage)
{
    // Pages outside 0 to 2 are brought to the nearest one, which keeps the last branch of resized
    // and getPreferredHeight meaning page 2.
    page = juce::jlimit (0, 2, newPage);
    resized();
    repaint();
    if (onLayoutChanged)
        onLayoutChanged();
}

// Asks the node and not the combo, so the layout follows what is stored. Without a generator it is
// 0, the source that has no extra section.
int GeneratorEditorPanel::rhythmSource() const
{
    const auto* generator = getGenerator();
    return generator != nullptr ? activeOf (*generator).rhythm.source : 0;
}

int GeneratorEditorPanel::getPreferredHeight() const
{
    // left and right are the heights that resized fills below sectionTop, kept here as fixed sums.
    // They must be changed together with the rows there.
    int left = 300, right = 0;

    switch (page)
    {
        case 0:
        {
            const auto source = rhythmSource();
            // The base is a heading and two rows: 34 + 2 * 54 = 142. Sources 1 and 2 add a gap, a
            // heading and a row (12 + 34 + 54) for 242, and source 3 adds one more row for 296.
            right = source == 3 ? 296 : (source == 1 || source == 2) ? 242 : 142;
            break;
        }
        // Heading 34, toggles 34 and two rows make 176; the second heading with its gap adds 50
        // and two more rows 108, which gives 334.
        case 1: right = 334; break;
        default:
            left = 196;
            right = 254;
            break;
    }

    // Side by side, the taller column counts, plus 134 above the sections and 8 below. Stacked,
    // both count, and the 24 between them turns 142 into 166.
    return getWidth() >= twoColumnWidth ? std::max (left, right) + 142 : left + right + 166;
}

/** Places field cells down a column: headings and rows of label-over-control cells. */
struct GeneratorEditorPanel::Layout
{
    GeneratorEditorPanel& panel;
    juce::Rectangle<int> column;
    // The next free position; headings and rows move it down, so the order of calls is the order
    // on screen.
    int y;

    void heading (const juce::String& text, int gapBefore = 0)
    {
        y += gapBefore;
        // Only records the text and its place. paint draws the headings later, so resized must
        // empty the list before a new layout.
        panel.sectionHeadings.push_back ({ text, { column.getX(), y, column.getWidth(), headingHeight } });
        y += headingHeight + 10;
    }

    void cell (const juce::String& label, juce::Rectangle<int> area)
    {
        auto* field = panel.find (label);
        if (field == nullptr)
            return;
        // The label gets 20 and the control 28 of a row's 54, which leaves 6 as space to the next
        // row. The limits keep the rectangles valid when the area is smaller.
        field->label.setBounds (area.removeFromTop (std::min (area.getHeight(), 20)));
        field->control()->setBounds (area.removeFromTop (std::min (area.getHeight(), 28)));
        // resized has hidden all fields by now, so being placed in a cell is what makes a field
        // visible.
        field->label.setVisible (true);
        field->control()->setVisible (true);
    }

    juce::Rectangle<int> row (int height = rowHeight)
    {
        const juce::Rectangle<int> r (column.getX(), y, column.getWidth(), height);
        y += height;
        return r;
    }

    void pair (const juce::String& a, const juce::String& b)
    {
        auto r = row();
        // Two equal halves with 16 between them: a width of 300 gives 142, 16 and 142.
        const auto half = std::max (0, (r.getWidth() - 16) / 2);
        cell (a, r.removeFromLeft (half));
        r.removeFromLeft (std::min (16, r.getWidth()));
        cell (b, r);
    }

    void single (const juce::String& a)
    {
        auto r = row();
        // Takes the same left half as pair, so the control lines up with the rows above it and the
        // right half stays free.
        cell (a, r.removeFromLeft (std::max (0, (r.getWidth() - 16) / 2)));
    }

    void full (const juce::String& a) { cell (a, row()); }
};

void GeneratorEditorPanel::resized()
{
    NodeEditorPanel::resized();

    // A visible freeze button takes 32 at the right of the header. The button shrinks below its 94
    // when the panel is narrow, and its right edge moves from 8 to 40 before the border.
    auto w = getWidth() - 16;
    if (getFreezeButton().isVisible())
        w -= std::min (w, 32);
    const auto buttonWidth = std::max (0, std::min (w, 94));
    const auto rightEdge = getWidth() - (getFreezeButton().isVisible() ? 40 : 8);
    randomizeButton.setBounds (rightEdge - buttonWidth, 6, buttonWidth, headerHeight - 12);

    // Hides everything first; the page code below shows what it places. Without this, controls of
    // the page before would stay on screen.
    for (auto& field : fields)
    {
        field->label.setVisible (false);
        field->control()->setVisible (false);
    }
    for (auto* c : std::initializer_list<juce::Component*> { &chordToggle, &conductorToggle, &degreeLabel,
                                                             &learnStyleButton, &generateVariationsButton, &hintLabel })
        c->setVisible (false);
    for (auto& s : degreeSliders)
        s->setVisible (page == 0);
    sectionHeadings.clear();
    // An empty area tells paint that there are no degree sliders to draw around on this page.
    degreeArea = {};

    auto content = getContentBounds();
    stateSelector.setBounds (content.removeFromTop (std::min (content.getHeight(), 28)));
    content.removeFromTop (std::min (content.getHeight(), 6));
    auto pageRow = content.removeFromTop (std::min (content.getHeight(), 34));
    for (int i = 0; i < 3; ++i)
    {
        // The width comes from the content and not from the shrinking row, so the three buttons
        // are equal: a content width of 300 gives 100 each, and a wide panel stops at 170.
        pageButtons[(size_t) i].setBounds (pageRow.removeFromLeft (std::min (content.getWidth() / 3, pageButtonWidth)));
        pageButtons[(size_t) i].setToggleState (i == page, juce::dontSendNotification);
    }

    const auto top = sectionTop;
    const auto twoColumns = getWidth() >= twoColumnWidth;
    // With 832 of width in two columns, each gets (832 - 32) / 2 = 400 and the right one starts
    // 432 from the left.
    const auto columnWidth = twoColumns ? (content.getWidth() - 32) / 2 : content.getWidth();
    Layout left { *this, { content.getX(), 0, columnWidth, 0 }, top };
    Layout right { *this, { twoColumns ? content.getX() + columnWidth + 32 : content.getX(), 0, columnWidth, 0 }, top };

    // In two columns the right side starts level with the left; in one it follows 24 below it. The
    // height passed in must be the left column's real height, the same number that
    // getPreferredHeight holds, or the sections overlap.
    auto startRight = [&] (int leftHeight) { right.y = twoColumns ? top : top + leftHeight + 24; };

    if (page == 0)
    {
        left.heading ("Pitch vocabulary");
        {
            auto r = left.row();
            // Scale gives up 90 for Root and 16 for the gap; Root then takes its 90 from the right
            // end.
            left.cell ("Scale", r.removeFromLeft (std::max (0, r.getWidth() - 90 - 16)));
            left.cell ("Root", r.removeFromRight (std::min (90, r.getWidth())));
        }
        left.pair ("Octave Range", "Base Octave");
        // Placed from fixed offsets, not from the column's cursor: the heading and two rows end at
        // 142, the label takes 22, and the area of 136 then ends at 300, the height passed to
        // startRight.
        degreeLabel.setBounds (left.column.getX(), top + 142, columnWidth, 22);
        degreeLabel.setVisible (true);
        degreeArea = { left.column.getX(), top + 164, columnWidth, 136 };
        if (! degreeSliders.empty())
        {
            // The width less 8 on both sides is shared out in whole pixels. With 396 and 7 degrees
            // a column is 380 / 7 = 54 and its slider 46. The 22 kept free above and below the
            // sliders hold the percentage and the number that paint draws.
            const auto columnW = (degreeArea.getWidth() - 16) / (int) degreeSliders.size();
            for (size_t i = 0; i < degreeSliders.size(); ++i)
                degreeSliders[i]->setBounds (degreeArea.getX() + 8 + (int) i * columnW + 4, degreeArea.getY() + 22,
                                             std::max (0, columnW - 8), degreeArea.getHeight() - 44);
        }

        startRight (300);
        right.heading ("Rhythm & density");
        right.pair ("Source", "Rhythm");
        right.pair ("Note probability", "Rest probability");
        // Shows just the settings of the stored source. The sections match the heights in
        // getPreferredHeight; Library has no section of its own.
        switch (rhythmSource())
        {
            case 1:
                right.heading ("L-System structure", 12);
                right.pair ("Preset", "Iterations");
                break;
            case 2:
                right.heading ("Density curve", 12);
                right.pair ("Shape", "Steps");
                break;
            case 3:
                right.heading ("Nested Euclidean rhythm", 12);
                right.pair ("Outer Hits", "Outer Steps");
                right.pair ("Inner Hits", "Inner Steps");
                break;
            default: break;
        }
    }
    else if (page == 1)
    {
        left.heading ("Melodic development");
        left.pair ("Length", "Development");
        left.pair ("Development probability", "Variation");
        left.heading ("Contour", 16);
        left.pair ("Contour", "Strength");
        left.single ("Phrase");

        startRight (300);
        right.heading ("Harmony");
        auto toggles = right.row (34);
        chordToggle.setBounds (toggles.removeFromLeft (std::max (0, (toggles.getWidth() - 16) / 2)));
        // Gets what is left of the row after the first toggle.
        conductorToggle.setBounds (toggles);
        chordToggle.setVisible (true);
        conductorToggle.setVisible (true);
        right.pair ("Progression mode", "Template");
        right.full ("Chord Tone Bias");
        right.heading ("Phrase structure", 16);
        right.pair ("Phrase length", "Rest");
        right.pair ("Tension", "End");
    }
    else
    {
        left.heading ("Performance expression");
        left.pair ("Pressure minimum", "Pressure maximum");
        left.pair ("Slide minimum", "Slide maximum");
        left.pair ("Pitch bend minimum", "Pitch bend maximum");

        startRight (196);
        right.heading ("Musical phrasing");
        right.pair ("Humanize", "Register stability");
        right.pair ("Metric awareness", "Voice Leading");
        right.heading ("Learn from material", 16);
        auto buttons = right.row (30);
        learnStyleButton.setBounds (buttons.removeFromLeft (std::min (buttons.getWidth(), 110)));
        buttons.removeFromLeft (std::min (buttons.getWidth(), 8));
        generateVariationsButton.setBounds (buttons.removeFromLeft (std::min (buttons.getWidth(), 164)));
        right.y += 8;
        hintLabel.setBounds (right.row (24));
        for (auto* c :
             std::initializer_list<juce::Component*> { &learnStyleButton, &generateVariationsButton, &hintLabel })
            c->setVisible (true);
    }
}

// Draws from the rectangles the last resized left behind, so headings and degree captions follow
// the layout without sums of their own.
void GeneratorEditorPanel::paint (juce::Graphics& g)
{
    NodeEditorPanel::paint (g);
    const auto textColour = getLookAndFeel().findColour (juce::Label::textColourId);

    g.setFont (KalvoLookAndFeel::getUiFont (15.0f, 3));
    g.setColour (textColour);
    for (const auto& heading : sectionHeadings)
        g.drawText (heading.text, heading.bounds, juce::Justification::centredLeft, true);

    if (page != 0 || degreeArea.isEmpty())
        return;

    // The colour is asked for only when the panel or its look and feel has set it; otherwise the
    // window background stands in, since looking up a colour that nobody set gives no useful one.
    const auto id = KalvoLookAndFeel::inputBackgroundColourId;
    g.setColour (isColourSpecified (id) || getLookAndFeel().isColourSpecified (id)
                     ? findColour (id)
                     : findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (degreeArea.toFloat(), 4.0f);

    g.setColour (textColour);
    for (size_t i = 0; i < degreeSliders.size(); ++i)
    {
        const auto& s = *degreeSliders[i];
        g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 2));
        // Rounded and not cut, because a value such as 0.29 times 100 can come out just below 29.
        g.drawText (juce::String (juce::roundToInt (s.getValue() * 100.0)) + "%",
                    juce::Rectangle<int> (s.getX(), degreeArea.getY() + 4, s.getWidth(), 16),
                    juce::Justification::centred);
        g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 2));
        // Degrees count from 1 on screen, as they do in the slider titles.
        g.drawText (juce::String ((int) i + 1),
                    juce::Rectangle<int> (s.getX(), degreeArea.getBottom() - 20, s.getWidth(), 18),
                    juce::Justification::centred);
    }
}

} // namespace kalvo
