#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/io/OscAddressField.h"

namespace kalvo
{

class OscOutputNode;

/** The editor of an OSC output node: its target host and port (1024..65535)
    and the addresses its note-ons and note-offs are sent to. A typed address
    is checked before the node takes it; a refused one leaves the node's
    address as it was and says why. Message thread. */
class OscOutputEditorPanel : public NodeEditorPanel
{
public:
    static constexpr const char* statusText = "Sends via OSC service";
    static constexpr int minPort = 1024, maxPort = 65535;

    explicit OscOutputEditorPanel (CompositionNode* node);

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override { return 198; }
    void resized() override;

    OscOutputNode* getOscOutput() const;

    OscAddressField& getHostField() noexcept { return hostField; }
    juce::Slider& getPortSlider() noexcept { return portSlider; }
    OscAddressField& getNoteAddressField() noexcept { return noteField; }
    OscAddressField& getNoteOffAddressField() noexcept { return noteOffField; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

private:
    void fillFrom (const OscOutputNode& node);
    bool commitAddress (bool noteOn, const juce::String& text);

    juce::Label hostLabel { {}, "Target Host" }, portLabel { {}, "Target Port" }, noteLabel { {}, "Note Address" },
        noteOffLabel { {}, "Note Off Addr" }, statusLabel;
    OscAddressField hostField, noteField, noteOffField;
    juce::Slider portSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscOutputEditorPanel)
};

} // namespace kalvo
