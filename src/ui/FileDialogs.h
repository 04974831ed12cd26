#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo::dialogs
{

/** What an open dialog hands on: a local file that exists when the callback runs. */
struct PickedFile
{
    juce::File file;
    juce::URL url;
    juce::String displayName;
    /** file is a copy made in the inbox folder (the item was reachable only as a URL). */
    bool isInboxCopy = false;
};

using PickedCallback = std::function<void (const PickedFile&)>;

/** Shows the system's open dialog and returns at once. The callback runs later, at
    most once, with the first item picked; not at all when the user cancels or the
    item cannot be read (a warning box then says so). An item that is no plain local
    file is first copied into the inbox folder. Message thread. */
void launchOpenDialog (const juce::String& title, const juce::File& initialFolder, const juce::String& filePatterns,
                       PickedCallback callback, int extraFlags = 0);

/** Shows the system's save dialog (asking before it overwrites a file) and returns
    at once, offering suggestedFileName (when given) in the start folder. The
    callback runs later with the file chosen, or with no file when the user
    cancelled. Message thread. */
void launchSaveDialog (const juce::String& title, const juce::File& initialFolder, const juce::String& filePatterns,
                       std::function<void (const juce::File&)> callback, const juce::String& suggestedFileName = {});

/** The folder a dialog starts in: the initial folder, or the desktop when it is empty. */
juce::File startFolderFor (const juce::File& initialFolder);

/** What the dialog does with the item picked (the part after the dialog closes). */
void handlePickedItem (const juce::URL& picked, const PickedCallback& callback);

/** The local file holding the URL's content: the file itself for a local file,
    else a copy in the folder (a free sibling name when the name is taken); an
    empty file when the content cannot be had or is empty. */
juce::File copyToInbox (const juce::URL& url, const juce::File& folder);

/** "kalvo_inbox" in the system's temporary folder. */
juce::File getInboxFolder();

/** An asynchronous warning: "Couldn't import " and the name, the message, "OK". */
void showImportError (const juce::String& name, const juce::String& message);

/** The options of the box handlePickedItem shows for an item it could not read. */
juce::MessageBoxOptions makeCouldNotOpenOptions (const juce::String& displayName);

} // namespace kalvo::dialogs
