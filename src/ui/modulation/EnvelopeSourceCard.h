#pragma once

#include "ui/modulation/AdsrShapeEditor.h"
#include "ui/modulation/NodeChooser.h"
#include "ui/modulation/SourceCardBase.h"
#include "ui/modulation/SourceCardContext.h"

namespace kalvo
{

class EnvelopeSource;

/** The card of an envelope: its ADSR shape and the note node that triggers it. Message thread. */
class EnvelopeSourceCard : public SourceCardBase
{
public:
    static constexpr int bodyHeight = 134;

    EnvelopeSourceCard (EnvelopeSource* source, ModulationMatrix* matrix, SourceCardContext context);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    AdsrShapeEditor& getShapeEditor() noexcept { return shapeEditor; }
    NodeChooser& getTriggerChooser() noexcept { return triggerChooser; }

private:
    EnvelopeSource* envelope = nullptr;
    SourceCardContext context;
    AdsrShapeEditor shapeEditor;
    juce::Label triggerLabel;
    NodeChooser triggerChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeSourceCard)
};

} // namespace kalvo
