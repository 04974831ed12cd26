#pragma once

#include "mastering/MasteringController.h"
#include "support/MessageLoopWaits.h"
#include "ui/mastering/MasteringEditor.h"
#include "ui/mastering/MasteringEditorImpl.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvo::mastering::test
{

/** A chain that records what the controller hands it. */
struct RecordingChain
{
    MasteringState state = initDefaultState();
    std::vector<bool> edits; // the complete flags, in order

    MasteringChainHost host (const juce::File& folder)
    {
        MasteringChainHost h;
        h.getState = [this] { return state; };
        h.setState = [this] (const MasteringState& s) { state = s; };
        h.getProcessSpec = [] { return ProcessSpec { 48000.0, 512, 2, 0 }; };
        h.notifyEdited = [this] (bool complete) { edits.push_back (complete); };
        h.folder = folder;
        return h;
    }
};

/** An editor over a controller bound to a recording chain, as the Mixer shows it. */
struct EditorFixture : ::testing::Test
{
    juce::TemporaryFile scratchName;
    juce::File scratch = scratchName.getFile();
    RecordingChain chain;
    MasteringController controller;
    std::unique_ptr<MasteringEditor> editor;

    EditorFixture()
    {
        controller.setHost (chain.host (scratch));
        editor = std::make_unique<MasteringEditor> (controller);
        editor->setSize (1000, 800);
        editor->setActive (true);
        settle();
    }

    ~EditorFixture() override
    {
        editor.reset();
        controller.setHost ({});
        scratch.deleteRecursively();
    }

    MasteringEditor::Impl& impl() { return editor->getImpl(); }

    void frame()
    {
        controller.update();
        editor->updateFrame();
    }

    /** Frames until the controller has no job left (binding starts one that reads the session). */
    void settle()
    {
        kalvo::test::pumpUntil (
            [this]
            {
                frame();
                return ! controller.getModel().jobRunning;
            });
        ASSERT_FALSE (controller.getModel().jobRunning);
    }

    template <typename Control>
    Control& control (const juce::String& text)
    {
        auto* c = dynamic_cast<Control*> (impl().deck.findControl (text));
        if (c == nullptr)
            throw std::runtime_error (("no control " + text).toStdString());
        return *c;
    }
};

} // namespace kalvo::mastering::test
