/*
 * Sends a press, two moves and a release to one slider in each of four editor panels and checks
 * the gestures that reach the song parameter registry. The test does not tell the slider its
 * parameter: the panel, once it has a host and a node, must match the slider to the parameter
 * registered for that node. Each gesture is noted as the parameter id and a phase, so a whole drag
 * reads as 0, then one or more 1s, then 2.
 */
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "song/parameters/SongParameterRegistry.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/SliderAutomationHook.h"
#include "ui/editors/SongAutomationHost.h"
#include "ui/editors/generator/GeneratorEditorPanel.h"
#include "ui/editors/livecode/LiveCodeEditorPanel.h"
#include "ui/editors/sequencer/SequencerEditorPanel.h"
#include "ui/editors/transformer/TransformerEditorPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Hands the panel a registry of its own and ignores requests to show a lane, as only gestures
// matter here.
struct GestureHost : public SongAutomationHost
{
    song::SongParameterRegistry registry;

    song::SongParameterRegistry* getParameterRegistry() override { return &registry; }
    void showAutomationLane (const song::ParameterAddress&, const juce::Uuid&) override {}
};

struct Case
{
    const char* name;
    int type;
    const char* kind;
    const char* parameterId; // registered for the node; the slider must find it
    const char* parameterName;
    std::function<juce::Slider*(NodeEditorPanel&)> slider;
};
} // namespace

TEST (NoteEditorSliderAutomation, ADragOnAPanelSliderReportsBeginChangesAndEndForItsNodesParameter)
{
    const Case cases[] = {
        { "live-code cycle knob (by label alias)", NodeType::liveCode, "", "cycleLength", "Cycle Length",
          [] (NodeEditorPanel& p) { return &dynamic_cast<LiveCodeEditorPanel&> (p).getKnob (0); } },
        { "transformer knob (by its parameter id)", NodeType::transformer, "Velocity Scaler", "scale", "Amount",
          [] (NodeEditorPanel& p)
          {
              // A knob that is not found is passed on as null, so the test stops at its ASSERT
              // instead of crashing.
              auto* knob = dynamic_cast<TransformerEditorPanel&> (p).findKnob ("Scale");
              return knob != nullptr ? &knob->getSlider() : nullptr;
          } },
        { "generator field (by readout name)", NodeType::generator, "", "developmentProb", "Development",
          [] (NodeEditorPanel& p)
          { return dynamic_cast<GeneratorEditorPanel&> (p).findSlider ("Development probability"); } },
        { "sequencer jump slider", NodeType::sequencer, "", "jumpTarget", "Jump",
          [] (NodeEditorPanel& p) { return &dynamic_cast<SequencerEditorPanel&> (p).getJumpSlider(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClockProject p;
        auto* node = p.project->addNode (NodeFactory::getDefault().createNew (c.type, c.kind));
        ASSERT_NE (node, nullptr);
        auto panel = NodeEditorPanel::create (node);
        ASSERT_NE (panel, nullptr);

        GestureHost host;
        song::SongParameterSpec spec;
        spec.address = { node->getId(), juce::String (c.parameterId) };
        spec.name = c.parameterName;
        spec.automatable = true;
        // Registered before setNode below, so the parameter is already there when the panel binds
        // the node.
        host.registry.registerBinding (spec);
        juce::StringArray gestures;
        host.registry.onGesture = [&] (const song::ParameterAddress& a, int phase, float, int)
        { gestures.add (a.parameterId + " " + juce::String (phase)); };

        panel->project = p.project.get();
        panel->songAutomation = &host;
        panel->setNode (node);
        panel->setSize (1000, panel->getPreferredHeight());

        auto* slider = c.slider (*panel);
        ASSERT_NE (slider, nullptr);
        // A fixed 200 x 40 keeps the mouse points from x = 20 to x = 180 inside the slider,
        // whatever the layout gave it.
        slider->setBounds (slider->getBounds().withSize (200, 40));

        // A press, a drag across the slider, a release; values set by code report nothing.
        const juce::Point<float> down { 20.0f, 20.0f }, far { 180.0f, 20.0f };
        // Starting at the minimum leaves room for the drag to the right to raise the value. This
        // change notifies too but must report no gesture, or the first entry would not be phase 0.
        slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
        slider->mouseDown (mouseEventOn (*slider, down, down));
        slider->mouseDrag (mouseEventOn (*slider, { 100.0f, 20.0f }, down));
        slider->mouseDrag (mouseEventOn (*slider, far, down));
        slider->mouseUp (mouseEventOn (*slider, far, down));

        const juce::String id (c.parameterId);
        // The checks below index the first and last entries, and a begin, a change and an end need
        // at least three.
        ASSERT_GE (gestures.size(), 3) << gestures.joinIntoString ("|");
        EXPECT_EQ (gestures[0], id + " 0");
        for (int i = 1; i < gestures.size() - 1; ++i)
            EXPECT_EQ (gestures[i], id + " 1") << gestures.joinIntoString ("|");
        EXPECT_EQ (gestures[gestures.size() - 1], id + " 2");
        EXPECT_GT (slider->getValue(), slider->getMinimum());
    }
}
