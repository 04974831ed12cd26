#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kalvo
{

/** The application's shortcut map: a fixed table of named commands in groups
    ("File", "Edit", "Transport", "View", "Canvas", "Scenes"), each with a
    default key and a current key the user may change, remove or reset.

    Keys match when their codes are equal after folding A..Z to lower case and
    their keyboard modifier flags are equal; keys come as X11 delivers them from a
    US keyboard (Ctrl+Shift+1 as '!', Ctrl+8 as 0x7f) and count as the key pressed. In QWERTY mode, plain digits and
    letters give no command, so they reach the note keyboard.

    Changed bindings are stored as a "KeyboardShortcuts" element of "Binding"
    children (only the custom ones). Message thread only. */
class KeyboardShortcuts
{
public:
    struct Command
    {
        juce::String id, name, group;
        juce::KeyPress defaultKey, currentKey;
        bool custom = false;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** After every change of bindings. */
        virtual void shortcutsChanged() = 0;
    };

    static constexpr const char* xmlTag = "KeyboardShortcuts";
    static constexpr const char* bindingTag = "Binding";

    KeyboardShortcuts();

    /** Appends a command whose default and current key are key. */
    void addCommand (const juce::String& id, const juce::String& name, const juce::String& group,
                     const juce::KeyPress& key);

    /** The command a key press means, or an empty string. */
    juce::String getCommandForKeyPress (const juce::KeyPress& key) const;
    /** Another command bound to the key (not excluded), or an empty string. */
    juce::String findCommandForKey (const juce::KeyPress& key, const juce::String& excludedId) const;

    juce::StringArray getGroupNames() const;
    std::vector<Command> getCommandsInGroup (const juce::String& group) const;
    const std::vector<Command>& getCommands() const noexcept { return commands; }

    /** The current key; an empty key for an unknown id. */
    juce::KeyPress getKeyForCommand (const juce::String& id) const;
    /** The current key's text, empty when unbound or unknown. */
    juce::String getKeyDescriptionForCommand (const juce::String& id) const;

    /** A key with code 0 unbinds the command. An unknown id changes nothing. */
    void setKeyForCommand (const juce::String& id, const juce::KeyPress& key);
    void resetCommand (const juce::String& id);
    void resetAllCommands();
    bool hasCustomBindings() const;

    /** A new element holding the custom bindings, owned by the caller. */
    std::unique_ptr<juce::XmlElement> saveToXml() const;
    /** Resets every command, then applies the element's bindings; null does nothing. */
    void loadFromXml (const juce::XmlElement* element);

    void setQwertyMode (bool on) noexcept { qwertyMode = on; }
    bool isQwertyMode() const noexcept { return qwertyMode; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Codes equal after folding A..Z and taking X11's shifted signs and Ctrl+8 (0x7f) back
        to the key of a US keyboard, candidate code not 0, modifier flags equal. */
    static bool keysMatch (const juce::KeyPress& candidate, const juce::KeyPress& key) noexcept;

private:
    void registerDefaultCommands();
    Command* find (const juce::String& id);
    const Command* find (const juce::String& id) const;
    static bool isDefaultBinding (const Command&) noexcept;
    void notify();

    bool qwertyMode = false;
    std::vector<Command> commands;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardShortcuts)
};

} // namespace kalvo
