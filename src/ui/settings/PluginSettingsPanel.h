#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

/** The content of the "Plugin Settings" window: for every plug-in format that has
    default search folders (VST3, CLAP, LV2), those folders and a list of custom
    folders the user adds or removes. Each format's folders are stored in the
    engine's settings file under "lastPluginScanPath_" and the format's name, as
    JUCE's plug-in list reads them when it scans; changing them starts no scan.
    Every change is saved at once. Message thread. */
class PluginSettingsPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 500, panelHeight = 520;
    static constexpr int rowHeightPx = 24, minListFrameHeight = 72, maxListFrameHeight = 96;

    /** One format's folders and controls. */
    struct Section
    {
        juce::String name;
        juce::StringArray defaultFolders, customFolders;
        juce::Label titleLabel, defaultsLabel, customLabel { {}, "Custom paths:" };
        std::unique_ptr<juce::ListBoxModel> model;
        juce::ListBox list;
        juce::TextButton addButton { "Add..." }, removeButton { "Remove" };
    };

    PluginSettingsPanel (juce::AudioPluginFormatManager&, juce::PropertiesFile&);
    ~PluginSettingsPanel() override;

    /** Asks for a folder (the title names the format) and calls back with it, or not at
        all when the user cancels. The default shows the system's folder chooser;
        tests put their own. */
    std::function<void (const juce::String& title, std::function<void (const juce::File&)> chosen)> chooseFolder;

    /** Adds a chosen folder to the section unless it is listed already, then saves. */
    void addFolder (Section&, const juce::File& folder);
    /** Removes the section's selected custom folder, then saves; nothing without a selection. */
    void removeSelectedFolder (Section&);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    const std::vector<std::unique_ptr<Section>>& getSections() const noexcept { return sections; }
    Section* findSection (const juce::String& formatName) const;
    juce::Component& getContent() noexcept { return content; }

private:
    class ContentComponent : public juce::Component
    {
    public:
        explicit ContentComponent (PluginSettingsPanel& p) : panel (p) {}
        void paint (juce::Graphics&) override;

    private:
        PluginSettingsPanel& panel;
    };

    void populateSections();
    void addPathForSection (Section&);
    void savePaths();
    void layoutSections();
    void applyColours();

    juce::AudioPluginFormatManager& formats;
    juce::PropertiesFile& properties;
    juce::Viewport viewport;
    ContentComponent content { *this };
    std::vector<std::unique_ptr<Section>> sections;
    std::shared_ptr<juce::FileChooser> folderChooser;
    std::vector<juce::Rectangle<int>> rules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsPanel)
};

/** Opens the "Plugin Settings" window around the caller. */
void showPluginSettingsDialog (juce::AudioPluginFormatManager&, juce::PropertiesFile&, juce::Component* caller);

} // namespace kalvo
