#pragma once

#include "UiTestHelpers.h"
#include "composition/patterns/Pattern.h"
#include "core/project/KalvoProject.h"
#include "support/ChildProcessHelpers.h"
#include "support/FakeMidiDevices.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/NodeEditorPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace kalvo::test
{

/** A manual-clock project with fake MIDI devices, and panels opened on its
    nodes as the editor host opens them; every report is recorded. */
struct IoPanelFixture : public ::testing::Test
{
    template <typename Node>
    Node* add()
    {
        return dynamic_cast<Node*> (project.addNode (std::make_unique<Node>()));
    }

    template <typename Panel>
    std::unique_ptr<Panel> open (CompositionNode* node, int width = 600)
    {
        auto panel = std::make_unique<Panel> (node);
        panel->project = &project;
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->onStatusMessage = [this] (const juce::String& text) { statusMessages.add (text); };
        panel->setNode (node);
        panel->setSize (width, panel->getPreferredHeight());
        return panel;
    }

    /** A Pattern with one note at beat 1 on channel 1. */
    Pattern* addOneNotePattern (int pitch = 60)
    {
        auto pattern = std::make_unique<Pattern>();
        pattern->clearNotes();
        Note note;
        note.start = 1.0;
        note.duration = 0.25;
        note.pitch = pitch;
        note.velocity = 1.0f;
        note.channel = 1;
        pattern->addNote (note);
        return dynamic_cast<Pattern*> (project.addNode (std::move (pattern)));
    }

    /** Plays for the milliseconds in 1 ms steps. */
    void playFor (int ms)
    {
        for (int i = 0; i < ms; ++i)
            p.advanceMs (1);
    }

    FakeMidiDevices devices; // before the project: its nodes hold devices of it
    ManualClockProject p;
    KalvoProject& project = *p.project;
    juce::StringArray changes, statusMessages;
};

/** Types into a text field as a person does and presses Return. */
inline void typeAndReturn (juce::TextEditor& field, const juce::String& text)
{
    field.selectAll();
    field.insertTextAtCaret (text);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    flushMessages();
}

/** The field loses the keyboard focus, as a click elsewhere does. */
inline void loseFocus (juce::TextEditor& field)
{
    field.focusLost (juce::Component::focusChangedByMouseClick);
    flushMessages();
}

/** Picks a combo box item by id as a person does, with notification. */
inline void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

inline juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i) + (box.isItemEnabled (box.getItemId (i)) ? "" : " (off)"));

    return texts;
}

} // namespace kalvo::test
