#pragma once

#include "audio/mastering/MasteringState.h"

namespace kalvo::mastering
{

/** The mastering editor's own view choices, which its decks read and set.
    Message thread. */
struct EditorView
{
    enum Tab
    {
        chainTab = 0,
        takesTab = 1,
        compareTab = 2,
        deliverTab = 3
    };

    bool editorOpen = false;
    int selectedTab = chainTab;
    int selectedModule = eqModule;
    int selectedEqBand = 0;
    int selectedDynamicsBand = 0;
    bool inspectingProposal = false;
    MasteringState inspectedState {};
    bool rebuildRequested = true;
    bool deepOptIn = false;
};

} // namespace kalvo::mastering
