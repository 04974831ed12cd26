#pragma once

#include "audio/mastering/MasteringChainPlugin.h"
#include "mastering/MasteringChainHost.h"

namespace kalvo::mastering
{

/** The callbacks that bind a MasteringController to a chain plug-in: its live state,
    meters, analysis, previews, capture and the saved session. The bundle holds a
    reference to the plug-in, so it stays alive while the controller is bound to it.
    Message thread. */
MasteringChainHost makeChainPluginHost (MasteringChainPlugin&, const juce::File& folder,
                                        std::shared_ptr<MasteringCodec> codec,
                                        std::function<void (bool complete)> notifyEdited);

} // namespace kalvo::mastering
