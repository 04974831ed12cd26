#pragma once

#include <juce_gui_basics/juce_gui_basics.h>


namespace kalvo
{

class KalvoProject;
class StatusSink;

/** Microtuning through MTS-ESP: the mode (off, client of another master, or
    master of the tuning), the Scala scale and keyboard-map files the master
    loads, and the reset to 12-TET, each reported in the status line.
    Message thread only. */
class TuningActions
{
public:
    /** Neither is owned; both outlive this. */
    TuningActions (KalvoProject& project, StatusSink& status);

    juce::PopupMenu createTuningMenu() const;
    /** 0 off, 1 client, 2 master. */
    void setTuningMode (int mode);
    void loadMTSSCLFile();
    void loadMTSKBMFile();
    /** What a load does with the file chosen: a missing file changes nothing. */
    void applyChosenTuningFile (const juce::File& file, bool scaleFile);
    void resetTuningTo12Tet();

private:
    void launchTuningFileChooser (bool scaleFile);
    static bool isLibraryMissing();

    KalvoProject& project;
    StatusSink& status;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TuningActions)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningActions)
};

} // namespace kalvo
