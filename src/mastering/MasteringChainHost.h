#pragma once

#include "audio/mastering/CaptureService.h"
#include "audio/mastering/MasteringPreview.h"
#include "audio/mastering/MasteringVisualSnapshot.h"
#include "audio/mastering/MeterSnapshot.h"
#include "audio/mastering/ProcessSpec.h"
#include "mastering/MasteringCodec.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace kalvo::mastering
{

/** The callbacks that bind the mastering controller to one chain. Any member may
    be empty; the controller tests each before use and calls them on the message
    thread only. An empty getState means no chain is bound. */
struct MasteringChainHost
{
    std::function<MasteringState()> getState;
    std::function<void (const MasteringState&)> setState;
    std::function<MeterSnapshot()> getMeterSnapshot;
    std::function<MasteringVisualSnapshot()> getVisualSnapshot;
    std::function<void (bool)> setAnalysisActive;
    std::function<ProcessSpec()> getProcessSpec;
    std::function<juce::ValueTree()> getSessionTree; // the saved "MasteringSession"
    std::function<void (const juce::ValueTree&)> setSessionTree;
    std::shared_ptr<CaptureService> capture;
    std::shared_ptr<MasteringCodec> codec;
    std::function<void (std::shared_ptr<MasteringPreview>)> setPreview;
    std::function<void (PreviewMode, bool loudnessMatched)> setPreviewMode;
    std::function<void (bool complete)> notifyEdited; // true: a complete edit (undo snapshot)
    juce::File folder; // holds "Takes", "References" and "Previews"
};

} // namespace kalvo::mastering
