#pragma once

#include "ui/modulation/SourceCardBase.h"

#include <memory>

namespace kalvo
{

class AutomationSource;
class AutomationLanePanel;
class KalvoProject;

/** The card of an automation source: a frame around the source's lane editor,
    which does all the editing (points, recording, interpolation, its window).
    No scope row. Message thread. */
class AutomationSourceCardImpl : public SourceCardBase
{
public:
    static constexpr int bodyHeight = 120;

    /** The lane editor follows the project's transport and sections when one is given. */
    AutomationSourceCardImpl (AutomationSource* source, ModulationMatrix* matrix, KalvoProject* project = nullptr);
    ~AutomationSourceCardImpl() override;

    int getBodyHeight() const override { return bodyHeight; }
    bool showsLiveScope() const override { return false; }
    void layoutBody (juce::Rectangle<int> body) override;

    AutomationLanePanel* getLaneEditor() const noexcept { return laneEditor.get(); }

private:
    std::unique_ptr<AutomationLanePanel> laneEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationSourceCardImpl)
};

} // namespace kalvo
