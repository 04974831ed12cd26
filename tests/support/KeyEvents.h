#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::test
{

namespace detail
{
/** The character a US keyboard gives for a key with Shift held. */
inline juce::juce_wchar shiftedOnUsKeyboard (juce::juce_wchar c) noexcept
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';

    static constexpr const char* pairs = "`~1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\",<.>/?";
    for (auto* p = pairs; *p != 0; p += 2)
        if (p[0] == c)
            return (juce::juce_wchar) p[1];
    return c;
}

/** What X11's key lookup makes of a character with Control held. */
inline juce::juce_wchar withControl (juce::juce_wchar c) noexcept
{
    if ((c >= '@' && c < 0x7f) || c == ' ')
        return c & 0x1f;
    if (c == '2')
        return 0;
    if (c >= '3' && c <= '7')
        return c - ('3' - 0x1b);
    if (c == '8')
        return 0x7f;
    if (c == '/')
        return '_' & 0x1f;
    return c;
}
} // namespace detail

/** A key press as JUCE's X11 peer hands it to a component: the key code it
    derives and the text character the X server looks up. With Control held a
    letter arrives with its control code as the text character (Ctrl+A: 'a' and
    0x01, Ctrl+Shift+V: 'V' and 0x16); with Shift a digit or sign arrives as the
    shifted sign ('!' for Shift+1); Ctrl+8 arrives as 0x7f.

    key is a key of a US keyboard: its unshifted character ('a', '1', '=', ' ')
    or a KeyPress code (KeyPress::returnKey, leftKey, deleteKey, F1Key ...). Only
    Shift, Ctrl and Alt of the modifiers are kept. */
inline juce::KeyPress x11Key (int key, juce::ModifierKeys modifiers = {})
{
    const auto mods = juce::ModifierKeys (
        modifiers.getRawFlags()
        & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    const auto ctrl = mods.isCtrlDown(), shift = mods.isShiftDown();

    // Keys without a character of their own, and those X11 passes on as control characters.
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::escapeKey || key == juce::KeyPress::backspaceKey)
        return { key, mods, (juce::juce_wchar) key };
    if (key == juce::KeyPress::tabKey)
        return { key, mods, shift ? (juce::juce_wchar) 0 : (juce::juce_wchar) '\t' };
    if (key == juce::KeyPress::deleteKey)
        return { key, mods, (juce::juce_wchar) 0x7f };
    if (key < 0x20 || key >= 0x7f)
        return { key, mods, 0 };

    auto base = (juce::juce_wchar) key;
    if (base >= 'A' && base <= 'Z')
        base = base - 'A' + 'a';
    const auto symbol = shift ? detail::shiftedOnUsKeyboard (base) : base;
    const auto text = ctrl ? detail::withControl (symbol) : symbol;
    // The peer takes the key code from the text unless that is a control character.
    const auto code = text < 0x20 ? (int) symbol : (int) text;
    return { code, mods, text };
}

/** Presses a key through the window's peer as X11 delivers it: the modifiers
    held, then the key press (focused component first, then its parents and
    key listeners); the modifiers are put back afterwards. */
inline bool pressX11Key (juce::ComponentPeer& peer, int key, juce::ModifierKeys modifiers = {})
{
    const auto before = juce::ModifierKeys::currentModifiers;
    const auto press = x11Key (key, modifiers);
    juce::ModifierKeys::currentModifiers =
        before.withoutFlags (juce::ModifierKeys::allKeyboardModifiers).withFlags (press.getModifiers().getRawFlags());
    const auto used = peer.handleKeyPress (press);
    juce::ModifierKeys::currentModifiers = before;
    return used;
}

} // namespace kalvo::test
