#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{

/** The CLAP plug-in format: finds ".clap" modules on the CLAP search path, lists
    the plug-ins of a module and creates instances (CLAPPluginInstance).

    Modules are loaded once through the process-wide module cache and stay loaded.
    Listing runs on the message thread (a call from elsewhere is moved there);
    creation runs on the calling thread, the instance's initialisation on the
    message thread. The process's working folder is never changed.
*/
class CLAPPluginFormat : public AudioPluginFormat
{
public:
    CLAPPluginFormat() = default;
    ~CLAPPluginFormat() override = default;

    String getName() const override { return "CLAP"; }
    void findAllTypesForFile (OwnedArray<PluginDescription>& results, const String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const String& fileOrIdentifier) override;
    String getNameOfPluginFromIdentifier (const String& fileOrIdentifier) override { return fileOrIdentifier; }
    bool pluginNeedsRescanning (const PluginDescription&) override;
    bool doesPluginStillExist (const PluginDescription&) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    StringArray searchPathsForPlugins (const FileSearchPath&, bool recursive, bool allowAsync) override;
    FileSearchPath getDefaultLocationsToSearch() override;

    /** The folders of CLAP_PATH (":"-separated, empty entries skipped), then ~/.clap
        and /usr/lib/clap. */
    static FileSearchPath getSearchPathFrom (const String& clapPathVariable);

    /** Creates an instance synchronously; null with the reason when none could be made. */
    std::unique_ptr<AudioPluginInstance> createInstanceForDescription (const PluginDescription&, String& error);

private:
    void createPluginInstance (const PluginDescription&, double initialSampleRate, int initialBufferSize,
                               PluginCreationCallback) override;
    bool requiresUnblockedMessageThreadDuringCreation (const PluginDescription&) const override { return false; }
    void searchDirectoryForPlugins (StringArray& results, const File& directory, bool recursive);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CLAPPluginFormat)
};

} // namespace juce
