/*
 * Checks the table of commands and their keys: the defaults, the lookup from a key press to a
 * command id, rebinding, conflicts, and the XML that keeps custom bindings. Lookups return a
 * command id, or an empty string when nothing matches. A binding counts as custom only while it
 * differs from the default, and only custom ones are written out, so reading a document first
 * means going back to the defaults for whatever it doesn't name. Listeners are told once per
 * accepted change, however many commands that change touches, and the tests follow this with a
 * running call count.
 */
#include "ui/commands/KeyboardShortcuts.h"

#include "support/KeyEvents.h"

#include <gtest/gtest.h>

namespace kalvo::test
{
namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
// JUCE's command modifier is Ctrl on Windows and Linux, where its raw flag is 2, and Cmd on macOS.
// The XML in the tests below spells it as 2.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// The last value is the typed character. It is left at 0, so these presses carry only a key code
// and modifiers; the x11Key helper is used where the typed form matters.
juce::KeyPress key (int code, int modifiers = 0) { return { code, juce::ModifierKeys (modifiers), 0 }; }

// Counts notifications. The tests declare it after the shortcuts it listens to, so it is destroyed
// first and has to be removed before the test ends.
struct CountingListener : KeyboardShortcuts::Listener
{
    void shortcutsChanged() override { ++calls; }
    int calls = 0;
};

std::unique_ptr<juce::XmlElement> parse (const char* text) { return juce::parseXML (juce::String (text)); }
} // namespace

TEST (KeyboardShortcuts, EveryCommandHasItsDefaultKeyAndGroupInTableOrder)
{
    struct Case
    {
        const char *id, *name, *group;
        int code, modifiers;
    };

    // The rows give the expected order as well as the contents. Letters are registered in lower
    // case even where Shift is part of the key, and scene 10 takes the 0 key.
    const Case cases[] = {
        { "newProject", "New Project", "File", 'n', ctrl },
        { "openProject", "Open...", "File", 'o', ctrl },
        { "saveProject", "Save", "File", 's', ctrl },
        { "saveProjectAs", "Save As...", "File", 's', ctrl | shift },
        { "exportAudio", "Export Audio...", "File", 'e', ctrl },
        { "audioSettings", "Audio Settings", "File", ',', ctrl },
        { "midiSettings", "MIDI Settings", "File", '.', ctrl },
        { "quit", "Quit Kalvo", "File", 'q', ctrl },
        { "undo", "Undo", "Edit", 'z', ctrl },
        { "redo", "Redo", "Edit", 'z', ctrl | shift },
        { "copy", "Copy", "Edit", 'c', ctrl },
        { "cut", "Cut", "Edit", 'x', ctrl },
        { "paste", "Paste", "Edit", 'v', ctrl },
        { "deleteNode", "Delete", "Edit", juce::KeyPress::deleteKey, 0 },
        { "groupNodes", "Group Selection", "Edit", 'g', ctrl },
        { "ungroupNode", "Ungroup", "Edit", 'g', ctrl | shift },
        { "playStop", "Play / Stop", "Transport", ' ', 0 },
        { "panic", "Panic", "Transport", juce::KeyPress::endKey, 0 },
        { "zoomIn", "Zoom In", "View", '=', ctrl },
        { "zoomOut", "Zoom Out", "View", '-', ctrl },
        { "zoomToFit", "Fit to Window", "View", 'f', ctrl },
        { "toggleModPanel", "Modulation Matrix", "View", 'm', ctrl | shift },
        { "toggleMixer", "Mixer", "View", 'n', ctrl | shift },
        { "togglePresets", "Presets", "View", 'p', ctrl | shift },
        { "toggleTooltips", "Tooltips", "View", 't', ctrl | shift },
        { "showDocs", "Documentation", "View", juce::KeyPress::F1Key, 0 },
        { "togglePerformance", "Performance View", "View", juce::KeyPress::F11Key, 0 },
        { "toggleArrangement", "Arrangement View", "View", juce::KeyPress::F10Key, 0 },
        { "showNodePalette", "Add Node", "Canvas", 'a', ctrl | shift },
        { "findGraphNode", "Find Node", "Canvas", 'f', ctrl | shift },
        { "exitGroupView", "Exit Group View", "Canvas", juce::KeyPress::escapeKey, 0 },
        { "resetView", "Reset View", "Canvas", juce::KeyPress::homeKey, 0 },
        { "toggleMinimap", "Toggle Minimap", "Canvas", juce::KeyPress::tabKey, 0 },
        { "toggleQwerty", "QWERTY Keyboard", "Canvas", 'k', ctrl },
        { "connectNode", "Connect Selected Node", "Canvas", 'c', 0 },
        { "disconnectNode", "Disconnect Selected Node", "Canvas", 'd', 0 },
        { "recallScene1", "Recall Scene 1", "Scenes", '1', ctrl },
        { "saveScene1", "Save Scene 1", "Scenes", '1', ctrl | shift },
        { "recallScene2", "Recall Scene 2", "Scenes", '2', ctrl },
        { "saveScene2", "Save Scene 2", "Scenes", '2', ctrl | shift },
        { "recallScene3", "Recall Scene 3", "Scenes", '3', ctrl },
        { "saveScene3", "Save Scene 3", "Scenes", '3', ctrl | shift },
        { "recallScene4", "Recall Scene 4", "Scenes", '4', ctrl },
        { "saveScene4", "Save Scene 4", "Scenes", '4', ctrl | shift },
        { "recallScene5", "Recall Scene 5", "Scenes", '5', ctrl },
        { "saveScene5", "Save Scene 5", "Scenes", '5', ctrl | shift },
        { "recallScene6", "Recall Scene 6", "Scenes", '6', ctrl },
        { "saveScene6", "Save Scene 6", "Scenes", '6', ctrl | shift },
        { "recallScene7", "Recall Scene 7", "Scenes", '7', ctrl },
        { "saveScene7", "Save Scene 7", "Scenes", '7', ctrl | shift },
        { "recallScene8", "Recall Scene 8", "Scenes", '8', ctrl },
        { "saveScene8", "Save Scene 8", "Scenes", '8', ctrl | shift },
        { "recallScene9", "Recall Scene 9", "Scenes", '9', ctrl },
        { "saveScene9", "Save Scene 9", "Scenes", '9', ctrl | shift },
        { "recallScene10", "Recall Scene 10", "Scenes", '0', ctrl },
        { "saveScene10", "Save Scene 10", "Scenes", '0', ctrl | shift },
    };

    KeyboardShortcuts shortcuts;
    const auto& commands = shortcuts.getCommands();
    // The loop indexes the cases by the number of commands, so a different size has to stop the
    // test here.
    ASSERT_EQ (commands.size(), std::size (cases));

    for (size_t i = 0; i < commands.size(); ++i)
    {
        SCOPED_TRACE (cases[i].id);
        const auto& c = commands[i];
        EXPECT_EQ (c.id, cases[i].id);
        EXPECT_EQ (c.name, cases[i].name);
        EXPECT_EQ (c.group, cases[i].group);
        EXPECT_EQ (c.defaultKey.getKeyCode(), cases[i].code);
        // Raw flags are compared, so a modifier too many fails as surely as a missing one.
        EXPECT_EQ (c.defaultKey.getModifiers().getRawFlags(), cases[i].modifiers);
        EXPECT_FALSE (c.custom);
        // Every default key finds its own command: no two defaults collide.
        EXPECT_EQ (shortcuts.getCommandForKeyPress (key (cases[i].code, cases[i].modifiers)), cases[i].id);
    }

    // Groups are listed in the order in which the table first mentions them.
    EXPECT_EQ (shortcuts.getGroupNames(),
               juce::StringArray ({ "File", "Edit", "Transport", "View", "Canvas", "Scenes" }));
    EXPECT_EQ (shortcuts.getCommandsInGroup ("Transport").size(), 2u);
    // Within a group the table order holds too: playStop comes first, panic second.
    EXPECT_EQ (shortcuts.getCommandsInGroup ("Transport")[1].id, "panic");
}

TEST (KeyboardShortcuts, KeyPressesFindTheirCommandWithExactModifiersAndFoldedLetters)
{
    struct Case
    {
        int code, modifiers;
        // When set, unmodified letters and digits must find nothing. Space, Tab and combinations
        // with Ctrl keep their commands.
        bool qwerty;
        const char* expected;
    };

    // 'c' and 'C' both find connectNode, but Ctrl+Alt+Z doesn't find undo. Folding covers letters
    // only, so '<' isn't taken for the ',' it shares a key with on many keyboards. Key code 0
    // finds nothing even with a modifier.
    const Case cases[] = {
        { 'N', ctrl | shift, false, "toggleMixer" }, // upper-case N finds the lower-case registration
        { 'n', ctrl | shift, false, "toggleMixer" },
        { 'N', ctrl, false, "newProject" },
        { 'z', ctrl | alt, false, "" }, // an extra modifier is another key
        { 'z', 0, false, "" },
        { 'c', 0, false, "connectNode" },
        { 'C', 0, false, "connectNode" },
        { ',', ctrl, false, "audioSettings" },
        { '<', ctrl, false, "" }, // no folding beyond A..Z
        { 0, ctrl, false, "" },
        // QWERTY mode: plain letters and digits go to the note keyboard, the rest still works
        { 'c', 0, true, "" },
        { 'D', 0, true, "" },
        { '1', 0, true, "" },
        { 'c', ctrl, true, "copy" },
        { ' ', 0, true, "playStop" },
        { juce::KeyPress::tabKey, 0, true, "toggleMinimap" },
        { '1', ctrl, true, "recallScene1" },
    };

    KeyboardShortcuts shortcuts;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::formatted ("code %d mods %d qwerty %d", c.code, c.modifiers, (int) c.qwerty));
        // One object serves all the cases, so the mode is set for each of them, off as well as on.
        shortcuts.setQwertyMode (c.qwerty);
        EXPECT_EQ (shortcuts.getCommandForKeyPress (key (c.code, c.modifiers)), c.expected);
    }
}

// X11 names a key by what it types: Ctrl+Shift+1 comes as '!', Ctrl+8 as 0x7f.
TEST (KeyboardShortcuts, KeysAsX11DeliversThemFindTheCommandsOfTheKeysPressed)
{
    KeyboardShortcuts shortcuts;

    for (int n = 1; n <= 10; ++n)
    {
        // The remainder turns scene 10 into the digit 0, while 1 to 9 stay as they are.
        const auto digit = '0' + n % 10;
        SCOPED_TRACE (n);
        // x11Key is given the key that is pressed and the modifiers held. The lookup has to get
        // back to the digit from what X11 reports for them, both with Shift and without.
        EXPECT_EQ (shortcuts.getCommandForKeyPress (x11Key (digit, ctrl)), "recallScene" + juce::String (n));
        EXPECT_EQ (shortcuts.getCommandForKeyPress (x11Key (digit, ctrl | shift)), "saveScene" + juce::String (n));
    }

    struct Case
    {
        int key, modifiers;
        const char* expected;
    };
    // Shifted digits lead back to their digit, but shifted punctuation doesn't: Ctrl+= zooms in,
    // while Ctrl+Shift+= finds nothing. Shifted letters still work, as redo shows.
    const Case cases[] = {
        { 'z', ctrl | shift, "redo" },
        { '=', ctrl, "zoomIn" },
        { '=', ctrl | shift, "" }, // '+' is not Ctrl+=
        { '-', ctrl | shift, "" },
        { ',', ctrl, "audioSettings" },
        { ',', ctrl | shift, "" }, // '<'
        { juce::KeyPress::deleteKey, 0, "deleteNode" },
        { '8', 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::formatted ("key %d mods %d", c.key, c.modifiers));
        EXPECT_EQ (shortcuts.getCommandForKeyPress (x11Key (c.key, c.modifiers)), c.expected);
    }

    // A key bound in the shortcut editor is the key as it came, and it is found again so.
    shortcuts.setKeyForCommand ("panic", x11Key ('3', ctrl | shift | alt));
    EXPECT_EQ (shortcuts.getCommandForKeyPress (x11Key ('3', ctrl | shift | alt)), "panic");
    // The extra Alt makes the binding above a different key, so Ctrl+Shift+3 still belongs to
    // scene 3.
    EXPECT_EQ (shortcuts.findCommandForKey (x11Key ('3', ctrl | shift), {}), "saveScene3");
}

TEST (KeyboardShortcuts, RebindingMarksOnlyRealChangesAsCustomAndNotifies)
{
    KeyboardShortcuts shortcuts;
    CountingListener listener;
    shortcuts.addListener (&listener);

    // Upper-case Z folds to the default 'z', so the binding isn't custom, yet the listener is
    // still told about the call.
    shortcuts.setKeyForCommand ("undo", key ('Z', ctrl));
    EXPECT_FALSE (shortcuts.hasCustomBindings());
    EXPECT_EQ (listener.calls, 1);

    shortcuts.setKeyForCommand ("undo", key ('y', ctrl));
    EXPECT_TRUE (shortcuts.hasCustomBindings());
    EXPECT_EQ (shortcuts.getCommandForKeyPress (key ('y', ctrl)), "undo");
    // A command has one key at a time: binding Ctrl+Y releases Ctrl+Z.
    EXPECT_EQ (shortcuts.getCommandForKeyPress (key ('z', ctrl)), "");
    EXPECT_EQ (shortcuts.getKeyDescriptionForCommand ("undo"), key ('y', ctrl).getTextDescription());

    // An unknown id is ignored: nothing is bound and nobody is told, so the count stays at 2.
    // Asking for its key gives an empty one with code 0.
    shortcuts.setKeyForCommand ("noSuchCommand", key ('q', ctrl));
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (shortcuts.getKeyForCommand ("noSuchCommand").getKeyCode(), 0);
    EXPECT_EQ (shortcuts.getKeyDescriptionForCommand ("noSuchCommand"), "");
    // oscSettings isn't in the command table, so it is answered like any unknown id.
    EXPECT_EQ (shortcuts.getKeyDescriptionForCommand ("oscSettings"), "");

    // An empty key unbinds the command. That differs from the default, so it counts as a custom
    // binding.
    shortcuts.setKeyForCommand ("panic", {});
    EXPECT_EQ (shortcuts.getKeyDescriptionForCommand ("panic"), "");
    EXPECT_EQ (shortcuts.getCommandForKeyPress (key (juce::KeyPress::endKey)), "");

    shortcuts.resetCommand ("undo");
    EXPECT_EQ (shortcuts.getCommandForKeyPress (key ('z', ctrl)), "undo");
    EXPECT_TRUE (shortcuts.hasCustomBindings()); // panic is still unbound
    // The third call came from unbinding panic and the fourth from resetting undo; the lookups in
    // between add nothing.
    EXPECT_EQ (listener.calls, 4);

    shortcuts.resetAllCommands();
    EXPECT_FALSE (shortcuts.hasCustomBindings());
    EXPECT_EQ (shortcuts.getCommandForKeyPress (key (juce::KeyPress::endKey)), "panic");
    // Resetting the whole table sends one notification, not one for each command.
    EXPECT_EQ (listener.calls, 5);
    shortcuts.removeListener (&listener);
}

TEST (KeyboardShortcuts, TheEarlierCommandWinsAConflictAndEachReportsTheOther)
{
    KeyboardShortcuts shortcuts;
    // A key that is already taken is accepted, so both commands now hold Delete. The lookup picks
    // deleteNode because it stands before panic in the table.
    shortcuts.setKeyForCommand ("panic", key (juce::KeyPress::deleteKey));

    EXPECT_EQ (shortcuts.getCommandForKeyPress (key (juce::KeyPress::deleteKey)), "deleteNode");
    // The second argument names a command to leave out of the search. Each side of the conflict
    // therefore gets the other, and an empty id leaves out nobody.
    EXPECT_EQ (shortcuts.findCommandForKey (key (juce::KeyPress::deleteKey), "deleteNode"), "panic");
    EXPECT_EQ (shortcuts.findCommandForKey (key (juce::KeyPress::deleteKey), "panic"), "deleteNode");
    EXPECT_EQ (shortcuts.findCommandForKey (key ('q', ctrl | alt), {}), "");
    // An empty key matches no command at all.
    EXPECT_EQ (shortcuts.findCommandForKey ({}, {}), "");
}

TEST (KeyboardShortcuts, OnlyCustomBindingsAreWrittenAndReadBack)
{
    KeyboardShortcuts shortcuts;
    // With only defaults in place there is still a root element, but it has no children.
    EXPECT_EQ (shortcuts.saveToXml()->getNumChildElements(), 0);

    shortcuts.setKeyForCommand ("undo", key ('y', ctrl));
    shortcuts.setKeyForCommand ("panic", {});
    shortcuts.setKeyForCommand ("copy", key ('c', ctrl)); // the default again

    const auto xml = shortcuts.saveToXml();
    EXPECT_TRUE (xml->hasTagName ("KeyboardShortcuts"));
    EXPECT_EQ (xml->getNumAttributes(), 0);
    // Three commands were set, but copy got its own default back, so only undo and panic are
    // written. The children are dereferenced below, hence ASSERT.
    ASSERT_EQ (xml->getNumChildElements(), 2);

    const auto* undo = xml->getChildElement (0);
    EXPECT_TRUE (undo->hasTagName ("Binding"));
    EXPECT_EQ (undo->getStringAttribute ("command"), "undo");
    EXPECT_EQ (undo->getIntAttribute ("keyCode"), 'y');
    EXPECT_EQ (undo->getIntAttribute ("modifiers"), 2);
    // The two forms exclude each other: a bound command is written with its key code and
    // modifiers, an unbound one with only the "unbound" mark.
    EXPECT_FALSE (undo->hasAttribute ("unbound"));

    const auto* panic = xml->getChildElement (1);
    EXPECT_EQ (panic->getStringAttribute ("command"), "panic");
    EXPECT_EQ (panic->getStringAttribute ("unbound"), "1");
    EXPECT_FALSE (panic->hasAttribute ("keyCode"));
    EXPECT_FALSE (panic->hasAttribute ("modifiers"));

    // Through text, as the preferences file holds it.
    const auto reread = juce::parseXML (xml->toString());
    KeyboardShortcuts loaded;
    CountingListener listener;
    loaded.addListener (&listener);
    // This is the first of the two calls counted below. The listener was added before it.
    loaded.setKeyForCommand ("cut", key ('q', ctrl)); // not in the file: back to its default
    loaded.loadFromXml (reread.get());

    // Loading changes undo, panic and cut but sends a single notification, which with the one for
    // binding cut makes 2.
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (loaded.getCommandForKeyPress (key ('y', ctrl)), "undo");
    EXPECT_EQ (loaded.getKeyForCommand ("panic").getKeyCode(), 0);
    EXPECT_EQ (loaded.getCommandForKeyPress (key ('x', ctrl)), "cut");
    // Writing the loaded bindings gives the same text, so a round trip neither loses nor adds
    // anything.
    EXPECT_EQ (loaded.saveToXml()->toString(), xml->toString());
    loaded.removeListener (&listener);
}

TEST (KeyboardShortcuts, ReadingSkipsBindingsThatNameNothingAndResetsTheRest)
{
    struct Case
    {
        const char* xml;
        const char* command;
        int expectedCode, expectedModifiers;
        bool expectCustom;
    };

    // Code 113 is 'q' and 90 is 'Z'. A binding with an unknown command, with key code 0 or with no
    // key code is skipped, as is an element with another tag, and the default stays. The "unbound"
    // mark is read as a boolean: " yes" counts as true despite the space, while "0" is false, so
    // the key code beside it is used. Missing modifiers mean none.
    const Case cases[] = {
        { "<KeyboardShortcuts><Binding command=\"nothing\" keyCode=\"113\" modifiers=\"2\"/></KeyboardShortcuts>",
          "undo", 'z', ctrl, false },
        { "<KeyboardShortcuts><Binding command=\"undo\" keyCode=\"0\" modifiers=\"2\"/></KeyboardShortcuts>", "undo",
          'z', ctrl, false },
        { "<KeyboardShortcuts><Binding command=\"undo\"/></KeyboardShortcuts>", "undo", 'z', ctrl, false },
        { "<KeyboardShortcuts/>", "cut", 'x', ctrl, false },
        { "<KeyboardShortcuts><Other command=\"undo\" keyCode=\"113\"/></KeyboardShortcuts>", "undo", 'z', ctrl,
          false },
        { "<KeyboardShortcuts><Binding command=\"panic\" unbound=\" yes\"/></KeyboardShortcuts>", "panic", 0, 0, true },
        { "<KeyboardShortcuts><Binding command=\"panic\" unbound=\"0\" keyCode=\"113\"/></KeyboardShortcuts>", "panic",
          'q', 0, true },
        // Upper case of the default letter is the default: not custom.
        { "<KeyboardShortcuts><Binding command=\"undo\" keyCode=\"90\" modifiers=\"2\"/></KeyboardShortcuts>", "undo",
          'Z', ctrl, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        KeyboardShortcuts shortcuts;
        // None of the documents names cut, so loading has to put it back to its default. If this
        // binding survived, the cases that expect no custom bindings would fail.
        shortcuts.setKeyForCommand ("cut", key ('q', ctrl | alt));
        const auto xml = parse (c.xml);
        shortcuts.loadFromXml (xml.get());

        const auto current = shortcuts.getKeyForCommand (c.command);
        // The code is kept as it was read: 'Z' comes back as 'Z' even though it equals the default
        // when compared.
        EXPECT_EQ (current.getKeyCode(), c.expectedCode);
        EXPECT_EQ (current.getModifiers().getRawFlags(), c.expectedModifiers);
        EXPECT_EQ (shortcuts.hasCustomBindings(), c.expectCustom);
    }
}

TEST (KeyboardShortcuts, ReadingNoElementChangesNothingAndTellsNobody)
{
    KeyboardShortcuts shortcuts;
    CountingListener listener;
    shortcuts.setKeyForCommand ("undo", key ('y', ctrl));
    // Added after the rebinding, so the count starts from 0 at the load.
    shortcuts.addListener (&listener);

    // A missing element isn't the same as an empty one: an empty KeyboardShortcuts element resets
    // the bindings, while null leaves them as they are.
    shortcuts.loadFromXml (nullptr);

    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (shortcuts.getCommandForKeyPress (key ('y', ctrl)), "undo");
    shortcuts.removeListener (&listener);
}

} // namespace kalvo::test
