#include "InstrumentPanelTestSupport.h"
#include "UiTestHelpers.h"

#include "support/MouseEvents.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/widgets/ParamKnob.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** Presses the knob's slider and drags it up 30 px, as a hand turns it. */
void pressAndTurn (juce::Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseEventOn (slider, centre, centre));
    slider.mouseDrag (mouseEventOn (slider, centre.translated (0, -30), centre));
}

void release (juce::Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseUp (mouseEventOn (slider, centre.translated (0, -30), centre));
}

/** The instrument's panel opened on a new node of the project, 1200 px wide. */
std::unique_ptr<NodeEditorPanel> openInstrument (ManualClockProject& p, const char* type)
{
    auto* node = p.project->loadInternalPluginAsNode (type);
    if (node == nullptr)
        return {};
    auto panel = NodeEditorPanel::create (node);
    panel->project = p.project.get();
    panel->setNode (node);
    panel->setSize (1200, 1);
    panel->setSize (1200, panel->getPreferredHeight());
    return panel;
}
} // namespace

// While a knob turns, the status line names its value with the decimals and suffix its
// readout was set up with (or the slider's own text), whatever the knob shows under itself.
TEST (InstrumentStatusText, EveryKnobTurnedReadsItsValueWithTheDecimalsItWasSetUpWith)
{
    ScopedApplicationLook look;
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    for (const auto* type : { "quadrel", "tabora", "lirune", "dromko", "marzel" })
    {
        SCOPED_TRACE (type);
        auto panel = openInstrument (p, type);
        ASSERT_NE (panel, nullptr);
        juce::String status;
        panel->onStatusMessage = [&status] (const juce::String& text)
        {
            if (text.isNotEmpty())
                status = text;
        };

        int checked = 0;
        for (auto* knob : findAllInside<ParamKnob> (*panel))
        {
            if (! knob->isVisible() || ! knob->isValueReadoutOn())
                continue;
            auto& slider = knob->getSlider();
            status.clear();
            pressAndTurn (slider);
            if (status.isEmpty())
            {
                release (slider);
                continue; // a knob that reports nothing while it turns
            }

            // The number written, then the suffix: the value rounded to as many decimals as written.
            const auto value = slider.getValue();
            const auto shown = status.fromFirstOccurrenceOf (": ", false, false);
            if (slider.textFromValueFunction != nullptr)
                EXPECT_EQ (shown, slider.textFromValueFunction (value)) << status;
            else
            {
                const auto number = shown.initialSectionContainingOnly ("-0123456789.");
                const auto decimals =
                    number.containsChar ('.') ? number.fromLastOccurrenceOf (".", false, false).length() : 0;
                EXPECT_EQ (number,
                           decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value)))
                    << status << " for the value " << value << " of " << slider.getTitle();
            }
            release (slider);
            ++checked;
        }
        EXPECT_GT (checked, 0) << "no knob reported its value";
        panel.reset();
        p.project->removeAllNodes();
    }
}

// The cutoff knob shows Hz under itself; the status line gives the value as its readout was set up.
TEST (InstrumentStatusText, AKnobWithItsOwnReadoutStillReportsItsSetUpText)
{
    ScopedApplicationLook look;
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    struct Case
    {
        const char* type;
        const char* title;
        const char* label;
        const char* suffix;
        int decimals;
    };
    const Case cases[] = {
        { "quadrel", "Filter Frequency", "Filter Freq", "", 1 },
        { "quadrel", "Node Gain", "Node Gain", " dB", 1 },
        { "tabora", "Node Pan", "Node Pan", "", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.title);
        auto panel = openInstrument (p, c.type);
        ASSERT_NE (panel, nullptr);
        juce::StringArray statuses;
        panel->onStatusMessage = [&statuses] (const juce::String& text) { statuses.add (text); };

        ParamKnob* knob = nullptr;
        for (auto* k : findAllInside<ParamKnob> (*panel))
            if (k->getSlider().getTitle() == c.title)
                knob = k;
        ASSERT_NE (knob, nullptr);

        auto& slider = knob->getSlider();
        pressAndTurn (slider);
        ASSERT_FALSE (statuses.isEmpty());
        EXPECT_EQ (statuses[statuses.size() - 1],
                   juce::String (c.label) + ": " + juce::String (slider.getValue(), c.decimals) + c.suffix);
        release (slider);
        EXPECT_EQ (statuses[statuses.size() - 1], "") << "idle again after the drag";
        panel.reset();
        p.project->removeAllNodes();
    }
}
