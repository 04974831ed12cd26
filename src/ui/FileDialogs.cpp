/*
 * Runs the open and save dialogs without blocking and turns the user's choice into a file the
 * caller can work with. A picked item goes through handlePickedItem, which takes a local file
 * where it lies or has copyToInbox stream the URL's content into a temporary folder, and calls
 * back once the file is known to exist. A confirmed save records its folder, from which
 * suggestedSaveFile builds later proposals. Two function-local statics carry the shared state, the
 * open handler and the remembered folder, and neither is locked, so the calls belong on the
 * message thread.
 */
#include "ui/FileDialogs.h"

namespace kalvo::dialogs
{

namespace
{
constexpr size_t copyBufferBytes = 16384;

// Created on first use and empty until set. launchOpenDialog takes an empty handler to mean the
// system's dialog.
OpenDialogHandler& openDialogHandler()
{
    static OpenDialogHandler handler;
    return handler;
}

// The characters juce::File::createLegalFileName takes out of a name.
constexpr const char* illegalFileNameCharacters = "\"#@,;:<>*^|?\\/";

// Stays an empty file until a save is confirmed, which lastSaveFolder answers with the home
// folder. It is kept in memory, so it starts empty in the next run.
juce::File& rememberedSaveFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void setOpenDialogHandlerForTesting (OpenDialogHandler handler) { openDialogHandler() = std::move (handler); }

juce::File lastSaveFolder()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& folder = rememberedSaveFolder();
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File suggestedSaveFile (const juce::String& name, const juce::String& fallback, const juce::String& extension)
{
    // The characters are replaced here because createLegalFileName would drop them and run words
    // together. "A/B: 1" becomes "A_B_ 1" instead of "AB 1".
    auto legal = name;
    for (auto* c = illegalFileNameCharacters; *c != 0; ++c)
        legal = legal.replaceCharacter ((juce::juce_wchar) *c, '_');
    legal = juce::File::createLegalFileName (legal.trim());

    // The fallback and the extension are appended as given, so both must already be legal in a
    // file name.
    return lastSaveFolder().getChildFile ((legal.isEmpty() ? fallback : legal) + extension);
}

juce::File getInboxFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_inbox");
}

juce::File startFolderFor (const juce::File& initialFolder)
{
    return initialFolder != juce::File() ? initialFolder
                                         : juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File copyToInbox (const juce::URL& url, const juce::File& folder)
{
    // A file already on disk is returned where it is, and folder is neither created nor touched.
    if (url.isLocalFile() && url.getLocalFile().existsAsFile())
        return url.getLocalFile();

    auto name = url.getFileName();

    if (name.isEmpty())
        name = "imported";

    // A folder that exists already counts as success, so this fails just when there is nowhere to
    // write.
    if (! folder.createDirectory())
        return {};

    auto target = folder.getChildFile (juce::File::createLegalFileName (name));

    // A second "take.wav" becomes "take (2).wav", so a copy handed out earlier is not overwritten.
    if (target.exists())
        target = target.getNonexistentSibling (true);

    // The source is opened before the target is created, so a URL that cannot be read leaves no
    // empty file in the folder.
    auto input = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));

    if (input == nullptr)
        return {};

    juce::int64 copied = 0;

    {
        // The inner block closes the stream before the clean-up below. Windows would refuse to
        // delete a file that is still open.
        juce::FileOutputStream output (target, copyBufferBytes);

        if (! output.openedOk())
            return {};

        // A length of -1 copies until the source ends. The flush has to come before the status
        // check, because a write error such as a full disk may show up only when the buffer is
        // emptied.
        copied = output.writeFromInputStream (*input, -1);
        output.flush();

        if (output.getStatus().failed())
            copied = -1;
    }

    // An empty source gives 0 and a failed write gives -1. Both remove the target, so no partial
    // copy stays behind under a believable name.
    if (copied <= 0)
    {
        target.deleteFile();
        return {};
    }

    return target;
}

juce::MessageBoxOptions makeCouldNotOpenOptions (const juce::String& displayName)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("Couldn't open file")
        .withMessage ("Kalvo couldn't read \"" + displayName
                      + "\". If it lives in iCloud Drive or another app, make sure it has finished downloading, then "
                        "try again.")
        .withButton ("OK");
}

void handlePickedItem (const juce::URL& picked, const PickedCallback& callback)
{
    PickedFile result;
    result.url = picked;
    result.displayName = picked.getFileName();

    if (picked.isLocalFile() && picked.getLocalFile().existsAsFile())
    {
        result.file = picked.getLocalFile();

        if (result.displayName.isEmpty())
            result.displayName = result.file.getFileName();
    }
    else
    {
        // The flag is set before the copy is known to have worked. That does no harm, since a
        // failed copy returns below without reaching the callback.
        result.file = copyToInbox (picked, getInboxFolder());
        result.isInboxCopy = true;
    }

    // One test covers a failed copy and a file that vanished in the meantime. It is what lets the
    // callback count on an existing file.
    if (result.file == juce::File() || ! result.file.existsAsFile())
    {
        juce::AlertWindow::showAsync (makeCouldNotOpenOptions (result.displayName), nullptr);
        return;
    }

    if (callback != nullptr)
        callback (result);
}

void launchOpenDialog (const juce::String& title, const juce::File& initialFolder, const juce::String& filePatterns,
                       PickedCallback callback, int extraFlags)
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | extraFlags;
    // A cancelled dialog arrives as an empty array and ends here without a callback or a warning.
    // Further items of a multiple selection are ignored.
    auto picked = [callback = std::move (callback)] (const juce::Array<juce::URL>& results)
    {
        if (! results.isEmpty())
            handlePickedItem (results.getReference (0), callback);
    };

    if (const auto& handler = openDialogHandler())
    {
        // The handler receives the same function the real dialog would call, so a test's answer
        // runs through the whole of handlePickedItem. The return matters, because picked has been
        // moved from by now.
        handler ({ title, startFolderFor (initialFolder), filePatterns, flags }, std::move (picked));
        return;
    }

    auto chooser =
        std::make_shared<juce::FileChooser> (title, startFolderFor (initialFolder), filePatterns, true, false, nullptr);

    // The chooser lives as long as its dialog: the callback holds it.
    chooser->launchAsync (flags, [chooser, picked = std::move (picked)] (const juce::FileChooser& fc)
                          { picked (fc.getURLResults()); });
}

void launchSaveDialog (const juce::String& title, const juce::File& initialFolder, const juce::String& filePatterns,
                       std::function<void (const juce::File&)> callback, const juce::String& suggestedFileName,
                       juce::Component* anchor)
{
    auto start = startFolderFor (initialFolder);
    // Joining the name to the folder hands the chooser both in a single path.
    if (suggestedFileName.isNotEmpty())
        start = start.getChildFile (suggestedFileName);

    auto chooser = std::make_shared<juce::FileChooser> (title, start, filePatterns, true, false, nullptr);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (flags,
                          [chooser, callback = std::move (callback)] (const juce::FileChooser& fc)
                          {
                              // A cancel gives an empty file. The remembered folder then stays as
                              // it was, but the callback still runs and has to test for it. After
                              // a real choice the folder is recorded first, so the callback
                              // already sees the new lastSaveFolder.
                              const auto chosen = fc.getResult();
                              if (chosen != juce::File())
                                  rememberedSaveFolder() = chosen.getParentDirectory();
                              if (callback)
                                  callback (chosen);
                          });

    // JUCE's own chooser (where the system has none) opens modal at once, centred on the
    // main display: move it over the window it was asked from.
    if (anchor != nullptr)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
            box->centreWithDefaultSize (anchor->getTopLevelComponent());
}

void showImportError (const juce::String& name, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Couldn't import " + name)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

} // namespace kalvo::dialogs
