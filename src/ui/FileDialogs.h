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

/** What an open dialog asks for, as a test answering it sees it. */
struct OpenDialogRequest
{
    juce::String title;
    juce::File startFolder;
    juce::String filePatterns;
    int flags = 0;
};

/** Answers the open dialogs instead of the system while set (tests): the request,
    and a function to call with the items picked (none for a cancel). An empty
    handler gives the system's dialog back. Message thread. */
using OpenDialogHandler =
    std::function<void (const OpenDialogRequest&, std::function<void (const juce::Array<juce::URL>&)> answer)>;
void setOpenDialogHandlerForTesting (OpenDialogHandler handler);

/** Shows the system's save dialog (asking before it overwrites a file) and returns
    at once, offering suggestedFileName (when given) in the start folder. The
    callback runs later with the file chosen, or with no file when the user
    cancelled; the chosen file's folder becomes lastSaveFolder. With an anchor,
    the dialog opens over the anchor's window. Message thread. */
void launchSaveDialog (const juce::String& title, const juce::File& initialFolder, const juce::String& filePatterns,
                       std::function<void (const juce::File&)> callback, const juce::String& suggestedFileName = {},
                       juce::Component* anchor = nullptr);

/** The folder the last save dialog saved into, or the home folder before any (or once it is gone). */
juce::File lastSaveFolder();

/** A file in lastSaveFolder named after the name (the fallback when it is empty), every
    character a file name may not hold made "_", with the extension (".mid"). */
juce::File suggestedSaveFile (const juce::String& name, const juce::String& fallback, const juce::String& extension);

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
