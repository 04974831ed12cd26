#pragma once

#include "audio/mastering/MasteringState.h"
#include "audio/mastering/MasteringVisualSnapshot.h"
#include "audio/mastering/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo::mastering
{

/** The room of a module's visual: holds what the editor feeds it and paints a
    quiet frame with the module's name until the module's own graph takes its
    place. Message thread. */
class MasteringVisualSlot : public juce::Component
{
public:
    explicit MasteringVisualSlot (int moduleIndex) : module (moduleIndex) {}

    std::function<void (const MasteringState&, bool final)> onStateChanged;
    std::function<void (int band)> onBandSelected;

    void setModule (int m) noexcept { module = m; }
    int getModule() const noexcept { return module; }
    void feed (const MasteringState&, const MeterSnapshot&, const MasteringVisualSnapshot&);

    const MasteringState& getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;

private:
    int module;
    MasteringState state {};
    MeterSnapshot meters {};
    MasteringVisualSnapshot snapshot {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringVisualSlot)
};

} // namespace kalvo::mastering
