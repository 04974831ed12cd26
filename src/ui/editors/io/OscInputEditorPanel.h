#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/io/OscAddressField.h"

namespace kalvo
{

class OscInputNode;

/** The editor of an OSC input node: the addresses its note-ons and note-offs
    arrive on. A typed address is checked before the node takes it; a refused
    one leaves the node's address as it was and says why. Message thread. */
class OscInputEditorPanel : public NodeEditorPanel
{
public:
    static constexpr const char* statusText = "Receives OSC notes from enabled OSC service";

    explicit OscInputEditorPanel (CompositionNode* node);

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return 144; }
    void resized() override;

    OscInputNode* getOscInput() const;

    OscAddressField& getNoteAddressField() noexcept { return noteField; }
    OscAddressField& getNoteOffAddressField() noexcept { return noteOffField; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

private:
    void fillFrom (const OscInputNode& node);
    bool commitAddress (juce::String OscInputNode::*field, const juce::String& text);

    juce::Label noteLabel { {}, "Note Address" }, noteOffLabel { {}, "Note Off Address" }, statusLabel;
    OscAddressField noteField, noteOffField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscInputEditorPanel)
};

} // namespace kalvo
