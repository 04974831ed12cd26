/*
 * Supplies the rows, texts, colours and actions of a plug-in table in three blocks: known
 * plug-ins, blacklisted files, then other files with an unchanged recorded failure. Row counts and
 * lookups ask the known list and the failure list afresh, so a row number holds just until one of
 * them changes. Code that acts on failures therefore carries file names from getFailedFile rather
 * than row numbers. Letting a file go means clearing it from both lists and then updating the
 * table.
 */
#include "ui/dialogs/ScanListTableModel.h"

namespace kalvo
{

namespace
{
const char* const unknownFailure = "it failed an earlier scan";
constexpr int scanAgainItem = 1;
}

ScanListTableModel::ScanListTableModel (juce::PluginListComponent& component, juce::KnownPluginList& known,
                                        std::shared_ptr<ScanFailureList> failureList)
    : owner (component), list (known), failures (std::move (failureList))
{
}

void ScanListTableModel::install (juce::PluginListComponent& component, juce::KnownPluginList& known,
                                  std::shared_ptr<ScanFailureList> failureList)
{
    // The component takes ownership of the raw pointer and deletes the model.
    component.setTableModel (new ScanListTableModel (component, known, std::move (failureList)));
}

juce::StringArray ScanListTableModel::skippedFiles() const
{
    juce::StringArray skipped;

    if (failures == nullptr)
        return skipped;

    const auto blacklisted = list.getBlacklistedFiles();

    // Blacklisted files are left out because they already have rows in the block before; without
    // this test a file in both lists would show twice.
    for (const auto& file : failures->getFiles())
        if (! blacklisted.contains (file) && failures->findUnchangedFailure (file).isNotEmpty())
            skipped.add (file);

    return skipped;
}

int ScanListTableModel::getNumRows()
{
    return list.getNumTypes() + list.getBlacklistedFiles().size() + skippedFiles().size();
}

// Subtracts the sizes of the blocks before the row. With 10 plug-ins and 2 blacklisted files, row
// 11 is the second blacklisted file and row 12 the first skipped one. A row past the end gives an
// empty string, as juce::StringArray does for an index out of range.
juce::String ScanListTableModel::getFailedFile (int row) const
{
    const auto types = list.getNumTypes();
    const auto blacklisted = list.getBlacklistedFiles();

    if (row < types)
        return {};

    if (row < types + blacklisted.size())
        return blacklisted[row - types];

    return skippedFiles()[row - types - blacklisted.size()];
}

juce::String ScanListTableModel::getCellText (int row, int column) const
{
    if (row < 0)
        return {};

    if (row < list.getNumTypes())
    {
        const auto d = list.getTypes()[row];

        switch (column)
        {
            case nameColumn: return d.name;
            case formatColumn: return d.pluginFormatName;
            case categoryColumn: return d.category.isNotEmpty() ? d.category : "-";
            case manufacturerColumn: return d.manufacturerName;
            case descriptionColumn:
            {
                // A plug-in named "Foo" with the descriptive name "Foo Synth" and version "1.2"
                // shows "Foo Synth - 1.2"; if both names are equal, it shows "1.2" alone.
                juce::StringArray items;
                if (d.descriptiveName != d.name)
                    items.add (d.descriptiveName);
                items.add (d.version);
                items.removeEmptyStrings();
                return items.joinIntoString (" - ");
            }
            default: return {};
        }
    }

    const auto file = getFailedFile (row);

    if (file.isEmpty())
        return {};

    if (column == nameColumn)
        return file;

    if (column != descriptionColumn)
        return {};

    // A blacklisted file may have no recorded reason, and then the general wording stands in.
    const auto reason = failures != nullptr ? failures->findReason (file) : juce::String();
    return "Skipped: " + (reason.isNotEmpty() ? reason : juce::String (unknownFailure));
}

void ScanListTableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    const auto background = owner.findColour (juce::ListBox::backgroundColourId);
    g.fillAll (selected ? background.interpolatedWith (owner.findColour (juce::ListBox::textColourId), 0.5f)
                        : background);
}

void ScanListTableModel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const auto text = getCellText (row, column);

    if (text.isEmpty())
        return;

    const auto textColour = owner.findColour (juce::ListBox::textColourId);
    // Failure rows are red in both their columns; for plug-ins the name has the full text colour
    // and the other columns are faded by 30 percent.
    g.setColour (row >= list.getNumTypes() ? juce::Colours::red
                 : column == nameColumn    ? textColour
                                           : textColour.interpolatedWith (juce::Colours::transparentBlack, 0.3f));
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    g.drawFittedText (text, 4, 0, width - 6, height, juce::Justification::centredLeft, 1, 0.9f);
}

void ScanListTableModel::cellClicked (int row, int column, const juce::MouseEvent& e)
{
    juce::TableListBoxModel::cellClicked (row, column, e);

    if (! e.mods.isPopupMenu() || row < 0 || row >= getNumRows())
        return;

    if (row < list.getNumTypes())
    {
        owner.createMenuForRow (row).showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (owner));
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (scanAgainItem, "Scan again with the next scan");
    // The menu answers after this method has returned. The component owns this model, so the safe
    // pointer must be tested before a member is touched.
    menu.showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (owner),
                        [safe = juce::Component::SafePointer<juce::PluginListComponent> (&owner), this,
                         file = getFailedFile (row)] (int result)
                        {
                            if (safe == nullptr || result != scanAgainItem)
                                return;

                            // Rows may have moved while the menu was open, so the file is looked
                            // up again by name; if it has gone from the failure rows, nothing
                            // happens.
                            for (int r = list.getNumTypes(); r < getNumRows(); ++r)
                                if (getFailedFile (r) == file)
                                    return scanAgainNextTime (r);
                        });
}

void ScanListTableModel::scanAgainNextTime (int row)
{
    const auto file = getFailedFile (row);

    if (file.isEmpty())
        return;

    // Both records must go: a blacklisting left behind keeps the row in the second block, and a
    // failure left behind can move it to the third.
    if (failures != nullptr)
        failures->forget (file);

    list.removeFromBlacklist (file);
    owner.getTableListBox().updateContent();
    owner.getTableListBox().repaint();
}

void ScanListTableModel::deleteKeyPressed (int)
{
    // The library removes the plug-ins' rows; the failure rows are let go here, after it, so
    // that no row it counts moves while it works.
    auto& table = owner.getTableListBox();
    juce::StringArray files;

    // Names are collected before anything is forgotten, since each removal would shift the rows
    // after it. Deselecting leaves just plug-in rows for removeSelectedPlugins to act on.
    for (int row = list.getNumTypes(); row < getNumRows(); ++row)
        if (table.isRowSelected (row))
        {
            files.add (getFailedFile (row));
            table.deselectRow (row);
        }

    owner.removeSelectedPlugins();

    for (const auto& file : files)
    {
        if (failures != nullptr)
            failures->forget (file);

        list.removeFromBlacklist (file);
    }

    table.updateContent();
}

// Sorting reorders the known plug-ins; the failure rows stay behind them in their own order. The
// description column has no sort.
void ScanListTableModel::sortOrderChanged (int column, bool forwards)
{
    switch (column)
    {
        case nameColumn: list.sort (juce::KnownPluginList::sortAlphabetically, forwards); break;
        case formatColumn: list.sort (juce::KnownPluginList::sortByFormat, forwards); break;
        case categoryColumn: list.sort (juce::KnownPluginList::sortByCategory, forwards); break;
        case manufacturerColumn: list.sort (juce::KnownPluginList::sortByManufacturer, forwards); break;
        default: break;
    }
}

} // namespace kalvo
