#pragma once

#include "core/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;

/** The node preset library, docked at the bottom of the main window: a search
    field, a category box, a favourites toggle and tag chips filter the list;
    "Load" (or a double click) hands the chosen preset to the owner, "Save As..."
    asks the owner for the node to save, and "Delete", "Export..." and "Import..."
    act on the library. The list follows every change the library reports.

    The panel holds presets and node ids, never a node: a node to save is looked up
    again through findNode when the user has named the preset. Message thread.

    It stays quick with thousands of presets and tags: at most maxTagChips chips
    show (the tags most presets in the list carry, and those selected), with a
    note of how many more there are; the list's rows and chips are built when the
    filters change, never while painting. With nothing selected the info label
    names the files the library left out. */
class PresetBrowserPanel : public juce::Component, public juce::ListBoxModel, private PresetManager::Listener
{
public:
    static constexpr int rowHeightPx = 22, dragStripHeight = 5, minUserHeight = 150, maxUserHeight = 800;
    static constexpr int starColumnWidth = 24, favouritesWidth = 24;
    static constexpr int maxTagChips = 48;

    explicit PresetBrowserPanel (PresetManager&);
    ~PresetBrowserPanel() override;

    /** The chosen preset, to apply to the node the owner picks. */
    std::function<void (const PresetInfo&)> onLoadPreset;
    /** "Save As...": the owner calls saveNodeAsPreset with its node, or says why it cannot. */
    std::function<void()> onSaveAs;
    /** Finds a node again by its id when a preset of it is saved (null when it is gone). */
    std::function<CompositionNode*(const juce::Uuid&)> findNode;
    /** Texts for the owner's status line. */
    std::function<void (const juce::String&)> onStatus;

    /** Where an export goes: the default asks with the save dialog; tests put their own. */
    std::function<void (const juce::String& suggestedName, std::function<void (const juce::File&)> chosen)>
        chooseExportTarget;
    /** The file to import: the default asks with the open dialog; tests put their own. */
    std::function<void (std::function<void (const juce::File&)> chosen)> chooseImportFile;

    /** Rebuilds the shown list from the library and the filters. */
    void applyFilters();
    void refresh() { applyFilters(); }
    /** Every filter off, then applyFilters. */
    void resetFilters();
    /** Selects that category when the box has it, ignoring case when it has no exact
        match (nothing changes otherwise). */
    void selectCategory (const juce::String& category);
    /** Asks for the new preset's name, then saves the node under it; nothing for null. */
    void saveNodeAsPreset (CompositionNode* node);

    int getUserHeight() const noexcept { return userHeight; }

    //==============================================================================
    int getNumRows() override { return (int) shown.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // As a person reaches them.
    const std::vector<PresetInfo>& getShownPresets() const noexcept { return shown; }
    /** Made here when the panel has not been shown yet. */
    juce::TextEditor& getSearchField();
    juce::ComboBox& getCategoryBox() noexcept { return categoryBox; }
    juce::ToggleButton& getFavouritesToggle() noexcept { return favouritesToggle; }
    juce::ListBox& getList() noexcept { return list; }
    juce::Label& getInfoLabel() noexcept { return infoLabel; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getSaveAsButton() noexcept { return saveAsButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    /** The tag chips, in the order they show. */
    std::vector<juce::ToggleButton*> getTagChips() const;
    /** After the chips: how many tags of the list have no chip ("+12 more tags"), hidden when none. */
    juce::Label& getMoreTagsLabel() noexcept { return moreTagsLabel; }
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }

private:
    void presetsChanged() override;
    void populateCategories();
    void rebuildTagChips();
    void updateInfoLabel();
    void applyColours();
    const PresetInfo* getSelectedPreset() const;
    void handleDelete();
    void handleExport();
    void handleImport();
    void savePresetNamed (const juce::Uuid& nodeId, const juce::String& name, const juce::String& tags);

    PresetManager& manager;
    std::vector<PresetInfo> shown;
    std::vector<juce::String> shownTagTexts; // each shown preset's tags as its row draws them
    // Made when first shown: a text editor is a global mouse listener, and while there is one
    // the desktop asks the window server where the pointer is ten times a second.
    std::unique_ptr<juce::TextEditor> searchField;
    juce::ComboBox categoryBox;
    juce::ToggleButton favouritesToggle;
    juce::ListBox list { "Presets", this };
    juce::TextButton loadButton { "Load" }, saveAsButton { "Save As..." }, deleteButton { "Delete" },
        exportButton { "Export..." }, importButton { "Import..." };
    juce::Label infoLabel;
    std::vector<std::unique_ptr<juce::ToggleButton>> tagChips;
    juce::Label moreTagsLabel;
    juce::StringArray selectedTags;
    juce::Component chipContainer;
    juce::Viewport chipViewport;

    int userHeight = -1;
    bool draggingHeight = false;
    int dragStartHeight = 0, dragStartScreenY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserPanel)
};

} // namespace kalvo
