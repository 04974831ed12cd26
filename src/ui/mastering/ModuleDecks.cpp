/*
 * Fills a control deck with the rows for the selected mastering module. Each row gets callbacks
 * that read the displayed state and write through the controller, so the rows keep no values of
 * their own. Sliders go through stateSlider(), with scalar() as the short form for plain float
 * members. Choices that alter which rows exist or which band they address set rebuildRequested,
 * because those facts are fixed when the deck is built.
 */
#include "ui/mastering/ModuleDecks.h"

#include "mastering/MasteringController.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
// Ties a float member to its parameter id by member pointer, so a row can be described by the
// member alone.
struct ScalarId
{
    float MasteringState::*field;
    const char* id;
};

// A member passed to scalar() needs an entry here, or its slider gets an empty id.
const ScalarId scalarIds[] {
    { &MasteringState::inputGainDb, "inputGainDb" },
    { &MasteringState::cleanAmount, "clean.amount" },
    { &MasteringState::cleanMaxCutDb, "clean.maxCutDb" },
    { &MasteringState::cleanLowHz, "clean.lowHz" },
    { &MasteringState::cleanHighHz, "clean.highHz" },
    { &MasteringState::bassWeightDb, "bass.weightDb" },
    { &MasteringState::bassPunch, "bass.punch" },
    { &MasteringState::bassSustain, "bass.sustain" },
    { &MasteringState::bassHarmonics, "bass.harmonics" },
    { &MasteringState::colorDriveDb, "color.driveDb" },
    { &MasteringState::colorMix, "color.mix" },
    { &MasteringState::clipDriveDb, "color.clipDriveDb" },
    { &MasteringState::maximizerDriveDb, "maximizer.driveDb" },
    { &MasteringState::ceilingDb, "maximizer.ceilingDb" },
    { &MasteringState::maximizerReleaseMs, "maximizer.releaseMs" },
    { &MasteringState::stereoLink, "maximizer.stereoLink" },
    { &MasteringState::detectorHighPassHz, "dynamics.detectorHighPassHz" },
};

// One row of the compressor controls, usable for a multiband band and for the glue compressor,
// since both are a DynamicsBand.
struct DynamicsKey
{
    const char* label;
    float DynamicsBand::*field;
    const char* key;
    double minimum, maximum;
    const char* suffix;
    bool skewed;
};
} // namespace

ModuleDecks::ModuleDecks (MasteringController& c, EditorView& v) : controller (c), view (v) {}

// Searches the table by comparing member pointers; a member without an entry gives an empty
// string.
juce::String ModuleDecks::scalarParameterId (float MasteringState::*field)
{
    for (const auto& s : scalarIds)
        if (s.field == field)
            return s.id;
    return {};
}

// Picks the source anew on each call, so rows follow a switch between a proposal and the model
// without being rebuilt. Edits do not go through here: they are sent to the controller even while
// a proposal is inspected.
const MasteringState& ModuleDecks::displayed() const
{
    return view.inspectingProposal ? view.inspectedState : controller.getModel().state;
}

// Needs a bound chain and no running job, both read at call time, so a row can lock and unlock
// while the deck stays in place.
bool ModuleDecks::editable() const
{
    const auto& m = controller.getModel();
    return m.chainBound && ! m.jobRunning;
}

// One accessor serves both directions: the getter applies it to the displayed state, the setter to
// the state the controller hands over. It has to return a reference into its argument, or the
// assignment would be lost.
void ModuleDecks::stateSlider (ControlDeck& deck, const juce::String& label, std::function<float&(MasteringState&)> at,
                               double minimum, double maximum, double step, const juce::String& suffix, bool skewed,
                               std::function<bool()> enabled, const juce::String& id)
{
    // The callbacks take the accessor by value because the deck can call them after this function
    // has returned. The const_cast lets the getter share an accessor made for writing, so an
    // accessor must never change the state itself. The complete flag is passed on unchanged, which
    // lets the controller tell steps of a drag from its end.
    deck.slider (
        label, minimum, maximum, step, suffix,
        [this, at] { return at (const_cast<MasteringState&> (displayed())); }, // read only
        [this, at] (float v, bool complete)
        { controller.editState ([at, v] (MasteringState& s) { at (s) = v; }, complete); },
        skewed, std::move (enabled), id);
}

void ModuleDecks::scalar (ControlDeck& deck, const juce::String& label, float MasteringState::*field, float minimum,
                          float maximum, const juce::String& suffix, bool skewed, std::function<bool()> extra)
{
    // An extra condition can only narrow editable(), never replace it; an empty one counts as
    // true.
    stateSlider (
        deck, label, [field] (MasteringState& s) -> float& { return s.*field; }, minimum, maximum, 0.01, suffix, skewed,
        [this, extra] { return editable() && (! extra || extra()); }, scalarParameterId (field));
}

void ModuleDecks::chain (ControlDeck& deck)
{
    // Captures only this, so copies of it stay valid in the rows after chain() returns.
    const auto editableRow = [this] { return editable(); };

    switch (view.selectedModule)
    {
        case eqModule: eqControls (deck); break;
        case cleanModule:
            deck.heading ("Resonance control");
            scalar (deck, "Amount", &MasteringState::cleanAmount, 0.0f, 1.0f, {}, false);
            scalar (deck, "Maximum cut", &MasteringState::cleanMaxCutDb, 0.0f, 12.0f, " dB", false);
            scalar (deck, "Low boundary", &MasteringState::cleanLowHz, 20.0f, 16000.0f, " Hz", true);
            scalar (deck, "High boundary", &MasteringState::cleanHighHz, 20.0f, 20000.0f, " Hz", true);
            break;
        case bassModule:
            deck.heading ("Low-end shaping");
            scalar (deck, "Weight", &MasteringState::bassWeightDb, -6.0f, 6.0f, " dB", false);
            scalar (deck, "Punch", &MasteringState::bassPunch, -1.0f, 1.0f, {}, false);
            scalar (deck, "Sustain", &MasteringState::bassSustain, -1.0f, 1.0f, {}, false);
            scalar (deck, "Harmonics", &MasteringState::bassHarmonics, 0.0f, 1.0f, {}, false);
            break;
        case dynamicsModule: dynamicsControls (deck); break;
        case colorModule:
            deck.heading ("Saturation");
            scalar (deck, "Saturation drive", &MasteringState::colorDriveDb, 0.0f, 24.0f, " dB", false);
            scalar (deck, "Saturation mix", &MasteringState::colorMix, 0.0f, 1.0f, {}, false);
            deck.heading ("Peak clipping");
            deck.toggle (
                "Clip peaks", [this] { return displayed().clipEnabled; },
                [this] (bool on) { controller.editState ([on] (MasteringState& s) { s.clipEnabled = on; }, true); }, {},
                {});
            // The condition is read each time, so the row follows the clip toggle without a
            // rebuild.
            scalar (deck, "Clip drive", &MasteringState::clipDriveDb, 0.0f, 18.0f, " dB", false,
                    [this] { return displayed().clipEnabled; });
            break;
        case imagerModule:
            deck.heading ("Stereo width");
            // The loop index is captured by value, which keeps each row on its own band. Labels
            // count from 1 and ids from 0, so "Band 1 width" goes with "imager.width.0".
            for (int i = 0; i < numImagerBands; ++i)
                stateSlider (
                    deck, "Band " + juce::String (i + 1) + " width",
                    [i] (MasteringState& s) -> float& { return s.imagerWidth[(size_t) i]; }, 0.0, 2.0, 0.01, "x", false,
                    editableRow, "imager.width." + juce::String (i));
            deck.heading ("Frequency boundaries");
            crossovers (deck, false);
            break;
        case maximizerModule:
            deck.heading ("Loudness and output protection");
            scalar (deck, "Drive", &MasteringState::maximizerDriveDb, -12.0f, 24.0f, " dB", false);
            scalar (deck, "Output ceiling", &MasteringState::ceilingDb, -12.0f, 0.0f, " dBTP", false);
            scalar (deck, "Release", &MasteringState::maximizerReleaseMs, 10.0f, 2000.0f, " ms", true);
            scalar (deck, "Stereo link", &MasteringState::stereoLink, 0.0f, 1.0f, {}, false);
            break;
        // A module index outside the cases adds no rows.
        default: break;
    }
}

void ModuleDecks::eqControls (ControlDeck& deck)
{
    // The selection is limited before it is used as an index, so -1 would address band 0. The
    // result is copied into the callbacks below and stays fixed for the life of these rows.
    const auto b = (size_t) juce::jlimit (0, numEqBands - 1, view.selectedEqBand);
    const auto prefix = "eq." + juce::String ((int) b) + ".";
    const auto editableRow = [this] { return editable(); };
    // Returns a reference so that a field picked from the band can be assigned through it.
    const auto band = [b] (MasteringState& s) -> EQBand& { return s.eq[b]; };
    const auto shown = [this, b]() -> const EQBand& { return displayed().eq[b]; };
    // For toggles and choices, which change in one step, so every edit is marked complete.
    const auto edit = [this, b] (std::function<void (EQBand&)> change)
    { controller.editState ([b, change] (MasteringState& s) { change (s.eq[b]); }, true); };
    // Turns a member of EQBand into the accessor stateSlider() wants, bound to the band chosen
    // above.
    const auto field = [band] (float EQBand::*f)
    {
        return [band, f] (MasteringState& s) -> float& { return band (s).*f; };
    };

    deck.heading ("Band tone");
    deck.choice (
        "EQ band",
        []
        {
            juce::StringArray items;
            for (int i = 1; i <= numEqBands; ++i)
                items.add ("Band " + juce::String (i));
            return items;
        },
        [this] { return view.selectedEqBand; },
        [this] (int i)
        {
            // The other rows hold the old band index, so a new selection takes effect for them
            // only once the deck is rebuilt.
            view.selectedEqBand = i;
            view.rebuildRequested = true;
        },
        {});
    stateSlider (deck, "Frequency", field (&EQBand::frequency), 20.0, 20000.0, 0.01, " Hz", true, editableRow,
                 prefix + "frequency");
    // High pass and low pass bands lock the gain row. The type is read at call time, so changing
    // the filter needs no rebuild.
    stateSlider (
        deck, "Gain", field (&EQBand::gainDb), -18.0, 18.0, 0.01, " dB", false,
        [this, shown] { return editable() && shown().type != EQBand::highPass && shown().type != EQBand::lowPass; },
        prefix + "gainDb");
    stateSlider (
        deck, "Q", field (&EQBand::q), 0.1, 12.0, 0.01, {}, true,
        [this, shown]
        {
            // A shelf with no dynamic range locks Q, with a tiny tolerance for float values near
            // 0. A low shelf with a range of 0 is locked, the same shelf with -3 dB can be edited,
            // and a bell is not affected by this test.
            const auto shelf = shown().type == EQBand::lowShelf || shown().type == EQBand::highShelf;
            return editable() && ! (shelf && std::abs (shown().dynamicRangeDb) <= 0.000001f);
        },
        prefix + "q");
    deck.toggle (
        "Band enabled", [shown] { return shown().enabled; },
        [edit] (bool on) { edit ([on] (EQBand& e) { e.enabled = on; }); }, {}, {});
    // The item index is stored directly as the type, so the order of the names has to match the
    // numbering of the EQBand types.
    deck.choice (
        "Filter",
        [] {
            return juce::StringArray { "High pass", "Low shelf", "Bell", "High shelf", "Low pass" };
        },
        [shown] { return shown().type; }, [edit] (int i) { edit ([i] (EQBand& e) { e.type = i; }); }, {});
    // Stored by index as well, so Stereo, Mid and Side stand for 0, 1 and 2.
    deck.choice (
        "Channel",
        [] {
            return juce::StringArray { "Stereo", "Mid", "Side" };
        },
        [shown] { return shown().channel; }, [edit] (int i) { edit ([i] (EQBand& e) { e.channel = i; }); }, {});
    deck.heading ("Dynamic response");
    stateSlider (deck, "Dynamic range", field (&EQBand::dynamicRangeDb), -18.0, 18.0, 0.01, " dB", false, editableRow,
                 prefix + "dynamicRangeDb");
    stateSlider (deck, "Dynamic threshold", field (&EQBand::thresholdDb), -60.0, 0.0, 0.01, " dB", false, editableRow,
                 prefix + "thresholdDb");
    stateSlider (deck, "Attack", field (&EQBand::attackMs), 0.1, 200.0, 0.01, " ms", true, editableRow,
                 prefix + "attackMs");
    stateSlider (deck, "Release", field (&EQBand::releaseMs), 10.0, 2000.0, 0.01, " ms", true, editableRow,
                 prefix + "releaseMs");
}

void ModuleDecks::dynamicsControls (ControlDeck& deck)
{
    // Read once for the whole build: it decides the ids, the target of every slider and which rows
    // appear.
    const auto multiband = displayed().multiband;
    const auto b = (size_t) juce::jlimit (0, numDynamicsBands - 1, view.selectedDynamicsBand);
    // Band 2 gives ids such as "dynamics.2.ratio", and the single compressor gives "glue.ratio".
    const auto prefix = multiband ? "dynamics." + juce::String ((int) b) + "." : juce::String ("glue.");
    const auto editableRow = [this] { return editable(); };
    // Captures by reference are fine here because this lambda runs only during the build. The
    // accessor it hands on outlives the build, so that one copies the mode, the band and the
    // member pointer.
    const auto slider = [&] (const DynamicsKey& k)
    {
        const auto f = k.field;
        stateSlider (
            deck, k.label,
            [multiband, b, f] (MasteringState& s) -> float&
            {
                // The mode in use is the one captured at build time, not s.multiband, so the
                // slider keeps matching its id until the next rebuild.
                DynamicsBand& band = multiband ? s.dynamicsBands[b] : s.glue;
                return band.*f;
            },
            k.minimum, k.maximum, 0.01, k.suffix, k.skewed, editableRow, prefix + k.key);
    };

    deck.heading ("Compression");
    for (const auto& k :
         { DynamicsKey { "Threshold", &DynamicsBand::thresholdDb, "thresholdDb", -60, 0, " dB", false },
           DynamicsKey { "Ratio", &DynamicsBand::ratio, "ratio", 1, 20, ":1", false },
           DynamicsKey { "Maximum reduction", &DynamicsBand::rangeDb, "rangeDb", 0, 36, " dB", false } })
        slider (k);
    deck.toggle (
        "Multiband dynamics", [this] { return displayed().multiband; },
        [this] (bool on)
        {
            controller.editState ([on] (MasteringState& s) { s.multiband = on; }, true);
            // Without a rebuild the sliders would go on addressing the compressor of the previous
            // mode, and the band choice and boundaries would not appear or vanish.
            view.rebuildRequested = true;
        },
        {}, {});
    if (multiband)
        deck.choice (
            "Band",
            [] {
                return juce::StringArray { "Low", "Low mid", "High mid", "High" };
            },
            [this] { return view.selectedDynamicsBand; },
            [this] (int i)
            {
                // The sliders carry a fixed band index, so they need a rebuild to move to the new
                // band.
                view.selectedDynamicsBand = i;
                view.rebuildRequested = true;
            },
            {});
    deck.heading ("Timing and character");
    for (const auto& k : { DynamicsKey { "Attack", &DynamicsBand::attackMs, "attackMs", 0.1, 200, " ms", true },
                           DynamicsKey { "Release", &DynamicsBand::releaseMs, "releaseMs", 10, 2000, " ms", true },
                           DynamicsKey { "Knee", &DynamicsBand::kneeDb, "kneeDb", 0, 24, " dB", false },
                           DynamicsKey { "Makeup", &DynamicsBand::makeupDb, "makeupDb", -24, 24, " dB", false } })
        slider (k);

    // Crossovers matter only when the signal is split into bands; the single compressor shows the
    // detector filter in their place.
    if (multiband)
    {
        deck.heading ("Frequency boundaries");
        crossovers (deck, true);
    }
    else
    {
        scalar (deck, "Detector high pass", &MasteringState::detectorHighPassHz, 20.0f, 500.0f, " Hz", true);
    }
}

void ModuleDecks::crossovers (ControlDeck& deck, bool dynamics)
{
    // Three boundaries separate four bands. The flag and index are copied into each accessor, and
    // ids count from 0 while labels count from 1, so "Crossover 1" of the imager is
    // "imager.crossover.0".
    for (size_t i = 0; i < 3; ++i)
        stateSlider (
            deck, "Crossover " + juce::String ((int) i + 1),
            [dynamics, i] (MasteringState& s) -> float&
            { return (dynamics ? s.dynamicsCrossoverHz : s.imagerCrossoverHz)[i]; },
            30.0, 18000.0, 1.0, " Hz", true, [this] { return editable(); },
            (dynamics ? "dynamics.crossover." : "imager.crossover.") + juce::String ((int) i));
}

} // namespace kalvo::mastering
