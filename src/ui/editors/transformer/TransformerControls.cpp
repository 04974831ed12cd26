/*
 * Describes the knobs, combos and extras of each transformer kind as plain data, so that a user of
 * the set can read and write a node without knowing its class. forNode finds the kind and calls
 * its maker, which fills a SetBuilder in the order the rows are to appear. The builder wraps typed
 * getters and setters in closures that take a Transformer and cast it to the kind. A set must
 * therefore be used only with a node of the kind it was made for.
 */
#include "ui/editors/transformer/TransformerControls.h"

#include "composition/style/StyleLearner.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"
#include "ui/editors/notes/ComboItems.h"
#include "ui/editors/pattern/PianoRollGrid.h"

namespace kalvo
{

namespace
{
/** Builds one kind's set: knob and combo rows in the order added. */
template <typename Node>
struct SetBuilder
{
    // Filled by the calls below. A maker also sets flags on it directly for extras that are not
    // rows.
    TransformerControls controls;

    // Adds a knob and its row. Read and write are given in terms of the concrete Node; the
    // closures stored here hide that type, so knobs of different kinds share one structure.
    template <typename Read, typename Write>
    TransformerControls::Knob& knob (const char* caption, const char* tooltip, const char* parameterId, double minimum,
                                     double maximum, double step, double defaultValue, Read read, Write write)
    {
        TransformerControls::Knob k;
        k.caption = caption;
        k.tooltip = tooltip;
        k.parameterId = parameterId;
        k.minimum = minimum;
        k.maximum = maximum;
        k.step = step;
        k.defaultValue = defaultValue;
        // The cast is unchecked and relies on forNode having matched the kind. Values are read as
        // they are, so one outside the knob's range is passed on unchanged.
        k.read = [read] (const Transformer& t) { return (double) read (static_cast<const Node&> (t)); };
        // The value is limited before the setter sees it: with a range of -48 to 48, writing 60
        // sets 48.
        k.write = [write, minimum, maximum] (Transformer& t, double v)
        { write (static_cast<Node&> (t), juce::jlimit (minimum, maximum, v)); };
        // A row holds an index into knobs and one into combos, with -1 for the unused one. It is
        // added before the knob, while size() is still the index the knob will get: the first knob
        // gives { 0, -1 }.
        controls.rows.push_back ({ (int) controls.knobs.size(), -1 });
        controls.knobs.push_back (std::move (k));
        // The makers use this reference within the same statement, to set format or linked, before
        // another knob is added.
        return controls.knobs.back();
    }

    /** A combo whose item ids are the node's value + 1. */
    template <typename Read, typename Write>
    TransformerControls::Combo& indexCombo (const char* caption, int width, juce::StringArray items, Read read,
                                            Write write)
    {
        // Taken before items is moved from below; afterwards the list could no longer be relied on
        // for its size.
        const auto count = items.size();
        return combo (
            caption, width, std::move (items),
            [read, count] (const Node& n)
            {
                // A value outside the list gives id 0, which selects nothing: with three items, 2
                // gives id 3 and 3 gives id 0. Writing needs an id of 1 or more, since id 0 would
                // reach the setter as -1.
                const auto index = (int) read (n);
                return index >= 0 && index < count ? index + 1 : 0;
            },
            [write] (Node& n, int id, const juce::String&) { write (n, id - 1); });
    }

    // The general form: the caller chooses how ids relate to the node's value, and the write gets
    // both the id and the text. It suits values that are stored by name or whose ids are not
    // simply the index + 1.
    template <typename Selected, typename Write>
    TransformerControls::Combo& combo (const char* caption, int width, juce::StringArray items, Selected selected,
                                       Write write)
    {
        TransformerControls::Combo c;
        c.caption = caption;
        c.preferredWidth = width;
        c.items = std::move (items);
        c.selectedId = [selected] (const Transformer& t) { return selected (static_cast<const Node&> (t)); };
        c.write = [write] (Transformer& t, int id, const juce::String& text)
        { write (static_cast<Node&> (t), id, text); };
        // The mirror image of a knob's row: the combo index is the second entry and must be taken
        // before the combo is added.
        controls.rows.push_back ({ -1, (int) controls.combos.size() });
        controls.combos.push_back (std::move (c));
        return controls.combos.back();
    }
};

// Cuts towards zero and does not round: 2.9 gives 2 and -2.9 gives -2.
int truncated (double v) { return (int) v; }

// The names start at 1, so the item at index 0 is channel 1.
juce::StringArray channelNames()
{
    juce::StringArray names;
    for (int channel = 1; channel <= 16; ++channel)
        names.add (juce::String (channel));
    return names;
}

// Limited to the MIDI pitch range before the name is looked up, so a value such as 130 is named
// like 127.
juce::String pitchName (double value) { return PianoRollGrid::noteName (juce::jlimit (0, 127, truncated (value))); }

TransformerControls probabilityGate()
{
    SetBuilder<ProbabilityGate> b;
    // The lambdas take auto& because the same form has to fit a const node when reading and a
    // mutable one when writing.
    b.knob (
        "Probability", "Chance that each incoming note passes through", "probability", 0, 1, 0.01, 0.5,
        [] (auto& n) { return n.getProbability(); }, [] (auto& n, double v) { n.setProbability ((float) v); });
    // The closures hold their ranges and lambdas by value and refer to nothing inside the builder,
    // so the returned copy stays usable after b is gone.
    return b.controls;
}

TransformerControls transpose()
{
    SetBuilder<TransposeTransformer> b;
    // The knob works in double and the node in whole semitones, so the value is cut to an int
    // after it has been limited.
    b.knob (
        "Semitones", "Transposition amount in semitones", "semitones", -48, 48, 1, 0,
        [] (auto& n) { return n.getSemitones(); }, [] (auto& n, double v) { n.setSemitones (truncated (v)); });
    return b.controls;
}

TransformerControls velocityScaler()
{
    SetBuilder<VelocityScaler> b;
    b.knob (
        "Scale", "Multiplier applied to note velocities", "scale", 0, 2, 0.01, 1, [] (auto& n) { return n.getScale(); },
        [] (auto& n, double v) { n.setScale ((float) v); });
    b.knob (
        "Offset", "Offset added to note velocities after scaling", "offset", -1, 1, 0.01, 0,
        [] (auto& n) { return n.getOffset(); }, [] (auto& n, double v) { n.setOffset ((float) v); });
    // The range starts at 0.1, which keeps the knob from ever setting a curve of 0.
    b.knob (
        "Curve", "Response curve: below 1 lifts quiet notes, above 1 pushes them down", "curve", 0.1, 4, 0.01, 1,
        [] (auto& n) { return n.getCurve(); }, [] (auto& n, double v) { n.setCurve ((float) v); });
    return b.controls;
}

TransformerControls setMidiChannel()
{
    SetBuilder<SetMidiChannel> b;
    // The id is the channel number itself, hence combo and not indexCombo, which would store one
    // less. A channel outside 1 to 16 shows as the nearest one, and reading it does not change the
    // node.
    b.combo (
        "Channel", 130, channelNames(), [] (auto& n) { return juce::jlimit (1, 16, n.getChannel()); },
        [] (auto& n, int id, auto&) { n.setChannel (juce::jlimit (1, 16, id)); });
    return b.controls;
}

TransformerControls roundRobin()
{
    SetBuilder<MidiRoundRobin> b;
    // The position in the list is the stored mode: Cycle is 0, Random 1 and Ping-Pong 2.
    // Reordering the names would change what existing nodes show and what a choice writes; this
    // holds for the other fixed lists below too.
    b.indexCombo (
        "Mode", 130, { "Cycle", "Random", "Ping-Pong" }, [] (auto& n) { return n.getMode(); },
        [] (auto& n, int index) { n.setMode (index); });
    b.knob (
        "First Ch", "Lowest channel in the rotation", "", 1, 16, 1, 1, [] (auto& n) { return n.getFirstChannel(); },
        [] (auto& n, double v)
        {
            // Raising the first channel past the last takes the last along: from 1 to 4, setting
            // First to 6 gives 6 to 6.
            const auto first = truncated (v);
            n.setChannelRange (first, std::max (first, n.getLastChannel()));
        });
    // The first channel is read back and passed on as it is. This knob does not move it, so a last
    // channel below it goes to setChannelRange in that order.
    b.knob (
        "Last Ch", "Highest channel in the rotation", "", 1, 16, 1, 4, [] (auto& n) { return n.getLastChannel(); },
        [] (auto& n, double v) { n.setChannelRange (n.getFirstChannel(), truncated (v)); });
    return b.controls;
}

TransformerControls noteFilter()
{
    SetBuilder<NoteFilter> b;
    // The setter takes both limits, so each of the four knobs here reads the other limit from the
    // node and hands it back unchanged. The pitch knobs also get a format that shows a note name
    // instead of a number.
    b.knob (
         "Min Pitch", "Lowest pitch allowed through", "", 0, 127, 1, 0, [] (auto& n) { return n.getMinPitch(); },
         [] (auto& n, double v) { n.setPitchRange (truncated (v), n.getMaxPitch()); })
        .format = pitchName;
    b.knob (
         "Max Pitch", "Highest pitch allowed through", "", 0, 127, 1, 127, [] (auto& n) { return n.getMaxPitch(); },
         [] (auto& n, double v) { n.setPitchRange (n.getMinPitch(), truncated (v)); })
        .format = pitchName;
    // Velocities are fractions from 0 to 1 here, not MIDI values up to 127, and go to the setter
    // as floats without being cut to an int.
    b.knob (
        "Min Vel", "Lowest velocity allowed through", "", 0, 1, 0.01, 0, [] (auto& n) { return n.getMinVelocity(); },
        [] (auto& n, double v) { n.setVelocityRange ((float) v, n.getMaxVelocity()); });
    b.knob (
        "Max Vel", "Highest velocity allowed through", "", 0, 1, 0.01, 1, [] (auto& n) { return n.getMaxVelocity(); },
        [] (auto& n, double v) { n.setVelocityRange (n.getMinVelocity(), (float) v); });
    return b.controls;
}

TransformerControls chordGenerator()
{
    SetBuilder<ChordGenerator> b;
    // The names come from the node's class, so the list and the stored chord type share one source
    // for their order.
    b.indexCombo (
        "Chord", 105, ChordGenerator::getChordTypeNames(), [] (auto& n) { return n.getChordType(); },
        [] (auto& n, int index) { n.setChordType (index); });
    b.knob (
        "Inversion", "Chord inversion (rotates the lowest notes up an octave)", "", 0, 3, 1, 0,
        [] (auto& n) { return n.getInversion(); }, [] (auto& n, double v) { n.setInversion (truncated (v)); });
    return b.controls;
}

TransformerControls scaleQuantizer()
{
    SetBuilder<ScaleQuantizer> b;
    // Kept in a local because it is needed twice: the combo shows one copy, and the closure that
    // finds the selected id keeps its own.
    const auto items = ComboItems::scales();
    // The scale is stored by name, so the write uses the item's text and ignores the id. A change
    // in the order of the list therefore does not alter which scale a node holds.
    b.combo (
        "Scale", 155, items, [items] (auto& n) { return ComboItems::idOf (items, n.getScaleName()); },
        [] (auto& n, int, const juce::String& text) { n.setScaleName (text); });
    // The modulo keeps the root within 0 to 11 however long the list is: index 11 stays 11 and
    // index 12 would become 0.
    b.indexCombo (
        "Root", 42, ScaleQuantizer::getRootNoteNames(), [] (auto& n) { return n.getRootNote(); },
        [] (auto& n, int index) { n.setRootNote (index % 12); });
    return b.controls;
}

TransformerControls randomTranspose()
{
    SetBuilder<RandomTranspose> b;
    b.knob (
         "Min Semi", "Lowest random transposition in semitones", "minSemi", -24, 24, 1, -12,
         [] (auto& n) { return n.getMinSemitones(); },
         [] (auto& n, double v)
         {
             // Keeps the minimum from ending above the maximum: with -12 to 12, setting the
             // minimum to 15 also sets the maximum to 15. Because such a write can change the
             // value behind the other knob, both knobs are marked as linked.
             n.setMinSemitones (truncated (v));
             if (n.getMaxSemitones() < truncated (v))
                 n.setMaxSemitones (truncated (v));
         })
        .linked = true;
    b.knob (
         "Max Semi", "Highest random transposition in semitones", "maxSemi", -24, 24, 1, 12,
         [] (auto& n) { return n.getMaxSemitones(); },
         [] (auto& n, double v)
         {
             // The same rule from the other side: with a minimum of -12, setting the maximum to
             // -15 pulls the minimum down to -15.
             n.setMaxSemitones (truncated (v));
             if (truncated (v) < n.getMinSemitones())
                 n.setMinSemitones (truncated (v));
         })
        .linked = true;
    return b.controls;
}

TransformerControls noteDelay()
{
    SetBuilder<NoteDelay> b;
    // The step and the minimum are both 1/64 of a beat, so the knob cannot set a delay of zero.
    // The default of 0.25 is 16 such steps.
    b.knob (
        "Delay", "Time between echoes, in beats", "delay", 0.015625, 8, 0.015625, 0.25,
        [] (auto& n) { return n.getDelay(); }, [] (auto& n, double v) { n.setDelay (v); });
    b.knob (
        "Repeats", "How many echoes follow the original note", "", 1, 16, 1, 3, [] (auto& n) { return n.getRepeats(); },
        [] (auto& n, double v) { n.setRepeats (truncated (v)); });
    b.knob (
        "Feedback", "Velocity retained by each successive echo", "feedback", 0, 1, 0.01, 0.6,
        [] (auto& n) { return n.getFeedback(); }, [] (auto& n, double v) { n.setFeedback ((float) v); });
    // The offset is signed, so echoes can climb or fall; like the other whole-number knobs it is
    // cut to an int for the setter.
    b.knob (
        "Pitch", "Semitones added to each successive echo", "", -24, 24, 1, 0,
        [] (auto& n) { return n.getPitchOffset(); }, [] (auto& n, double v) { n.setPitchOffset (truncated (v)); });
    return b.controls;
}

TransformerControls gateLength()
{
    SetBuilder<GateLength> b;
    // The smallest factor is 0.05 and not 0, so the knob cannot multiply a length down to nothing.
    b.knob (
        "Amount", "Multiplies each note's length; 1.0 leaves it unchanged", "amount", 0.05, 4, 0.01, 1,
        [] (auto& n) { return n.getAmount(); }, [] (auto& n, double v) { n.setAmount ((float) v); });
    return b.controls;
}

TransformerControls strum()
{
    SetBuilder<Strum> b;
    b.indexCombo (
        "Direction", 130, { "Up", "Down", "Random" }, [] (auto& n) { return n.getDirection(); },
        [] (auto& n, int index) { n.setDirection (index); });
    // Spread is kept as a double, in beats. Its step of 0.005 is finer than the usual 0.01 because
    // the useful values are small: the default 0.03 is six steps from zero.
    b.knob (
        "Spread", "Delay between successive chord notes, in beats", "spread", 0, 1, 0.005, 0.03,
        [] (auto& n) { return n.getSpread(); }, [] (auto& n, double v) { n.setSpread (v); });
    return b.controls;
}

TransformerControls humanize()
{
    SetBuilder<Humanize> b;
    // Timing and velocity are separate amounts with the same range, so either can be set to 0
    // while the other stays in use.
    b.knob (
        "Timing", "Amount of random timing variation", "timing", 0, 1, 0.01, 0.1,
        [] (auto& n) { return n.getTimingAmount(); }, [] (auto& n, double v) { n.setTimingAmount ((float) v); });
    b.knob (
        "Velocity", "Amount of random velocity variation", "velocity", 0, 1, 0.01, 0.1,
        [] (auto& n) { return n.getVelocityAmount(); }, [] (auto& n, double v) { n.setVelocityAmount ((float) v); });
    return b.controls;
}

TransformerControls arpeggiator()
{
    SetBuilder<Arpeggiator> b;
    // The six names stand for patterns 0 to 5, so Up/Down writes 2 and Order writes 5.
    b.indexCombo (
        "Pattern", 90, { "Up", "Down", "Up/Down", "Down/Up", "Random", "Order" },
        [] (auto& n) { return n.getPattern(); }, [] (auto& n, int index) { n.setPattern (index); });
    // Counts in sixteenths of a beat and starts at one of them, so the step length set here is
    // never zero. The default of 0.25 is four of them.
    b.knob (
        "Rate", "Arpeggio step length in beats", "rate", 0.0625, 2, 0.0625, 0.25, [] (auto& n) { return n.getRate(); },
        [] (auto& n, double v) { n.setRate (v); });
    b.knob (
        "Octaves", "Number of octaves the arpeggio spans", "", 1, 4, 1, 1, [] (auto& n) { return n.getOctaveRange(); },
        [] (auto& n, double v) { n.setOctaveRange (truncated (v)); });
    b.knob (
        "Gate", "Note length as a fraction of each step", "", 0.1, 1, 0.05, 0.8,
        [] (auto& n) { return n.getGateLength(); }, [] (auto& n, double v) { n.setGateLength ((float) v); });
    return b.controls;
}

TransformerControls euclideanRhythm()
{
    SetBuilder<EuclideanRhythm> b;
    // The strip is no knob or combo and has no row; this flag asks for it.
    b.controls.euclideanStrip = true;
    b.knob (
        "Steps", "Total number of steps in the pattern", "", 1, 32, 1, 8, [] (auto& n) { return n.getSteps(); },
        [] (auto& n, double v) { n.setSteps (truncated (v)); });
    b.knob (
        "Hits", "Number of hits distributed evenly across the steps", "", 0, 32, 1, 3,
        [] (auto& n) { return n.getHits(); }, [] (auto& n, double v) { n.setHits (truncated (v)); });
    b.knob (
        "Rotation", "Rotates the pattern's starting point", "", 0, 31, 1, 0, [] (auto& n) { return n.getRotation(); },
        [] (auto& n, double v)
        {
            // A loaded node may hold no steps: rotate over one then.
            const auto steps = std::max (1, n.getSteps());
            // Wraps the rotation into the current pattern: 10 over 8 steps stores 2, and 8 stores
            // 0. The knob's range stays fixed at 31 whatever the number of steps, so the value
            // read back can be lower than the one written.
            n.setRotation (truncated (v) % steps);
        });
    b.knob (
        "Step Len", "Length of each step in beats", "", 0.0625, 2, 0.0625, 0.5,
        [] (auto& n) { return n.getStepLength(); }, [] (auto& n, double v) { n.setStepLength (v); });
    return b.controls;
}

TransformerControls markovChain()
{
    SetBuilder<MarkovChain> b;
    b.knob (
        "Order", "Context length used to learn and generate notes", "", 1, 3, 1, 1,
        [] (auto& n) { return n.getOrder(); }, [] (auto& n, double v) { n.setOrder (truncated (v)); });
    // Both is mode 2 here, but mode 3 in the style learner, whose list has Transform before it.
    // The two lists cannot be swapped for one another.
    b.indexCombo (
        "Mode", 90, { "Learn", "Generate", "Both" }, [] (auto& n) { return n.getMode(); },
        [] (auto& n, int index) { n.setMode (index); });
    b.knob (
        "Temp", "Randomness of the generated output", "temperature", 0, 1, 0.01, 0.5,
        [] (auto& n) { return n.getTemperature(); }, [] (auto& n, double v) { n.setTemperature ((float) v); });
    // These flags ask for a clear button and a model status beside the rows. No load button is
    // asked for, unlike in the style learner's set.
    b.controls.clearButton = b.controls.modelStatus = true;
    return b.controls;
}

TransformerControls styleLearner()
{
    SetBuilder<StyleLearner> b;
    b.knob (
        "Order", "Context length used to learn and generate notes", "", 1, 3, 1, 2,
        [] (auto& n) { return n.getOrder(); }, [] (auto& n, double v) { n.setOrder (truncated (v)); });
    // Has four modes, numbered 0 to 3 in this order, with Transform as 2.
    b.indexCombo (
        "Mode", 90, { "Learn", "Generate", "Transform", "Both" }, [] (auto& n) { return n.getMode(); },
        [] (auto& n, int index) { n.setMode (index); });
    b.knob (
        "Temp", "Randomness of the generated output", "temperature", 0, 1, 0.01, 0.5,
        [] (auto& n) { return n.getTemperature(); }, [] (auto& n, double v) { n.setTemperature ((float) v); });
    b.knob (
        "Similarity", "How closely the output follows the learned material", "similarity", 0, 1, 0.01, 0.7,
        [] (auto& n) { return n.getSimilarity(); }, [] (auto& n, double v) { n.setSimilarity ((float) v); });
    // The chained assignment turns on all three extras at once: load, clear and the model status.
    b.controls.loadButton = b.controls.clearButton = b.controls.modelStatus = true;
    return b.controls;
}

template <typename Node>
bool is (const Transformer& node)
{
    // Gives the kind test the plain function form that the table in forNode stores, one
    // instantiation for each class.
    return isKind<Node> (&node);
}
} // namespace

// Chooses a set by the node's kind and builds a new one on each call; the node is only tested, and
// its values are read later through the closures. A new kind needs a maker above and an entry in
// the table here.
TransformerControls TransformerControls::forNode (const Transformer& node)
{
    using Maker = TransformerControls (*)();
    using Test = bool (*) (const Transformer&);
    // Built once, on the first call, and shared after that. It holds just function pointers, so no
    // set is made until its test has matched.
    static const std::pair<Test, Maker> kinds[] = {
        { is<ProbabilityGate>, probabilityGate },
        { is<TransposeTransformer>, transpose },
        { is<VelocityScaler>, velocityScaler },
        { is<SetMidiChannel>, setMidiChannel },
        { is<MidiRoundRobin>, roundRobin },
        { is<NoteDelay>, noteDelay },
        { is<GateLength>, gateLength },
        { is<Strum>, strum },
        { is<NoteFilter>, noteFilter },
        { is<ChordGenerator>, chordGenerator },
        { is<Arpeggiator>, arpeggiator },
        { is<EuclideanRhythm>, euclideanRhythm },
        { is<Humanize>, humanize },
        { is<ScaleQuantizer>, scaleQuantizer },
        { is<RandomTranspose>, randomTranspose },
        { is<MarkovChain>, markovChain },
        { is<StyleLearner>, styleLearner },
    };

    // The first match wins, so if a node could pass two tests, the order of the table would
    // decide.
    for (const auto& [test, make] : kinds)
        if (test (node))
            return make();

    // A kind that is not in the table gets an empty set, with no rows, and not an error.
    return {};
}

} // namespace kalvo
