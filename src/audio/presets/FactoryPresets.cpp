/*
 * Turns a type id and a preset index into settings on a plug-in. Effect presets live here as
 * constant tables, one per effect, while instrument presets are handed on to
 * InternalPluginHelpers. applyFactoryPreset is the gate: it checks the index against
 * getFactoryPresetCount, then dispatches on the id. applyEffectRow relies on that check and
 * indexes its tables directly, so the counts and the tables have to agree. Row order is also menu
 * order, because the name lists are built from the same tables that are applied.
 */
#include "audio/presets/FactoryPresets.h"

#include "audio/UtilityPlugin.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"

#include <array>

namespace kalvo
{

namespace
{
// Rows are filled by position, so a new field has to be added at the same place in the struct and
// in the rows. In this table wet and dry add up to 1 in each row, for example 0.35 and 0.65 for
// "Plate".
struct ReverbRow
{
    const char* name;
    float roomSize, damping, wet, dry, width;
};
constexpr ReverbRow reverbRows[] = {
    { "Small Room", 0.3f, 0.5f, 0.2f, 0.8f, 0.5f },        { "Large Hall", 0.8f, 0.3f, 0.4f, 0.6f, 0.9f },
    { "Cathedral", 0.95f, 0.2f, 0.5f, 0.5f, 1.0f },        { "Plate", 0.5f, 0.7f, 0.35f, 0.65f, 0.8f },
    { "Dark Chamber", 0.6f, 0.85f, 0.3f, 0.7f, 0.6f },     { "Bright Air", 0.7f, 0.1f, 0.25f, 0.75f, 1.0f },
    { "Tight Ambience", 0.15f, 0.6f, 0.15f, 0.85f, 0.4f }, { "Wash", 0.85f, 0.4f, 0.65f, 0.35f, 0.95f },
};

// Lengths are fixed milliseconds and nothing here reads the tempo, so the note names fit 120 beats
// per minute: a beat is 60000 / 120 = 500 ms, a dotted eighth 0.75 * 500 = 375 ms, and a third of
// a beat about 167 ms.
struct DelayRow
{
    const char* name;
    float feedbackDb, mix;
    int lengthMs;
};
constexpr DelayRow delayRows[] = {
    { "Slapback", -20.0f, 0.3f, 80 },   { "Quarter Note", -6.0f, 0.25f, 500 },    { "Dotted Eighth", -8.0f, 0.3f, 375 },
    { "Tape Echo", -4.0f, 0.35f, 333 }, { "Long Ambient", -3.0f, 0.2f, 750 },     { "Ping Pong", -6.0f, 0.3f, 250 },
    { "Dub", -2.0f, 0.4f, 500 },        { "Short Rhythmic", -10.0f, 0.25f, 167 },
};

struct EqBand
{
    float frequency, gainDb, q;
};
// In the rows below, the brace after the name opens the std::array, the next one the plain array
// inside it, and the innermost ones the four bands.
struct EqRow
{
    const char* name;
    std::array<EqBand, 4> bands; // low shelf, mid 1, mid 2, high shelf
};
// A band with 0 dB gain still carries a frequency and a q, and these are written too. "Flat"
// therefore replaces all twelve values an earlier preset may have left, not just the gains.
constexpr EqRow eqRows[] = {
    { "Bass Boost", { { { 100, 6, 0.7f }, { 500, 0, 1 }, { 2000, 0, 1 }, { 8000, 0, 1 } } } },
    { "Treble Boost", { { { 100, 0, 1 }, { 500, 0, 1 }, { 2000, 0, 1 }, { 8000, 5, 0.7f } } } },
    { "Mid Scoop", { { { 200, 2, 1 }, { 500, -4, 0.8f }, { 2000, -3, 0.8f }, { 8000, 2, 1 } } } },
    { "Presence", { { { 100, 0, 1 }, { 500, 0, 1 }, { 3000, 4, 1 }, { 10000, 3, 0.8f } } } },
    { "Warmth", { { { 150, 3, 0.7f }, { 400, 2, 1 }, { 2000, 0, 1 }, { 8000, -3, 0.8f } } } },
    { "Telephone", { { { 300, -12, 1 }, { 800, 2, 1 }, { 3000, 2, 1 }, { 4000, -12, 1 } } } },
    { "Air", { { { 100, 0, 1 }, { 500, 0, 1 }, { 6000, 2, 0.7f }, { 12000, 5, 0.5f } } } },
    { "Flat", { { { 100, 0, 1 }, { 500, 0, 1 }, { 2000, 0, 1 }, { 8000, 0, 1 } } } },
};

// The ratio is kept in its readable form and inverted when the row is applied, so it must never be
// 0. "Limiter" with 20 ends up as 1 / 20 = 0.05 in the parameter.
struct CompressorRow
{
    const char* name;
    float thresholdGain, ratio, attackMs, releaseMs, outputDb; // ratio as N in N:1
};
constexpr CompressorRow compressorRows[] = {
    { "Gentle Glue", 0.5f, 2, 30, 200, 0 },   { "Bus Comp", 0.3f, 4, 10, 100, 3 },
    { "Drum Squash", 0.2f, 8, 1, 50, 4 },     { "Vocal", 0.35f, 3, 15, 150, 2 },
    { "Limiter", 0.1f, 20, 0.3f, 50, 6 },     { "Slow Squeeze", 0.4f, 3, 80, 500, 1 },
    { "Parallel Punch", 0.15f, 6, 5, 80, 5 }, { "De-Peak", 0.25f, 10, 0.5f, 30, 3 },
};

struct ChorusRow
{
    const char* name;
    float depthMs, width, speedHz, mix;
};
constexpr ChorusRow chorusRows[] = {
    { "Subtle", 2, 0.3f, 0.5f, 0.2f }, { "Classic", 5, 0.5f, 1, 0.35f },    { "Deep", 10, 0.8f, 0.3f, 0.4f },
    { "Vibrato", 3, 0.2f, 5, 0.5f },   { "Wide Stereo", 7, 1, 0.8f, 0.3f }, { "Vintage", 4, 0.6f, 1.5f, 0.35f },
    { "Shimmer", 6, 0.7f, 2, 0.25f },  { "Detune", 8, 0.4f, 0.15f, 0.45f },
};

struct PhaserRow
{
    const char* name;
    float depth, rate, feedback;
};
constexpr PhaserRow phaserRows[] = {
    { "Gentle Sweep", 0.3f, 0.3f, 0.2f }, { "Deep Phase", 0.8f, 0.5f, 0.5f },  { "Fast Jet", 0.6f, 4, 0.6f },
    { "Slow Swirl", 0.5f, 0.15f, 0.4f },  { "Resonant", 0.7f, 0.8f, 0.85f },   { "Subtle", 0.2f, 0.5f, 0.15f },
    { "Sci-Fi", 0.9f, 2, 0.75f },         { "Barber Pole", 0.6f, 0.1f, 0.6f },
};

// The mode is the exact text stored in the plug-in, so its spelling and case matter.
struct FilterRow
{
    const char* name;
    float frequencyHz;
    const char* mode;
};
constexpr FilterRow filterRows[] = {
    { "Dark", 2000, "lowpass" },         { "Muffled", 800, "lowpass" },     { "Open", 12000, "lowpass" },
    { "Radio", 5000, "lowpass" },        { "Sub Remove", 80, "highpass" },  { "Thin", 500, "highpass" },
    { "Bright Pass", 2000, "highpass" }, { "Rumble Cut", 150, "highpass" }, { "Vocal Focus", 1200, "bandpass" },
    { "Mid Scoop", 3000, "bandpass" },
};

// Each row states all four switches, so going from "Swap L/R" to "Unity" also turns the swap off
// again.
struct UtilityRow
{
    const char* name;
    float gainDb, balance, width;
    bool mono, invertLeft, invertRight, swap;
};
constexpr UtilityRow utilityRows[] = {
    { "Unity", 0, 0, 1, false, false, false, false },         { "Mono Fold", 0, 0, 1, true, false, false, false },
    { "Extra Wide", 0, 0, 1.6f, false, false, false, false }, { "Narrow", 0, 0, 0.5f, false, false, false, false },
    { "-6 dB Trim", -6, 0, 1, false, false, false, false },   { "+6 dB Boost", 6, 0, 1, false, false, false, false },
    { "Swap L/R", 0, 0, 1, false, false, false, true },       { "Phase Flip L", 0, 0, 1, false, true, false, false },
};

// A missing parameter is skipped silently, and the rest of the row is still applied. Listeners are
// notified, so a preset change reaches them like any other parameter change.
void set (engine::AutomatableParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setParameter (value, juce::sendNotification);
}

// Unwraps the smart pointer so that the null check above covers it as well. The call picks the
// raw-pointer overload and does not recurse.
void set (const engine::AutomatableParameter::Ptr& parameter, float value) { set (parameter.get(), value); }

// The utility's switches are parameters holding a float, so a flag is written as 1 or 0.
float onOff (bool on) { return on ? 1.0f : 0.0f; }

// Writes one table row to an effect. The index must already be checked against
// getFactoryPresetCount, as applyFactoryPreset does. Each branch casts before it writes, so a
// plug-in of the wrong class gives false and keeps its settings.
bool applyEffectRow (engine::Plugin* plugin, const juce::String& id, int index)
{
    // The conversion is harmless only for an index of 0 or more: -1 would become a huge subscript.
    const auto i = (size_t) index;

    if (id == "reverb")
    {
        auto* p = kindCast<engine::ReverbPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = reverbRows[i];
        set (p->roomSizeParam, r.roomSize);
        set (p->dampParam, r.damping);
        set (p->wetParam, r.wet);
        set (p->dryParam, r.dry);
        set (p->widthParam, r.width);
        return true;
    }

    if (id == "delay")
    {
        auto* p = kindCast<engine::DelayPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = delayRows[i];
        set (p->feedbackDb, r.feedbackDb);
        set (p->mixProportion, r.mix);
        // The delay time goes straight into the plug-in's setting, whereas feedback and mix go
        // through parameters.
        p->lengthMs = r.lengthMs;
        return true;
    }

    if (id == "eq")
    {
        auto* p = kindCast<engine::EqualiserPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& b = eqRows[i].bands;
        // Addresses of the plug-in's own parameter pointers, one line per band in the order of
        // EqRow::bands, with frequency, gain and q as columns. For "Bass Boost", band 0 writes
        // 100, 6 and 0.7 to loFreq, loGain and loQ. Swapping lines or columns here would send
        // values to the wrong parameter without a compile error.
        const engine::AutomatableParameter::Ptr* columns[4][3] = { { &p->loFreq, &p->loGain, &p->loQ },
                                                                   { &p->midFreq1, &p->midGain1, &p->midQ1 },
                                                                   { &p->midFreq2, &p->midGain2, &p->midQ2 },
                                                                   { &p->hiFreq, &p->hiGain, &p->hiQ } };
        for (size_t band = 0; band < 4; ++band)
        {
            set (*columns[band][0], b[band].frequency);
            set (*columns[band][1], b[band].gainDb);
            set (*columns[band][2], b[band].q);
        }
        return true;
    }

    if (id == "compressor")
    {
        auto* p = kindCast<engine::CompressorPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = compressorRows[i];
        set (p->thresholdGain, r.thresholdGain);
        set (p->ratio, 1.0f / r.ratio); // the parameter holds the inverse: 0.5 is 2:1
        set (p->attackMs, r.attackMs);
        set (p->releaseMs, r.releaseMs);
        set (p->outputDb, r.outputDb);
        return true;
    }

    if (id == "chorus")
    {
        auto* p = kindCast<engine::ChorusPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = chorusRows[i];
        // Chorus and phaser rows are assigned to the plug-in's settings directly and do not pass
        // through set(), so no parameter notification is sent from here.
        p->depthMs = r.depthMs;
        p->width = r.width;
        p->speedHz = r.speedHz;
        p->mixProportion = r.mix;
        return true;
    }

    if (id == "phaser")
    {
        auto* p = kindCast<engine::PhaserPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = phaserRows[i];
        p->depth = r.depth;
        p->rate = r.rate;
        p->feedback = r.feedback;
        return true;
    }

    if (id == "filter")
    {
        auto* p = kindCast<engine::LowPassPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = filterRows[i];
        set (p->frequency, r.frequencyHz);
        // The mode is a stored setting and not a parameter. It is assigned only when the text
        // differs, so moving from "Dark" to "Muffled" changes just the frequency.
        if (p->mode.get() != r.mode)
            p->mode = juce::String (r.mode);
        return true;
    }

    if (id == "utility")
    {
        auto* p = kindCast<UtilityPlugin> (plugin);
        if (p == nullptr)
            return false;
        const auto& r = utilityRows[i];
        set (p->gainParam, r.gainDb);
        set (p->balanceParam, r.balance);
        set (p->widthParam, r.width);
        set (p->monoParam, onOff (r.mono));
        set (p->invertLParam, onOff (r.invertLeft));
        set (p->invertRParam, onOff (r.invertRight));
        set (p->swapParam, onOff (r.swap));
        return true;
    }

    return false;
}
} // namespace

namespace
{
// Takes the table by reference so that its length N is deduced. It works for any row type with a
// name field, and a row added to a table shows up in its list without further changes.
template <typename Row, size_t N>
juce::StringArray namesOf (const Row (&rows)[N])
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.name);
    return names;
}
} // namespace

// A position in the returned list is the index applyFactoryPreset expects. Names are unique only
// within one effect: "Subtle" is both a chorus and a phaser preset.
juce::StringArray getEffectPresetNames (const juce::String& id)
{
    if (id == "reverb")
        return namesOf (reverbRows);
    if (id == "delay")
        return namesOf (delayRows);
    if (id == "eq")
        return namesOf (eqRows);
    if (id == "compressor")
        return namesOf (compressorRows);
    if (id == "chorus")
        return namesOf (chorusRows);
    if (id == "phaser")
        return namesOf (phaserRows);
    if (id == "filter")
        return namesOf (filterRows);
    if (id == "utility")
        return namesOf (utilityRows);
    return {};
}

// These numbers are the upper bound for the unchecked table access in applyEffectRow and must be
// kept in step by hand. A count above the table's length would read past its end, and one below it
// would make the last rows unreachable.
int getFactoryPresetCount (const juce::String& id)
{
    if (id == "quadrel" || id == "filter")
        return 10;
    if (id == "tabora" || id == "lirune")
        return 12;
    if (id == "dromko" || id == "reverb" || id == "delay" || id == "eq" || id == "compressor" || id == "chorus"
        || id == "phaser" || id == "utility")
        return 8;
    return 0;
}

bool applyFactoryPreset (engine::Plugin* plugin, const juce::String& id, int index)
{
    // An unknown id has a count of 0, so even index 0 is refused here and the code below sees
    // known ids only.
    if (plugin == nullptr || index < 0 || index >= getFactoryPresetCount (id))
        return false;

    if (id == "quadrel")
    {
        auto* p = kindCast<engine::FourOscPlugin> (plugin);
        if (p != nullptr)
            InternalPluginHelpers::applyQuadrelPreset (*p, index);
        // The helper returns nothing, so the result only tells whether the plug-in had the
        // expected class.
        return p != nullptr;
    }
    if (id == "tabora")
    {
        auto* p = kindCast<TaboraPlugin> (plugin);
        if (p != nullptr)
            InternalPluginHelpers::applyTaboraPreset (*p, index);
        return p != nullptr;
    }
    if (id == "lirune")
    {
        auto* p = kindCast<LirunePlugin> (plugin);
        // The last argument selects the lyric state: the preset's text goes into state 0.
        if (p != nullptr)
            InternalPluginHelpers::applyLirunePreset (*p, index, 0);
        return p != nullptr;
    }
    if (id == "dromko")
    {
        auto* p = kindCast<DromkoPlugin> (plugin);
        if (p != nullptr)
            InternalPluginHelpers::applyDromkoKitPreset (*p, index);
        return p != nullptr;
    }

    // Only the eight effect ids get this far, each with an index inside its table.
    return applyEffectRow (plugin, id, index);
}

} // namespace kalvo
