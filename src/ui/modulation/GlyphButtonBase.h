#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** What a card's small rounded buttons share: the frame that lights in the
    accent colour, hover, and a click on a release inside without a drag. The
    owning card sets the lit state and accent. Message thread. */
class GlyphButtonBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    std::function<void()> onClick;
    juce::Colour accent { 0xFFFFFFFF };

    void setLit (bool);
    bool isLit() const noexcept { return lit; }
    void setAccent (juce::Colour);
    bool isHovered() const noexcept { return hovered; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    GlyphButtonBase() = default;
    /** Draws the content inside the frame in the colour given. */
    virtual void paintContent (juce::Graphics&, juce::Colour foreground) = 0;

private:
    bool lit = false, hovered = false;
};

} // namespace kalvo
