/*
 * Shows an instrument picture as long as the stored preference and the parent's width allow it.
 * The close button only changes the preference; the resulting change message reaches
 * updateVisibility(), which hides the picture and has the parent lay itself out again. Pointer
 * events from the picture and its children repaint the button, whose look depends on both.
 */
#include "ui/widgets/InstrumentPortrait.h"

namespace kalvo
{

namespace
{
std::shared_ptr<InstrumentPortraitPreferences> sharedUnless (InstrumentPortraitPreferences* given)
{
    // With given preferences the shared instance is not even created, so its file is not read.
    return given != nullptr ? nullptr : InstrumentPortraitPreferences::instance();
}
} // namespace

InstrumentPortrait::CloseButton::CloseButton (InstrumentPortrait& o)
    : juce::Button ("Hide " + o.getInstrumentId() + " portrait"), owner (o)
{
    setTitle (getName());
    setTooltip ("Hide this portrait. Restore it from View > Instrument portraits.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
}

void InstrumentPortrait::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto focused = hasKeyboardFocus (false);

    // An unpainted button still takes clicks and keyboard focus; focus alone is enough to draw it.
    if (! (owner.isMouseOver (true) || highlighted || down || focused))
        return;

    const auto b = getLocalBounds().toFloat();
    // The 1 px inset keeps the outline inside the button, and jmax stops a tiny button from giving
    // a negative size.
    const juce::Rectangle<float> r (b.getX() + 1.0f, b.getY() + 1.0f, juce::jmax (0.0f, b.getWidth() - 2.0f),
                                    juce::jmax (0.0f, b.getHeight() - 2.0f));

    g.setColour (juce::Colours::black.withAlpha (down ? 0.95f : 0.75f));
    g.fillRoundedRectangle (r, 4.0f);

    g.setColour (focused ? findColour (juce::Slider::thumbColourId)
                         : juce::Colours::white.withAlpha (highlighted ? 0.65f : 0.3f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const auto c = r.getCentre();
    g.setColour (juce::Colours::white);
    g.drawLine (c.x - 4.0f, c.y - 4.0f, c.x + 4.0f, c.y + 4.0f, 1.5f);
    g.drawLine (c.x + 4.0f, c.y - 4.0f, c.x - 4.0f, c.y + 4.0f, 1.5f);
}

// The member order matters: sharedPreferences must hold the instance before the reference binds to
// it, and closeButton reads instrumentId while it is constructed.
InstrumentPortrait::InstrumentPortrait (const juce::String& id, InstrumentPortraitPreferences* prefs)
    : instrumentId (id), sharedPreferences (sharedUnless (prefs)),
      preferences (prefs != nullptr ? *prefs : *sharedPreferences), closeButton (*this)
{
    setWantsKeyboardFocus (false);
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { preferences.setVisible (instrumentId, false); };

    // Listening to nested children too lets the pointer's moves on and off the close button reach
    // mouseEnter and mouseExit.
    addMouseListener (this, true);
    preferences.addChangeListener (this);
    lastPreference = preferences.isVisible (instrumentId);
    setVisible (false);
}

InstrumentPortrait::~InstrumentPortrait()
{
    preferences.removeChangeListener (this);
    removeMouseListener (this);
}

bool InstrumentPortrait::shouldShow() const
{
    const auto* parent = getParentComponent();
    return preferences.isVisible (instrumentId) && parent != nullptr && parent->getWidth() >= minimumParentWidth;
}

void InstrumentPortrait::updateVisibility()
{
    const auto preference = preferences.isVisible (instrumentId);
    const auto show = shouldShow();

    // A changed preference counts even if the picture stays hidden: in a parent 600 px wide, the
    // parent is still laid out again and the callback runs.
    if (preference == lastPreference && show == isVisible())
        return;

    // Both states are stored before parent->resized(), so if that layout calls this method again
    // it finds nothing changed and returns instead of recursing.
    lastPreference = preference;
    setVisible (show);

    if (! show)
        setBounds ({});

    if (auto* parent = getParentComponent())
    {
        parent->resized();

        if (onShownOrHidden)
            onShownOrHidden();
    }
}

void InstrumentPortrait::resized() { closeButton.setBounds (getWidth() - 28, 4, 24, 24); }

void InstrumentPortrait::mouseEnter (const juce::MouseEvent&) { closeButton.repaint(); }

void InstrumentPortrait::mouseExit (const juce::MouseEvent&) { closeButton.repaint(); }

void InstrumentPortrait::changeListenerCallback (juce::ChangeBroadcaster*) { updateVisibility(); }

} // namespace kalvo
