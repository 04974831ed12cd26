/*
 * Tests ModulationMatrixPanel against a real ModulationMatrix. Tests change the matrix directly
 * and then call refresh(), or go through the panel's own actions, and read the resulting cards,
 * route pills and menus. The fixture counts the panel's edit callbacks, which separates edits made
 * through the panel from changes made straight in the matrix. Removed cards are destroyed on a
 * later message-loop turn, so some checks need the queue to be pumped first.
 */
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/control/MidiCCBindingManager.h"
#include "support/MessageLoopWaits.h"
#include "ui/modulation/ModulationMatrixPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct ModulationPanelFixture : ::testing::Test
{
    void SetUp() override
    {
        panel = std::make_unique<ModulationMatrixPanel> (&matrix);
        // Only edits that pass through the panel are counted, so setting up sources and routes on
        // the matrix leaves both counters at zero.
        panel->onModulationEdited = [this] (bool finished) { (finished ? finishedEdits : pendingEdits)++; };
        panel->setSize (320, 900);
    }

    void TearDown() override
    {
        panel.reset();
        // Retired cards go on a later turn.
        test::flushMessages();
    }

    // The part of the id before the colon identifies the owner, and the part of the name before
    // the colon is the owner's name that menus group by.
    void addTarget (const juce::String& id, const juce::String& name)
    {
        matrix.registerTarget (std::make_shared<ModTarget> (id, name, 0.0f, 1.0f, 0.5f));
    }

    // Lists the items of the first level only and adds a slash to those that open a submenu, so
    // "synth/" is a group while "Global: Tempo (BPM)" can be chosen directly.
    static juce::StringArray topLevel (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
            texts.add (it.getItem().text + (it.getItem().subMenu != nullptr ? "/" : ""));
        return texts;
    }

    // Declared before the panel, which keeps its address, and so destroyed after it.
    ModulationMatrix matrix;
    std::unique_ptr<ModulationMatrixPanel> panel;
    int finishedEdits = 0, pendingEdits = 0;
};
} // namespace

TEST_F (ModulationPanelFixture, AnEmptyMatrixShowsTheTwoSectionLabelsOnly)
{
    // Each empty section takes 34 pixels: the second label starts at 34 and the content ends at
    // 68.
    EXPECT_EQ (panel->getSourcesLabel().getY(), 0);
    EXPECT_EQ (panel->getRoutesLabel().getY(), 34);
    EXPECT_EQ (panel->getContent().getHeight(), 68);
    EXPECT_FALSE (panel->getShowAllButton().isVisible());
}

TEST_F (ModulationPanelFixture, EveryKindOfTheAddMenuAddsOneNamedSource)
{
    // Indexed by the code passed to addSourceOfType(), which is also the type the new source
    // reports. A new kind needs its name here at the matching position.
    const char* names[] = { "LFO",   "Envelope", "Step Seq",     "Random", "Follow", "Side",
                            "Macro", "MIDI",     "MiniNotation", "OSC",    "Auto" };
    for (int code = 0; code < ModulationMatrixPanel::numSourceKinds; ++code)
    {
        panel->addSourceOfType (code);
        ASSERT_EQ ((int) matrix.getSources().size(), code + 1);
        EXPECT_EQ (matrix.getSources().back()->getType(), code);
        EXPECT_EQ (matrix.getSources().back()->name, names[code]);
    }
    EXPECT_EQ (finishedEdits, 11);
    // The code just past the last kind adds no source, yet it still counts as a finished edit,
    // which takes the counter from 11 to 12.
    panel->addSourceOfType (11);
    EXPECT_EQ (matrix.getSources().size(), 11u);
    EXPECT_EQ (finishedEdits, 12);

    // Kept in a named variable because the iterator refers to the menu and does not copy it.
    const auto addMenu = panel->buildAddMenu();
    juce::PopupMenu::MenuItemIterator it (addMenu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "LFO");
}

TEST_F (ModulationPanelFixture, TheTargetMenuGroupsByOwnerInCodePointOrder)
{
    // An owner with one target gives a single item, one with several gives a submenu, and a name
    // without a colon goes under "Other". The name is split at the first colon, so "Odd:name:x"
    // becomes "Odd: name:x".
    addTarget ("global:tempo", "Global:Tempo (BPM)");
    addTarget ("n1:cut", "synth:Cutoff");
    addTarget ("n1:res", "synth:resonance");
    addTarget ("n1:drv", "synth: Drive");
    addTarget ("n2:x", "Odd:name:x");
    addTarget ("plain", "Plain");

    juce::StringArray ids;
    const auto menu = panel->buildTargetMenu (ids);
    EXPECT_EQ (topLevel (menu), juce::StringArray ({ "Global: Tempo (BPM)", "Odd: name:x", "Other: Plain", "synth/" }));
    // The ids follow the menu order, submenu entries included. Capitals sort before small letters,
    // so "synth" comes last. The space in front of "Drive" is kept for sorting, which puts it
    // before "Cutoff".
    EXPECT_EQ (ids, juce::StringArray ({ "global:tempo", "n2:x", "plain", "n1:drv", "n1:cut", "n1:res" }));

    matrix.addLFOSource ("LFO");
    const auto sourceId = matrix.getSources().front()->id;
    // Zero is the result of a menu closed without a choice, so no route is made and no edit is
    // reported.
    panel->handleTargetMenuResult (sourceId, ids, 0);
    EXPECT_TRUE (matrix.getRoutes().empty());
    EXPECT_EQ (finishedEdits, 0);
    // Results count from 1, so 5 picks ids[4], which is "n1:cut". The new route starts at full
    // depth.
    panel->handleTargetMenuResult (sourceId, ids, 5);
    ASSERT_EQ (matrix.getRoutes().size(), 1u);
    EXPECT_EQ (matrix.getRoutes().front().targetId, "n1:cut");
    EXPECT_FLOAT_EQ (matrix.getRoutes().front().depth, 1.0f);
    EXPECT_EQ (finishedEdits, 1);
}

TEST_F (ModulationPanelFixture, ShowRoutesFiltersUntilItsSourceIsRemoved)
{
    addTarget ("n:a", "N:a");
    auto* first = matrix.addLFOSource ("One");
    auto* second = matrix.addLFOSource ("Two");
    matrix.addRoute (first->id, "n:a", 1.0f);
    matrix.addRoute (second->id, "n:a", 1.0f);
    // The routes were added behind the panel's back, so it needs a refresh before it shows their
    // pills.
    panel->refresh();
    ASSERT_EQ (panel->getPills().size(), 2u);

    // Sets the filter to the first source, which hides the other source's pill. This only changes
    // the view and is not reported as an edit.
    panel->getCards()[0]->onShowRoutes();
    EXPECT_EQ (panel->getPills().size(), 1u);
    EXPECT_TRUE (panel->getShowAllButton().isVisible());

    // Removing from the card's own button: the card leaves the content at once and lives until later.
    juce::Component::SafePointer<SourceCardBase> card (panel->getCards()[0].get());
    // triggerClick() posts the click as a message, so nothing is removed until the queue is
    // flushed.
    card->getRemoveButton().triggerClick();
    test::flushMessages();
    EXPECT_EQ (matrix.getSources().size(), 1u);
    EXPECT_TRUE (panel->getRouteFilterSourceId().isNull());
    EXPECT_FALSE (panel->getShowAllButton().isVisible());
    // The remaining pill belongs to the second source. The first route went with its source, and
    // the filter was cleared, or this route would still be hidden.
    EXPECT_EQ (panel->getPills().size(), 1u);
    // The SafePointer turns null only when the card is really destroyed, which takes further turns
    // of the message loop. The card must outlive the handler of its own button.
    EXPECT_TRUE (test::pumpUntil ([&] { return card == nullptr; }));
    EXPECT_EQ (finishedEdits, 1);
}

TEST_F (ModulationPanelFixture, HoveringARouteDimsEverythingOfOtherSources)
{
    addTarget ("n:a", "N:a");
    auto* first = matrix.addLFOSource ("One");
    auto* second = matrix.addLFOSource ("Two");
    // Two routes from the first source and one from the second, so the pill list has a gap within
    // a source and a gap between sources.
    matrix.addRoute (first->id, "n:a", 1.0f);
    matrix.addRoute (first->id, "n:a", 0.5f);
    matrix.addRoute (second->id, "n:a", 1.0f);
    panel->refresh();

    const auto& pills = panel->getPills();
    ASSERT_EQ (pills.size(), 3u);
    // Two routes of one source sit 4 pixels closer than routes of two sources.
    EXPECT_EQ ((pills[2]->getY() - pills[1]->getY()) - (pills[1]->getY() - pills[0]->getY()), 4);

    // The hovered pill belongs to the second source, so that source's card and pill stay bright
    // while the first source's are dimmed. Leaving the pill must clear every card and pill again.
    pills[2]->onHover (true);
    EXPECT_TRUE (panel->getCards()[0]->isDimmed());
    EXPECT_FALSE (panel->getCards()[1]->isDimmed());
    EXPECT_TRUE (pills[0]->isDimmed());
    EXPECT_FALSE (pills[2]->isDimmed());
    pills[2]->onHover (false);
    for (auto& card : panel->getCards())
        EXPECT_FALSE (card->isDimmed());
    for (auto& pill : pills)
        EXPECT_FALSE (pill->isDimmed());
}

TEST_F (ModulationPanelFixture, MacroBindingsDriveTheirKnobAfterEveryRebuild)
{
    MidiCCBindingManager bindings;
    panel->cardContext.getMidiCCBindingManager = [&bindings] { return &bindings; };
    auto* macro = matrix.addMacroKnobSource ("Macro");
    MidiCCBindingManager::Binding binding;
    binding.targetType = "macro_knob";
    binding.targetId = macro->id.toString();
    bindings.getBindings().push_back (binding);
    // Carries the same id as the macro but another target type, so it shows that the panel matches
    // on the type as well and leaves foreign bindings alone.
    MidiCCBindingManager::Binding other;
    other.targetType = "mixer_volume";
    other.targetId = macro->id.toString();
    bindings.getBindings().push_back (other);

    // The refresh is what fills in apply for bindings that point at a macro in the matrix.
    panel->refresh();
    ASSERT_TRUE (bindings.getBindings()[0].apply != nullptr);
    EXPECT_TRUE (bindings.getBindings()[1].apply == nullptr);
    // Values are limited to the knob's range, so 1.7 is stored as 1.0 while 0.25 passes unchanged.
    bindings.getBindings()[0].apply (1.7f);
    EXPECT_FLOAT_EQ (macro->value.get(), 1.0f);
    bindings.getBindings()[0].apply (0.25f);
    EXPECT_FLOAT_EQ (macro->value.get(), 0.25f);

    // The macro pointer is invalid after this call. The binding stays in the list with a callable
    // apply, which therefore must not rely on the source still existing.
    matrix.removeSource (macro->id);
    panel->refresh();
    bindings.getBindings()[0].apply (0.5f); // its source has gone: nothing happens
}

// A node renamed after its targets were registered: menus and pills name it as its card does.
TEST_F (ModulationPanelFixture, TargetsCarryTheNamesTheirNodesShowNow)
{
    addTarget ("n1:cut", "Dromko:Cutoff");
    addTarget ("n2:swing", "Rhythm 1:Swing");
    addTarget ("global:tempo", "Global:Tempo (BPM)");
    // Receives the part of the target id before the colon, such as "n2" for "n2:swing". An empty
    // result means the owner has no newer name, and the registered one is kept, as for "global".
    panel->ownerName = [] (const juce::String& owner)
    {
        return owner == "n1"   ? juce::String ("Dromko 1")
               : owner == "n2" ? juce::String ("Plywood Groove")
                               : juce::String();
    };

    juce::StringArray ids;
    // Sorting uses the shown names, so the swing target comes last under "Plywood Groove".
    EXPECT_EQ (topLevel (panel->buildTargetMenu (ids)),
               juce::StringArray ({ "Dromko 1: Cutoff", "Global: Tempo (BPM)", "Plywood Groove: Swing" }));

    auto* lfo = matrix.addLFOSource ("LFO");
    matrix.addRoute (lfo->id, "n2:swing", 1.0f);
    panel->refresh();
    ASSERT_EQ (panel->getPills().size(), 1u);
    // The pill keeps the bare colon of the registered name, while the menu puts a space after it.
    EXPECT_EQ (panel->getPills().front()->getTargetLabel().getText(), "Plywood Groove:Swing");
}
