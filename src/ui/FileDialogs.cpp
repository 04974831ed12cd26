#include "ui/FileDialogs.h"

namespace kalvo::dialogs
{

namespace
{
constexpr size_t copyBufferBytes = 16384;
} // namespace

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
    if (url.isLocalFile() && url.getLocalFile().existsAsFile())
        return url.getLocalFile();

    auto name = url.getFileName();

    if (name.isEmpty())
        name = "imported";

    if (! folder.createDirectory())
        return {};

    auto target = folder.getChildFile (juce::File::createLegalFileName (name));

    if (target.exists())
        target = target.getNonexistentSibling (true);

    auto input = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));

    if (input == nullptr)
        return {};

    juce::int64 copied = 0;

    {
        juce::FileOutputStream output (target, copyBufferBytes);

        if (! output.openedOk())
            return {};

        copied = output.writeFromInputStream (*input, -1);
        output.flush();

        if (output.getStatus().failed())
            copied = -1;
    }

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
        result.file = copyToInbox (picked, getInboxFolder());
        result.isInboxCopy = true;
    }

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
    auto chooser =
        std::make_shared<juce::FileChooser> (title, startFolderFor (initialFolder), filePatterns, true, false, nullptr);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | extraFlags;

    // The chooser lives as long as its dialog: the callback holds it.
    chooser->launchAsync (flags,
                          [chooser, callback = std::move (callback)] (const juce::FileChooser& fc)
                          {
                              const auto results = fc.getURLResults();

                              if (results.isEmpty())
                                  return;

                              handlePickedItem (results.getReference (0), callback);
                          });
}

void launchSaveDialog (const juce::String& title, const juce::File& initialFolder, const juce::String& filePatterns,
                       std::function<void (const juce::File&)> callback, const juce::String& suggestedFileName)
{
    auto start = startFolderFor (initialFolder);
    if (suggestedFileName.isNotEmpty())
        start = start.getChildFile (suggestedFileName);

    auto chooser = std::make_shared<juce::FileChooser> (title, start, filePatterns, true, false, nullptr);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (flags,
                          [chooser, callback = std::move (callback)] (const juce::FileChooser& fc)
                          {
                              if (callback)
                                  callback (fc.getResult());
                          });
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
