/*
 * Short builders let song tests write envelopes, lanes and parameter addresses inline, and a
 * scoped struct gives one test its own sample store on disk.
 */
#pragma once

#include "base/SampleStateIO.h"
#include "song/automation/AutomationEnvelope.h"
#include "song/automation/SongAutomationLane.h"

#include "support/ChildProcessHelpers.h"

#include <initializer_list>

namespace kalvo::song::test
{

/** An envelope of linear points (offset, value) from a start over a length. */
inline AutomationEnvelope envelope (double start, double length, std::initializer_list<std::pair<double, float>> points,
                                    int interpolation = AutomationInterpolation::linear, float curve = 0.0f)
{
    AutomationEnvelope e;
    e.startBeat = start;
    e.lengthBeats = length;

    for (const auto& [beat, value] : points)
    {
        AutomationPoint p;
        p.beat = beat;
        p.value = value;
        // Each point gets the same shape; a test that needs a mixed envelope edits the points of
        // the result.
        p.interpolation = interpolation;
        p.curve = curve;
        e.points.push_back (p);
    }

    return e;
}

inline SongAutomationLane lane (const ParameterAddress& address, std::vector<AutomationEnvelope> envelopes)
{
    SongAutomationLane l;
    l.address = address;
    l.envelopes = std::move (envelopes);
    return l;
}

inline ParameterAddress address (const juce::Uuid& owner, const juce::String& parameter,
                                 const juce::Uuid& occurrence = juce::Uuid::null())
{
    return { owner, parameter, occurrence };
}

/** A private sample store for one test. */
struct ScopedSampleStore
{
    ScopedSampleStore() { root.createDirectory(); }
    // The directory goes first and the variable after it, since members are destroyed once this
    // body has run.
    ~ScopedSampleStore() { root.deleteRecursively(); }

    // The order of these members matters: folder is built from root, and variable takes the path
    // of folder. The constructor body then creates root alone, not folder.
    juce::File root = juce::File::createTempFile ("kalvo_song_store");
    juce::File folder = root.getChildFile ("store");
    kalvo::test::ScopedEnvironmentVariable variable { SampleStateIO::storeFolderVariable, folder.getFullPathName() };
};

} // namespace kalvo::song::test
