/*
 * Shows the preset manager's library as a list that can be narrowed by text, category, favourites
 * and tags, and starts loading, saving, deleting, exporting and importing. A filter change ends in
 * applyFilters, which refills the shown presets and then brings the list, the tag chips and the
 * info line into step with them. Changes to the library itself go to the manager and come back
 * through presetsChanged. Dialogs answer later, so their callbacks hold a safe pointer to the
 * panel and their own copy of the preset or the node's id, not pointers into the shown list.
 */
#include "ui/panels/PresetBrowserPanel.h"

#include "base/Logger.h"
#include "composition/nodes/CompositionNode.h"
#include "ui/FileDialogs.h"
#include "ui/look/ButtonRole.h"
#include "ui/dialogs/DialogStacking.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <map>

namespace kalvo
{

namespace
{
constexpr juce::juce_wchar filledStar = 0xE838, outlinedStar = 0xE83A;
// Combo box ids must not be zero, so "All Categories" takes 1 and the categories follow from 2.
// The two results are what the dialogs return for their confirming button; other results change
// nothing.
constexpr int allCategoriesId = 1, deleteResult = 1, saveResult = 1;
constexpr int chipHeight = 20, chipGap = 4, minChipWidth = 50;
constexpr int defaultMaxTagWidth = 180, defaultMaxCategoryWidth = 100;
constexpr const char* presetPattern = "*.klp";
} // namespace

PresetBrowserPanel::PresetBrowserPanel (PresetManager& m) : manager (m)
{
    categoryBox.setTitle ("Category");
    categoryBox.onChange = [this] { applyFilters(); };
    favouritesToggle.setButtonText (juce::String::charToString (filledStar));
    favouritesToggle.setTitle ("Favourites only");
    favouritesToggle.setTooltip ("Show favourite presets only");
    favouritesToggle.onClick = [this] { applyFilters(); };

    list.setRowHeight (rowHeightPx);
    list.setOutlineThickness (0);
    infoLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    setButtonRole (deleteButton, KalvoLookAndFeel::destructive);

    loadButton.onClick = [this]
    {
        if (const auto* preset = getSelectedPreset(); preset != nullptr && onLoadPreset)
            onLoadPreset (*preset);
    };
    saveAsButton.onClick = [this]
    {
        if (onSaveAs)
            onSaveAs();
    };
    deleteButton.onClick = [this] { handleDelete(); };
    exportButton.onClick = [this] { handleExport(); };
    importButton.onClick = [this] { handleImport(); };

    moreTagsLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    moreTagsLabel.setTooltip ("Type a tag in the search field to find the presets that carry it");
    // Added hidden; rebuildTagChips shows it when there are tags without a chip.
    chipContainer.addChildComponent (moreTagsLabel);
    // The false leaves ownership of the container with the panel, so the viewport does not delete
    // it.
    chipViewport.setViewedComponent (&chipContainer, false);
    chipViewport.setScrollBarsShown (false, true);

    for (auto* c : std::initializer_list<juce::Component*> { &categoryBox, &favouritesToggle, &list, &loadButton,
                                                             &saveAsButton, &deleteButton, &exportButton, &importButton,
                                                             &infoLabel, &chipViewport })
        addAndMakeVisible (c);

    applyColours();
    manager.addListener (this);
    populateCategories();
    // There is no search field yet, no tag is picked and both other filters are at their defaults,
    // so this first pass shows what the manager's getPresets returns.
    applyFilters();
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    // The manager is held by reference and must not call back into a panel that is gone.
    manager.removeListener (this);
    chipViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void PresetBrowserPanel::presetsChanged()
{
    // The categories come first because applyFilters reads the category box. If the chosen
    // category has vanished, the box is back at "All Categories" by the time the filter runs.
    populateCategories();
    applyFilters();
}

// Refills the category box and keeps the choice by its text, because ids are mere positions. If
// the categories were Bass and Lead, Lead had id 3; once the manager returns Arp, Bass, Lead, it
// has id 4. The box changes quietly, so the caller has to run applyFilters afterwards.
void PresetBrowserPanel::populateCategories()
{
    // Read before clear(), which empties the text.
    const auto remembered = categoryBox.getText();
    categoryBox.clear (juce::dontSendNotification);
    categoryBox.addItem ("All Categories", allCategoriesId);
    const auto categories = manager.getCategories();

    for (int i = 0; i < categories.size(); ++i)
        categoryBox.addItem (categories[i], allCategoriesId + 1 + i);

    const auto index = categories.indexOf (remembered);

    if (remembered.isNotEmpty() && remembered != "All Categories" && index >= 0)
        categoryBox.setSelectedId (allCategoriesId + 1 + index, juce::dontSendNotification);
    else
        categoryBox.setSelectedId (allCategoriesId, juce::dontSendNotification);
}

// Rebuilds the shown presets from the manager, in the order it returns them. A preset has to pass
// the text search, the category, the favourites switch and the tags together; a filter that is not
// set lets everything through. Pointers from getSelectedPreset and getTagChips do not survive this
// call, since both the presets and the chips are replaced.
void PresetBrowserPanel::applyFilters()
{
    const auto query = searchField != nullptr ? searchField->getText() : juce::String();
    auto presets = query.isNotEmpty() ? manager.searchPresets (query) : manager.getPresets();
    // An empty category stands for no category filter, which is what the id of "All Categories"
    // gives.
    const auto category = categoryBox.getSelectedId() > allCategoriesId ? categoryBox.getText() : juce::String();
    const auto favouritesOnly = favouritesToggle.getToggleState();

    shown.clear();
    shownTagTexts.clear();

    for (auto& preset : presets)
    {
        if (category.isNotEmpty() && preset.category != category)
            continue;

        if (favouritesOnly && ! preset.favorite)
            continue;

        // The tag filter is an AND of the selected tags, compared exactly.
        const auto hasEveryTag = std::all_of (selectedTags.begin(), selectedTags.end(),
                                              [&preset] (const juce::String& t) { return preset.tags.contains (t); });

        if (hasEveryTag)
        {
            // The tag text is joined before the preset is moved from, and both vectors grow
            // together, so one row number serves both. Joining here also spares the row painting
            // that work.
            shownTagTexts.push_back (preset.tags.joinIntoString (", "));
            shown.push_back (std::move (preset));
        }
    }

    list.updateContent();
    list.repaint();
    rebuildTagChips();
    // The list keeps its selection by row number, and another preset may now stand in that row
    // without selectedRowsChanged being called, so the info line is read afresh.
    updateInfoLabel();
}

// Puts the filters back quietly and then filters once, instead of once for every control that
// changes.
void PresetBrowserPanel::resetFilters()
{
    categoryBox.setSelectedId (allCategoriesId, juce::dontSendNotification);
    if (searchField != nullptr)
        searchField->setText ({}, juce::dontSendNotification);
    favouritesToggle.setToggleState (false, juce::dontSendNotification);
    selectedTags.clear();

    for (auto& chip : tagChips)
        chip->setToggleState (false, juce::dontSendNotification);

    applyFilters();
}

// Chooses a category as if picked in the box and leaves the other filters as they are. With "Bass"
// in the box, "bass" is found on the second pass. A category that is not in the box changes
// nothing, and the text "All Categories" lifts the filter because it is an item too.
void PresetBrowserPanel::selectCategory (const juce::String& category)
{
    // The same letters first, else the category that differs only in case (a preset made elsewhere).
    for (const auto ignoringCase : { false, true })
        for (int i = 0; i < categoryBox.getNumItems(); ++i)
            if (ignoringCase ? categoryBox.getItemText (i).equalsIgnoreCase (category)
                             : categoryBox.getItemText (i) == category)
            {
                categoryBox.setSelectedItemIndex (i, juce::dontSendNotification);
                applyFilters();
                return;
            }
}

// Makes the chips anew from the tags of the shown presets, so picking a tag narrows the choice to
// tags found together with it. Shown presets carry every selected tag, so a selected tag is among
// the counts whenever something is shown. With nothing shown there are no chips, but selectedTags
// keeps its entries and their chips return once presets match again.
void PresetBrowserPanel::rebuildTagChips()
{
    tagChips.clear();

    // How many shown presets carry each tag (tags compared exactly).
    std::map<juce::String, int> counts;

    for (const auto& preset : shown)
        for (const auto& tag : preset.tags)
            ++counts[tag];

    // The selected tags keep their chips; the rest go to the tags most presets carry.
    std::vector<std::pair<juce::String, int>> ranked (counts.begin(), counts.end());
    // Selected tags rank first, then higher counts; the stable sort leaves equal counts in the
    // map's order. With bass 5, dark 2, warm 5 and dark selected, the ranking is dark, bass, warm.
    std::stable_sort (ranked.begin(), ranked.end(),
                      [this] (const auto& a, const auto& b)
                      {
                          const auto aSelected = selectedTags.contains (a.first),
                                     bSelected = selectedTags.contains (b.first);
                          return aSelected != bSelected ? aSelected : a.second > b.second;
                      });

    juce::StringArray tags;

    // The limit holds for selected tags too; they are merely first in line for the places.
    for (size_t i = 0; i < ranked.size() && i < (size_t) maxTagChips; ++i)
        tags.add (ranked[i].first);

    // Rank decides which tags get a chip, but the chips stand in alphabetical order without regard
    // to case, so they are easier to find.
    tags.sort (true);
    auto x = 0;

    for (const auto& tag : tags)
    {
        auto chip = std::make_unique<juce::ToggleButton> (tag);
        chip->setColour (juce::ToggleButton::textColourId, KalvoTheme::textDim());
        chip->setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
        chip->setToggleState (selectedTags.contains (tag), juce::dontSendNotification);
        // The width is estimated from the letter count, not measured: four letters give 62 px,
        // while two give 46 and are raised to 50.
        const auto width = juce::jmax (minChipWidth, 8 * tag.length() + 30);
        chip->setBounds (x, 0, width, chipHeight);
        x += width + chipGap;
        // The captures live in the chip's own callback, and applyFilters destroys the chip. That
        // call therefore has to stay last, with nothing after it that uses tag or raw.
        chip->onClick = [this, tag, raw = chip.get()]
        {
            if (raw->getToggleState())
                selectedTags.addIfNotAlreadyThere (tag);
            else
                selectedTags.removeString (tag);

            // The filters rebuild the chips, this one too: JUCE's button lets go of itself safely.
            applyFilters();
        };
        chipContainer.addAndMakeVisible (*chip);
        tagChips.push_back (std::move (chip));
    }

    // Counts the distinct tags that got no chip. The chips were drawn from the same counts, so
    // this cannot be negative.
    const auto more = (int) counts.size() - tags.size();
    moreTagsLabel.setVisible (more > 0);

    if (more > 0)
    {
        moreTagsLabel.setText ("+" + juce::String (more) + (more == 1 ? " more tag" : " more tags"),
                               juce::dontSendNotification);
        const auto width = moreTagsLabel.getFont().getStringWidth (moreTagsLabel.getText()) + 12;
        moreTagsLabel.setBounds (x, 0, width, chipHeight);
        x += width;
    }

    // At least as wide as the viewport; when the chips need more than that, the viewport scrolls
    // sideways.
    chipContainer.setSize (juce::jmax (x, chipViewport.getWidth()), chipHeight);
}

std::vector<juce::ToggleButton*> PresetBrowserPanel::getTagChips() const
{
    // The panel keeps ownership, and the pointers hold until the chips are next rebuilt.
    std::vector<juce::ToggleButton*> chips;

    for (const auto& c : tagChips)
        chips.push_back (c.get());

    return chips;
}

// Returns a pointer into the shown presets, or null when no row is selected (row -1). It is good
// only until the next applyFilters, so code that waits for a dialog copies the preset instead.
const PresetInfo* PresetBrowserPanel::getSelectedPreset() const
{
    const auto row = list.getSelectedRow();
    return juce::isPositiveAndBelow (row, (int) shown.size()) ? &shown[(size_t) row] : nullptr;
}

// Describes the selected preset by its description and author, joined by a dash when both exist.
// With no selection it reports files the library left out: the first by name and reason, the
// others as a number, so three files end in "(and 2 more files, named in the log)". A selected
// preset with neither description nor author leaves the line empty.
void PresetBrowserPanel::updateInfoLabel()
{
    juce::String text;

    if (const auto* preset = getSelectedPreset())
    {
        text = preset->description;

        if (preset->author.isNotEmpty())
            text = text.isNotEmpty() ? text + "  -  " + preset->author : preset->author;
    }
    else if (const auto& leftOut = manager.getLeftOut(); ! leftOut.empty())
    {
        // Files the library could not take are said, not just missing from the list.
        const auto others = (int) leftOut.size() - 1;
        text << "Left out " << leftOut.front().file.getFileName() << ": " << leftOut.front().reason;

        if (others > 0)
            text << " (and " << others << (others == 1 ? " more file" : " more files") << ", named in the log)";
    }

    infoLabel.setText (text, juce::dontSendNotification);
    // The tooltip carries the whole text for when the label is too narrow to show it.
    infoLabel.setTooltip (text);
}

//==============================================================================
void PresetBrowserPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows past the last item, so the row is checked before it is used as
    // an index.
    if (! juce::isPositiveAndBelow (row, (int) shown.size()))
        return;

    if (selected)
        g.fillAll (KalvoTheme::accent().withAlpha (0.2f));
    else if (row % 2 == 1)
        g.fillAll (KalvoTheme::surface().withAlpha (0.15f));

    const auto& preset = shown[(size_t) row];
    // The columns are cut from the right: star, tags, category. The name takes what is left, and
    // each cut is limited to the remaining width so that a narrow row gives empty columns.
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (4, 0);

    const auto star = area.removeFromRight (juce::jmin (starColumnWidth, area.getWidth()));
    g.setFont (KalvoLookAndFeel::getIconFont (14.0f));
    g.setColour (preset.favorite ? KalvoTheme::accent() : KalvoTheme::textDim().withAlpha (0.5f));
    g.drawText (juce::String::charToString (preset.favorite ? filledStar : outlinedStar), star,
                juce::Justification::centred, false);

    const auto font = KalvoLookAndFeel::getUiFont (13.0f, 1);
    g.setFont (font);
    // A third of the row up to 180 px, and a fifth up to 100 px for the category below. A 600 px
    // row gives 180 and 100, a 300 px row 100 and 60.
    const auto tags = area.removeFromRight (juce::jmin (juce::jmin (width / 3, defaultMaxTagWidth), area.getWidth()));
    g.setColour (KalvoTheme::textDim());
    g.drawText (shownTagTexts[(size_t) row], tags, juce::Justification::centredLeft, true);

    const auto category =
        area.removeFromRight (juce::jmin (juce::jmin (width / 5, defaultMaxCategoryWidth), area.getWidth()));
    g.setColour (KalvoTheme::textDim().brighter (0.2f));
    g.drawText (preset.category, category, juce::Justification::centredLeft, true);

    g.setColour (KalvoTheme::text());
    g.drawText (preset.name, area, juce::Justification::centredLeft, true);
}

void PresetBrowserPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, (int) shown.size()))
        return;

    // The event is relative to the row that was clicked, while the star column is measured from
    // the list's right edge. The extra 4 px match the margin that the row painting leaves there.
    const auto x = e.getEventRelativeTo (&list).x;

    if (x < list.getWidth() - (starColumnWidth + 4))
        return;

    // A copy, because shown is replaced if the manager answers the change by calling
    // presetsChanged, and a reference into it would then dangle.
    auto preset = shown[(size_t) row];
    manager.setFavorite (preset, ! preset.favorite);
    // With favourites only switched on, a preset whose star was just removed leaves the list here.
    applyFilters();
}

void PresetBrowserPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, (int) shown.size()) && onLoadPreset)
        onLoadPreset (shown[(size_t) row]);
}

void PresetBrowserPanel::selectedRowsChanged (int) { updateInfoLabel(); }

//==============================================================================
void PresetBrowserPanel::handleDelete()
{
    const auto* selected = getSelectedPreset();

    // Factory presets cannot be deleted from here; the button simply does nothing for them.
    if (selected == nullptr || selected->isFactory)
        return;

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Delete Preset")
                             .withMessage ("Delete preset \"" + selected->name + "\"? This cannot be undone.")
                             .withButton ("Delete")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    // Returns at once and the answer comes later, when the panel may be gone or the list refilled,
    // hence the safe pointer and the copied preset. Nothing here refreshes the list after the
    // deletion; that is left to presetsChanged.
    juce::AlertWindow::showAsync (
        options,
        [safe = juce::Component::SafePointer<PresetBrowserPanel> (this), preset = *selected] (int result)
        {
            if (safe != nullptr && result == deleteResult)
                safe->manager.deletePreset (preset);
        });
}

void PresetBrowserPanel::handleExport()
{
    const auto* selected = getSelectedPreset();

    if (selected == nullptr)
        return;

    // Shared by the dialog and the chooseExportTarget hook. An empty file means that no target was
    // picked, and nothing is written.
    auto chosen =
        [safe = juce::Component::SafePointer<PresetBrowserPanel> (this), preset = *selected] (const juce::File& target)
    {
        if (safe == nullptr || target == juce::File())
            return;

        if (safe->manager.exportPreset (preset, target))
            KALVO_LOG_INFO ("Exported preset '%s'", preset.name.toRawUTF8());
    };
    // A preset name may hold characters that a file name cannot, so these are removed before the
    // extension is added.
    const auto suggestedName = juce::File::createLegalFileName (selected->name) + PresetManager::presetFileExtension;

    if (chooseExportTarget)
        chooseExportTarget (suggestedName, chosen);
    else
        dialogs::launchSaveDialog ("Export Preset", {}, presetPattern, chosen, suggestedName);
}

void PresetBrowserPanel::handleImport()
{
    // An empty file means nothing was picked. The imported preset is not added to the list here;
    // the panel shows it when presetsChanged arrives.
    auto chosen = [safe = juce::Component::SafePointer<PresetBrowserPanel> (this)] (const juce::File& file)
    {
        if (safe != nullptr && file != juce::File())
            safe->manager.importPreset (file);
    };

    if (chooseImportFile)
        chooseImportFile (chosen);
    else
        dialogs::launchOpenDialog ("Import Preset", {}, presetPattern,
                                   [chosen] (const dialogs::PickedFile& picked) { chosen (picked.file); });
}

// Asks for a name and tags, then passes them to savePresetNamed. It keeps the node's id rather
// than its pointer, because the node can be deleted while the prompt is open. The suggested name
// is the display name, or the plain name when that is empty.
void PresetBrowserPanel::saveNodeAsPreset (CompositionNode* node)
{
    if (node == nullptr)
        return;

    const auto label = node->displayName.isNotEmpty() ? node->displayName : node->name;
    auto* prompt = createAlertWindow ("Save Preset", "Save " + label + " as a preset in the library.", this);
    prompt->addTextEditor ("name", label, "Name");
    prompt->addTextEditor ("tags", {}, "Tags (comma-separated)");
    prompt->addButton ("Save", saveResult, juce::KeyPress (juce::KeyPress::returnKey));
    prompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The last argument makes the window delete itself once dismissed. The callback runs before
    // that, so the text fields can still be read through the window pointer.
    prompt->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::Component::SafePointer<PresetBrowserPanel> (this), id = node->getId(),
                                  window = juce::Component::SafePointer<juce::AlertWindow> (prompt)] (int result)
                                 {
                                     if (safe != nullptr && window != nullptr && result == saveResult)
                                         safe->savePresetNamed (id, window->getTextEditorContents ("name"),
                                                                window->getTextEditorContents ("tags"));
                                 }),
                             true);
}

// Looks the node up again by its id and saves it with the trimmed name and the parsed tags.
// Whether it succeeds or not, the outcome is passed to onStatus as one line. Without a findNode
// hook the node counts as gone.
void PresetBrowserPanel::savePresetNamed (const juce::Uuid& nodeId, const juce::String& name, const juce::String& tags)
{
    auto* node = findNode ? findNode (nodeId) : nullptr;
    juce::String status;

    if (node == nullptr)
    {
        status = "The node is gone: no preset was saved";
    }
    else
    {
        PresetInfo info;
        info.name = name.trim();
        juce::String tagsCut;
        info.tags = PresetManager::readTags (tags, tagsCut);
        const auto result = manager.savePreset (*node, info);
        status = result.wasOk() ? "Saved preset: " + info.name : result.getErrorMessage();

        // Shortened tags do not stop the save, so the cut is added to the success message and
        // logged; after a failure the error stands alone.
        if (result.wasOk() && tagsCut.isNotEmpty())
        {
            KALVO_LOG_WARN ("Preset '%s' saved with its tags cut: %s", info.name.toRawUTF8(), tagsCut.toRawUTF8());
            status << " - " << tagsCut;
        }
    }

    if (onStatus)
        onStatus (status);
}

//==============================================================================
void PresetBrowserPanel::applyColours()
{
    // The search field is made late, so this can run before it exists; getSearchField calls it
    // again once it does.
    if (searchField != nullptr)
    {
        searchField->setColour (juce::TextEditor::backgroundColourId, KalvoTheme::surface());
        searchField->setColour (juce::TextEditor::textColourId, KalvoTheme::text());
        searchField->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        searchField->setTextToShowWhenEmpty ("Search presets...", KalvoTheme::textDim());
    }

    categoryBox.setColour (juce::ComboBox::backgroundColourId, KalvoTheme::surface());
    categoryBox.setColour (juce::ComboBox::textColourId, KalvoTheme::text());
    favouritesToggle.setColour (juce::ToggleButton::textColourId, KalvoTheme::text());
    favouritesToggle.setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
    list.setColour (juce::ListBox::backgroundColourId, KalvoTheme::surface().withAlpha (0.5f));
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    loadButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::accent().withAlpha (0.3f));

    for (auto* b : { &saveAsButton, &exportButton, &importButton })
        b->setColour (juce::TextButton::buttonColourId, KalvoTheme::surface());

    infoLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());

    // Chips carry their own colours from the moment they were made, so existing ones have to be
    // recoloured when the theme changes.
    for (auto& chip : tagChips)
    {
        chip->setColour (juce::ToggleButton::textColourId, KalvoTheme::textDim());
        chip->setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
    }

    moreTagsLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void PresetBrowserPanel::lookAndFeelChanged() { applyColours(); }

void PresetBrowserPanel::visibilityChanged()
{
    // The first time the panel is shown, this creates the search field; later calls find it in
    // place.
    if (isVisible())
        getSearchField();
}

// Creates the search field on first use and returns the same one afterwards. Until then
// applyFilters works with an empty query.
juce::TextEditor& PresetBrowserPanel::getSearchField()
{
    if (searchField == nullptr)
    {
        searchField = std::make_unique<juce::TextEditor>();
        searchField->setTitle ("Search presets");
        searchField->onTextChange = [this] { applyFilters(); };
        // First, where it would have been from the start: ahead of the filters it sits beside.
        addAndMakeVisible (*searchField, 0);
        // Both calls passed over the field while it was null, so they are repeated to give it its
        // colours and bounds.
        applyColours();
        resized();
    }

    return *searchField;
}

void PresetBrowserPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    g.setColour (KalvoTheme::textDim().withAlpha (0.3f));
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) getWidth() / 2.0f - 20.0f, 1.0f, 40.0f, 3.0f), 1.5f);
    // The dividing line lies just under the drag strip, within the 4 px margin that resized leaves
    // above the filters.
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (0, dragStripHeight, getWidth(), 1);
}

void PresetBrowserPanel::resized()
{
    auto area = getLocalBounds().withTrimmedTop (dragStripHeight).reduced (8, 4);

    auto filters = area.removeFromTop (24);
    // Takes no more than the row still has, so in a narrow panel the later controls shrink to
    // nothing instead of overlapping.
    const auto take = [] (juce::Rectangle<int>& row, int width)
    { return row.removeFromLeft (juce::jmin (width, row.getWidth())); };
    // The space is set aside even without a search field, so the other filters do not move when it
    // appears.
    const auto searchArea = take (filters, 200);

    if (searchField != nullptr)
        searchField->setBounds (searchArea);

    take (filters, 8);
    categoryBox.setBounds (take (filters, 130));
    take (filters, 8);
    favouritesToggle.setBounds (take (filters, favouritesWidth));

    area.removeFromTop (4);
    chipViewport.setBounds (area.removeFromTop (22));
    // Keeps the width the chips need and widens to a larger viewport; it narrows again when the
    // chips are next rebuilt.
    chipContainer.setSize (juce::jmax (chipContainer.getWidth(), chipViewport.getWidth()), chipHeight);

    auto buttons = area.removeFromBottom (juce::jmin (26, area.getHeight()));
    // A null entry is a gap. Buttons and gaps add up to 376 px, and the info label gets the rest
    // of the row.
    const std::pair<juce::Component*, int> row[] = {
        { &loadButton, 60 }, { nullptr, 6 },        { &saveAsButton, 80 }, { nullptr, 6 },        { &deleteButton, 60 },
        { nullptr, 6 },      { &exportButton, 70 }, { nullptr, 6 },        { &importButton, 70 }, { nullptr, 12 }
    };

    for (const auto& [component, width] : row)
    {
        const auto piece = take (buttons, width);

        if (component != nullptr)
            component->setBounds (piece);
    }

    infoLabel.setBounds (buttons);
    area.removeFromTop (4);
    list.setBounds (area);
}

//==============================================================================
void PresetBrowserPanel::mouseDown (const juce::MouseEvent& e)
{
    // Only a press that starts in the strip along the top edge begins a height drag.
    draggingHeight = e.y < dragStripHeight;

    if (draggingHeight)
    {
        dragStartHeight = getHeight();
        // Screen coordinates, because the panel's own may shift under the mouse as its height
        // changes.
        dragStartScreenY = e.getScreenY();
    }
}

void PresetBrowserPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingHeight)
        return;

    // Moving up makes the panel taller: a start at height 300 and screen y 500, dragged to y 450,
    // asks for 350 before the limits apply.
    userHeight = juce::jlimit (minUserHeight, maxUserHeight, dragStartHeight + dragStartScreenY - e.getScreenY());

    // The panel does not size itself; it stores the wanted height and has its parent lay out
    // again.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void PresetBrowserPanel::mouseUp (const juce::MouseEvent&) { draggingHeight = false; }

} // namespace kalvo
