#include "UiTestHelpers.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/RandomSource.h"
#include "ui/modulation/EnvelopeSourceCard.h"
#include "ui/modulation/LfoSourceCard.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/RandomSourceCard.h"
#include "ui/modulation/SourceCardFactory.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
juce::Image renderComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

void clickToggle (GlyphToggle& toggle)
{
    ASSERT_TRUE (toggle.onClick != nullptr);
    toggle.onClick();
}

struct KindCase
{
    const char* name;
    int kind;
    std::function<void (SourceCardBase&)> edit;
    std::function<void (ModSource&)> check;
    /** Starts the source moving (a gate for the envelope). */
    std::function<void (ModulationMatrix&)> play;
};

const SourceCardContext::NodeList noteNodes = { { "node-a", "Pattern" }, { "node-b", "Drums" } };

std::vector<KindCase> kindCases()
{
    return {
        { "LFO", ModSource::lfo,
          [] (SourceCardBase& base)
          {
              auto& card = dynamic_cast<LfoSourceCard&> (base);
              card.getWaveButton (2).onClick();
              card.getRateKnob().slider.setValue (4.0, juce::sendNotificationSync);
              card.getPhaseKnob().slider.setValue (0.25, juce::sendNotificationSync);
              clickToggle (card.getUnipolarToggle());
              clickToggle (card.getSyncToggle());
              card.getDivisionChooser().setSelectedId (7, juce::sendNotificationSync);
              EXPECT_FALSE (card.getRateKnob().isVisible());
              EXPECT_TRUE (card.getDivisionChooser().isVisible());
              EXPECT_TRUE (card.getWaveButton (2).isSelected());
              EXPECT_FALSE (card.getLiveScope().isBipolar());
              clickToggle (card.getFreeToggle());
              EXPECT_EQ (card.getRateKnob().caption.getText(), "4.00 Hz");
          },
          [] (ModSource& s)
          {
              auto& lfo = dynamic_cast<LFOSource&> (s);
              EXPECT_EQ (lfo.waveform.get(), LFOSource::square);
              EXPECT_FLOAT_EQ (lfo.frequency.get(), 4.0f);
              EXPECT_FLOAT_EQ (lfo.phaseOffset.get(), 0.25f);
              EXPECT_TRUE (lfo.unipolar.get());
              EXPECT_EQ (lfo.noteDivision.get(), 6);
              EXPECT_EQ (lfo.syncMode.get(), 0);
          },
          [] (ModulationMatrix&) {} },
        { "Random", ModSource::random,
          [] (SourceCardBase& base)
          {
              auto& card = dynamic_cast<RandomSourceCard&> (base);
              clickToggle (card.getModeToggle (2));
              card.getRateKnob().slider.setValue (8.0, juce::sendNotificationSync);
              card.getSmoothingKnob().slider.setValue (0.4, juce::sendNotificationSync);
              EXPECT_TRUE (card.getModeToggle (2).isOn());
              EXPECT_FALSE (card.getModeToggle (0).isOn());
          },
          [] (ModSource& s)
          {
              auto& random = dynamic_cast<RandomSource&> (s);
              EXPECT_EQ (random.mode.get(), RandomSource::noise);
              EXPECT_FLOAT_EQ (random.rate.get(), 8.0f);
              EXPECT_FLOAT_EQ (random.smoothness.get(), 0.4f);
          },
          [] (ModulationMatrix&) {} },
        { "Envelope", ModSource::envelope,
          [] (SourceCardBase& base)
          {
              auto& card = dynamic_cast<EnvelopeSourceCard&> (base);
              EXPECT_EQ (card.getTriggerChooser().getNumItems(), 3);
              card.getTriggerChooser().setSelectedItemIndex (2, juce::sendNotificationSync);
              card.getShapeEditor().onChange ("attack", 0.02f);
              card.getShapeEditor().onChange ("sustain", 0.5f);
          },
          [] (ModSource& s)
          {
              auto& envelope = dynamic_cast<EnvelopeSource&> (s);
              EXPECT_EQ (envelope.getTriggerNodeId(), "node-b");
              EXPECT_FLOAT_EQ (envelope.attack.get(), 0.02f);
              EXPECT_FLOAT_EQ (envelope.sustain.get(), 0.5f);
          },
          [] (ModulationMatrix& m) { m.triggerEnvelopes ("node-b", true); } },
    };
}
} // namespace

TEST (SourceCards, EveryKindSetsItsFieldsAndItsScopeMovesWhilePlaying)
{
    for (const auto& c : kindCases())
    {
        SCOPED_TRACE (c.name);
        ModulationMatrix matrix;
        ModulationMatrixPanel panel (&matrix);
        panel.cardContext.getNoteNodes = [] { return noteNodes; };
        panel.addSourceOfType (c.kind);
        ASSERT_EQ (panel.getCards().size(), 1u);
        auto& card = *panel.getCards().front();
        card.setSize (300, card.getPreferredHeight());

        c.edit (card);
        c.check (*matrix.getSources().front());
        c.play (matrix);

        auto& scope = card.getLiveScope();
        const auto frame = [&]
        {
            for (int i = 0; i < 4; ++i)
            {
                matrix.advance (0.033, 0.0, 120.0);
                scope.frameTick();
            }
            return renderComponent (scope);
        };
        const auto first = frame();
        const auto second = frame();
        EXPECT_GT (countDifferentPixels (first, second), 20);
        test::savePng (second, juce::String ("modulation-card-scope-") + c.name);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

TEST (SourceCards, TheFactoryMakesNoCardForAKindWithoutOne)
{
    ModulationMatrix matrix;
    SourceCardContext context;
    EXPECT_EQ (createSourceCard (nullptr, &matrix, context), nullptr);
    for (int kind : { (int) ModSource::lfo, (int) ModSource::random, (int) ModSource::envelope })
    {
        ModulationMatrixPanel panel (&matrix);
        panel.addSourceOfType (kind);
        EXPECT_NE (createSourceCard (matrix.getSources().back().get(), &matrix, context), nullptr) << kind;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

TEST (SourceCards, ASourceDeletedWhileItsCardAnimatesIsNeverReadAgain)
{
    test::ignoreXErrorsAsTheApplicationDoes();
    ModulationMatrix matrix;
    ModulationMatrixPanel panel (&matrix);
    panel.setSize (320, 700);
    panel.addToDesktop (0);
    panel.setVisible (true);
    for (int kind : { (int) ModSource::lfo, (int) ModSource::random, (int) ModSource::envelope })
        panel.addSourceOfType (kind);
    ASSERT_EQ (panel.getCards().size(), 3u);

    auto* card = panel.getCards()[0].get();
    juce::Component::SafePointer<SourceCardBase> watched (card);
    ASSERT_TRUE (card->getLiveScope().wantsFrameTick());

    // While the clock pumps the scopes, remove each source from its own card.
    for (int round = 0; round < 3; ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        panel.getCards().front()->getRemoveButton().triggerClick();
    }
    for (int i = 0; i < 200 && (watched != nullptr || ! matrix.getSources().empty()); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_TRUE (matrix.getSources().empty());
    EXPECT_TRUE (panel.getCards().empty());
}
