/*
 * Renders the modulation that reaches the requested parameters into point lists over song time, on
 * a private matrix rebuilt from the request's tree. Checks come first: active tempo routes, needed
 * sources that cannot be replayed and the point budget each end the build with an error text,
 * while an empty text means success. Then the frames run in order, each applying lanes, advancing
 * the matrix and summing the routes of each record. Matrix state carries over from frame to frame,
 * so frames cannot be skipped or reordered.
 */
#include "song/modulation/DeterministicControlStreamBuilder.h"

#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/NoteDivision.h"
#include "song/modulation/DetachedModulationAutomation.h"
#include "song/document/SongUuid.h"

#include <cmath>
#include <set>

namespace kalvo::song
{

namespace ControlStreamTexts
{
juce::String captureRequired (const juce::String& sourceName)
{
    return "Capture is required for " + sourceName + " modulation to replay in a repeatable song";
}
} // namespace ControlStreamTexts

namespace
{
const juce::String tempoTargetId ("global:tempo");
const juce::String pluginPrefix ("plugin:");
const juce::String sourceParameterTargetPrefix ("mod:");

constexpr double minControlRateHz = 120.0, maxControlRateHz = 2048.0;
constexpr double controlFramesPerLfoCycle = 256.0;
constexpr double minFrameTempoBpm = 20.0;
constexpr double maxStreamPoints = 16000000.0;
constexpr int cancelCheckFrames = 256;
constexpr float thinningTolerance = 1.0e-6f;

/** Whether song automation can switch a route on: a "bypassed" lane of the
    route with a point below 0.5 (in enabled envelopes only, when asked). */
bool laneCanUnbypass (const SongAutomationLanes& lanes, const juce::Uuid& routeId, bool enabledEnvelopesOnly)
{
    for (const auto& lane : lanes)
    {
        if (! lane.enabled || lane.address.ownerId != routeId || lane.address.parameterId != "bypassed")
            continue;

        for (const auto& e : lane.envelopes)
        {
            if (enabledEnvelopesOnly && ! e.enabled)
                continue;

            for (const auto& p : e.points)
                if (p.value < 0.5f)
                    return true;
        }
    }

    return false;
}

// The flag decides whether disabled envelopes count: the tempo check passes true, so a disabled
// envelope does not fail the build, while the choice of target routes passes false and keeps such
// a route as a candidate.
bool canBeActive (const ModulationRoute& route, const SongAutomationLanes& lanes, bool enabledEnvelopesOnly)
{
    return ! route.bypassed || laneCanUnbypass (lanes, route.id, enabledEnvelopesOnly);
}

bool cancelled (const ControlStreamRequest& request)
{
    return request.cancelFlag != nullptr && request.cancelFlag->load();
}

/** The source id of a "mod:" target id, null for any other. */
juce::Uuid sourceOfParameterTarget (const juce::String& targetId)
{
    if (! targetId.startsWith (sourceParameterTargetPrefix))
        return juce::Uuid::null();

    return SongUuid::fromDigits (
        targetId.substring (sourceParameterTargetPrefix.length()).upToFirstOccurrenceOf (":", false, false));
}

struct Record
{
    ParameterAddress address;
    std::vector<juce::Uuid> routeIds;
    std::shared_ptr<DeterministicControlStream> stream = std::make_shared<DeterministicControlStream>();
    /** Resolved before rendering; the private matrix never adds or removes a
        route while it renders, so the pointers stay valid, and lanes change
        depth, rate and bypass in place. */
    std::vector<std::pair<const ModulationRoute*, ModSource*>> routes;
};

float routeContribution (const ModulationRoute& route, const ModSource& source) noexcept
{
    auto v = source.getValueAtRate (route.rateMultiplier);

    // Shifts -1..1 to 0..1 before curve and depth are applied: a source value of -0.5 enters the
    // curve as 0.25.
    if (! route.bipolar)
        v = (v + 1.0f) / 2.0f;

    return applyCurve (route.curveType, v) * route.depth;
}

/** Appends a point, first dropping the last one when it lies on the line from
    the one before to the new point, so straight stretches keep their ends only. */
void appendThinned (std::vector<ControlPoint>& points, double beat, float value)
{
    if (points.size() >= 2)
    {
        const auto& a = points[points.size() - 2];
        const auto& b = points.back();
        // For points (0, 0) and (1, 0.5) and a new point (2, 1), t is 0.5 and the line gives 0.5,
        // so the middle point goes. The lower bound keeps equal beats from dividing by zero.
        const auto t = (b.beat - a.beat) / std::max (beat - a.beat, 1.0e-12);

        if (std::abs ((float) t * (value - a.value) + a.value - b.value) < thinningTolerance)
            points.pop_back();
    }

    points.push_back ({ beat, value });
}
}

juce::String buildDeterministicControlStream (const ControlStreamRequest& request, ControlStreamMap& output)
{
    if (cancelled (request))
        return ControlStreamTexts::cancelled;

    ModulationMatrix matrix;
    matrix.fromValueTree (request.matrixTree);

    if (request.withoutLegacyAutomation)
    {
        // Ids are gathered first because removing a source inside the loop would change the list
        // being walked.
        std::vector<juce::Uuid> legacy;
        for (const auto& source : matrix.getSources())
            if (source->getType() == ModSource::automation)
                legacy.push_back (source->id);
        for (const auto& id : legacy)
            matrix.removeSource (id);
    }

    // Taken by value before lanes are applied, so its bypass flags stay as stored while the
    // matrix's own routes change.
    const auto routes = matrix.getRoutes();
    const auto tempo = request.tempoBpm;

    // Each frame's beat is derived from one fixed tempo, so a route that moves the tempo cannot be
    // rendered.
    for (const auto& route : routes)
        if (route.targetId == tempoTargetId && canBeActive (route, request.lanes, true))
            return ControlStreamTexts::tempoModulated;

    {
        // Seed, reset and a sync to beat 0 come before any rendering, so repeated builds do not
        // start from leftover state.
        const juce::ScopedLock sl (matrix.getLock());
        matrix.setRandomSeed (request.seed);
        matrix.resetAll();
        matrix.syncToTransport (0.0, tempo);
    }

    DetachedModulationAutomation automation (matrix);
    SongAutomationLanes relevant;

    for (const auto& lane : request.lanes)
        for (const auto& spec : automation.getSpecs())
            if (lane.address.ownerId == spec.address.ownerId && lane.address.parameterId == spec.address.parameterId)
            {
                relevant.push_back (lane);
                break;
            }

    // Without lanes the values stay as built; what this call adds is the capture of base values
    // before the first frame.
    automation.applyLanes ({}, {}, 0.0, 0.0, juce::Uuid::null());

    std::vector<Record> records;
    std::set<juce::Uuid> needed;

    for (const auto& target : request.targets)
    {
        const auto key = SongUuid::toHex (target.ownerId) + ":" + target.parameterId;
        // A target "plugin:gain" also accepts routes stored as the owner's id + ":gain".
        const auto plainKey =
            target.parameterId.startsWith (pluginPrefix)
                ? SongUuid::toHex (target.ownerId) + ":" + target.parameterId.substring (pluginPrefix.length())
                : juce::String();
        Record record;
        record.address = target;

        for (const auto& route : routes)
        {
            if (! (route.targetId == key || (plainKey.isNotEmpty() && route.targetId == plainKey))
                || ! canBeActive (route, request.lanes, false))
                continue;

            record.routeIds.push_back (route.id);
            needed.insert (route.sourceId);
        }

        if (! record.routeIds.empty())
            records.push_back (std::move (record));
    }

    // Sources that modulate a needed source are needed too. If A drives a setting of B and B
    // drives a target, one pass adds A and the next adds nothing, which ends the loop; circular
    // routes end it as well, since the set only grows. The insert stands before the || so that it
    // still runs once grew is true.
    for (bool grew = true; grew;)
    {
        grew = false;

        for (const auto& route : routes)
            if (! route.bypassed && needed.count (sourceOfParameterTarget (route.targetId)) != 0)
                grew = needed.insert (route.sourceId).second || grew;
    }

    auto rate = minControlRateHz;

    for (const auto& source : matrix.getSources())
    {
        // A source that needs capture fails the build only when a requested target depends on it.
        if (needed.count (source->id) == 0)
            continue;

        switch (source->getType())
        {
            case ModSource::envelope:
            case ModSource::envelopeFollower:
            case ModSource::audioSidechain:
            case ModSource::midi:
            case ModSource::osc: return ControlStreamTexts::captureRequired (source->name);
            case ModSource::automation: return ControlStreamTexts::legacyAutomation;

            case ModSource::lfo:
            {
                const auto& lfo = static_cast<const LFOSource&> (*source);
                const auto hz = lfo.syncMode.get() != 0 ? tempo / 60.0 / noteDivisionToBeats (lfo.noteDivision.get())
                                                        : (double) lfo.frequency.get();
                // A 1 Hz LFO asks for 256 frames a second, 10 Hz would ask for 2560 and gets 2048,
                // and 0.25 Hz asks for 64 and leaves the minimum of 120. The fastest needed LFO
                // sets the rate for all records.
                rate = std::max (rate, std::min (controlFramesPerLfoCycle * hz, maxControlRateHz));
                break;
            }

            default: break;
        }
    }

    const auto frames = std::ceil (request.lengthBeats * 60.0 / std::max (tempo, minFrameTempoBpm) * rate);

    if (! std::isfinite (frames) || (double) records.size() * (frames + 1.0) > maxStreamPoints)
        return ControlStreamTexts::overBudget;

    // The budget check comes before this cast, so the count fits an int. With records present, 4
    // beats at 120 BPM and a rate of 120 make 240 frames, plus one for beat 0.
    const auto n = records.empty() ? 0 : (int) std::max (frames, 0.0) + 1;

    for (auto& record : records)
    {
        record.stream->points.reserve ((size_t) n);

        for (const auto& id : record.routeIds)
            if (const auto* route = matrix.findRoute (id))
                if (auto* source = matrix.findSource (route->sourceId))
                    record.routes.emplace_back (route, source);
    }

    for (int i = 0; i < n; ++i)
    {
        if (i % cancelCheckFrames == 0 && cancelled (request))
            return ControlStreamTexts::cancelled;

        // Computed from the index rather than summed up, so rounding errors do not grow along the
        // song.
        const auto beat = std::min (i / rate * tempo / 60.0, request.lengthBeats);

        // Lanes go in before the advance so that their values at this beat already shape this
        // frame.
        if (! relevant.empty())
            automation.applyLanes ({}, relevant, beat, beat, juce::Uuid::null());

        const juce::ScopedLock sl (matrix.getLock());
        // Frame 0 advances by no time, so the first point shows the starting state.
        matrix.advance (i == 0 ? 0.0 : 1.0 / rate, beat, tempo);

        for (auto& record : records)
        {
            auto sum = 0.0f;

            for (const auto& [route, source] : record.routes)
                if (! route->bypassed)
                    sum += routeContribution (*route, *source);

            appendThinned (record.stream->points, beat, std::isfinite (sum) ? sum : 0.0f);
        }
    }

    // Reached only on success, so an error or a cancel leaves the caller's map as it was. Of
    // targets with equal keys, the last one's stream stays.
    output.clear();

    for (auto& record : records)
        output[record.address.toKey()] = std::move (record.stream);

    return {};
}

} // namespace kalvo::song
