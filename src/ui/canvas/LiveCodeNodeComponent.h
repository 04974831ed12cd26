#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

class LiveCode;

/** A Live Code card: the pattern text of its active state in a small code
    panel (an error mark when it does not parse) and the position in the cycle. */
class LiveCodeNodeComponent : public NodeComponent
{
public:
    static constexpr int cardWidth = 160, cardHeight = 110;

    explicit LiveCodeNodeComponent (CompositionNode* node);

    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

    /** The text the card shows: the active state's code, as the node holds it now. */
    const juce::String& getShownCode() const noexcept { return shownCode; }

private:
    LiveCode* const liveCode;
    juce::String shownCode;
    bool shownValid = true;
    int shownProgressPixel = -1;
};

} // namespace kalvo
