/*
 * Maps each parameter id to a range and a getter and setter pair that work on a MasteringState.
 * The add helpers append to one vector, so the order of the calls in buildParameterTable fixes the
 * row numbers; inserting or moving a call renumbers the rows after it. parameterSpecs runs that
 * build once and keeps the result, which findParameterRow searches. Setters do not clamp to a
 * row's lo and hi, so a caller that needs the range must apply it first.
 */
#include "audio/mastering/MasteringParameterTable.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
// Each row is given its field as a generic lambda from a state to a reference
// into it, so that one accessor serves the getter (const) and the setter.
template <typename FieldOf>
void addFloat (std::vector<ParameterSpec>& rows, juce::String id, juce::String name, juce::String unit, float lo,
               float hi, FieldOf field)
{
    // Both accessors hold their own copy of field. The setter stores v unchanged, NaN and infinity
    // included, unlike the one in addChoice.
    rows.push_back ({ std::move (id), std::move (name), std::move (unit), lo, hi, false,
                      [field] (const MasteringState& s) { return field (s); },
                      [field] (MasteringState& s, float v) { field (s) = v; } });
}

template <typename FlagOf>
void addSwitch (std::vector<ParameterSpec>& rows, juce::String id, juce::String name, FlagOf flag)
{
    // A flag reads as exactly 0 or 1 and is set from 0.5 upwards: 0.49 gives off, 0.5 gives on.
    // NaN fails the comparison and gives off.
    rows.push_back ({ std::move (id),
                      std::move (name),
                      {},
                      0.0f,
                      1.0f,
                      true,
                      [flag] (const MasteringState& s) { return flag (s) ? 1.0f : 0.0f; },
                      [flag] (MasteringState& s, float v) { flag (s) = v >= 0.5f; } });
}

template <typename ChoiceOf>
void addChoice (std::vector<ParameterSpec>& rows, juce::String id, juce::String name, float hi, ChoiceOf choice)
{
    // hi is the highest choice number, so 4 stands for five choices. The setter leaves the choice
    // alone on NaN or infinity and otherwise rounds: 2.5 becomes 2, 3.5 becomes 4. The limit of
    // 1e9 only keeps the cast to int in range; it does not enforce hi.
    rows.push_back ({ std::move (id),
                      std::move (name),
                      {},
                      0.0f,
                      hi,
                      true,
                      [choice] (const MasteringState& s) { return (float) choice (s); },
                      [choice] (MasteringState& s, float v)
                      {
                          // Halves go to the even neighbour; no clamping here.
                          if (std::isfinite (v))
                              choice (s) = (int) juce::jlimit (-1.0e9, 1.0e9, std::nearbyint ((double) v));
                      } });
}

/** One continuous row of a record template (an EQ band, a compressor). */
template <typename Record>
struct TemplateRow
{
    const char* suffix;
    const char* namePart;
    const char* unit;
    float lo, hi;
    // A pointer to member, not to data, so one static template row serves every record of the type
    // in any state.
    float Record::*field;
};

/** The template's rows for one record, found in a state by recordOf. */
template <typename Record, size_t size, typename RecordOf>
void addTemplateRows (std::vector<ParameterSpec>& rows, const juce::String& idPrefix, const juce::String& namePrefix,
                      const TemplateRow<Record> (&rowTemplate)[size], RecordOf recordOf)
{
    // The member pointer is copied into the lambda, so the stored accessors keep no reference to
    // the loop variable. recordOf runs on each access and finds the record in whichever state is
    // passed in.
    for (const auto& r : rowTemplate)
        addFloat (
            rows, idPrefix + r.suffix, namePrefix + r.namePart, r.unit, r.lo, r.hi,
            [ recordOf, field = r.field ](auto& s) -> auto& { return recordOf (s).*field; });
}

// Shared by the glue compressor and the dynamics bands, which therefore have the same seven rows,
// ranges and order.
template <typename BandOf>
void addCompressorRows (std::vector<ParameterSpec>& rows, const juce::String& idPrefix, const juce::String& namePrefix,
                        BandOf bandOf)
{
    static const TemplateRow<DynamicsBand> compressorTemplate[] = {
        { "thresholdDb", "threshold", "dB", -60.0f, 0.0f, &DynamicsBand::thresholdDb },
        { "ratio", "ratio", "", 1.0f, 20.0f, &DynamicsBand::ratio },
        { "attackMs", "attack", "ms", 0.1f, 200.0f, &DynamicsBand::attackMs },
        { "releaseMs", "release", "ms", 10.0f, 2000.0f, &DynamicsBand::releaseMs },
        { "kneeDb", "knee", "dB", 0.0f, 24.0f, &DynamicsBand::kneeDb },
        { "makeupDb", "makeup", "dB", -24.0f, 24.0f, &DynamicsBand::makeupDb },
        { "rangeDb", "range", "dB", 0.0f, 36.0f, &DynamicsBand::rangeDb },
    };

    addTemplateRows (rows, idPrefix, namePrefix, compressorTemplate, bandOf);
}
} // namespace

std::vector<ParameterSpec> buildParameterTable()
{
    std::vector<ParameterSpec> rows;
    // Room for every row up front: the 152 rows fit in 192, so no push_back has to move the ones
    // already added.
    rows.reserve (parameterTableCapacity);

    // Written out because the meaning is inverted: the state stores a bypass, the row shows its
    // opposite, and addSwitch needs a flag it can refer to directly. A bypassed state reads 0;
    // setting 0.5 or more clears the bypass.
    rows.push_back ({ "enabled",
                      "Mastering",
                      {},
                      0.0f,
                      1.0f,
                      true,
                      [] (const MasteringState& s) { return s.globalBypassed ? 0.0f : 1.0f; },
                      [] (MasteringState& s, float v) { s.globalBypassed = v < 0.5f; } });
    addFloat (
        rows, "inputGainDb", "Input gain", "dB", -60.0f, 24.0f, [](auto& s) -> auto& { return s.inputGainDb; });

    // m is captured by value, as the accessors are called after the loop has ended.
    for (size_t m = 0; m < (size_t) numModules; ++m)
        addSwitch (
            rows, juce::String (moduleId ((int) m)) + ".enabled",
            juce::String (moduleDisplayName ((int) m)) + " enabled", [m](auto& s) -> auto& { return s.enabled[m]; });

    // Ten rows per band: seven from the template, then enabled, type and channel. After the two
    // rows at the top and seven module switches, band b starts at row 9 + 10 * b, so band 2 at row
    // 29.
    for (size_t b = 0; b < (size_t) numEqBands; ++b)
    {
        // Ids count from 0 and display names from 1, so eq.0.q is shown as EQ 1 Q.
        const auto id = "eq." + juce::String (b) + ".";
        const auto name = "EQ " + juce::String (b + 1) + " ";
        const auto band = [b](auto& s) -> auto& { return s.eq[b]; };

        static const TemplateRow<EQBand> eqTemplate[] = {
            { "frequency", "frequency", "Hz", 20.0f, 20000.0f, &EQBand::frequency },
            { "gainDb", "gain", "dB", -18.0f, 18.0f, &EQBand::gainDb },
            { "q", "Q", "", 0.1f, 12.0f, &EQBand::q },
            { "dynamicRangeDb", "dynamic range", "dB", -18.0f, 18.0f, &EQBand::dynamicRangeDb },
            { "thresholdDb", "threshold", "dB", -60.0f, 0.0f, &EQBand::thresholdDb },
            { "attackMs", "attack", "ms", 0.1f, 200.0f, &EQBand::attackMs },
            { "releaseMs", "release", "ms", 10.0f, 2000.0f, &EQBand::releaseMs },
        };

        addTemplateRows (rows, id, name, eqTemplate, band);

        addSwitch (
            rows, id + "enabled", name + "enabled", [band](auto& s) -> auto& { return band (s).enabled; });
        addChoice (
            rows, id + "type", name + "filter type", 4.0f, [band](auto& s) -> auto& { return band (s).type; });
        addChoice (
            rows, id + "channel", name + "channel", 2.0f, [band](auto& s) -> auto& { return band (s).channel; });
    }

    addFloat (
        rows, "clean.amount", "Clean amount", {}, 0.0f, 1.0f, [](auto& s) -> auto& { return s.cleanAmount; });
    addFloat (
        rows, "clean.maxCutDb", "Clean maximum cut", "dB", 0.0f, 12.0f,
        [](auto& s) -> auto& { return s.cleanMaxCutDb; });
    // The low and high rows are independent: their ranges overlap from 20 to 16000 Hz, and setting
    // one does not move the other.
    addFloat (
        rows, "clean.lowHz", "Clean low frequency", "Hz", 20.0f, 16000.0f,
        [](auto& s) -> auto& { return s.cleanLowHz; });
    addFloat (
        rows, "clean.highHz", "Clean high frequency", "Hz", 20.0f, 20000.0f,
        [](auto& s) -> auto& { return s.cleanHighHz; });
    addFloat (
        rows, "bass.weightDb", "Bass weight", "dB", -6.0f, 6.0f, [](auto& s) -> auto& { return s.bassWeightDb; });
    addFloat (
        rows, "bass.punch", "Bass punch", {}, -1.0f, 1.0f, [](auto& s) -> auto& { return s.bassPunch; });
    addFloat (
        rows, "bass.sustain", "Bass sustain", {}, -1.0f, 1.0f, [](auto& s) -> auto& { return s.bassSustain; });
    addFloat (
        rows, "bass.harmonics", "Bass harmonics", {}, 0.0f, 1.0f, [](auto& s) -> auto& { return s.bassHarmonics; });
    addSwitch (
        rows, "dynamics.multiband", "Multiband dynamics", [](auto& s) -> auto& { return s.multiband; });

    addCompressorRows (
        rows, "glue.", "Glue ", [](auto& s) -> auto& { return s.glue; });

    for (size_t k = 0; k < (size_t) numDynamicsBands; ++k)
        addCompressorRows (
            rows, "dynamics." + juce::String (k) + ".",
            "Dynamics " + juce::String (k + 1) + " ", [k](auto& s) -> auto& { return s.dynamicsBands[k]; });

    // The two kinds of crossover alternate: dynamics 0, imager 0, dynamics 1 and so on. Splitting
    // this into two loops would renumber the rows.
    for (size_t i = 0; i < 3; ++i)
    {
        addFloat (
            rows, "dynamics.crossover." + juce::String (i), "Dynamics crossover " + juce::String (i + 1), "Hz", 30.0f,
            18000.0f, [i](auto& s) -> auto& { return s.dynamicsCrossoverHz[i]; });
        addFloat (
            rows, "imager.crossover." + juce::String (i), "Imager crossover " + juce::String (i + 1), "Hz", 30.0f,
            18000.0f, [i](auto& s) -> auto& { return s.imagerCrossoverHz[i]; });
    }

    for (size_t j = 0; j < (size_t) numImagerBands; ++j)
        addFloat (
            rows, "imager.width." + juce::String (j), "Width " + juce::String (j + 1), {}, 0.0f,
            2.0f, [j](auto& s) -> auto& { return s.imagerWidth[j]; });

    addFloat (
        rows, "dynamics.detectorHighPassHz", "Detector high pass", "Hz", 20.0f, 500.0f,
        [](auto& s) -> auto& { return s.detectorHighPassHz; });

    addFloat (
        rows, "color.driveDb", "Color drive", "dB", 0.0f, 24.0f, [](auto& s) -> auto& { return s.colorDriveDb; });
    addFloat (
        rows, "color.mix", "Color mix", {}, 0.0f, 1.0f, [](auto& s) -> auto& { return s.colorMix; });
    addFloat (
        rows, "color.clipDriveDb", "Clip drive", "dB", 0.0f, 18.0f, [](auto& s) -> auto& { return s.clipDriveDb; });
    addSwitch (
        rows, "color.clipEnabled", "Clip enabled", [](auto& s) -> auto& { return s.clipEnabled; });

    addFloat (
        rows, "maximizer.driveDb", "Maximizer drive", "dB", -12.0f, 24.0f,
        [](auto& s) -> auto& { return s.maximizerDriveDb; });
    addFloat (
        rows, "maximizer.ceilingDb", "True peak ceiling", "dB", -12.0f, 0.0f,
        [](auto& s) -> auto& { return s.ceilingDb; });
    addFloat (
        rows, "maximizer.releaseMs", "Maximizer release", "ms", 10.0f, 2000.0f,
        [](auto& s) -> auto& { return s.maximizerReleaseMs; });
    addFloat (
        rows, "maximizer.stereoLink", "Stereo link", {}, 0.0f, 1.0f, [](auto& s) -> auto& { return s.stereoLink; });

    return rows;
}

const std::vector<ParameterSpec>& parameterSpecs()
{
    static const std::vector<ParameterSpec> table = buildParameterTable();
    return table;
}

int findParameterRow (const juce::String& id)
{
    const auto& rows = parameterSpecs();

    // A linear scan with exact, case-sensitive comparison, so look a row up once and keep the
    // number rather than searching per block. Check for -1 before using the result as an index.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;

    return -1;
}

} // namespace kalvo::mastering
