/*
 * Lays out a slider, its caption and an optional readout, and keeps the readout's text in step
 * with the slider by polling it. Switching the readout on subscribes the knob to one tick source,
 * either an enclosing Host or the shared frame clock, and each tick rewrites the text only if the
 * value moved. The subscription is dropped and made again when the parent hierarchy changes, and
 * dropped for good when the readout goes off or the knob is destroyed.
 */
#include "ui/widgets/ParamKnob.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

ParamKnob::KnobSlider::KnobSlider (ParamKnob& o)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), owner (o)
{
}

void ParamKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Returning early keeps the press from the base slider, so a right click neither starts a drag
    // nor changes the value.
    if (e.mods.isRightButtonDown())
    {
        if (owner.onRightClick)
            owner.onRightClick();
        return;
    }

    juce::Slider::mouseDown (e);
}

ParamKnob::ParamKnob (const juce::String& name, const juce::String& tooltip) : slider (*this)
{
    caption.setText (name, juce::dontSendNotification);
    caption.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
    caption.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    caption.setJustificationType (juce::Justification::centredTop);
    // Clicks on the caption fall through to the knob itself, whose mouseDown handles the right
    // button there.
    caption.setInterceptsMouseClicks (false, false);

    if (tooltip.isNotEmpty())
        slider.setTooltip (tooltip);

    addAndMakeVisible (slider);
    addAndMakeVisible (caption);
}

// Neither the host nor the frame clock may keep a pointer to a destroyed knob.
ParamKnob::~ParamKnob() { detach(); }

void ParamKnob::setRange (double minimum, double maximum, double interval, double defaultValue,
                          const juce::String& tooltip)
{
    slider.setRange (minimum, maximum, interval);
    slider.setValue (defaultValue, juce::dontSendNotification);
    setDefaultValue (defaultValue);

    if (tooltip.isNotEmpty())
        slider.setTooltip (tooltip);

    updateValueReadout();
}

void ParamKnob::setDefaultValue (double value)
{
    slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

void ParamKnob::setCaption (const juce::String& text) { caption.setText (text, juce::dontSendNotification); }

void ParamKnob::setValueReadout (bool shouldShow, Formatter newFormatter)
{
    formatter = std::move (newFormatter);
    readoutOn = shouldShow;

    if (shouldShow)
    {
        if (readout == nullptr)
            readout = std::make_unique<juce::Label>();

        readout->setFont (KalvoLookAndFeel::getUiFont (12.0f, 2));
        readout->setColour (juce::Label::textColourId, KalvoTheme::text());
        readout->setJustificationType (juce::Justification::centredTop);
        readout->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*readout);
        // NaN compares unequal to everything, itself included, so the next update writes the text
        // even if the value is the same as before, as a new formatter needs.
        lastShownValue = std::numeric_limits<double>::quiet_NaN();
        updateValueReadout();
        // Does nothing if already attached, or if the knob has no parent yet;
        // parentHierarchyChanged then attaches it later.
        attach();
    }
    else
    {
        detach();
        readout.reset();
    }

    resized();
}

void ParamKnob::updateValueReadout()
{
    if (! readoutOn || readout == nullptr)
        return;

    const auto value = slider.getValue();

    if (value == lastShownValue)
        return;

    lastShownValue = value;
    readout->setText (readoutTextFor (value), juce::dontSendNotification);
}

juce::String ParamKnob::readoutTextFor (double value) const
{
    if (formatter)
        return formatter (value);

    if (slider.textFromValueFunction)
        return slider.textFromValueFunction (value);

    // The interval picks the decimals: 1 or more gives none, 0.5 gives one, 0.05 gives two.
    // Anything below 0.01 gives three, and so does 0, a continuous range.
    const auto interval = slider.getInterval();
    const auto decimals = interval >= 1.0 ? 0 : (interval >= 0.1 ? 1 : (interval >= 0.01 ? 2 : 3));
    return juce::String (value, decimals) + slider.getTextValueSuffix();
}

void ParamKnob::setModulationIndicator (juce::Colour colour)
{
    const auto visible = ! colour.isTransparent();

    // While the dot stays hidden a different colour changes nothing on screen, so only a change of
    // visibility or of the visible colour repaints.
    if (visible == indicatorVisible && (! visible || colour == indicatorColour))
        return;

    indicatorVisible = visible;
    indicatorColour = colour;
    repaint();
}

void ParamKnob::resized()
{
    // Space is taken from the bottom up, and the slider gets the rest less a 2 pixel margin. In a
    // 60 x 80 knob with a readout, the caption takes y 65 to 80, the readout 49 to 65, and the
    // slider is 56 x 45.
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromBottom (juce::jmin (15, area.getHeight())));

    if (readoutOn && readout != nullptr)
        readout->setBounds (area.removeFromBottom (juce::jmin (16, area.getHeight())));

    slider.setBounds (area.getX() + 2, area.getY() + 2, juce::jmax (0, area.getWidth() - 4),
                      juce::jmax (0, area.getHeight() - 4));
}

void ParamKnob::paint (juce::Graphics& g)
{
    if (! indicatorVisible)
        return;

    const auto sx = (float) slider.getX(), sy = (float) slider.getY(), sw = (float) slider.getWidth();
    // The 8 pixel disc in the background colour leaves a 1 pixel ring around the 6 pixel dot,
    // which sets it off from what lies beneath.
    g.setColour (KalvoTheme::background());
    g.fillEllipse (sx + sw - 9.0f, sy + 1.0f, 8.0f, 8.0f);
    g.setColour (indicatorColour);
    g.fillEllipse (sx + sw - 8.0f, sy + 2.0f, 6.0f, 6.0f);
}

void ParamKnob::lookAndFeelChanged()
{
    caption.setColour (juce::Label::textColourId, KalvoTheme::textDim());

    if (readout != nullptr)
        readout->setColour (juce::Label::textColourId, KalvoTheme::text());

    repaint();
}

void ParamKnob::parentHierarchyChanged()
{
    if (! readoutOn)
        return;

    // The nearest host may be another one now, or none. Detaching first is needed because attach
    // ignores a knob that is still attached.
    detach();
    attach();
}

void ParamKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick();
}

void ParamKnob::attach()
{
    // A knob has at most one tick source, so a second call can't register it twice.
    if (! readoutOn || host != nullptr || onFrameClock)
        return;

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* h = dynamic_cast<Host*> (parent))
        {
            host = h;
            host->registerKnob (this);
            return;
        }
    }

    // No host was found up to the top, so the shared clock takes over. Without a parent the knob
    // stays unattached.
    if (getParentComponent() != nullptr)
    {
        UiFrameClock::Pump::instance().addListener (this, clockRateHz);
        onFrameClock = true;
    }
}

void ParamKnob::detach()
{
    if (host != nullptr)
        host->unregisterKnob (this);

    // Clearing both marks makes a repeated detach harmless and lets attach work again.
    host = nullptr;

    if (onFrameClock)
        UiFrameClock::Pump::instance().removeListener (this);

    onFrameClock = false;
}

} // namespace kalvo
