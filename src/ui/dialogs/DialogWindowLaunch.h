#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kalvo
{

/** How the application's dialog windows open: the window owns the content at its
    size, uses the native title bar, has the given background, is centred on the
    calling component and scaled to its UI scale, is modal without blocking the
    caller and is deleted when dismissed, and the first DialogOwner among the caller
    and its parents adopts it (none: it opens unowned). Returns the window.
    Message thread. */
juce::DialogWindow* openDialogWindow (juce::Component* caller, std::unique_ptr<juce::Component> content,
                                      const juce::String& title, juce::Colour background, bool escapeCloses = true,
                                      bool resizable = false);

} // namespace kalvo
