#pragma once

#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "core/song/SongController.h"
#include "support/KeyEvents.h"
#include "support/MidiRecorderPlugin.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/song/SongView.h"
#include "ui/song/SongViewImpl.h"
#include "ui/song/panels/SongClipEditor.h"

#include <gtest/gtest.h>

namespace kalvo::test
{

/** A pattern (note 60 on every beat, 4 beats long) into a synth, with a song
    controller, and a song view over it; the test stands in for the window's undo. */
struct SongViewFixture : public ::testing::Test
{
    static constexpr double samplesPerBeat = 48000.0 / 2.0; // 120 BPM

    test::ScopedApplicationLook look;
    test::ManualClockProject p;
    bool typesKnown = (KalvoEngine::registerBuiltInPluginTypes (*p.engine),
                       p.engine->getPluginManager().createBuiltInType<test::MidiRecorderPlugin>(), true);
    KalvoProject& project = *p.project;
    Pattern* pattern = nullptr;
    PluginNode* synth = nullptr;
    std::unique_ptr<SongView> view;
    std::vector<juce::ValueTree> undoSnapshots;

    void SetUp() override
    {
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto patternNode = std::make_unique<Pattern>();
        patternNode->clearNotes();
        std::vector<Note> notes;
        for (int beat = 0; beat < 4; ++beat)
        {
            Note note;
            note.start = beat;
            note.duration = 0.25;
            note.pitch = 60;
            notes.push_back (note);
        }
        patternNode->addNotes (notes);
        patternNode->setLength (4.0);
        pattern = dynamic_cast<Pattern*> (project.addNode (std::move (patternNode)));
        project.wireUpPattern (pattern);
        synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    ~SongViewFixture() override
    {
        if (view != nullptr)
            view->setProject (nullptr);
    }

    song::SongController& controller() { return *project.getSongController(); }
    SongView::Impl& impl() { return view->getImpl(); }

    void makeView (int width, int height)
    {
        view = std::make_unique<SongView>();
        view->setSize (width, height);
        view->onSongChanged = [this] (bool commit)
        {
            if (commit)
                undoSnapshots.push_back (controller().getDocumentXml());
        };
        view->setProject (&project);
    }

    /** Puts back the song of the step before, as restoring an undo snapshot does. */
    void undo()
    {
        ASSERT_GE (undoSnapshots.size(), 2u);
        undoSnapshots.pop_back();
        ASSERT_EQ (controller().loadDocument (undoSnapshots.back()), "");
        view->refresh();
    }

    /** The clips as "start+length@offset" in document order, with the recipe they use (by first use). */
    std::vector<juce::String> clips()
    {
        std::vector<juce::String> out;
        std::vector<juce::Uuid> recipes;
        for (const auto& clip : controller().getDocument().clips)
        {
            auto index = std::find (recipes.begin(), recipes.end(), clip.recipeId) - recipes.begin();
            if (index == (long) recipes.size())
                recipes.push_back (clip.recipeId);
            out.push_back (juce::String (clip.startBeat) + "+" + juce::String (clip.lengthBeats) + "@"
                           + juce::String (clip.sourceOffsetBeats) + " r" + juce::String ((int) index));
        }
        return out;
    }

    /** The note-on samples in front of the synth when the song plays from 0 for the beats. */
    std::vector<int> renderedNoteSamples (double beats)
    {
        [&] { ASSERT_TRUE (test::pumpUntil ([this] { return ! controller().isPreparing(); })); }();
        // The song's players first (a restored song gets them again), then the recorder right in front of the synth.
        controller().refreshMidiInputRouting();
        auto plugin = project.getEdit()->getPluginCache().createNewPlugin (test::MidiRecorderPlugin::xmlTypeName, {});
        auto& list = synth->getTrack()->pluginList;
        list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
        auto* recorder = dynamic_cast<test::MidiRecorderPlugin*> (plugin.get());
        std::vector<int> seen;
        if (recorder != nullptr)
        {
            test::renderProject (p, beats / 2.0, {}, 480, [&] { EXPECT_EQ (controller().startPlayback (0.0), ""); });
            seen = recorder->seen;
        }
        plugin->deleteFromParent();
        return seen;
    }

    /** A note on every beat of every clip (the pattern plays 60 on each beat). */
    static std::vector<int> expectedNoteSamples (const std::vector<std::pair<double, double>>& spans)
    {
        std::vector<int> out;
        for (const auto& [start, length] : spans)
            for (double beat = start; beat < start + length - 1.0e-9; beat += 1.0)
                out.push_back ((int) (beat * samplesPerBeat));
        std::sort (out.begin(), out.end());
        return out;
    }

    juce::Point<float> clipPoint (int index, float fromLeft, float fromTop = 40.0f)
    {
        const auto& doc = controller().getDocument();
        const auto r = impl().model.clipBounds (doc.clips[(size_t) index], doc, nullptr, {});
        return { fromLeft >= 0 ? r.getX() + fromLeft : r.getRight() + fromLeft, r.getY() + fromTop };
    }

    void dragBy (juce::Point<float> from, float dx, float dy = 0.0f)
    {
        view->mouseDown (test::mouseEventOn (*view, from, from));
        const auto to = from.translated (dx, dy);
        view->mouseDrag (test::mouseEventOn (*view, from.translated (dx / 2, dy / 2), from));
        view->mouseDrag (test::mouseEventOn (*view, to, from));
        view->mouseUp (test::mouseEventOn (*view, to, from));
    }

    void click (juce::Point<float> at) { dragBy (at, 0.0f); }

    /** The view in a window of its own, driven through its peer as a person drives it;
        false without a display. The window's own clip editor goes with it. */
    bool showOnDesktop (int width, int height)
    {
        if (! test::haveDisplay())
            return false;
        test::ignoreXErrorsAsTheApplicationDoes();
        makeView (width, height);
        view->clipEditorFactory = [this] { return std::make_unique<SongClipEditor> (project); };
        view->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        view->setVisible (true);
        test::waitUntilShown (*view);
        view->grabKeyboardFocus();
        return view->isShowing();
    }

    bool press (int key, int modifiers = 0)
    {
        const auto used = test::pressX11Key (*view->getPeer(), key, juce::ModifierKeys (modifiers));
        test::flushMessages(); // the buttons' posted clicks
        return used;
    }

    void peerMouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        mouseTime += 30;
        view->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 1.0f, 0.0f,
                                           mouseTime);
    }

    /** A press, a drag in steps and a release through the peer, in the view's coordinates. */
    void peerDrag (juce::Point<float> from, juce::Point<float> to, const std::function<void()>& beforeRelease = {})
    {
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        peerMouse (from, {});
        peerMouse (from, down);
        for (int i = 1; i <= 4; ++i)
            peerMouse (from + (to - from) * ((float) i / 4.0f), down);
        if (beforeRelease)
            beforeRelease();
        peerMouse (to, {});
        mouseTime += 500; // no double click with the next press
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::int64 mouseTime = juce::Time::currentTimeMillis();

    /** Moves the cursor by pressing the ruler above the beat. */
    void setCursor (double beat)
    {
        click ({ impl().model.xAtBeat (beat), (float) impl().areas.ruler.getCentreY() + 8.0f });
        ASSERT_DOUBLE_EQ (impl().cursorBeat, beat);
    }
};

} // namespace kalvo::test
