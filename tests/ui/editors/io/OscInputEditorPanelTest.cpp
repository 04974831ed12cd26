/*
 * Checks the note address of the OSC input panel from the text field to the node's message filter.
 * An address entered with Return is stored, a bad one entered by leaving the field is refused and
 * the stored text comes back. Messages are then handed straight to the node, so no OSC service is
 * needed.
 */
#include "ui/editors/io/OscInputEditorPanel.h"

#include "composition/io/OscInputNode.h"
#include "editors/io/IoPanelFixture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using OscInputPanel = IoPanelFixture;

TEST_F (OscInputPanel, NotesOnTheTypedAddressReachTheNodeAndABadAddressIsRefused)
{
    auto* in = add<OscInputNode>();
    juce::StringArray notes;
    auto panel = open<OscInputEditorPanel> (in);
    in->noteCallback = [&] (OscInputNode&, int note, float, bool on)
    { notes.add ((on ? "on " : "off ") + juce::String (note)); };
    EXPECT_EQ (panel->getNoteAddressField().getText(), "/note");
    EXPECT_EQ (panel->getStatusLabel().getText(), "Receives OSC notes from enabled OSC service");

    auto& field = panel->getNoteAddressField();
    typeAndReturn (field, "/pad/hit");
    EXPECT_EQ (in->noteAddress, "/pad/hit");

    // No leading slash and a space inside. Leaving the field has to run the same check as Return.
    field.selectAll();
    field.insertTextAtCaret ("pad hit");
    loseFocus (field);
    EXPECT_EQ (in->noteAddress, "/pad/hit");
    EXPECT_EQ (field.getText(), "/pad/hit");
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    EXPECT_EQ (statusMessages.size(), 1);

    // The node's first address no longer matches after the edit, so note 60 is dropped and only 62
    // is reported.
    in->oscNoteReceived ("/note", 60, 1.0f, true);
    in->oscNoteReceived ("/pad/hit", 62, 1.0f, true);
    EXPECT_EQ (notes, juce::StringArray ("on 62"));
}
} // namespace
