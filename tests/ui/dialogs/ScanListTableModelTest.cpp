/*
 * Fills a plug-in list with one working entry, two blacklisted files and two recorded failures,
 * installs the model into a real juce::PluginListComponent and reads the table back cell by cell.
 * The rows come in three groups: known plug-ins, then blacklisted files, then files that stand
 * only in the failure list. Letting a row go must also take its file out of the lists behind the
 * table, so those are checked along with the row count.
 */
#include "ui/dialogs/ScanListTableModel.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (ScanListTableModel, SkippedFilesShowKalvosReasonAndCanBeScannedAgain)
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList list;
    juce::PluginDescription synth;
    synth.name = "Good Synth";
    synth.pluginFormatName = "VST3";
    synth.fileOrIdentifier = "/plugins/Good.vst3";
    synth.manufacturerName = "Maker";
    list.addType (synth);

    // Files that are gone are not the list's business; these stand still.
    juce::TemporaryFile crashedFile (".vst3"), hungFile (".vst3"), strayFile (".vst3");
    // juce::TemporaryFile only picks a name, so each file is written here to make it exist on
    // disk.
    for (auto* f : { &crashedFile, &hungFile, &strayFile })
        f->getFile().replaceWithText ("x");

    const auto crashed = crashedFile.getFile().getFullPathName(), hung = hungFile.getFile().getFullPathName(),
               stray = strayFile.getFile().getFullPathName();
    auto failures = std::make_shared<ScanFailureList>();
    failures->recordFailure (crashed, "it crashed the scan worker");
    failures->recordFailure (hung, "it did not answer the scan worker within 90 s (it hangs)");
    // The crashed file now stands in both lists, yet it gets a single row, with the recorded
    // reason.
    list.addToBlacklist (crashed);
    list.addToBlacklist (stray); // blacklisted by an earlier run, before reasons were kept

    juce::PluginListComponent component (formats, list, {}, nullptr);
    ScanListTableModel::install (component, list, failures);
    auto* model = dynamic_cast<ScanListTableModel*> (component.getTableListBox().getModel());
    ASSERT_NE (model, nullptr);

    using M = ScanListTableModel;
    struct Row
    {
        juce::String name, description;
    };
    const Row expected[] = {
        { "Good Synth", "" },
        { crashed, "Skipped: it crashed the scan worker" },
        { stray, "Skipped: it failed an earlier scan" },
        { hung, "Skipped: it did not answer the scan worker within 90 s (it hangs)" },
    };

    ASSERT_EQ (model->getNumRows(), 4);

    for (int row = 0; row < 4; ++row)
    {
        EXPECT_EQ (model->getCellText (row, M::nameColumn), expected[row].name) << row;
        EXPECT_EQ (model->getCellText (row, M::descriptionColumn), expected[row].description) << row;
    }

    EXPECT_EQ (model->getCellText (0, M::formatColumn), "VST3");
    EXPECT_EQ (model->getCellText (0, M::manufacturerColumn), "Maker");

    // Let go, a file is tried by the next scan: off the blacklist and the failure list.
    model->scanAgainNextTime (3);
    // Row 1 is still the crashed file here, because the row let go before it was the last one.
    model->scanAgainNextTime (1);
    EXPECT_EQ (model->getNumRows(), 2);
    EXPECT_FALSE (list.getBlacklistedFiles().contains (crashed));
    EXPECT_TRUE (failures->findReason (crashed).isEmpty());
    EXPECT_TRUE (failures->findReason (hung).isEmpty());
    EXPECT_EQ (model->getCellText (1, M::nameColumn), stray);
}
