#include "mastering/MasteringProposals.h"

#include "audio/mastering/MasteringChainTree.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
constexpr float maxProposalDriveDb = 9.0f;
constexpr float lowestUsableLufs = -69.0f;
constexpr size_t maxReportedEvents = 12;

struct ProposalRow
{
    const char* name;
    float targetLufs, fallbackDriveDb, releaseMs;
    bool dynamicsEnabled;
    float glueRatio, glueRangeDb, glueAttackMs;
};

constexpr ProposalRow proposalRows[] = {
    { "Open", -16.0f, 0.0f, 220.0f, false, 1.2f, 1.0f, 30.0f },
    { "Balanced", -13.0f, 2.0f, 150.0f, true, 1.2f, 1.0f, 30.0f },
    { "Dense", -10.0f, 4.0f, 100.0f, true, 1.5f, 2.0f, 30.0f },
};

juce::String oneDecimal (double value) { return juce::String (value, 1); }
} // namespace

std::vector<MasteringCandidate> makeProposals (const MeasurementReport& report, const MasteringState& live)
{
    const float integrated = report.loudness.integratedLufs;
    const bool usable = report.error.isEmpty() && std::isfinite (integrated) && integrated > lowestUsableLufs;
    std::vector<MasteringCandidate> candidates;

    for (const auto& row : proposalRows)
    {
        MasteringCandidate c;
        c.name = row.name;
        c.description = "A bounded starting point from the measured take. Module locks are preserved; audition the "
                        "rendered result at matched loudness.";
        c.state = live;
        const float drive =
            usable ? juce::jlimit (0.0f, maxProposalDriveDb, row.targetLufs - integrated) : row.fallbackDriveDb;

        if (! live.locked[maximizerModule])
        {
            c.state.enabled[maximizerModule] = true;
            c.state.maximizerDriveDb = drive;
            c.state.maximizerReleaseMs = row.releaseMs;
        }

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

void copyModule (MasteringState& to, const MasteringState& from, int module)
{
    if (module < 0 || module >= numModules)
        return;

    to.enabled[(size_t) module] = from.enabled[(size_t) module];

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
        auto probe = before;
        copyModule (probe, after, i);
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

    for (size_t i = 0; i < std::min (maxReportedEvents, report.events.size()); ++i)
        text << "\n" << oneDecimal (report.events[i].seconds) << "s  " << report.events[i].label;

    return text;
}

} // namespace kalvo::mastering
