/*
 * Checks the shared base of the instrument panels, then the panels built on it. A minimal probe
 * subclass counts the hooks the base calls, while the fixture records reported edits as "live" or
 * "commit" in a list the tests read back. The later tests open real panels through the editor
 * factory on nodes of a project and examine layout, drawn pixels, status texts and automation
 * addresses. In both helpers that open a panel, the project is set first, then the node is bound,
 * and only then is the panel sized.
 */
#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "core/song/SongController.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/ProjectSongAutomation.h"
#include "ui/editors/SliderAutomationHook.h"
#include "ui/editors/instruments/InternalEffectEditorPanel.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The least instrument panel: counts the hooks the base calls. */
class ProbePanel : public InstrumentEditorPanel
{
public:
    // finishSetup() comes last because it already calls the refresh and registration hooks, and
    // the refresh hook writes to the output knobs set up here. The calls reach this class's
    // overrides because its own constructor body is running.
    ProbePanel (CompositionNode* node, bool showRandomize)
        : InstrumentEditorPanel (node, { "quadrel", nullptr, 0, "Probe instrument portrait" })
    {
        setupOutputKnobs ("Node gain (dB)", "Node pan");
        setupHeaderButtons (showRandomize);
        finishSetup();
    }

    void showPresetMenu() override { ++presetMenus; }
    void refreshControls() override
    {
        // Counted before the node check, so a refresh without a node still shows up in the count.
        ++refreshes;
        if (auto* node = getPluginNode())
            output.showStoredValues (*node);
    }
    void registerKnobs() override { ++registrations; }
    void randomize() override { ++randomizations; }
    void syncFromPlugin() override { ++syncs; }
    int getPreferredHeight() const override { return 300; }

    // These initialisers run before the constructor body, so the hooks called from finishSetup()
    // are counted from zero and not wiped afterwards.
    int presetMenus = 0, refreshes = 0, registrations = 0, randomizations = 0, syncs = 0;
};

struct InstrumentPanelFixture : public ::testing::Test
{
    // Must stay above node, whose initialiser loads the effect through this project. The project
    // keeps the node; the fixture only borrows the pointer.
    ManualClockProject p;
    PluginNode* node = p.project->loadInternalEffectAsNode ("reverb")->asPluginNode();
    juce::StringArray changes;

    // The callback is installed before setNode(), so an edit reported by the binding itself would
    // land in changes and break the tests that expect an exact list. It captures the fixture, so
    // the panel must be gone before the fixture is.
    std::unique_ptr<ProbePanel> open (bool showRandomize = true)
    {
        auto panel = std::make_unique<ProbePanel> (node, showRandomize);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (800, 300);
        return panel;
    }
};
} // namespace

TEST_F (InstrumentPanelFixture, SetupRefreshesRegistersAndBindingDoesBothAgain)
{
    auto panel = open();
    EXPECT_EQ (panel->refreshes, 2); // finishSetup, then setNode
    EXPECT_EQ (panel->registrations, 2);
    EXPECT_TRUE (panel->getOutputControls().gainKnob.isValueReadoutOn());

    // triggerClick() only posts a message. Without flushMessages() below, both counters would
    // still be 0 when they are checked.
    panel->getOutputControls().randomizeButton.triggerClick();
    panel->getOutputControls().presetsButton.triggerClick();
    flushMessages();
    EXPECT_EQ (panel->randomizations, 1);
    EXPECT_EQ (panel->presetMenus, 1);
}

TEST_F (InstrumentPanelFixture, GainKnobWritesTheNodeGainAndDoubleClickReturnsToZero)
{
    auto panel = open();
    auto& slider = panel->getOutputControls().gainKnob.getSlider();
    // The synchronous notification runs the knob's handler before setValue() returns, so the node
    // can be read on the next line. One turn gives one "live" entry and no commit.
    slider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), -12.0f);
    EXPECT_EQ (changes, juce::StringArray ("live"));

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    // No double click is simulated: the slider is given the value it would return to, which must
    // bring the node back to 0 dB.
    slider.setValue (slider.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), 0.0f);

    panel->getOutputControls().panKnob.getSlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodePan(), 0.5f);
}

TEST_F (InstrumentPanelFixture, TheTickShowsModulationWithoutChangingTheStoredGain)
{
    auto panel = open();
    node->setNodeGainDb (-6.0f);
    // Binding again makes the knob take up the -6 dB just stored, so the change seen after the
    // tick comes from modulation alone.
    panel->setNode (node);
    node->findParameter ("gain")->setModulationOffset (-100.0f); // clamped to the range's end

    // The stored -6 plus the offset of -100 would be -106, below the range, so the slider shows
    // minGainDb. The tick has to move the slider without reporting an edit; otherwise the
    // modulated value would overwrite the stored gain and add an entry to changes.
    panel->frameTick();
    EXPECT_DOUBLE_EQ (panel->getOutputControls().gainKnob.getSlider().getValue(), PluginNode::minGainDb);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), -6.0f);
    EXPECT_EQ (panel->syncs, 1);
    EXPECT_TRUE (changes.isEmpty());
    node->findParameter ("gain")->setModulationOffset (0.0f);
}

TEST_F (InstrumentPanelFixture, WithoutRandomizeThePresetsButtonSits96PxFurtherRight)
{
    auto with = open (true);
    auto without = open (false);
    EXPECT_FALSE (without->getOutputControls().randomizeButton.isVisible());
    EXPECT_EQ (without->getOutputControls().presetsButton.getX() - with->getOutputControls().presetsButton.getX(), 96);
    // The panel from open() is 800 px wide, so the button's right edge lies at 788.
    EXPECT_EQ (with->getOutputControls().randomizeButton.getRight(), 800 - 12);
}

TEST_F (InstrumentPanelFixture, AGoneNodeMakesTheKnobsAndTickDoNothing)
{
    auto panel = open();
    // The panel is not told to unbind, so it has to notice by itself that its node has gone. The
    // node pointer of the fixture must not be used after this line.
    p.project->removeNode (node);
    panel->getOutputControls().gainKnob.getSlider().setValue (-3.0, juce::sendNotificationSync);
    panel->frameTick();
    // Zero shows that the tick stops before it reaches the plug-in hook.
    EXPECT_EQ (panel->syncs, 0);
}

TEST (SharedPresetMenu, ListsThePresetsThenSaveAndBrowse)
{
    // Returns the texts of the top level only, without separators. The iterator does not enter
    // submenus, which is why "A", "B" and "C" are missing from the second list below and only
    // "Built-in Presets" stands for them. Without presets that entry is left out altogether.
    const auto countItems = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    };

    EXPECT_EQ (countItems (PanelOutputControls::makePresetMenu ({})),
               juce::StringArray ({ "Save as Preset...", "Browse All..." }));
    EXPECT_EQ (countItems (PanelOutputControls::makePresetMenu ({ "A", "B", "C" })),
               juce::StringArray ({ "Built-in Presets", "Save as Preset...", "Browse All..." }));

    struct Case
    {
        int result;
        const char* expected;
    };
    // Run against three presets. Menu results count from 1 and preset indices from 0, so 3 applies
    // preset 2 and 1 applies preset 0. A result of 4 is past the last preset and 0 is what a
    // dismissed menu returns; neither may call anything.
    const Case cases[] = { { 3, "apply 2" },
                           { 1, "apply 0" },
                           { 4, "" },
                           { 0, "" },
                           { PanelOutputControls::saveItemId, "save" },
                           { PanelOutputControls::browseItemId, "browse" } };

    for (const auto& c : cases)
    {
        // Starts empty for each case, so an empty text at the end means that none of the three
        // callbacks ran.
        juce::String ran;
        PanelOutputControls::runPresetMenuResult (
            c.result, 3, [&] (int index) { ran = "apply " + juce::String (index); }, [&] { ran = "save"; },
            [&] { ran = "browse"; });
        EXPECT_EQ (ran, c.expected) << c.result;
    }
}

namespace
{
/** One of the built-in panels, opened by the editor factory on a node of the project. */
struct OpenedPanel
{
    // Null when the factory made no panel. The node beside it still belongs to the project, so
    // this struct must not outlive the project.
    std::unique_ptr<NodeEditorPanel> panel;
    PluginNode* node = nullptr;
};

// Loads a new node of the type into the project on each call, as an effect or as an instrument,
// and opens its panel at the given width.
OpenedPanel openBuiltIn (ManualClockProject& p, const juce::String& type, bool effect, int width)
{
    auto* node = effect ? p.project->loadInternalEffectAsNode (type) : p.project->loadInternalPluginAsNode (type);
    OpenedPanel opened { NodeEditorPanel::create (node), node != nullptr ? node->asPluginNode() : nullptr };
    if (opened.panel != nullptr)
    {
        opened.panel->project = p.project.get();
        opened.panel->setNode (node);
        // The preferred height can depend on the width, so the width is set first with a dummy
        // height of 1 and the real height is asked for afterwards.
        opened.panel->setSize (width, 1);
        opened.panel->setSize (width, opened.panel->getPreferredHeight());
    }
    return opened;
}

/** Drags the knob's slider from its left edge to its right edge with the mouse. */
void dragAcross (juce::Slider& slider)
{
    // A fixed size and a horizontal style make the x position decide the value, whatever shape the
    // knob had. The slider keeps both afterwards, so the panel's layout is no longer meaningful
    // after a drag.
    slider.setBounds (slider.getBounds().withSize (200, 60));
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    const juce::Point<float> down { 10.0f, 30.0f }, far { 190.0f, 30.0f };
    slider.mouseDown (mouseEventOn (slider, down, down));
    slider.mouseDrag (mouseEventOn (slider, { 100.0f, 30.0f }, down));
    slider.mouseDrag (mouseEventOn (slider, far, down));
    slider.mouseUp (mouseEventOn (slider, far, down, {}));
}
} // namespace

TEST (BuiltInInstrumentPanels, EachShowsItsPortraitBesideItsControlsAndNoneBelow640Px)
{
    ScopedApplicationLook look;
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    for (const auto* type : { "quadrel", "marzel", "tabora", "lirune", "dromko" })
        for (const int width : { 1200, 850, 700, 600 })
        {
            const auto name = juce::String (type) + " at " + juce::String (width);
            SCOPED_TRACE (name);
            auto opened = openBuiltIn (p, type, false, width);
            auto* panel = dynamic_cast<InstrumentEditorPanel*> (opened.panel.get());
            ASSERT_NE (panel, nullptr);
            auto& portrait = panel->getPortrait();
            ASSERT_TRUE (portrait.getImage().isValid()) << "the embedded picture";

            // A narrow panel must also give the portrait empty bounds, not merely hide it, so that
            // it takes no room from the controls. The overlap and pixel checks do not apply then.
            if (width < InstrumentPortrait::minimumParentWidth)
            {
                EXPECT_FALSE (portrait.isVisible());
                EXPECT_TRUE (portrait.getBounds().isEmpty());
                continue;
            }

            ASSERT_TRUE (portrait.isVisible());
            const auto area = portrait.getBounds();
            EXPECT_EQ (area.getWidth(), 128);
            EXPECT_EQ (area.getHeight(), 128);
            EXPECT_TRUE (panel->getLocalBounds().contains (area));

            // Only direct children are compared, since their bounds share the portrait's
            // coordinates. Hidden ones may keep stale bounds there without harm.
            for (auto* child : panel->getChildren())
                if (child != &portrait && child->isVisible())
                {
                    EXPECT_FALSE (child->getBounds().intersects (area))
                        << child->getTitle() << "/" << child->getName() << " lies under the portrait";
                }

            // What a person sees there is the picture itself, drawn one to one.
            const auto shot = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
            savePng (shot, "instrument-portrait-" + juce::String (type) + "-" + juce::String (width));
            const auto& picture = portrait.getImage();
            // The snapshot covers the whole panel at scale 1, so a picture point is found by
            // adding the portrait's corner: with a corner at (20, 10), point (40, 90) is read at
            // (60, 100). Each colour channel may differ by 8.
            for (const auto at :
                 { juce::Point<int> { 64, 64 }, juce::Point<int> { 40, 90 }, juce::Point<int> { 100, 20 } })
            {
                const auto seen = shot.getPixelAt (area.getX() + at.x, area.getY() + at.y);
                const auto drawn = picture.getPixelAt (at.x, at.y);
                EXPECT_NEAR (seen.getRed(), drawn.getRed(), 8) << at.toString();
                EXPECT_NEAR (seen.getGreen(), drawn.getGreen(), 8) << at.toString();
                EXPECT_NEAR (seen.getBlue(), drawn.getBlue(), 8) << at.toString();
            }
        }
}

TEST (BuiltInPanelReadouts, DraggingTheNodeGainAndPanShowsTheirValuesAndReachesTheNodesSongParameters)
{
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    // Declared outside the loop because each panel keeps a pointer to it; the panels are destroyed
    // at the end of their own round, before it.
    ProjectSongAutomation automation (p.project.get());

    struct Case
    {
        const char* type;
        bool effect;
        const char *gainLabel, *panLabel;
    };
    const Case cases[] = {
        { "quadrel", false, "Node Gain", "Node Pan" },
        { "marzel", false, "Node Gain", "Node Pan" },
        { "tabora", false, "Node Gain", "Node Pan" },
        { "lirune", false, "Node Gain", "Node Pan" },
        { "dromko", false, "Node Gain", "Node Pan" },
        { "reverb", true, "Gain", "Pan" },
        { "utility", true, "Gain", "Pan" }, // its own "Gain" knob shares the name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto opened = openBuiltIn (p, c.type, c.effect, 1200);
        ASSERT_NE (opened.panel, nullptr);
        auto& panel = *opened.panel;
        panel.songAutomation = &automation;
        // Repeated in each round because openBuiltIn() has just added another node to the project.
        p.project->getSongController()->refreshParameterBridge();
        juce::StringArray statuses;
        panel.onStatusMessage = [&] (const juce::String& s) { statuses.add (s); };

        // Instruments and effects have separate base classes, so each needs its own cast to reach
        // the same kind of output controls. A panel of the wrong class makes the reference cast
        // throw and the test fail.
        auto* output = c.effect ? &dynamic_cast<InternalEffectEditorPanel&> (panel).getOutputControls()
                                : &dynamic_cast<InstrumentEditorPanel&> (panel).getOutputControls();

        for (const auto& [slider, label, id] : { std::tuple { &output->gainKnob.getSlider(), c.gainLabel, "gain" },
                                                 std::tuple { &output->panKnob.getSlider(), c.panLabel, "pan" } })
        {
            statuses.clear();
            dragAcross (*slider);
            // A drag must give at least one value text and then the empty text that clears the
            // line. The checks therefore count from the end of the list: the last entry is empty
            // and the one before it carries the label.
            ASSERT_GE (statuses.size(), 2) << label;
            EXPECT_TRUE (statuses[statuses.size() - 2].startsWith (juce::String (label) + ": ")) << statuses[0];
            EXPECT_EQ (statuses[statuses.size() - 1], "") << "the status line is idle again after the drag";

            // The label alone cannot tell the utility's own "Gain" from the node's gain, as both
            // texts begin alike. The address settles it: the owner must be this node and the
            // parameter "gain" or "pan".
            auto* hook = panel.findAutomationHook (*slider);
            ASSERT_NE (hook, nullptr) << label;
            const auto address = hook->resolveAddress();
            EXPECT_EQ (address.ownerId, opened.node->getId()) << label;
            EXPECT_EQ (address.parameterId, id) << label;
        }

        if (c.effect)
        {
            // An effect's own knobs report in the same way as its output knobs. The first text of
            // the drag is checked here, so the name has to appear as soon as the value moves.
            auto& effect = dynamic_cast<InternalEffectEditorPanel&> (panel);
            ASSERT_FALSE (effect.getKnobs().empty());
            auto& first = *effect.getKnobs().front();
            statuses.clear();
            dragAcross (first.getSlider());
            ASSERT_GE (statuses.size(), 2);
            EXPECT_TRUE (statuses[0].startsWith (first.name + ": ")) << statuses[0];
        }
    }
}

// The tooltip and the title are separate texts: the tooltip carries the unit, while the title has
// the same wording the status line uses as its label during a drag.
TEST (BuiltInInstrumentPanels, TheOutputKnobsSayWhatTheyTurnOnEveryInstrument)
{
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    for (const auto* type : { "quadrel", "marzel", "tabora", "lirune", "dromko" })
    {
        SCOPED_TRACE (type);
        auto opened = openBuiltIn (p, type, false, 1200);
        auto* panel = dynamic_cast<InstrumentEditorPanel*> (opened.panel.get());
        ASSERT_NE (panel, nullptr);
        auto& output = panel->getOutputControls();
        EXPECT_EQ (output.gainKnob.getSlider().getTooltip(), "Node gain (dB)");
        EXPECT_EQ (output.panKnob.getSlider().getTooltip(), "Node pan");
        EXPECT_EQ (output.gainKnob.getSlider().getTitle(), "Node Gain");
        EXPECT_EQ (output.panKnob.getSlider().getTitle(), "Node Pan");
    }
}
