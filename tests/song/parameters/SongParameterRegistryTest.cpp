/*
 * Pins how single bindings convert, format and apply values, and how the registry finds, replaces,
 * aliases and snapshots them. Tests build a spec with the `spec` helper, adjust fields for the
 * case, then wrap it in a `ParameterBinding` or register it. Callbacks go on the returned binding
 * after registration, and tests keep that shared pointer to see what later registry calls do to
 * it. The value tests are tables in which each row carries its own expected results.
 */
#include "song/parameters/SongParameterRegistry.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
// Two distinct random ids shared by the tests below: `node` owns each parameter the helper makes,
// and `clip` serves as an occurrence that no registration here carries.
const juce::Uuid node, clip;

SongParameterSpec spec (const juce::String& id, float start = 0.0f, float end = 1.0f,
                        int kind = ParameterValueKind::continuous)
{
    SongParameterSpec s;
    s.address = { node, id, juce::Uuid::null() };
    s.name = id;
    s.range = { start, end };
    s.kind = kind;
    return s;
}

TEST (ParameterBinding, ConvertsBetweenPlainAndNormalisedValues)
{
    auto skewed = spec ("skewed", 20.0f, 20000.0f);
    // Puts 632, roughly the geometric mean of 20 and 20000, at normalised 0.5.
    skewed.range.setSkewForCentre (632.0f);
    auto symmetric = spec ("symmetric", -1.0f, 1.0f);
    // Skew acts on the distance from the middle: 0.25 lies a quarter of the way from centre to
    // end, its square root is 0.5, and half of that above 0.5 gives 0.75.
    symmetric.range.skew = 0.5f;
    symmetric.range.symmetricSkew = true;
    auto stepped = spec ("stepped", 0.0f, 10.0f);
    // Snapping is expected only on the way to a plain value: 6.0 still maps to 0.6, while 0.33
    // gives 3.3 and lands on 2.5.
    stepped.range.interval = 2.5f;
    auto choices = spec ("choices", 0.0f, 20.0f, ParameterValueKind::choice);
    // Normalised 0.25 is 5, equally far from 0 and 10, and the lower choice is expected; 0.3 is 6
    // and goes to 10.
    choices.choiceValues = { 0.0f, 10.0f, 20.0f };
    // A range of zero width would divide by zero, so 0 and the start value are expected instead.
    auto empty = spec ("empty", 3.0f, 3.0f);
    auto custom = spec ("custom", 0.0f, 100.0f);
    // A quadratic curve with its own snapping: 25 maps to sqrt(0.25) = 0.5, and 0.6 gives 36,
    // which snaps to 40.
    custom.range = juce::NormalisableRange<float> (
        0.0f, 100.0f, [] (float s, float e, float n) { return s + (e - s) * n * n; },
        [] (float s, float e, float v) { return std::sqrt ((v - s) / (e - s)); },
        [] (float, float, float v) { return std::round (v / 10.0f) * 10.0f; });
    // NaN is handled differently in each direction: a plain NaN becomes the default, 4 of 10 =
    // 0.4, but a normalised NaN yields the range start, not the default.
    auto withDefault = spec ("default", 0.0f, 10.0f);
    withDefault.defaultValue = 4.0f;

    const struct
    {
        SongParameterSpec s;
        // Each row holds two independent checks, not a round trip: `plain` to `normalised`, then
        // `normalisedIn` to `plainOut`.
        float plain, normalised;
        float normalisedIn, plainOut;
    } cases[] = {
        { spec ("linear", -60.0f, 6.0f), -27.0f, 0.5f, 0.25f, -43.5f },
        { spec ("clamped", 0.0f, 1.0f), 3.0f, 1.0f, -2.0f, 0.0f },
        { skewed, 632.0f, 0.5f, 0.5f, 632.0f },
        { symmetric, 0.25f, 0.75f, 0.75f, 0.25f },
        { stepped, 6.0f, 0.6f, 0.33f, 2.5f },
        { spec ("integer", 0.0f, 10.0f, ParameterValueKind::integer), 3.4f, 0.34f, 0.35f, 4.0f },
        { choices, 10.0f, 0.5f, 0.25f, 0.0f },
        { choices, 10.0f, 0.5f, 0.3f, 10.0f },
        { empty, 3.0f, 0.0f, 0.7f, 3.0f },
        { custom, 25.0f, 0.5f, 0.6f, 40.0f },
        { withDefault, NAN, 0.4f, NAN, 0.0f },
    };

    for (const auto& c : cases)
    {
        const ParameterBinding b (c.s);
        EXPECT_NEAR (b.convertTo0to1 (c.plain), c.normalised, 1.0e-4f) << c.s.name;
        EXPECT_NEAR (b.convertFrom0to1 (c.normalisedIn), c.plainOut, 1.0e-3f) << c.s.name;
    }
}

TEST (ParameterBinding, TextsByKind)
{
    auto dB = spec ("volume", -60.0f, 6.0f);
    dB.unit = "dB";
    auto tempo = spec ("tempo", 20.0f, 300.0f);
    // A text function supplies the whole string, unit included; 119.96 rounds to one decimal as
    // 120.0.
    tempo.textFunction = [] (float v) { return juce::String (v, 1) + " BPM"; };
    auto choice = spec ("mode", 0.0f, 2.0f, ParameterValueKind::choice);
    // Two names for a range reaching 2, so the last value has to fall back to its number.
    choice.choices = { "Sine", "Saw" };

    const struct
    {
        SongParameterSpec s;
        float value;
        const char* text;
    } cases[] = {
        { spec ("toggle", 0.0f, 1.0f, ParameterValueKind::toggle), 0.49f, "Off" },
        { spec ("toggle", 0.0f, 1.0f, ParameterValueKind::toggle), 0.5f, "On" },
        { dB, -6.0f, "-6.00 dB" },
        { spec ("integer", 0.0f, 10.0f, ParameterValueKind::integer), 3.4f, "3" },
        { tempo, 119.96f, "120.0 BPM" },
        { choice, 1.0f, "Saw" },
        { choice, 2.0f, "2" }, // no name for it
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterBinding (c.s).getText (c.value), c.text) << c.s.name;
}

TEST (ParameterBinding, SetValueAppliesOnlyWhileAliveAndFinite)
{
    ParameterBinding b (spec ("x"));
    EXPECT_FALSE (b.setValue (0.5f)); // no callback
    float applied = -1.0f;
    b.applyValue = [&applied] (float v) { applied = v; };
    EXPECT_FALSE (b.setValue (NAN));
    EXPECT_TRUE (b.setValue (0.25f));
    EXPECT_EQ (applied, 0.25f);
    EXPECT_EQ (b.lastAppliedValue.load(), 0.25f);
    // A dead binding refuses even a finite value with a callback in place, and the callback isn't
    // run: `applied` keeps 0.25.
    b.alive = false;
    EXPECT_FALSE (b.setValue (0.75f));
    EXPECT_EQ (applied, 0.25f);
}

TEST (SongParameterRegistry, RegistrationReplacesEqualAddressesInPlace)
{
    SongParameterRegistry registry;
    // A refused registration returns null and leaves the registry empty; the second case has a
    // valid owner, so the empty id alone is enough to refuse it.
    EXPECT_EQ (registry.registerBinding (SongParameterSpec()), nullptr);
    EXPECT_EQ (registry.registerBinding (spec ("")), nullptr);
    EXPECT_TRUE (registry.isEmpty());

    const auto first = registry.registerBinding (spec ("a"));
    registry.registerBinding (spec ("b"));
    auto again = spec ("a");
    again.name = "A again";
    const auto second = registry.registerBinding (again);

    EXPECT_FALSE (first->alive.load());
    EXPECT_TRUE (second->alive.load());
    // Gives the replaced binding a callback, so that the refusal below can only come from its
    // being dead.
    first->applyValue = [] (float) {};
    EXPECT_FALSE (first->setValue (0.5f));
    ASSERT_EQ (registry.getBindings().size(), 2u);
    // The replacement takes over the old slot: "a" stays ahead of "b" although it was registered
    // again later.
    EXPECT_EQ (registry.getBindings()[0], second);
    EXPECT_EQ (registry.getSpecs()[0].name, "A again");

    // A clip's occurrence finds the parameter registered without one.
    EXPECT_EQ (registry.findBinding ({ node, "a", clip }), second);
    EXPECT_EQ (registry.findSpec ({ node, "a", clip })->name, "A again");
    EXPECT_EQ (registry.findSpec ({ node, "c" }), nullptr);

    // Clearing also kills bindings that callers still hold, so a kept pointer can't go on applying
    // values.
    registry.clear();
    EXPECT_FALSE (second->alive.load());
    EXPECT_TRUE (registry.isEmpty());
    EXPECT_EQ (registry.findBinding ({ node, "a" }), nullptr);
}

TEST (SongParameterRegistry, AliasesResolveOneStepKeepingTheOccurrence)
{
    SongParameterRegistry registry;
    const auto target = registry.registerBinding (spec ("plugin:cutoff"));
    registry.addAlias ({ node, "cutoff", clip }, { node, "plugin:cutoff", clip });
    // An alias takes precedence over a parameter registered under the same id, so looking up
    // "plugin:cutoff" directly now leads to the unregistered "elsewhere" and finds nothing.
    registry.addAlias ({ node, "plugin:cutoff" }, { node, "elsewhere" }); // not chained

    EXPECT_EQ (registry.findBinding ({ node, "cutoff", juce::Uuid::null() }), target); // not on to "elsewhere"
    EXPECT_EQ (registry.findBinding ({ node, "plugin:cutoff", juce::Uuid::null() }), nullptr);

    registry.addAlias ({ node, "plugin:cutoff" }, { node, "plugin:cutoff" }); // replaces the target
    EXPECT_EQ (registry.findBinding ({ node, "plugin:cutoff", juce::Uuid::null() }), target);

    std::vector<std::tuple<ParameterAddress, int, float, int>> gestures;
    registry.onGesture = [&] (const ParameterAddress& a, int phase, float value, int origin)
    { gestures.emplace_back (a, phase, value, origin); };
    // Only this gesture gets through: the next has a NaN value and the last an unknown id. The
    // listener receives the alias's target id together with the caller's clip.
    registry.notifyGesture ({ node, "cutoff", clip }, ParameterGesturePhase::begin, 0.5f);
    registry.notifyGesture ({ node, "cutoff", clip }, ParameterGesturePhase::change, NAN);
    registry.notifyGesture ({ node, "unknown", clip }, ParameterGesturePhase::change, 0.5f);

    ASSERT_EQ (gestures.size(), 1u);
    EXPECT_EQ (std::get<0> (gestures[0]), (ParameterAddress { node, "plugin:cutoff", clip }));
    EXPECT_EQ (std::get<1> (gestures[0]), ParameterGesturePhase::begin);

    std::vector<ParameterAddress> changed;
    registry.onValueChanged = [&] (const ParameterAddress& a) { changed.push_back (a); };
    registry.notifyValueChanged ({ node, "cutoff" });
    registry.notifyValueChanged ({ node, "unknown" });
    ASSERT_EQ (changed.size(), 1u);
    EXPECT_EQ (changed[0].parameterId, "plugin:cutoff");
}

TEST (SongParameterRegistry, SnapshotHoldsLiveMixControlsOnly)
{
    SongParameterRegistry registry;
    // Returns the binding so each case can install its own value sources after registering.
    const auto add = [&] (const juce::String& id, int category, bool primary)
    {
        auto s = spec (id);
        s.category = category;
        s.primaryMixControl = primary;
        return registry.registerBinding (s);
    };

    add ("graph", ParameterCategory::graphParameter, false)->getValue = [] { return 0.1f; };
    add ("song", ParameterCategory::songControl, false)->getValue = [] { return 0.2f; };
    const auto live = add ("live", ParameterCategory::mixControl, true);
    // The live getter wins over the plain one: 0.3 is expected, not 0.9.
    live->getLiveValue = [] { return 0.3f; };
    live->getValue = [] { return 0.9f; };
    add ("model", ParameterCategory::mixControl, false)->getValue = [] { return 0.4f; };
    // With no getter set, the last applied value is what the snapshot reports.
    add ("applied", ParameterCategory::mixControl, true)->lastAppliedValue = 0.5f;
    // Its only getter yields NaN, so the entry is left out rather than reported with a bad value.
    add ("unknown", ParameterCategory::mixControl, true)->getLiveValue = [] { return NAN; };
    const auto dead = add ("dead", ParameterCategory::mixControl, true);
    dead->getValue = [] { return 0.6f; };
    dead->alive = false;

    const auto all = registry.snapshotValues (false);
    ASSERT_EQ (all.size(), 3u);
    EXPECT_EQ (all[0].address.parameterId, "live");
    EXPECT_EQ (all[0].value, 0.3f);
    EXPECT_EQ (all[1].value, 0.4f);
    EXPECT_EQ (all[2].value, 0.5f);

    // Asking for primary controls drops "model", which moves "applied" from index 2 to 1.
    const auto primary = registry.snapshotValues (true);
    ASSERT_EQ (primary.size(), 2u);
    EXPECT_EQ (primary[1].address.parameterId, "applied");

    // Refreshing reaches beyond the snapshot's categories, as "graph" gets its 0.1, but skips the
    // dead binding, whose cache stays 0 despite a getter returning 0.6.
    registry.refreshCachedValues();
    EXPECT_EQ (registry.findBinding ({ node, "graph" })->cachedValue.load(), 0.1f);
    EXPECT_EQ (dead->cachedValue.load(), 0.0f);
}

} // namespace
} // namespace kalvo::song
