/*
 * Edits a lane's speed, pitch, velocity scale, inversion and looping through three sliders and two
 * toggles. The constructor fills them from the lane once and only then attaches the handlers. From
 * there data flows one way: any change runs apply, which looks the pattern up again, writes all
 * five values and tells the owner. Later changes made to the lane elsewhere are not read back.
 */
#include "ui/editors/pattern/LaneSettingsContent.h"

#include "composition/patterns/Pattern.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
constexpr int rowHeight = 30, captionWidth = 52, valueBoxWidth = 52, valueBoxHeight = 26;

void setUpCaption (juce::Label& caption, const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    caption.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    caption.setJustificationType (juce::Justification::centredRight);
}

// A step of 0 leaves the slider continuous; the number of decimals affects only the text shown.
void setUpSlider (juce::Slider& slider, double minimum, double maximum, double step, int decimals)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
    slider.setRange (minimum, maximum, step);
    slider.setNumDecimalPlacesToDisplay (decimals);
}

void setUpToggle (juce::ToggleButton& toggle)
{
    toggle.setColour (juce::ToggleButton::textColourId, KalvoTheme::text());
    toggle.setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
}
} // namespace

LaneSettingsContent::LaneSettingsContent (std::function<Pattern*()> patternLookup, int laneIndex,
                                          std::function<void()> changed)
    : lookup (std::move (patternLookup)), lane (laneIndex), onChanged (std::move (changed))
{
    setUpCaption (speedCaption, "Speed");
    setUpCaption (pitchCaption, "Pitch");
    setUpCaption (velocityCaption, "Vel");

    setUpSlider (speedSlider, 0.0625, 4.0, 0.0, 2);
    // Puts normal speed at the middle of the track. Without the skew the middle would be about
    // 2.03, and all the slower speeds would share the first quarter.
    speedSlider.setSkewFactorFromMidPoint (1.0);
    setUpSlider (pitchSlider, -48.0, 48.0, 1.0, 0);
    setUpSlider (velocityScaleSlider, 0.0, 2.0, 0.01, 2);
    speedSlider.setTitle ("Lane Speed");
    pitchSlider.setTitle ("Lane Pitch");
    velocityScaleSlider.setTitle ("Lane Velocity Scale");
    setUpToggle (invertedToggle);
    setUpToggle (loopToggle);

    // Filling in without notification, before the handlers exist, means that opening the call-out
    // writes nothing to the lane. Without a pattern the controls keep their default values.
    if (auto* p = lookup ? lookup() : nullptr)
    {
        const auto settings = p->getLaneSettings (lane);
        speedSlider.setValue (settings.speedRatio, juce::dontSendNotification);
        pitchSlider.setValue (settings.pitchOffset, juce::dontSendNotification);
        velocityScaleSlider.setValue (settings.velocityScale, juce::dontSendNotification);
        invertedToggle.setToggleState (settings.inverted, juce::dontSendNotification);
        loopToggle.setToggleState (settings.looping, juce::dontSendNotification);
    }

    for (auto* s : { &speedSlider, &pitchSlider, &velocityScaleSlider })
        s->onValueChange = [this] { apply(); };
    for (auto* t : { &invertedToggle, &loopToggle })
        t->onClick = [this] { apply(); };

    for (auto* c :
         std::initializer_list<juce::Component*> { &speedCaption, &pitchCaption, &velocityCaption, &speedSlider,
                                                   &pitchSlider, &velocityScaleSlider, &invertedToggle, &loopToggle })
        addAndMakeVisible (c);

    // The height is what resized uses up: 16 for the margins, four rows of 30 and a gap of 4,
    // together 140.
    setSize (300, 140);
}

LaneSettingsContent::~LaneSettingsContent() = default;

void LaneSettingsContent::apply()
{
    auto* p = lookup ? lookup() : nullptr;
    if (p == nullptr)
        return;

    // Starting from the lane's current settings keeps the fields that have no control here, such
    // as enabled and direction. A freshly made settings object would reset them on every slider
    // move.
    auto settings = p->getLaneSettings (lane);
    settings.speedRatio = (float) speedSlider.getValue();
    // The slider works in doubles, so its value is rounded to the nearest whole semitone; a plain
    // cast would turn 6.9999 into 6.
    settings.pitchOffset = juce::roundToInt (pitchSlider.getValue());
    settings.velocityScale = (float) velocityScaleSlider.getValue();
    settings.inverted = invertedToggle.getToggleState();
    settings.looping = loopToggle.getToggleState();
    p->setLaneSettings (lane, settings); // clamps

    if (onChanged)
        onChanged();
}

// Cuts rows off the top of the area, captions first and sliders in the remaining width. At the
// constructor's size the inner width is 284, so the two toggles get 142 each.
void LaneSettingsContent::resized()
{
    auto area = getLocalBounds().reduced (8);
    const std::pair<juce::Label*, juce::Slider*> rows[] = { { &speedCaption, &speedSlider },
                                                            { &pitchCaption, &pitchSlider },
                                                            { &velocityCaption, &velocityScaleSlider } };
    for (auto [caption, slider] : rows)
    {
        auto row = area.removeFromTop (rowHeight);
        caption->setBounds (row.removeFromLeft (captionWidth));
        row.removeFromLeft (4);
        slider->setBounds (row);
    }
    area.removeFromTop (4);
    auto last = area.removeFromTop (rowHeight);
    invertedToggle.setBounds (last.removeFromLeft (last.getWidth() / 2));
    loopToggle.setBounds (last);
}

} // namespace kalvo
