#include "MasteringEditorTestSupport.h"

#include "audio/mastering/MasteringParameterTable.h"

#include "UiTestHelpers.h"

#include <set>

using namespace kalvo;
using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
const ParameterSpec* findSpec (const juce::String& id)
{
    for (const auto& spec : parameterSpecs())
        if (spec.id == id)
            return &spec;
    return nullptr;
}

/** A press at a third of the slider's track and a drag of 40 px to the right, as the mouse makes them. */
void dragSlider (juce::Slider& slider)
{
    const auto track = slider.getLocalBounds().toFloat().withTrimmedRight (80.0f);
    const auto at = juce::Point<float> (track.getX() + track.getWidth() / 3.0f, track.getCentreY());
    const auto to = at.translated (40.0f, 0.0f);
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown (juce::MouseEvent (mouse, at, held, 1.0f, 0, 0, 0, 0, &slider, &slider, t, at, t, 1, false));
    slider.mouseDrag (juce::MouseEvent (mouse, to, held, 1.0f, 0, 0, 0, 0, &slider, &slider, t, at, t, 1, true));
    slider.mouseUp (juce::MouseEvent (mouse, to, {}, 1.0f, 0, 0, 0, 0, &slider, &slider, t, at, t, 1, true));
}
} // namespace

// Song automation reaches the chain through the id a slider carries: the table row of
// that id must be the value the slider moves, or a lane drawn from it drives another.
TEST_F (EditorFixture, EverySliderOfEveryModuleCarriesTheIdOfTheValueItMoves)
{
    juce::Component window;
    window.setSize (1000, 800);
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    std::set<juce::String> seen;
    juce::StringArray maximizerLabels;

    for (size_t t = 0; t < impl().tiles.size(); ++t)
    {
        impl().tiles[t].triggerClick();
        kalvo::test::flushMessages();
        frame();
        const auto module = impl().view.selectedModule;
        ASSERT_EQ (module, impl().tiles[t].moduleIndex);

        for (const auto& row : impl().deck.getRows())
        {
            auto* slider = dynamic_cast<juce::Slider*> (row->control.get());

            if (slider == nullptr || ! slider->isEnabled())
                continue;

            const auto id = slider->getProperties()["masteringParameterId"].toString();
            const auto label = row->label != nullptr ? row->label->getText() : juce::String();
            SCOPED_TRACE ((label + " (" + id + ")").toStdString());
            const auto* spec = findSpec (id);
            ASSERT_NE (spec, nullptr) << "a slider without a table row";
            EXPECT_TRUE (seen.insert (id).second) << "two sliders share an id";

            if (module == maximizerModule)
                maximizerLabels.add (label + "=" + id);

            const auto before = chain.state;
            dragSlider (*slider);
            frame();
            const auto moved = spec->get (chain.state);
            EXPECT_NE (moved, spec->get (before)) << "the row of the slider's id did not move";
            EXPECT_NEAR (moved, (float) slider->getValue(), 0.011f * std::max (1.0f, std::abs (moved)));
        }
    }

    // The limiter's two decibel controls, by the names the deck shows.
    EXPECT_TRUE (maximizerLabels.contains ("Drive=maximizer.driveDb")) << maximizerLabels.joinIntoString (", ");
    EXPECT_TRUE (maximizerLabels.contains ("Output ceiling=maximizer.ceilingDb"))
        << maximizerLabels.joinIntoString (", ");
    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
}
