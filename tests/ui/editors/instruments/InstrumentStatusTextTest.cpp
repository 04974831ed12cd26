#include "InstrumentPanelTestSupport.h"
#include "UiTestHelpers.h"

#include "support/MouseEvents.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/widgets/ParamKnob.h"

using namespace kalvo;
using namespace kalvo::test;

// While a knob turns, the status line names its value as the knob shows it under itself
// (the Quadrel's cutoff once read "Filter Freq: 98.7", a note number, beside "2.45 kHz").
TEST (InstrumentStatusText, EveryKnobTurnedReadsInTheStatusAsTheKnobShowsIt)
{
    ScopedApplicationLook look;
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    for (const auto* type : { "quadrel", "tabora", "lirune", "dromko", "marzel" })
    {
        SCOPED_TRACE (type);
        auto* node = p.project->loadInternalPluginAsNode (type);
        ASSERT_NE (node, nullptr);
        auto panel = NodeEditorPanel::create (node);
        ASSERT_NE (panel, nullptr);
        panel->project = p.project.get();
        panel->setNode (node);
        panel->setSize (1200, 1);
        panel->setSize (1200, panel->getPreferredHeight());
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
            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            slider.mouseDown (mouseEventOn (slider, centre, centre));
            slider.mouseDrag (mouseEventOn (slider, centre.translated (0, -30), centre));
            if (status.isEmpty())
            {
                slider.mouseUp (mouseEventOn (slider, centre.translated (0, -30), centre));
                continue; // a knob that reports nothing while it turns
            }
            knob->updateValueReadout();
            EXPECT_EQ (status.fromFirstOccurrenceOf (": ", false, false), knob->getReadout()->getText())
                << status << " beside the knob " << slider.getTitle();
            slider.mouseUp (mouseEventOn (slider, centre.translated (0, -30), centre));
            ++checked;
        }
        EXPECT_GT (checked, 0) << "no knob reported its value";
        panel.reset();
        p.project->removeAllNodes();
    }
}
