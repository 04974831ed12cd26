#pragma once

#include "composition/modulation/MeterTap.h"

#include <functional>
#include <utility>
#include <vector>

namespace kalvo
{

class KalvoProject;
class MidiCCBindingManager;

/** What the modulation panel's owner tells the source cards about the project;
    each member may be empty. Message thread. */
struct SourceCardContext
{
    /** (node id text, node name) pairs in project order. */
    using NodeList = std::vector<std::pair<juce::String, juce::String>>;

    /** Pattern, Rhythm, Generator and Transformer nodes. */
    std::function<NodeList()> getNoteNodes;
    /** Plug-in nodes with their own audio track. */
    std::function<NodeList()> getPluginNodes;
    /** The level meter of that plug-in node's track, or null. */
    std::function<MeterTap::MeterPtr (const juce::String&)> getTrackLevelMeasurer;
    std::function<MidiCCBindingManager*()> getMidiCCBindingManager;
    /** The project whose transport and sections the automation editors follow. */
    std::function<KalvoProject*()> getProject;
    /** After a macro knob finished learning a controller. */
    std::function<void()> onBindingLearned;
};

} // namespace kalvo
