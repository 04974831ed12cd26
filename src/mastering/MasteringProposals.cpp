/*
 * Turns a measurement into three starting states, tunes their maximizer drive by rendering, and
 * merges a chosen state into the live one. makeProposals builds the candidates from a fixed table,
 * and fitProposalDrives then refines them by playing a clip through the chain and comparing
 * loudness before and after. The fit pairs candidates with table rows by position and name, so it
 * expects the list as makeProposals returned it. mergeCandidate and changedModules both rest on
 * copyModule, which defines the fields that belong to a module. The last functions turn
 * measurements into text.
 */
#include "mastering/MasteringProposals.h"

#include "audio/mastering/MasteringChainTree.h"
#include "audio/mastering/MasteringEngine.h"
#include "mastering/ComparisonPreview.h"
#include "mastering/TruePeakEstimator.h"
#include "mastering/WavDelivery.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalvo::mastering
{

namespace
{
// Upper bound for both the first estimate and the fitted drive; the shortfall text quotes it too.
constexpr float maxProposalDriveDb = 9.0f;
constexpr float lowestUsableLufs = -69.0f;
constexpr size_t maxReportedEvents = 12;

// One row per proposal. targetLufs sets the drive when the measurement is usable, fallbackDriveDb
// when it is not.
struct ProposalRow
{
    const char* name;
    float targetLufs, fallbackDriveDb, releaseMs;
    bool dynamicsEnabled;
    float glueRatio, glueRangeDb, glueAttackMs;
};

// The order matters: fitProposalDrives matches candidate i to row i and skips it when the names
// differ.
constexpr ProposalRow proposalRows[] = {
    { "Open", -16.0f, 0.0f, 220.0f, false, 1.2f, 1.0f, 30.0f },
    { "Balanced", -13.0f, 2.0f, 150.0f, true, 1.2f, 1.0f, 30.0f },
    { "Dense", -10.0f, 4.0f, 100.0f, true, 1.5f, 2.0f, 30.0f },
};

// The search stops within 0.2 LU of the aim, but only a miss above 0.5 LU is reported, so a result
// 0.4 LU off passes silently.
constexpr float fitToleranceLu = 0.2f;
constexpr float reportedShortfallLu = 0.5f;
// Counts the first render at the starting drive, which leaves at most five corrections for each
// proposal.
constexpr int maxFitRenders = 6;

juce::String oneDecimal (double value) { return juce::String (value, 1); }

bool isUsable (const MeasurementReport& report)
{
    const float integrated = report.loudness.integratedLufs;
    return report.error.isEmpty() && std::isfinite (integrated) && integrated > lowestUsableLufs;
}

/** The clip's true peak in dBTP. */
float truePeakDbOf (const juce::AudioBuffer<float>& clip, double rate)
{
    TruePeakEstimator estimator (rate, clip.getNumChannels());
    estimator.process (clip, clip.getNumSamples());
    // Brings out the oversampling filter's remaining output, so a peak close to the clip's end is
    // counted.
    estimator.flush();
    return juce::Decibels::gainToDecibels ((float) estimator.getPeak(), -100.0f);
}

/** The clip through the chain of the state, aligned: the same length as the clip. */
juce::AudioBuffer<float> renderClip (const juce::AudioBuffer<float>& clip, double rate, const MasteringState& state)
{
    const auto channels = clip.getNumChannels();
    auto engine = MasteringEngine::create();
    engine->prepare ({ rate, workflowBlockFrames, channels, state.quality }, state);
    // Read after prepare, which receives the rate, block size, quality and state.
    const auto latency = engine->getLatencySamples();

    // The extra silent samples at the end push the last of the clip out of the chain's delay.
    juce::AudioBuffer<float> out (channels, clip.getNumSamples() + latency);
    out.clear();
    for (int c = 0; c < channels; ++c)
        out.copyFrom (c, 0, clip, c, 0, clip.getNumSamples());

    for (int p = 0; p < out.getNumSamples(); p += workflowBlockFrames)
    {
        // Refers to the samples of `out` rather than copying them, so the engine works in place.
        // The last block may be shorter.
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), channels, p,
                                        std::min (workflowBlockFrames, out.getNumSamples() - p));
        engine->process (block.getArrayOfWritePointers(), channels, block.getNumSamples());
    }

    // Drops the delay at the front: with a latency of 100 and a clip of 1000 samples, samples 100
    // to 1099 of `out` are kept.
    juce::AudioBuffer<float> aligned (channels, clip.getNumSamples());
    for (int c = 0; c < channels; ++c)
        aligned.copyFrom (c, 0, out, c, latency, clip.getNumSamples());
    return aligned;
}
} // namespace

std::vector<MasteringCandidate> makeProposals (const MeasurementReport& report, const MasteringState& live)
{
    const float integrated = report.loudness.integratedLufs;
    const bool usable = isUsable (report);
    std::vector<MasteringCandidate> candidates;

    for (const auto& row : proposalRows)
    {
        MasteringCandidate c;
        c.name = row.name;
        c.description = "A bounded starting point from the measured take. Module locks are preserved; audition the "
                        "rendered result at matched loudness.";
        c.state = live;
        // The gap to the aim, within 0 to 9 dB. A take at -18 LUFS gets 2, 5 and 8 dB; at -22 LUFS
        // the last row would need 12 dB and gets 9; a take louder than the aim gets 0.
        const float drive =
            usable ? juce::jlimit (0.0f, maxProposalDriveDb, row.targetLufs - integrated) : row.fallbackDriveDb;
        // A first estimate that counts each dB of drive as one LU; the fit replaces it with a
        // measured value. A locked maximizer keeps its live drive, so that one is counted instead.
        if (usable)
            c.expectedLufs = integrated + (live.locked[maximizerModule] ? live.maximizerDriveDb : drive);

        if (! live.locked[maximizerModule])
        {
            c.state.enabled[maximizerModule] = true;
            c.state.maximizerDriveDb = drive;
            c.state.maximizerReleaseMs = row.releaseMs;
        }

        // The glue values are written even where the row turns the module off, so they are in
        // place if it is enabled later.
        if (! live.locked[dynamicsModule])
        {
            c.state.enabled[dynamicsModule] = row.dynamicsEnabled;
            c.state.glue.ratio = row.glueRatio;
            c.state.glue.rangeDb = row.glueRangeDb;
            c.state.glue.attackMs = row.glueAttackMs;
        }

        candidates.push_back (std::move (c));
    }

    return candidates;
}

double proposalFitStartSeconds (const MeasurementReport& report)
{
    const auto loudest = std::max_element (report.timeline.begin(), report.timeline.end(),
                                           [] (const TimelinePoint& a, const TimelinePoint& b)
                                           { return a.shortTermLufs < b.shortTermLufs; });
    // An empty timeline has no loudest point, and the iterator must not be read.
    if (loudest == report.timeline.end())
        return 0.0;

    // Not below 0 for a take shorter than the clip, which keeps the limits of the clamp below in
    // order.
    const auto latestStart = std::max (0.0, report.loudness.measuredSeconds - proposalFitSeconds);
    // Centres the clip on the loudest point. In a take of 180 s, a point at 100 s starts the clip
    // at 90 s, while one at 175 s would give 165 s and is held to 160 s so the clip fits.
    return juce::jlimit (0.0, latestStart, loudest->seconds - 0.5 * proposalFitSeconds);
}

juce::String fitProposalDrives (std::vector<MasteringCandidate>& candidates, const MeasurementReport& report,
                                const juce::AudioBuffer<float>& clip, double rate, const CancelFlag* cancel)
{
    // The baseline for each gain below. A clip too quiet to measure ends the fit before any
    // candidate is changed.
    const auto clipLufs = measureClipLoudness (rate, clip);
    if (! isUsable (report) || ! std::isfinite (clipLufs) || clipLufs <= lowestUsableLufs)
        return {};

    const float integrated = report.loudness.integratedLufs;
    juce::StringArray shortfalls;

    for (size_t i = 0; i < std::min (candidates.size(), std::size (proposalRows)); ++i)
    {
        auto& state = candidates[i].state;
        const auto& row = proposalRows[i];
        if (candidates[i].name != row.name)
            continue;

        // The take needs this much more loudness; find the drive that gives it on the clip. What a
        // delivery trims to keep the true peak under the ceiling counts as lost: the file measures that.
        const float wanted = row.targetLufs - integrated;
        // Renders the clip with a trial drive and returns the loudness gained in LU. It works on a
        // copy, so `state` keeps its drive until the search is over.
        const auto gainedAt = [&] (float drive)
        {
            auto probe = state;
            probe.maximizerDriveDb = drive;
            const auto sanitised = sanitizeState (probe);
            const auto rendered = renderClip (clip, rate, sanitised);
            // Zero or negative: a peak 0.5 dB above the ceiling less its margin gives -0.5, and a
            // peak below that line gives no bonus.
            const auto trim =
                std::min (sanitised.ceilingDb - deliveryCeilingMarginDb - truePeakDbOf (rendered, rate), 0.0f);
            return measureClipLoudness (rate, rendered) - clipLufs + trim;
        };

        const bool locked = state.locked[maximizerModule];
        // A locked maximizer is rendered once as well, because its expected loudness and possible
        // shortfall still have to be measured.
        float drive = state.maximizerDriveDb, gained = gainedAt (drive);
        float lastDrive = drive, lastGained = gained;

        for (int renders = 1; ! locked && renders < maxFitRenders && std::abs (wanted - gained) > fitToleranceLu;
             ++renders)
        {
            // Proposals fitted before the cancel keep their new drives; this one is left as it
            // was. The empty text equals that of a full success, so a caller has to consult the
            // flag to tell them apart.
            if (isCancelled (cancel))
                return {};

            // Each dB of drive gives less than a dB of loudness once the limiter works.
            const float slope =
                drive != lastDrive ? juce::jlimit (0.1f, 1.0f, (gained - lastGained) / (drive - lastDrive)) : 1.0f;
            // A secant step. Wanting 5 LU, a drive of 5 dB that gained 4 leads to 6 with slope 1;
            // if 6 gains 4.5, the slope is 0.5 and the next drive is 7. The slope's lower bound of
            // 0.1 avoids dividing by zero or stepping the wrong way when more drive adds nothing.
            const float next = juce::jlimit (0.0f, maxProposalDriveDb, drive + (wanted - gained) / slope);
            // Held at a limit, another render would only repeat the last result.
            if (next == drive)
                break;

            // Moves `drive` on first, because the next line renders with the new value.
            lastDrive = std::exchange (drive, next);
            lastGained = std::exchange (gained, gainedAt (drive));
        }

        state.maximizerDriveDb = drive;
        candidates[i].expectedLufs = integrated + gained;
        if (std::abs (wanted - gained) <= reportedShortfallLu)
            continue;

        const auto lands = integrated + gained;
        juce::String line;
        line << row.name << " lands at about " << oneDecimal (lands) << " LUFS, not its aim of "
             << oneDecimal (row.targetLufs) << " LUFS: ";
        // The first cause that applies is the one named, so a locked maximizer in a bypassed chain
        // is reported as bypassed.
        if (state.globalBypassed)
            line << "the mastering chain is off, so the take passes through it unchanged (turn Mastering On).";
        else if (locked)
            line << "its maximizer is locked.";
        else if (gained > wanted && drive <= 0.0f)
            line << "the take is already louder, and the drive does not turn it down.";
        else if (drive >= maxProposalDriveDb)
            line << "the drive is limited to " << oneDecimal (maxProposalDriveDb) << " dB.";
        else
            line << "the limiter holds the level back.";
        shortfalls.add (line);
    }

    return shortfalls.joinIntoString ("\n");
}

// The locked entry is not copied, so the target keeps its own locks. A module number out of range
// changes nothing.
void copyModule (MasteringState& to, const MasteringState& from, int module)
{
    if (module < 0 || module >= numModules)
        return;

    to.enabled[(size_t) module] = from.enabled[(size_t) module];
    copyModuleFields (to, from, module);
}

// Defines which fields belong to which module. A field absent from its case is neither merged by
// mergeCandidate nor noticed by changedModules, so a new module field has to be added here.
void copyModuleFields (MasteringState& to, const MasteringState& from, int module)
{
    switch (module)
    {
        case eqModule: to.eq = from.eq; break;
        case cleanModule:
            to.cleanAmount = from.cleanAmount;
            to.cleanMaxCutDb = from.cleanMaxCutDb;
            to.cleanLowHz = from.cleanLowHz;
            to.cleanHighHz = from.cleanHighHz;
            break;
        case bassModule:
            to.bassWeightDb = from.bassWeightDb;
            to.bassPunch = from.bassPunch;
            to.bassSustain = from.bassSustain;
            to.bassHarmonics = from.bassHarmonics;
            break;
        case dynamicsModule:
            to.multiband = from.multiband;
            to.glue = from.glue;
            to.dynamicsBands = from.dynamicsBands;
            to.dynamicsCrossoverHz = from.dynamicsCrossoverHz;
            to.detectorHighPassHz = from.detectorHighPassHz;
            break;
        case colorModule:
            to.colorDriveDb = from.colorDriveDb;
            to.colorMix = from.colorMix;
            to.clipDriveDb = from.clipDriveDb;
            to.clipEnabled = from.clipEnabled;
            break;
        case imagerModule:
            to.imagerCrossoverHz = from.imagerCrossoverHz;
            to.imagerWidth = from.imagerWidth;
            break;
        case maximizerModule:
            to.maximizerDriveDb = from.maximizerDriveDb;
            to.ceilingDb = from.ceilingDb;
            to.maximizerReleaseMs = from.maximizerReleaseMs;
            to.stereoLink = from.stereoLink;
            break;
        default: break;
    }
}

// Starts from the live state, so locks and settings outside the modules stay live whatever the
// candidate holds.
MasteringState mergeCandidate (const MasteringState& live, const MasteringState& candidate)
{
    auto result = live;
    for (int i = 0; i < numModules; ++i)
        if (! live.locked[(size_t) i])
            copyModule (result, candidate, i);
    return sanitizeState (result);
}

std::array<bool, numModules> changedModules (const MasteringState& before, const MasteringState& after)
{
    std::array<bool, numModules> changed {};
    const auto beforeTree = writeState (before);

    for (int i = 0; i < numModules; ++i)
    {
        // A fresh copy of `before` for each module, so a difference in one does not mark the next.
        auto probe = before;
        copyModule (probe, after, i);
        // Comparing the written trees ignores a difference that does not reach the saved form.
        changed[(size_t) i] = ! writeState (probe).isEquivalentTo (beforeTree);
    }

    return changed;
}

juce::String formatLevel (float value, const juce::String& suffix)
{
    return std::isfinite (value) && value > -90.0f ? oneDecimal (value) + suffix : juce::String ("-");
}

juce::String measurementReportText (const MeasurementReport& report)
{
    juce::String text;
    text << report.take.name << "\nEstimated measurements\n"
         << formatLevel (report.loudness.integratedLufs, " LUFS integrated") << "    "
         << formatLevel (report.loudness.truePeakDb, " dBTP") << "\n"
         << oneDecimal (report.loudness.loudnessRange) << " LU range    "
         << oneDecimal (report.loudness.measuredSeconds) << " seconds measured\n";

    // Takes events in their stored order: of 20, the first 12 are listed.
    for (size_t i = 0; i < std::min (maxReportedEvents, report.events.size()); ++i)
        text << "\n" << oneDecimal (report.events[i].seconds) << "s  " << report.events[i].label;

    return text;
}

} // namespace kalvo::mastering
