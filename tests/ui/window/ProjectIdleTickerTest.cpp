#include "support/ProjectTestHelpers.h"

#include "composition/modulation/MacroKnobSource.h"
#include "ui/window/ProjectIdleTicker.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A node with one parameter that a macro knob moves. */
struct KnobNode : public CompositionNode
{
    KnobNode() : CompositionNode (0) { knob = addParameter ("knob", "Knob", 0.0f, 1.0f, 0.2f); }
    void advance (double) override {}
    void reset() override {}

    float effective() const { return getParameterValue (knob); }

    ParameterHandle knob;
};
} // namespace

// Stopped, a macro turned between frames reaches its node on the next frame of the
// shared clock, as it did on the project's own timer, which rests meanwhile.
TEST (ProjectIdleTicker, EachFrameRunsTheProjectsIdleTickInPlaceOfItsOwnTimer)
{
    test::ManualClockProject p;
    auto& project = *p.project;
    auto* node = static_cast<KnobNode*> (project.addNode (std::make_unique<KnobNode>()));
    auto& matrix = project.getModulationMatrix();
    auto* macro = matrix.addMacroKnobSource ("Macro");
    matrix.addRoute (macro->id, node->idString + ":knob", 0.5f);
    project.onIdleTick();
    const auto resting = node->effective();
    ASSERT_TRUE (project.hasOwnIdleTimer());
    auto& pump = UiFrameClock::Pump::instance();

    {
        ProjectIdleTicker ticker (project);
        EXPECT_FALSE (project.hasOwnIdleTimer());

        macro->setValue (1.0f);
        EXPECT_FLOAT_EQ (node->effective(), resting) << "nothing acts before the frame";
        pump.timerCallback();
        EXPECT_NEAR (node->effective(), resting + 0.5f, 1.0e-6f) << "the frame's idle tick moved it";
    }

    EXPECT_TRUE (project.hasOwnIdleTimer()) << "the project's own timer takes over again";
    EXPECT_EQ (pump.getNumListeners(), 0);
}
