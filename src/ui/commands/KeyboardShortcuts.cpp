/*
 * Holds the table of commands with their default and current keys, and finds the command for a key
 * press. The constructor fills the table; lookups go through keysMatch, which compares normalised
 * key codes and modifiers. Edits, resets and loading change the current keys together with the
 * custom flag and then notify the listeners. saveToXml writes just the custom bindings, and
 * loadFromXml lays them over the defaults.
 */
#include "ui/commands/KeyboardShortcuts.h"

#include "ui/canvas/ListenerCalls.h"

namespace kalvo
{

namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
// commandModifier is Cmd on macOS and the same flag as Ctrl elsewhere, so one table of defaults
// serves both.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int keyboardModifiers = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                                  | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;

// The raw flags also carry mouse buttons; with those masked out, a shortcut still matches while a
// button is held.
int modifierFlags (const juce::KeyPress& key) noexcept { return key.getModifiers().getRawFlags() & keyboardModifiers; }

/** The key's code as the map names keys: upper-case letters folded to lower case, and
    what X11 makes of a US keyboard taken back to the key pressed. With Shift held a
    digit or sign arrives as the shifted sign ('!' for Shift+1), and Ctrl+8 as 0x7f. */
int keyCodeOf (const juce::KeyPress& key) noexcept
{
    const auto code = key.getKeyCode();
    const auto flags = modifierFlags (key);

    if (code >= 'A' && code <= 'Z')
        return code + 32;

    if (code == 0x7f && (flags & juce::ModifierKeys::ctrlModifier) != 0)
        return '8';

    if ((flags & juce::ModifierKeys::shiftModifier) != 0)
    {
        static constexpr const char* shiftedPairs = "`~1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\",<.>/?";
        // Each pair is the plain key followed by its shifted sign, so '+' is found as p[1] and
        // gives '='. The string must keep an even length, or steps of 2 would jump over its
        // terminator.
        for (auto* p = shiftedPairs; *p != 0; p += 2)
            if (p[1] == code)
                return p[0];
    }

    return code;
}

// The text character is left at 0; keysMatch does not compare it, so a key press that carries one
// can still match.
juce::KeyPress makeKey (int code, int modifiers) { return { code, juce::ModifierKeys (modifiers), 0 }; }

bool isDigitOrLetter (int code) noexcept
{
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}
} // namespace

KeyboardShortcuts::KeyboardShortcuts() { registerDefaultCommands(); }

void KeyboardShortcuts::registerDefaultCommands()
{
    struct Default
    {
        const char *id, *name, *group;
        int code, modifiers;
    };

    // Saved bindings name commands by id, so after an id changes here loadFromXml skips a binding
    // saved under the old one.
    static const Default defaults[] = {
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
        { "playStop", "Play / Stop", "Transport", juce::KeyPress::spaceKey, 0 },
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
    };

    for (const auto& d : defaults)
        addCommand (d.id, d.name, d.group, makeKey (d.code, d.modifiers));

    for (int n = 1; n <= 10; ++n)
    {
        // Scene 10 goes on the 0 key, as 10 % 10 is 0; scenes 1 to 9 use their own digit.
        const auto digit = '0' + n % 10;
        addCommand ("recallScene" + juce::String (n), "Recall Scene " + juce::String (n), "Scenes",
                    makeKey (digit, ctrl));
        addCommand ("saveScene" + juce::String (n), "Save Scene " + juce::String (n), "Scenes",
                    makeKey (digit, ctrl | shift));
    }
}

// The given key becomes both the default and the current one. Ids are not checked for duplicates,
// and find returns only the first.
void KeyboardShortcuts::addCommand (const juce::String& id, const juce::String& name, const juce::String& group,
                                    const juce::KeyPress& key)
{
    commands.push_back ({ id, name, group, key, key, false });
}

// A candidate with code 0 is unbound and matches nothing. Ctrl+Shift+1 arriving as '!' still
// matches a binding to '1', because both reduce to '1' and have the same modifiers.
bool KeyboardShortcuts::keysMatch (const juce::KeyPress& candidate, const juce::KeyPress& key) noexcept
{
    return candidate.getKeyCode() != 0 && keyCodeOf (candidate) == keyCodeOf (key)
           && modifierFlags (candidate) == modifierFlags (key);
}

bool KeyboardShortcuts::isDefaultBinding (const Command& c) noexcept
{
    // keysMatch refuses an unbound candidate, so unbound keys are compared by code here: two
    // unbound keys count as equal, an unbound and a bound one do not.
    if (c.currentKey.getKeyCode() == 0 || c.defaultKey.getKeyCode() == 0)
        return c.currentKey.getKeyCode() == c.defaultKey.getKeyCode();

    return keysMatch (c.defaultKey, c.currentKey);
}

juce::String KeyboardShortcuts::getCommandForKeyPress (const juce::KeyPress& key) const
{
    if (key.getKeyCode() == 0)
        return {};

    const auto plain = modifierFlags (key) == 0;

    // With qwertyMode on, plain letters and digits run no command: 'c' alone does not reach
    // connectNode, while Ctrl+C still finds copy.
    if (qwertyMode && plain && isDigitOrLetter (key.getKeyCode()))
        return {};

    // When two commands share a key, the one registered first wins.
    for (const auto& c : commands)
        if (keysMatch (c.currentKey, key))
            return c.id;

    return {};
}

// Ignores qwertyMode, unlike getCommandForKeyPress, and passes over excludedId, so a command being
// rebound does not clash with its own key.
juce::String KeyboardShortcuts::findCommandForKey (const juce::KeyPress& key, const juce::String& excludedId) const
{
    if (key.getKeyCode() == 0)
        return {};

    for (const auto& c : commands)
        if (c.id != excludedId && keysMatch (c.currentKey, key))
            return c.id;

    return {};
}

// Groups come in the order in which their first commands were registered.
juce::StringArray KeyboardShortcuts::getGroupNames() const
{
    juce::StringArray names;

    for (const auto& c : commands)
        names.addIfNotAlreadyThere (c.group);

    return names;
}

// Returns copies, so changing them leaves the bindings as they are.
std::vector<KeyboardShortcuts::Command> KeyboardShortcuts::getCommandsInGroup (const juce::String& group) const
{
    std::vector<Command> result;

    for (const auto& c : commands)
        if (c.group == group)
            result.push_back (c);

    return result;
}

KeyboardShortcuts::Command* KeyboardShortcuts::find (const juce::String& id)
{
    for (auto& c : commands)
        if (c.id == id)
            return &c;

    return nullptr;
}

const KeyboardShortcuts::Command* KeyboardShortcuts::find (const juce::String& id) const
{
    return const_cast<KeyboardShortcuts*> (this)->find (id);
}

juce::KeyPress KeyboardShortcuts::getKeyForCommand (const juce::String& id) const
{
    const auto* c = find (id);
    return c != nullptr ? c->currentKey : juce::KeyPress();
}

juce::String KeyboardShortcuts::getKeyDescriptionForCommand (const juce::String& id) const
{
    const auto key = getKeyForCommand (id);
    return key.getKeyCode() != 0 ? key.getTextDescription() : juce::String();
}

// Other commands bound to the same key keep it; findCommandForKey tells whether there is one. An
// unknown id changes nothing and notifies no one.
void KeyboardShortcuts::setKeyForCommand (const juce::String& id, const juce::KeyPress& key)
{
    auto* c = find (id);

    if (c == nullptr)
        return;

    c->currentKey = key.getKeyCode() != 0 ? key : juce::KeyPress();
    // Derived from the keys, so choosing the default key by hand clears the flag and saveToXml
    // leaves the command out.
    c->custom = ! isDefaultBinding (*c);
    notify();
}

void KeyboardShortcuts::resetCommand (const juce::String& id)
{
    auto* c = find (id);

    if (c == nullptr)
        return;

    c->currentKey = c->defaultKey;
    c->custom = false;
    notify();
}

// Sends one notification after the loop, not one per command.
void KeyboardShortcuts::resetAllCommands()
{
    for (auto& c : commands)
    {
        c.currentKey = c.defaultKey;
        c.custom = false;
    }

    notify();
}

bool KeyboardShortcuts::hasCustomBindings() const
{
    return std::any_of (commands.begin(), commands.end(), [] (const Command& c) { return c.custom; });
}

// With no custom bindings the element comes back without children, and loading it restores the
// defaults.
std::unique_ptr<juce::XmlElement> KeyboardShortcuts::saveToXml() const
{
    auto element = std::make_unique<juce::XmlElement> (xmlTag);

    for (const auto& c : commands)
    {
        if (! c.custom)
            continue;

        auto* binding = element->createNewChildElement (bindingTag);
        binding->setAttribute ("command", c.id);

        if (c.currentKey.getKeyCode() != 0)
        {
            binding->setAttribute ("keyCode", c.currentKey.getKeyCode());
            binding->setAttribute ("modifiers", c.currentKey.getModifiers().getRawFlags());
        }
        else
        {
            // Written out because loadFromXml takes a missing or zero keyCode as no usable binding
            // and keeps the default.
            binding->setAttribute ("unbound", 1);
        }
    }

    return element;
}

// A null element leaves the current bindings in place and sends no notification.
void KeyboardShortcuts::loadFromXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // The element names only custom commands, so the rest must go back to their defaults first, or
    // earlier edits would survive the load.
    for (auto& c : commands)
    {
        c.currentKey = c.defaultKey;
        c.custom = false;
    }

    for (auto* binding : element->getChildWithTagNameIterator (bindingTag))
    {
        auto* c = find (binding->getStringAttribute ("command"));

        if (c == nullptr)
            continue;

        if (binding->getBoolAttribute ("unbound"))
        {
            c->currentKey = {};
            c->custom = true;
            continue;
        }

        const auto code = binding->getIntAttribute ("keyCode");

        if (code == 0)
            continue;

        c->currentKey = makeKey (code, binding->getIntAttribute ("modifiers") & keyboardModifiers);
        // A stored key that equals the default is not marked custom, so the next save drops it.
        c->custom = ! keysMatch (c->defaultKey, c->currentKey);
    }

    notify();
}

void KeyboardShortcuts::notify()
{
    callListeners (listeners, [] (Listener& l) { l.shortcutsChanged(); });
}

} // namespace kalvo
