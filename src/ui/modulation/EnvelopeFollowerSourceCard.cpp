/*
 * Edits one envelope follower with an input chooser above three knobs. Changes to the controls are
 * written straight into the source. Of these controls refresh() updates only the input chooser;
 * the knobs get their values once, in the constructor. retire() clears the source pointer, and
 * each control callback tests that pointer before it writes.
 */
#include "ui/modulation/EnvelopeFollowerSourceCard.h"

#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/modulation/SourceCardLayout.h"

namespace kalvo
{

EnvelopeFollowerSourceCard::EnvelopeFollowerSourceCard (EnvelopeFollowerSource* source, ModulationMatrix* matrix,
                                                        SourceCardContext ctx)
    : SourceCardBase (source, matrix), follower (source), context (std::move (ctx))
{
    setUpCardLabel (inputLabel, "Input:");
    addAndMakeVisible (inputLabel);
    inputChooser.onChange = [this]
    {
        if (follower != nullptr)
            chooseInputNode (*follower, inputChooser.getSelectedNodeId(), context);
    };
    addAndMakeVisible (inputChooser);

    using Follower = EnvelopeFollowerSource;
    attackKnob.configure ("Attack", Follower::minTimeSeconds, Follower::maxTimeSeconds, 0.001, follower->attack.get(),
                          0.01);
    releaseKnob.configure ("Release", Follower::minTimeSeconds, Follower::maxTimeSeconds, 0.001,
                           follower->release.get(), 0.1);
    sensitivityKnob.configure ("Sensitivity", 0.0, Follower::maxSensitivity, 0.01, follower->sensitivity.get(), 1.0);
    // Pairs each knob with the source field it writes, so one loop wires all three.
    const std::pair<CaptionedKnob*, SourceSetting<float>*> knobs[] = { { &attackKnob, &follower->attack },
                                                                       { &releaseKnob, &follower->release },
                                                                       { &sensitivityKnob, &follower->sensitivity } };
    for (auto [knob, field] : knobs)
    {
        // The handler copies the pair because the table ends with the constructor; field points
        // into the source, hence the null check.
        knob->slider.onValueChange = [this, knob, field]
        {
            if (follower != nullptr)
                *field = (float) knob->slider.getValue();
        };
        addAndMakeVisible (*knob);
    }
    RouteDropTargets::setTargetId (attackKnob, makeSourceParamTargetId (source->id, "attack"));
    RouteDropTargets::setTargetId (releaseKnob, makeSourceParamTargetId (source->id, "release"));
    RouteDropTargets::setTargetId (sensitivityKnob, makeSourceParamTargetId (source->id, "sensitivity"));

    // The scope draws 0 to 1 from the bottom for this source.
    getLiveScope().setBipolar (false);
    EnvelopeFollowerSourceCard::refresh();
}

void EnvelopeFollowerSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (follower != nullptr)
        inputChooser.fill (context.getPluginNodes, follower->getInputNodeId());
}

void EnvelopeFollowerSourceCard::retire()
{
    // Cleared before the base class retires, so a callback that runs during that call already
    // finds null.
    follower = nullptr;
    SourceCardBase::retire();
}

void EnvelopeFollowerSourceCard::layoutBody (juce::Rectangle<int> body)
{
    // At the full height of 76 this row takes 22, the gap 4 and the knobs 46. Each is capped by
    // what is left, so a shorter body gives no negative heights.
    auto row = body.removeFromTop (juce::jmin (body.getHeight(), 22));
    inputLabel.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 54)));
    inputChooser.setBounds (row);

    body.removeFromTop (juce::jmin (4, body.getHeight()));
    const auto x = body.getX(), y2 = body.getY(), w = body.getWidth(), third = w / 3;
    const auto r2 = juce::jmin (body.getHeight(), 46);
    attackKnob.setBounds (x + 4, y2, juce::jmax (0, third - 8), r2);
    releaseKnob.setBounds (x + third + 4, y2, juce::jmax (0, third - 8), r2);
    // The last knob takes the rounding remainder: at width 200, third is 66 and the knobs are 58,
    // 58 and 60 wide.
    sensitivityKnob.setBounds (x + 2 * third + 4, y2, juce::jmax (0, w - 2 * third - 8), r2);
}

} // namespace kalvo
