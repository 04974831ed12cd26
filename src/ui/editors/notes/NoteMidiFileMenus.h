#pragma once

#include "ui/FileDialogs.h"
#include "ui/editors/pattern/PatternMidiFiles.h"
#include "ui/look/PopupOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The MIDI-file gestures the note panels share: the Load/Save menu at the MIDI
    button, the open dialog, the dropped-file choice and the import failure
    message. A panel offers showMidiImportDialog, showSaveMidiDialog and
    importMidiFile (const juce::File&); callbacks reach it through a safe pointer,
    so a panel gone meanwhile is left alone. Message thread. */
namespace NoteMidiFileMenus
{
/** The MIDI button's accessible title and tooltip. */
inline constexpr const char* buttonTitle = "MIDI menu";
inline constexpr const char* buttonTooltip =
    "Click for the MIDI menu; drag to a DAW or the file manager to export the clip";

template <typename Panel>
void showLoadSaveMenu (Panel& panel, juce::Component& button)
{
    juce::PopupMenu menu;
    menu.addItem ("Load MIDI...",
                  [safe = juce::Component::SafePointer<Panel> (&panel)]
                  {
                      if (safe != nullptr)
                          safe->showMidiImportDialog();
                  });
    menu.addItem ("Save MIDI...",
                  [safe = juce::Component::SafePointer<Panel> (&panel)]
                  {
                      if (safe != nullptr)
                          safe->showSaveMidiDialog();
                  });
    menu.showMenuAsync (popupOptionsFor (&button));
}

template <typename Panel>
void launchImportDialog (Panel& panel)
{
    dialogs::launchOpenDialog ("Import MIDI File", {}, "*.mid;*.midi",
                               [safe = juce::Component::SafePointer<Panel> (&panel)] (const dialogs::PickedFile& picked)
                               {
                                   if (safe != nullptr && picked.file != juce::File())
                                       safe->importMidiFile (picked.file);
                               });
}

/** The save dialog for the node's MIDI file, over the MIDI button: the node's name (the
    fallback when it has none) as a legal file name with ".mid", in the folder saved into
    last. A chosen file goes to the panel's saveMidiFile. */
template <typename Panel>
void launchSaveDialog (Panel& panel, juce::Component& button, const juce::String& nodeName, const char* fallback)
{
    dialogs::launchSaveDialog (
        "Save MIDI File", dialogs::suggestedSaveFile (nodeName, fallback, ".mid"), "*.mid",
        [safe = juce::Component::SafePointer<Panel> (&panel)] (const juce::File& chosen)
        {
            if (safe != nullptr && chosen != juce::File())
                safe->saveMidiFile (chosen);
        },
        {}, &button);
}

/** The first ".mid" or ".midi" file of a drop, or an empty file. */
inline juce::File firstMidiFile (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (PatternMidiFiles::isMidiFile (juce::File (f)))
            return juce::File (f);
    return {};
}

/** Tells the status line and the user why the file was not imported: the refusal
    when it was refused for its size, else that it is no MIDI file with notes. */
inline void reportImportFailure (const juce::File& file, const std::function<void (const juce::String&)>& status,
                                 const juce::String& refusal = {})
{
    const auto why = refusal.isNotEmpty() ? refusal : juce::String (PatternMidiFiles::importFailureText);
    if (status)
        status ("Couldn't import " + file.getFileName() + ": " + why);
    dialogs::showImportError (file.getFileName(), why);
}
} // namespace NoteMidiFileMenus

} // namespace kalvo
