/*
 * Exercises the tempo drift menu and the range editor it opens, from menu texts to mouse drags and
 * call-out sizes. Editor tests mostly use a small holder in place of a project, which counts live
 * range writes apart from finished commits. Menu tests build the menu on a real project and run
 * its item actions directly, without showing it. Clicks, drags and call-outs take effect through
 * the message loop, so checks follow a flush or a pump. The Link test changes network state and
 * therefore runs inside a private network started by a companion test.
 */
#include "UiTestHelpers.h"

#include "ui/dialogs/DialogScale.h"
#include "ui/dialogs/ScaledDialogContent.h"
#include "support/MouseEvents.h"
#include "support/PrivateNetwork.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/TempoDriftRangeEditor.h"
#include "ui/widgets/ScaledCallOut.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

/** A range kept by the test, as the project would keep it. */
struct RangeHolder
{
    TempoDriftRange range;
    double tempo = 120.0;
    // Counted apart so that a test can tell a range that follows live from an edit that is
    // finished: sets grows with setRange, commits with onChanged.
    int sets = 0, commits = 0;

    // The callbacks capture this, so the holder must outlive the editor or call-out that is given
    // them.
    TempoDriftRangeEditor::Callbacks callbacks()
    {
        TempoDriftRangeEditor::Callbacks c;
        c.getRange = [this] { return range; };
        c.setRange = [this] (double low, double high)
        {
            range = TempoDriftRange::make (low, high);
            ++sets;
        };
        c.getTempo = [this] { return tempo; };
        c.onChanged = [this] { ++commits; };
        return c;
    }
};

// A flat copy of one menu item. The action is copied, but subMenu still belongs to the menu it was
// read from and is valid just as long as that menu lives.
struct MenuEntry
{
    juce::String text;
    bool enabled = false, isHeader = false;
    juce::PopupMenu* subMenu = nullptr;
    std::function<void()> action;
};

std::vector<MenuEntry> entriesOf (juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    // The iterator stays on the top level by default, so a submenu needs its own call on the
    // entry's subMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        entries.push_back ({ item.text, item.isEnabled, item.isSectionHeader, item.subMenu.get(), item.action });
    }

    return entries;
}

// A call-out put on the desktop is a top-level component there, so a scan of the desktop finds it.
// Returns null when none is open, which the tests also use to wait for closing.
juce::CallOutBox* findCallOut()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            return box;

    return nullptr;
}

/** Closes the open call-outs as a click outside would (their launcher owns them). */
void dismissCallOuts()
{
    if (auto* box = findCallOut())
    {
        // Dismissal finishes through the message loop, so the box is still there right after this
        // call. Waiting keeps the next search from finding the old box.
        box->dismiss();
        EXPECT_TRUE (pumpUntil ([] { return findCallOut() == nullptr; }));
    }
}

/** The content a call-out box shows (its only child that is not the box's own). */
juce::Component* callOutContent (juce::CallOutBox& box)
{
    return box.getNumChildComponents() > 0 ? box.getChildComponent (0) : nullptr;
}

// Sets the process-wide UI scale for one scope. The destructor puts the old value back even when a
// failed ASSERT leaves the test early, so later tests are unaffected.
struct ScopedUiScale
{
    explicit ScopedUiScale (float scale) : previous (currentUiScale.load()) { currentUiScale = scale; }
    ~ScopedUiScale() { currentUiScale = previous; }
    float previous;
};

} // namespace

//==============================================================================
TEST (TempoDriftMenu, OffersTheRangeAndFourSourcesWhileLinkIsOff)
{
    LiveClockProject p;
    auto& project = *p.project;
    std::vector<bool> reported;
    const juce::StringArray sources { "Slow LFO (a ~30 s tide)", "Smooth random", "MIDI CC (learn the next CC)",
                                      "Macro knob (centre = your tempo)" };

    struct Case
    {
        double low, high;
        const char* rangeItem;
    };

    // The second case shows that the menu rounds its text to whole BPM: 99.6 and 140.4 read as 100
    // and 140.
    const Case cases[] = {
        { 0.0, 0.0, "Drift range..." },
        { 99.6, 140.4, "Drift range: 100 - 140 BPM..." },
    };

    for (const auto& c : cases)
    {
        project.setTempoDriftRange (c.low, c.high);
        // Building and reading the menu needs no anchor, so null is passed; the range item, which
        // would open a call-out, is not run here.
        auto menu =
            TempoDriftRangeEditor::buildMenu (project, nullptr, [&] (bool added) { reported.push_back (added); });
        auto entries = entriesOf (menu);
        ASSERT_EQ (entries.size(), 2u);
        EXPECT_EQ (entries[0].text, c.rangeItem);
        EXPECT_TRUE (entries[0].enabled);
        EXPECT_EQ (entries[1].text, "Add drift source");
        EXPECT_TRUE (entries[1].enabled);
        ASSERT_NE (entries[1].subMenu, nullptr);

        juce::StringArray texts;
        for (const auto& e : entriesOf (*entries[1].subMenu))
            texts.add (e.text);
        EXPECT_EQ (texts, sources);
    }

    // Each source is added, routed to the tempo at full depth, and reported as an addition.
    project.setTempoDriftRange (0.0, 0.0);
    // With the range cleared first, the range checked below must come from adding the sources: 90
    // / 6 = 15, so 90 - 15 = 75 and 90 + 15 = 105.
    project.setTempo (90.0);
    auto menu = TempoDriftRangeEditor::buildMenu (project, nullptr, [&] (bool added) { reported.push_back (added); });
    // The temporary entry list is gone after this line, but the submenu it pointed to belongs to
    // menu, which stays in scope while the actions run.
    auto entries = entriesOf (*entriesOf (menu)[1].subMenu);
    auto& matrix = project.getModulationMatrix();
    // Compared as a difference, so the test does not depend on how many sources a new project
    // already has.
    const auto sourcesBefore = matrix.getSources().size();

    for (auto& entry : entries)
        entry.action();

    EXPECT_EQ (matrix.getSources().size(), sourcesBefore + 4);
    const auto routes = matrix.getRoutesForTarget ("global:tempo");
    // Four routes to the same target: a further source adds its own route and does not replace an
    // earlier one.
    ASSERT_EQ (routes.size(), 4u);
    for (const auto& r : routes)
        EXPECT_EQ (r.depth, 1.0f);
    EXPECT_EQ (project.getTempoDriftRange(), (TempoDriftRange { 75.0, 105.0 })) << "a sixth either side of 90";
    EXPECT_EQ (reported, (std::vector<bool> { true, true, true, true }));
}

TEST (TempoDriftMenuInLink, ShowsTheHeaderAndNoSourcesWhileLinkIsOn)
{
    // Link looks for peers on the network, so switching it on in an ordinary run could join other
    // sessions. There the test skips itself and leaves the work to the companion test.
    if (! insidePrivateNetwork())
        GTEST_SKIP() << "runs inside the private network of TempoDriftMenu.WithLinkOnInAPrivateNetwork";

    LiveClockProject p;
    p.project->setLinkMode (1);
    // The empty callback is fine here because no action is run.
    auto menu = TempoDriftRangeEditor::buildMenu (*p.project, nullptr, {});
    const auto entries = entriesOf (menu);
    // The header comes on top of the usual two items and shifts them down by one.
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_TRUE (entries[0].isHeader);
    EXPECT_EQ (entries[0].text, "Off while Ableton Link is on");
    EXPECT_EQ (entries[1].text, "Drift range...");
    EXPECT_TRUE (entries[1].enabled) << "the range stays available";
    EXPECT_EQ (entries[2].text, "Add drift source");
    EXPECT_FALSE (entries[2].enabled);
    // Switches Link off again before the project is destroyed.
    p.project->setLinkMode (0);
}

TEST (TempoDriftMenu, WithLinkOnInAPrivateNetwork)
{
    // Already inside, so there is no further network to start. The filter below names the other
    // suite, so the inner run does not come back to this test.
    if (insidePrivateNetwork())
        GTEST_SKIP();

    runInPrivateNetwork ("TempoDriftMenuInLink.*");
}

//==============================================================================
TEST (TempoDriftRangeEditor, OpensOnTheProjectRangeOrDimmedAroundTheTempo)
{
    KalvoLookAndFeel lookAndFeel;

    // low and high are what the slider should show, which can differ from the stored range.
    struct Case
    {
        const char* name;
        TempoDriftRange stored;
        double tempo;
        bool on;
        double low, high;
    };

    // Without a range the editor proposes a sixth either side of the tempo: 120 gives 100 to 140.
    // For 21 the sixth is 3.5, so 17.5 is raised to the slider's lower end of 20 and 24.5 is
    // rounded to 25. A stored 250 to 500 is shown as 250 to 300, the slider's upper end.
    const Case cases[] = {
        { "no range", {}, 120.0, false, 100.0, 140.0 },
        { "a range", { 90.0, 130.0 }, 120.0, true, 90.0, 130.0 },
        { "wider than the slider", { 250.0, 500.0 }, 120.0, true, 250.0, 300.0 },
        { "no range, slow tempo", {}, 21.0, false, 20.0, 25.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RangeHolder holder;
        holder.range = c.stored;
        holder.tempo = c.tempo;
        TempoDriftRangeEditor editor (holder.callbacks());
        editor.setLookAndFeel (&lookAndFeel);

        EXPECT_EQ (editor.getWidth(), 300);
        EXPECT_EQ (editor.getHeight(), 176);
        EXPECT_EQ (editor.getLimitToggle().getToggleState(), c.on);
        EXPECT_EQ (editor.getRangeSlider().getMinValue(), c.low);
        EXPECT_EQ (editor.getRangeSlider().getMaxValue(), c.high);
        EXPECT_EQ (editor.getRangeSlider().isEnabled(), c.on);
        EXPECT_FLOAT_EQ (editor.getRangeSlider().getAlpha(), c.on ? 1.0f : 0.4f);
        EXPECT_EQ (editor.getLowLabel().getText(), "Low " + juce::String ((int) c.low) + " BPM");
        EXPECT_EQ (editor.getHighLabel().getText(), "High " + juce::String ((int) c.high) + " BPM");
        EXPECT_EQ (editor.getLowLabel().findColour (juce::Label::textColourId),
                   c.on ? KalvoTheme::text() : KalvoTheme::textDim());
        EXPECT_EQ (holder.sets, 0) << "opening writes nothing";
        // Matters most for the range wider than the slider: showing 300 must not cut the stored
        // 500.
        EXPECT_EQ (holder.range, c.stored);
        // JUCE expects no component to refer to a look-and-feel that is being destroyed, so the
        // editor lets go of it first.
        editor.setLookAndFeel (nullptr);
    }
}

TEST (TempoDriftRangeEditor, TheToggleAndCentreButtonSetOrClearTheRangeAndCommit)
{
    RangeHolder holder;
    // A sixth of 150 is 25, hence the expected 125 to 175 once the toggle is on.
    holder.tempo = 150.0;
    TempoDriftRangeEditor editor (holder.callbacks());

    editor.getLimitToggle().triggerClick();
    flushMessages(); // a click reaches its handler through the message loop
    EXPECT_EQ (holder.range, (TempoDriftRange { 125.0, 175.0 }));
    EXPECT_EQ (holder.commits, 1);

    editor.getLimitToggle().triggerClick();
    flushMessages(); // a click reaches its handler through the message loop
    EXPECT_FALSE (holder.range.isActive()) << "off clears the project's range";
    EXPECT_EQ (editor.getRangeSlider().getMinValue(), 125.0) << "the slider keeps its values";
    EXPECT_EQ (holder.commits, 2);

    // The toggle is off at this point, so the button has to switch the limit on as well as centre
    // it: 60 / 6 = 10 gives 50 to 70.
    holder.tempo = 60.0;
    editor.getCentreButton().triggerClick();
    flushMessages(); // a click reaches its handler through the message loop
    EXPECT_TRUE (editor.getLimitToggle().getToggleState());
    EXPECT_EQ (holder.range, (TempoDriftRange { 50.0, 70.0 }));
    EXPECT_EQ (holder.commits, 3);
}

TEST (TempoDriftRangeEditor, DraggingAThumbFollowsLiveAndCommitsOnceAtTheEnd)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    KalvoLookAndFeel lookAndFeel;
    RangeHolder holder;
    holder.range = { 100.0, 140.0 };
    TempoDriftRangeEditor editor (holder.callbacks());
    editor.setLookAndFeel (&lookAndFeel);
    // Lays the editor out again now that the look-and-feel is set, before the thumb's position is
    // read from the slider.
    editor.resized();
    auto& slider = editor.getRangeSlider();

    // Press on the high thumb and drag it right in steps.
    const auto thumbX = (float) slider.getPositionOfValue (140.0);
    const auto y = (float) slider.getHeight() * 0.5f;
    const juce::Point<float> down { thumbX, y };
    slider.mouseDown (mouseEventOn (slider, down, down));
    std::vector<double> highs;

    // Each step moves 12 pixels further from the same press point, ending at 48, where the release
    // below also happens.
    for (int step = 1; step <= 4; ++step)
    {
        slider.mouseDrag (mouseEventOn (slider, { thumbX + 12.0f * (float) step, y }, down));
        flushMessages(); // the slider reports a drag's values through the message loop
        highs.push_back (holder.range.high);
    }

    EXPECT_EQ (holder.commits, 0) << "nothing committed while dragging";
    slider.mouseUp (mouseEventOn (slider, { thumbX + 48.0f, y }, down));
    flushMessages();

    // Four live steps but one commit: the whole drag counts as a single edit.
    EXPECT_EQ (holder.commits, 1);
    EXPECT_EQ (holder.range.low, 100.0) << "the low thumb stays";
    EXPECT_GT (holder.range.high, 140.0);
    for (size_t i = 1; i < highs.size(); ++i)
        EXPECT_GT (highs[i], highs[i - 1]) << "the range follows every step";

    // As a person sees it: the slider bright while the range is on, dimmed once it is off.
    const auto on = editor.createComponentSnapshot (editor.getLocalBounds());
    savePng (on, "tempo-drift-range-editor");
    editor.getLimitToggle().triggerClick();
    flushMessages(); // a click reaches its handler through the message loop
    const auto off = editor.createComponentSnapshot (editor.getLocalBounds());
    savePng (off, "tempo-drift-range-editor-off");
    // Takes the brightest pixel within the slider's bounds. A maximum picks out the thumbs and
    // track, where an average would be dominated by the background. The bounds are in the editor's
    // coordinates, like the snapshot.
    const auto brightest = [&slider] (const juce::Image& image)
    {
        float best = 0.0f;
        const auto area = slider.getBounds();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::max (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    EXPECT_GT (brightest (on), brightest (off) + 0.1f);
    editor.setLookAndFeel (nullptr);
}

TEST (TempoDriftRangeEditor, TheCallOutFollowsTheUiScaleAndTheMenuOpensIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    KalvoLookAndFeel lookAndFeel;
    // The call-out is created inside launch(), out of the test's reach, so the look-and-feel is
    // set as the default instead of on a component.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Component anchor;
    anchor.setBounds (300, 400, 60, 24);
    anchor.addToDesktop (0);
    anchor.setVisible (true);

    struct Case
    {
        float processScale;
        double anchorScale; // 0: the anchor carries none
        bool wrapped;
        int width, height;
    };

    // A scale of 1.005 counts as unscaled, so the editor is shown bare at 300 x 176. At 1.5 the
    // wrapper is 450 x 264. With 2.0 on the anchor it is 600 x 352, although the process scale is
    // 1.
    const Case cases[] = {
        { 1.005f, 0.0, false, 300, 176 },
        { 1.5f, 0.0, true, 450, 264 },
        { 1.0f, 2.0, true, 600, 352 }, // the anchor's own "kalvoUIScale" wins
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.processScale);
        ScopedUiScale scale (c.processScale);
        // The anchor is shared by the cases, so a scale set by an earlier one must not carry over.
        anchor.getProperties().remove (uiScaleProperty());

        if (c.anchorScale > 0.0)
            anchor.getProperties().set (uiScaleProperty(), c.anchorScale);

        RangeHolder holder;
        TempoDriftRangeEditor::launch (holder.callbacks(), anchor);
        ASSERT_TRUE (pumpUntil ([] { return findCallOut() != nullptr; }));
        auto* content = callOutContent (*findCallOut());
        ASSERT_NE (content, nullptr);
        // Null when the call-out holds the editor itself, which is what the unscaled case expects.
        auto* wrapper = dynamic_cast<ScaledDialogContent*> (content);
        EXPECT_EQ (wrapper != nullptr, c.wrapped);
        EXPECT_EQ (content->getWidth(), c.width);
        EXPECT_EQ (content->getHeight(), c.height);

        if (wrapper != nullptr)
        {
            ASSERT_NE (dynamic_cast<TempoDriftRangeEditor*> (wrapper->getContent()), nullptr);
            EXPECT_EQ (wrapper->getContent()->getWidth(), 300) << "the editor keeps its own size";
        }

        // The open editor calls back into holder, so the call-out has to be gone before this
        // iteration ends.
        dismissCallOuts();
    }

    // The last case left a scale of 2 on the anchor. With it the editor would come wrapped, and
    // the cast to TempoDriftRangeEditor further down would give null.
    anchor.getProperties().remove (uiScaleProperty());
    // 301 x 1.5 = 451.5 becomes 452, and 177 x 1.5 = 265.5 becomes 266.
    EXPECT_EQ (scaledCallOutSize ({ 301, 177 }, 1.5f), juce::Rectangle<int> (452, 266)) << "rounded";

    // The menu's range item opens the editor on the project's range; its commits report false.
    LiveClockProject p;
    p.project->setTempoDriftRange (110.0, 130.0);
    std::vector<bool> reported;
    auto menu =
        TempoDriftRangeEditor::buildMenu (*p.project, &anchor, [&] (bool added) { reported.push_back (added); });
    entriesOf (menu)[0].action();
    ASSERT_TRUE (pumpUntil ([] { return findCallOut() != nullptr; }));
    auto* editor = dynamic_cast<TempoDriftRangeEditor*> (callOutContent (*findCallOut()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getRangeSlider().getMinValue(), 110.0);
    // The new range of 100 to 140 is a sixth either side of 120, the tempo this project starts
    // with. It replaces the 110 to 130 set above.
    editor->getCentreButton().triggerClick();
    flushMessages(); // a click reaches its handler through the message loop
    EXPECT_EQ (p.project->getTempoDriftRange(), (TempoDriftRange { 100.0, 140.0 }));
    // One click gives one report, and false marks it as a range edit, not an added source.
    EXPECT_EQ (reported, (std::vector<bool> { false }));
    dismissCallOuts();

    // With the anchor gone, the item opens nothing.
    auto orphanMenu = [&]
    {
        juce::Component shortLived;
        return TempoDriftRangeEditor::buildMenu (*p.project, &shortLived, {});
    }();
    entriesOf (orphanMenu)[0].action();
    // Gives a call-out that was wrongly launched the chance to appear before the check.
    flushMessages();
    EXPECT_EQ (findCallOut(), nullptr);

    anchor.removeFromDesktop();
    // The default must be cleared while lookAndFeel still exists, as it is a local that ends with
    // this test.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
