/*
 * Lists the settings of a modulation matrix that song lanes can drive and writes lane values into
 * them. The constructor walks the sources and routes once and stores a spec, a starting value and
 * a setter for each exposed value; applyLanes then looks up the lane values and calls a setter
 * only on a real change. The setters refer to the matrix and to its source objects, so both must
 * outlive the instance, and no exposed source may be removed while it is in use. Routes are
 * reached through their ids instead.
 */
#include "song/modulation/DetachedModulationAutomation.h"

#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"
#include "song/parameters/ParameterBinding.h"
#include "song/parameters/ParameterState.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
constexpr double changeThreshold = 1.0e-7;
const juce::String sourceParameterPrefix ("source:");

using Setter = std::function<void (float)>;

// Captures the setting by reference, so the returned function writes into the source object itself
// and must not be called after that object is gone. Settings that need a limit or a method call
// get their own lambda in sourceSetter.
template <typename Setting>
Setter setterOf (Setting& setting)
{
    return [&setting] (float v) { setting = v; };
}

/** The setter of a source's parameter, by the source's kind; empty when the
    pair is not one the song drives (then the parameter is not exposed). */
Setter sourceSetter (ModSource& source, const juce::String& id)
{
    // getType picks the class for each static_cast below, so a case must name the class that
    // reports that type. An id that no branch knows leaves the switch and ends at the empty
    // setter.
    switch (source.getType())
    {
        case ModSource::lfo:
            if (id == "frequency")
                return setterOf (static_cast<LFOSource&> (source).frequency);
            break;

        case ModSource::envelope:
        {
            auto& s = static_cast<EnvelopeSource&> (source);
            if (id == "attack")
                return setterOf (s.attack);
            if (id == "decay")
                return setterOf (s.decay);
            if (id == "sustain")
                return setterOf (s.sustain);
            if (id == "release")
                return setterOf (s.release);
            break;
        }

        case ModSource::stepSequencer:
            if (id == "rate")
                return setterOf (static_cast<StepSequencerSource&> (source).rate);
            break;

        case ModSource::random:
        {
            auto& s = static_cast<RandomSource&> (source);
            if (id == "rate")
                return setterOf (s.rate);
            if (id == "smoothness")
                return setterOf (s.smoothness);
            break;
        }

        case ModSource::envelopeFollower:
        {
            auto& s = static_cast<EnvelopeFollowerSource&> (source);
            if (id == "attack")
                return setterOf (s.attack);
            if (id == "release")
                return setterOf (s.release);
            if (id == "sensitivity")
                return setterOf (s.sensitivity);
            break;
        }

        case ModSource::audioSidechain:
        {
            auto& s = static_cast<AudioSidechainSource&> (source);
            if (id == "threshold")
                return setterOf (s.threshold);
            if (id == "attack")
                return setterOf (s.attack);
            if (id == "decay")
                return setterOf (s.decay);
            if (id == "sustain")
                return setterOf (s.sustain);
            if (id == "release")
                return setterOf (s.release);
            break;
        }

        case ModSource::macroKnob:
            if (id == "value")
                return [&s = static_cast<MacroKnobSource&> (source)] (float v)
                { s.setValue (juce::jlimit (0.0f, 1.0f, v)); };
            break;

        case ModSource::midi:
            if (id == "smoothing")
                return [&s = static_cast<MidiSource&> (source)] (float v) { s.setSmoothing (v); };
            break;

        case ModSource::osc:
            if (id == "smoothing")
                return [&s = static_cast<OscSource&> (source)] (float v)
                { s.smoothing = juce::jlimit (0.0f, 1.0f, v); };
            break;

        case ModSource::miniNotation:
            if (id == "rate")
                return [&s = static_cast<MiniNotationSource&> (source)] (float v) { s.rate.store (v); };
            break;

        default: break;
    }

    return {};
}

SongParameterSpec modulationSpec (const juce::Uuid& owner, const juce::String& id, const juce::String& name,
                                  const juce::String& group, float minimum, float maximum, float defaultValue,
                                  int kind = ParameterValueKind::continuous)
{
    SongParameterSpec spec;
    spec.address = { owner, id, juce::Uuid::null() };
    spec.name = name;
    spec.group = group;
    spec.range = { minimum, maximum };
    spec.category = ParameterCategory::graphParameter;
    spec.kind = kind;
    spec.defaultValue = defaultValue;
    return spec;
}

std::optional<float> matchingValue (const SongAutomationLanes& lanes, const ParameterAddress& address,
                                    const juce::Uuid& occurrence, double beat)
{
    // Searches from the back, so of two matching lanes with a value the later one in the list
    // wins. A matching lane without a value at this beat does not end the search, because an
    // earlier lane may still supply one.
    for (auto lane = lanes.rbegin(); lane != lanes.rend(); ++lane)
    {
        const auto& a = lane->address;

        if (a.ownerId != address.ownerId || a.parameterId != address.parameterId
            || ! (a.occurrenceId.isNull() || a.occurrenceId == occurrence))
            continue;

        if (const auto v = lane->valueAt (beat))
            return v;
    }

    return std::nullopt;
}
}

struct DetachedModulationAutomation::Impl
{
    // One exposed value. baseValue stays as it was at construction and is what applyLanes falls
    // back to; lastAppliedValue follows the setter calls.
    struct Parameter
    {
        std::unique_ptr<ParameterBinding> conversions; // the spec, for its conversions
        float baseValue = 0.0f;
        float lastAppliedValue = 0.0f;
        Setter setter;
    };

    explicit Impl (ModulationMatrix& m) : matrix (m) {}

    void add (SongParameterSpec spec, Setter setter)
    {
        Parameter p;
        p.baseValue = p.lastAppliedValue = spec.defaultValue;
        p.setter = std::move (setter);
        // The spec is copied here before the next line moves it into the binding; swapping the two
        // would store a moved-from spec. Both vectors grow together, so an index names the same
        // parameter in each.
        specs.push_back (spec);
        p.conversions = std::make_unique<ParameterBinding> (std::move (spec));
        parameters.push_back (std::move (p));
    }

    ModulationMatrix& matrix;
    std::vector<Parameter> parameters;
    std::vector<SongParameterSpec> specs;
};

DetachedModulationAutomation::DetachedModulationAutomation (ModulationMatrix& matrix)
    : impl (std::make_unique<Impl> (matrix))
{
    for (const auto& source : matrix.getSources())
    {
        for (const auto& descriptor : source->getModulatableSourceParams())
        {
            auto setter = sourceSetter (*source, descriptor.id);

            // Leaving the parameter out keeps getSpecs from offering a value that could not be
            // written.
            if (! setter)
                continue;

            // The source's current setting, when the descriptor has a getter, becomes the spec's
            // default and so the base value; descriptor.defaultValue only fills in without one.
            impl->add (modulationSpec (source->id, sourceParameterPrefix + descriptor.id, descriptor.displayName,
                                       "Modulation / " + source->name, descriptor.minimum, descriptor.maximum,
                                       descriptor.getter ? descriptor.getter() : descriptor.defaultValue),
                       std::move (setter));
        }
    }

    for (const auto& route : matrix.getRoutes())
    {
        // The lambdas keep a copy of the id and pass it to the matrix on each call, so they hold
        // no reference to the loop's route.
        const auto id = route.id;
        impl->add (modulationSpec (id, "depth", "Depth", "Modulation route", ModulationRoute::minDepth,
                                   ModulationRoute::maxDepth, route.depth),
                   [&matrix, id] (float v) { matrix.setRouteDepth (id, v); });
        impl->add (modulationSpec (id, "rateMultiplier", "Rate multiplier", "Modulation route",
                                   ModulationRoute::minRateMultiplier, ModulationRoute::maxRateMultiplier,
                                   route.rateMultiplier),
                   [&matrix, id] (float v) { matrix.setRouteRateMultiplier (id, v); });
        // The toggle travels as a float: 0.5 and above sets the bypass, 0.49 lifts it.
        impl->add (modulationSpec (id, "bypassed", "Bypass", "Modulation route", 0.0f, 1.0f,
                                   route.bypassed ? 1.0f : 0.0f, ParameterValueKind::toggle),
                   [&matrix, id] (float v) { matrix.setRouteBypassed (id, v >= 0.5f); });
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
DetachedModulationAutomation::~DetachedModulationAutomation() = default;

const std::vector<SongParameterSpec>& DetachedModulationAutomation::getSpecs() const noexcept { return impl->specs; }

void DetachedModulationAutomation::applyLanes (const SongAutomationLanes& firstLanes,
                                               const SongAutomationLanes& secondLanes, double firstBeat,
                                               double secondBeat, const juce::Uuid& occurrenceId)
{
    for (auto& p : impl->parameters)
    {
        const auto& address = p.conversions->spec.address;
        const auto songValue = matchingValue (secondLanes, address, occurrenceId, secondBeat);
        const auto clipValue = matchingValue (firstLanes, address, occurrenceId, firstBeat);
        // With neither a song nor a clip value the base value comes back, so a setting returns to
        // its start once its lanes stop giving values.
        const auto v = evaluateParameterState (*p.conversions, p.baseValue, clipValue, songValue, std::nullopt, 0.0f)
                           .controlledValue;

        // lastAppliedValue changes only with a setter call, so slow drift adds up: from 0, steps
        // of 4e-8 are held back twice and the third, at 1.2e-7, is written.
        if (std::abs ((double) v - (double) p.lastAppliedValue) > changeThreshold)
        {
            p.setter (v);
            p.lastAppliedValue = v;
        }
    }

    // Comes after the loop so that the capture follows this call's writes, and runs even when no
    // setter was called.
    const juce::ScopedLock sl (impl->matrix.getLock());
    impl->matrix.captureBaseValues();
}

} // namespace kalvo::song
