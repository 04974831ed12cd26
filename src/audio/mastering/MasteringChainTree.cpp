/*
 * Converts a MasteringState to a value tree and back, and upgrades older trees. Writing creates
 * one child per module first, which the later blocks look up by id and fill. Reading starts from
 * the default state and passes each field's present value as the fallback, so an absent property
 * or child leaves that field alone. The readers let unusual numbers through in a bounded form and
 * rely on one sanitising pass at the end. Trees of unknown age go through readLegacyState before
 * readState, which accepts only the current version.
 */
#include "audio/mastering/MasteringChainTree.h"

namespace kalvo::mastering
{

namespace ids
{
// These names are the saved format: after a rename, values stored under the old name are no longer
// found and read as defaults. Some ids serve several modules, such as release in the EQ bands, the
// dynamics bands and the maximizer, and are told apart by the child that holds them.
static const juce::Identifier masteringChain ("MasteringChain"), engineVersion ("engineVersion"), quality ("quality"),
    globalBypassed ("globalBypassed"), inputGainDb ("inputGainDb"), order ("order"), enabled ("enabled"),
    locked ("locked"), band ("Band"), glue ("Glue"), legacySnapshot ("LegacySnapshot"), frequency ("frequency"),
    gain ("gain"), q ("q"), type ("type"), channel ("channel"), dynamicRange ("dynamicRange"), threshold ("threshold"),
    attack ("attack"), release ("release"), ratio ("ratio"), knee ("knee"), makeup ("makeup"), range ("range"),
    amount ("amount"), maxCut ("maxCut"), lowHz ("lowHz"), highHz ("highHz"), weight ("weight"), punch ("punch"),
    sustain ("sustain"), harmonics ("harmonics"), multiband ("multiband"), detectorHP ("detectorHP"), drive ("drive"),
    mix ("mix"), clip ("clip"), clipDrive ("clipDrive"), ceiling ("ceiling"), stereoLink ("stereoLink");
}

namespace
{
constexpr int currentEngineVersion = 2;
// Marks an order entry that names no reorderable module. It stays in the order until sanitizeState
// sees it.
constexpr int unknownModuleToken = 7;
constexpr const char* finalizeText = "finalize";
constexpr const char* performanceText = "performance";

// Builds numbered names: "crossover" and 1 give "crossover1".
juce::Identifier indexed (const char* word, int index) { return juce::String (word) + juce::String (index); }

// A juce::var holds floating-point numbers as double; widening a float is exact, so the value
// itself does not change here.
void setFloat (juce::ValueTree& t, const juce::Identifier& id, float v) { t.setProperty (id, (double) v, nullptr); }

float readFloat (const juce::ValueTree& t, const juce::Identifier& id, float current)
{
    // A huge saved number is kept within float range, so that it clamps to its field's range
    // instead of overflowing; a non-finite one stays so, and sanitising puts the fallback in.
    constexpr double largest = 1.0e30;
    // Properties loaded from XML are text, which this conversion parses: "-3.5" gives -3.5, while
    // text without a number gives 0 and not the fallback.
    const auto v = (double) t.getProperty (id, (double) current);
    return std::isfinite (v) ? (float) juce::jlimit (-largest, largest, v) : (float) v;
}

int readInt (const juce::ValueTree& t, const juce::Identifier& id, int current)
{
    // Goes through double so that a huge number can be limited first: 3e12 becomes 1000000000. The
    // cast then drops fractions, so 2.9 reads as 2.
    const auto v = (double) t.getProperty (id, current);
    // Out-of-range numbers must not reach an int conversion; sanitising repairs the result.
    return std::isfinite (v) ? (int) juce::jlimit (-1.0e9, 1.0e9, v) : current;
}

/** The attribute's text, or empty when it holds no text (a number's text can never
    be one of the words read here, and turning a NaN into text is not defined). */
juce::String readText (const juce::ValueTree& t, const juce::Identifier& id)
{
    // A missing property yields a void var, which is no string either, so it also ends as empty
    // text.
    const auto& v = t[id];
    return v.isString() ? v.toString() : juce::String();
}

bool readBool (const juce::ValueTree& t, const juce::Identifier& id, bool current)
{
    // Text converts as well: a non-zero integer, "true" or "yes" counts as true, other text as
    // false.
    return (bool) t.getProperty (id, current);
}

// The caller picks the child's type, so the glue stage and the multiband bands share one layout.
juce::ValueTree writeDynamicsBand (const juce::Identifier& type, const DynamicsBand& b)
{
    juce::ValueTree t (type);
    setFloat (t, ids::threshold, b.thresholdDb);
    setFloat (t, ids::ratio, b.ratio);
    setFloat (t, ids::attack, b.attackMs);
    setFloat (t, ids::release, b.releaseMs);
    setFloat (t, ids::knee, b.kneeDb);
    setFloat (t, ids::makeup, b.makeupDb);
    setFloat (t, ids::range, b.rangeDb);
    return t;
}

// The band comes in by value with its defaults and goes out with whatever the tree overrides. An
// invalid tree, as from a missing child, returns it unchanged.
DynamicsBand readDynamicsBand (const juce::ValueTree& t, DynamicsBand b)
{
    b.thresholdDb = readFloat (t, ids::threshold, b.thresholdDb);
    b.ratio = readFloat (t, ids::ratio, b.ratio);
    b.attackMs = readFloat (t, ids::attack, b.attackMs);
    b.releaseMs = readFloat (t, ids::release, b.releaseMs);
    b.kneeDb = readFloat (t, ids::knee, b.kneeDb);
    b.makeupDb = readFloat (t, ids::makeup, b.makeupDb);
    b.rangeDb = readFloat (t, ids::range, b.rangeDb);
    return b;
}

int moduleForToken (const juce::String& token)
{
    // Compares whole strings with case, and only against ids below numReorderableModules; the name
    // of any later module counts as unknown.
    for (int m = 0; m < numReorderableModules; ++m)
        if (token == moduleId (m))
            return m;

    return unknownModuleToken;
}
} // namespace

juce::ValueTree writeState (const MasteringState& state)
{
    const auto st = sanitizeState (state);

    juce::ValueTree root (ids::masteringChain);
    root.setProperty (ids::engineVersion, currentEngineVersion, nullptr);
    // Saved as a word because readState takes only text here; any value other than finalize is
    // written as performance.
    root.setProperty (ids::quality, st.quality == MasteringState::finalize ? finalizeText : performanceText, nullptr);
    root.setProperty (ids::globalBypassed, st.globalBypassed, nullptr);
    setFloat (root, ids::inputGainDb, st.inputGainDb);

    // The order becomes one comma-separated string without spaces, since the reader compares the
    // pieces untrimmed.
    juce::StringArray order;
    for (auto m : st.order)
        order.add (moduleId (m));
    root.setProperty (ids::order, order.joinIntoString (","), nullptr);

    // All module children must exist before the blocks below run: getChildWithName would otherwise
    // return an invalid tree, and properties set on it would be lost.
    for (int m = 0; m < numModules; ++m)
    {
        juce::ValueTree module (moduleId (m));
        module.setProperty (ids::enabled, st.enabled[(size_t) m], nullptr);
        module.setProperty (ids::locked, st.locked[(size_t) m], nullptr);
        root.appendChild (module, nullptr);
    }

    // A ValueTree is a handle to a shared node, so what is added to this local also appears under
    // root.
    auto eq = root.getChildWithName (moduleId (eqModule));
    // Bands carry no index. The reader matches them by position, so they must be written in array
    // order.
    for (const auto& b : st.eq)
    {
        juce::ValueTree band (ids::band);
        setFloat (band, ids::frequency, b.frequency);
        setFloat (band, ids::gain, b.gainDb);
        setFloat (band, ids::q, b.q);
        band.setProperty (ids::type, b.type, nullptr);
        band.setProperty (ids::channel, b.channel, nullptr);
        band.setProperty (ids::enabled, b.enabled, nullptr);
        setFloat (band, ids::dynamicRange, b.dynamicRangeDb);
        setFloat (band, ids::threshold, b.thresholdDb);
        setFloat (band, ids::attack, b.attackMs);
        setFloat (band, ids::release, b.releaseMs);
        eq.appendChild (band, nullptr);
    }

    auto clean = root.getChildWithName (moduleId (cleanModule));
    setFloat (clean, ids::amount, st.cleanAmount);
    setFloat (clean, ids::maxCut, st.cleanMaxCutDb);
    setFloat (clean, ids::lowHz, st.cleanLowHz);
    setFloat (clean, ids::highHz, st.cleanHighHz);

    auto bass = root.getChildWithName (moduleId (bassModule));
    setFloat (bass, ids::weight, st.bassWeightDb);
    setFloat (bass, ids::punch, st.bassPunch);
    setFloat (bass, ids::sustain, st.bassSustain);
    setFloat (bass, ids::harmonics, st.bassHarmonics);

    auto dynamics = root.getChildWithName (moduleId (dynamicsModule));
    dynamics.setProperty (ids::multiband, st.multiband, nullptr);
    setFloat (dynamics, ids::detectorHP, st.detectorHighPassHz);
    // The glue stage has its own child type, which lets the reader find it by name and count only
    // the Band children as multiband bands.
    dynamics.appendChild (writeDynamicsBand (ids::glue, st.glue), nullptr);
    for (const auto& b : st.dynamicsBands)
        dynamics.appendChild (writeDynamicsBand (ids::band, b), nullptr);

    auto imager = root.getChildWithName (moduleId (imagerModule));
    // One loop serves two modules: crossover0 to crossover2 exist under both dynamics and imager,
    // with separate values.
    for (int i = 0; i < 3; ++i)
    {
        setFloat (dynamics, indexed ("crossover", i), st.dynamicsCrossoverHz[(size_t) i]);
        setFloat (imager, indexed ("crossover", i), st.imagerCrossoverHz[(size_t) i]);
    }

    for (int i = 0; i < numImagerBands; ++i)
        setFloat (imager, indexed ("width", i), st.imagerWidth[(size_t) i]);

    auto color = root.getChildWithName (moduleId (colorModule));
    setFloat (color, ids::drive, st.colorDriveDb);
    setFloat (color, ids::mix, st.colorMix);
    color.setProperty (ids::clip, st.clipEnabled, nullptr);
    setFloat (color, ids::clipDrive, st.clipDriveDb);

    auto maximizer = root.getChildWithName (moduleId (maximizerModule));
    setFloat (maximizer, ids::drive, st.maximizerDriveDb);
    setFloat (maximizer, ids::ceiling, st.ceilingDb);
    setFloat (maximizer, ids::release, st.maximizerReleaseMs);
    setFloat (maximizer, ids::stereoLink, st.stereoLink);

    return root;
}

bool readState (const juce::ValueTree& t, MasteringState& out)
{
    // A tree without a version counts as version 1 and is refused here.
    if (! t.hasType (ids::masteringChain) || readInt (t, ids::engineVersion, 1) != currentEngineVersion)
        return false;

    // Fields collect in a local state, so an early return cannot leave the caller with a half-read
    // one.
    auto s = initDefaultState();
    // Quality does not fall back to the default state: a missing, misspelt or non-text value
    // always means performance.
    s.quality = readText (t, ids::quality) == finalizeText ? MasteringState::finalize : MasteringState::performance;
    s.globalBypassed = readBool (t, ids::globalBypassed, s.globalBypassed);
    s.inputGainDb = readFloat (t, ids::inputGainDb, s.inputGainDb);

    // Split at every comma without trimming: "eq, clean" does not name clean.
    const auto tokens = juce::StringArray::fromTokens (readText (t, ids::order), ",", {});
    // A list with the wrong number of names leaves the whole default order in place. With the
    // right number, unknown names go in as unknownModuleToken for sanitizeState to handle.
    if (tokens.size() == numReorderableModules)
        for (int i = 0; i < numReorderableModules; ++i)
            s.order[(size_t) i] = moduleForToken (tokens[i]);

    for (int m = 0; m < numModules; ++m)
    {
        // For a missing module this is an invalid tree, and reads from it return the fallback.
        const auto module = t.getChildWithName (moduleId (m));
        s.enabled[(size_t) m] = readBool (module, ids::enabled, s.enabled[(size_t) m]);
        s.locked[(size_t) m] = readBool (module, ids::locked, s.locked[(size_t) m]);
    }

    const auto eq = t.getChildWithName (moduleId (eqModule));
    // Surplus children are ignored and missing ones leave their bands at the defaults. The child's
    // type is not checked here, unlike in dynamics.
    for (int i = 0; i < juce::jmin (eq.getNumChildren(), numEqBands); ++i)
    {
        const auto band = eq.getChild (i);
        auto& b = s.eq[(size_t) i];
        b.frequency = readFloat (band, ids::frequency, b.frequency);
        b.gainDb = readFloat (band, ids::gain, b.gainDb);
        b.q = readFloat (band, ids::q, b.q);
        b.type = readInt (band, ids::type, b.type);
        b.channel = readInt (band, ids::channel, b.channel);
        b.enabled = readBool (band, ids::enabled, b.enabled);
        b.dynamicRangeDb = readFloat (band, ids::dynamicRange, b.dynamicRangeDb);
        b.thresholdDb = readFloat (band, ids::threshold, b.thresholdDb);
        b.attackMs = readFloat (band, ids::attack, b.attackMs);
        b.releaseMs = readFloat (band, ids::release, b.releaseMs);
    }

    const auto clean = t.getChildWithName (moduleId (cleanModule));
    s.cleanAmount = readFloat (clean, ids::amount, s.cleanAmount);
    s.cleanMaxCutDb = readFloat (clean, ids::maxCut, s.cleanMaxCutDb);
    s.cleanLowHz = readFloat (clean, ids::lowHz, s.cleanLowHz);
    s.cleanHighHz = readFloat (clean, ids::highHz, s.cleanHighHz);

    const auto bass = t.getChildWithName (moduleId (bassModule));
    s.bassWeightDb = readFloat (bass, ids::weight, s.bassWeightDb);
    s.bassPunch = readFloat (bass, ids::punch, s.bassPunch);
    s.bassSustain = readFloat (bass, ids::sustain, s.bassSustain);
    s.bassHarmonics = readFloat (bass, ids::harmonics, s.bassHarmonics);

    const auto dynamics = t.getChildWithName (moduleId (dynamicsModule));
    s.multiband = readBool (dynamics, ids::multiband, s.multiband);
    s.detectorHighPassHz = readFloat (dynamics, ids::detectorHP, s.detectorHighPassHz);
    s.glue = readDynamicsBand (dynamics.getChildWithName (ids::glue), s.glue);

    // Counts Band children only, so the Glue child may stand anywhere: Glue, Band, Band fills
    // bands 0 and 1.
    size_t nextBand = 0;
    for (const auto& child : dynamics)
    {
        // Tested before the access, so a tree with too many bands cannot index past the array.
        if (nextBand >= s.dynamicsBands.size())
            break;

        if (child.hasType (ids::band))
        {
            s.dynamicsBands[nextBand] = readDynamicsBand (child, s.dynamicsBands[nextBand]);
            ++nextBand;
        }
    }

    const auto imager = t.getChildWithName (moduleId (imagerModule));
    for (int i = 0; i < 3; ++i)
    {
        s.dynamicsCrossoverHz[(size_t) i] =
            readFloat (dynamics, indexed ("crossover", i), s.dynamicsCrossoverHz[(size_t) i]);
        s.imagerCrossoverHz[(size_t) i] = readFloat (imager, indexed ("crossover", i), s.imagerCrossoverHz[(size_t) i]);
    }

    for (int i = 0; i < numImagerBands; ++i)
        s.imagerWidth[(size_t) i] = readFloat (imager, indexed ("width", i), s.imagerWidth[(size_t) i]);

    const auto color = t.getChildWithName (moduleId (colorModule));
    s.colorDriveDb = readFloat (color, ids::drive, s.colorDriveDb);
    s.colorMix = readFloat (color, ids::mix, s.colorMix);
    s.clipEnabled = readBool (color, ids::clip, s.clipEnabled);
    s.clipDriveDb = readFloat (color, ids::clipDrive, s.clipDriveDb);

    const auto maximizer = t.getChildWithName (moduleId (maximizerModule));
    s.maximizerDriveDb = readFloat (maximizer, ids::drive, s.maximizerDriveDb);
    s.ceilingDb = readFloat (maximizer, ids::ceiling, s.ceilingDb);
    s.maximizerReleaseMs = readFloat (maximizer, ids::release, s.maximizerReleaseMs);
    s.stereoLink = readFloat (maximizer, ids::stereoLink, s.stereoLink);

    // The only write to the caller's state. Everything read above passes through sanitizeState
    // first, including integers such as the EQ type and channel, which the readers do not check
    // against their meaning.
    out = sanitizeState (s);
    return true;
}

juce::ValueTree readLegacyState (const juce::ValueTree& t)
{
    // The invalid tree returned here is refused by readState, so callers can chain the two calls
    // without a check between them.
    if (! t.hasType (ids::masteringChain))
        return {};

    // Newer versions also take this branch: a tree of version 3 is copied with its number and then
    // refused by readState instead of being treated as an old one.
    if (readInt (t, ids::engineVersion, 1) >= currentEngineVersion)
    {
        // The snapshot is removed from a deep copy, so the caller's tree stays as it was.
        auto copy = t.createCopy();
        const auto snapshot = copy.getChildWithName (ids::legacySnapshot);
        if (snapshot.isValid())
            copy.removeChild (snapshot, nullptr);
        return copy;
    }

    // The old form had a flag per stage, stageBypassed_0 to stageBypassed_3. Only all four
    // together count as a chain bypass; a missing flag reads as false and ends the loop.
    bool allStages = true;
    for (int i = 0; i < 4 && allStages; ++i)
        allStages = readBool (t, indexed ("stageBypassed_", i), false);

    auto s = initDefaultState();
    s.globalBypassed = readBool (t, ids::globalBypassed, false) || allStages;
    // Going through writeState stamps the current version, which readState requires.
    return writeState (s);
}

} // namespace kalvo::mastering
