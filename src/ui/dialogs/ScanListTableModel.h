#pragma once

#include "core/scan/ScanFailureList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kalvo
{

/** The table of JUCE's plug-in list component, drawn as the library draws it,
    except that every file a scan skipped says why in Kalvo's own words ("it
    crashed the scan worker", "it offers no plug-in ...") where the library
    would say "Deactivated after failing to initialise correctly". Rows: the
    known plug-ins, then the blacklisted files, then the files the failure list
    skips without a blacklisting (a hang, no plug-in). A failure row's menu lets
    the file be scanned again by the next scan.

    The list component owns its model; message thread. */
class ScanListTableModel : public juce::TableListBoxModel
{
public:
    /** The columns of the library's table. */
    enum Column
    {
        nameColumn = 1,
        formatColumn,
        categoryColumn,
        manufacturerColumn,
        descriptionColumn
    };

    ScanListTableModel (juce::PluginListComponent&, juce::KnownPluginList&, std::shared_ptr<ScanFailureList>);

    /** Gives the component a model of this kind (it owns the model). */
    static void install (juce::PluginListComponent&, juce::KnownPluginList&, std::shared_ptr<ScanFailureList>);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void cellClicked (int row, int column, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void sortOrderChanged (int column, bool forwards) override;

    /** What a cell shows. */
    juce::String getCellText (int row, int column) const;
    /** The file of a failure row; empty for a plug-in's row. */
    juce::String getFailedFile (int row) const;
    /** Lets the next scan try the file of a failure row again. */
    void scanAgainNextTime (int row);

private:
    /** Files skipped without being blacklisted, the last rows. */
    juce::StringArray skippedFiles() const;

    juce::PluginListComponent& owner;
    juce::KnownPluginList& list;
    std::shared_ptr<ScanFailureList> failures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanListTableModel)
};

} // namespace kalvo
