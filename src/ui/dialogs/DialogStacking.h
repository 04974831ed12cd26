#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The window a dialog or message shown around the anchor belongs to: the window
    the anchor is in, else the main window (the desktop window whose content is a
    DialogOwner). Null when there is none on the desktop, or it is that window itself. */
juce::Component* findOwnerWindowFor (const juce::Component* anchor, const juce::Component& window);

/** Tells the window system that the window belongs to the owner of its anchor
    (X11: WM_TRANSIENT_FOR), so that a window manager keeps it above that window,
    and raises and minimises the two together. Call it before the window is shown;
    without an owner or a display it does nothing. Message thread. */
void keepInFrontOfOwner (juce::Component& window, const juce::Component* anchor);

/** An alert window without buttons, made by the anchor's look and feel (the default one
    without anchor) as every message box is, so that it stays in front of its owner too. */
juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, juce::Component* anchor);

} // namespace kalvo
