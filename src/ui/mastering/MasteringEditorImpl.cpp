/*
 * Wires the editor's widgets to the controller and redraws them from its model on each update.
 * User actions change the mastering state through edit, or change the shared view, which records
 * the open tab, the selected module and the inspected proposal. Actions that alter the deck's
 * content set view.rebuildRequested, and the next update rebuilds the rows once. The update then
 * copies the model into the header, tiles and current graph without notifications, so showing a
 * value does not come back as an edit. Edits made in a graph also pass through gestures, which
 * compares states to report automation.
 */
#include "ui/mastering/MasteringEditorImpl.h"

#include "mastering/MasteringController.h"
#include "mastering/MasteringProposals.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/FontCache.h"
#include "ui/mastering/EditorColours.h"
#include "ui/widgets/UiFrameClock.h"

namespace kalvo::mastering
{

namespace
{
// Indexed by module number, not by position in the chain, so the entries must stay in module order
// with one for each module.
const char* const moduleDescriptions[] {
    "Drag a band to shape tone. Scroll over it to adjust Q.",
    "Control resonances within the selected frequency range.",
    "Shape low-end weight, punch, sustain and harmonics.",
    "Shape the compression curve and dynamics of each band.",
    "Shape saturation and peak clipping with the transfer curve.",
    "Shape width by frequency. Watch stereo position and correlation.",
    "Final output protection. Drive, ceiling and limiting remain last.",
};

const juce::Colour proposalColour { 0xFFEFBF7A };

// True while the mouse is down on the component or a child, or while either has keyboard focus. A
// slider's text box is a child, so typing counts as holding.
bool userHolds (juce::Component& c) { return c.isMouseButtonDown (true) || c.hasKeyboardFocus (true); }
} // namespace

MasteringEditor::Impl::Impl (MasteringEditor& e, MasteringController& c)
    : editor (e), controller (c), moduleDecks (c, view), workflow (c, view)
{
    // The click flips the button by itself, but onClick toggles the state's own flag and
    // updateHeader then sets the button from the model, so the model has the last word.
    bypassButton.setClickingTogglesState (true);
    setButtonRole (bypassButton, 4);
    setButtonRole (openButton, 0);
    statusLabel.setFont (juce::Font (11.0f));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setMinimumHorizontalScale (1.0f);
    realtimeLabel.setText ("Realtime mastering\nReady as you play. Open the editor to shape the chain; Deep Mastering "
                           "analyzes a fixed performance.",
                           juce::dontSendNotification);
    realtimeLabel.setFont (juce::Font (13.0f));
    realtimeLabel.setJustificationType (juce::Justification::topLeft);
    realtimeLabel.setMinimumHorizontalScale (1.0f);
    // The false keeps ownership here: the viewport must not delete deck, which is a member of this
    // object.
    deckViewport.setViewedComponent (&deck, false);
    deckViewport.setScrollBarsShown (true, false);
    // Item ids start at 1 because JUCE uses 0 for no selection. The state stores the item index
    // instead, so Performance is 0 and Finalize is 1; adding or reordering items changes what a
    // stored quality selects.
    qualityBox.addItem ("Performance", 1);
    qualityBox.addItem ("Finalize", 2);
    qualityBox.setTooltip (
        "Performance is responsive for live work. Finalize uses more CPU and latency. File renders always use Finalize.");
    trimSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 65, 23);
    trimSlider.setColour (juce::Slider::textBoxTextColourId, editor.findColour (juce::Label::textColourId));
    trimSlider.setRange (-60.0, 24.0, 0.1);
    trimSlider.setTextValueSuffix (" dB");
    trimSlider.setDoubleClickReturnValue (true, 0.0);
    trimLabel.setText ("Input trim", juce::dontSendNotification);
    trimLabel.setFont (getCachedFont (11.0f, juce::Font::plain));
    deepButton.setTooltip ("Opt into whole-take analysis, proposals and rendered comparisons. This uses additional "
                           "CPU only when requested.");
    setButtonRole (applyButton, 1);
    setButtonRole (moduleOnButton, 4);
    setButtonRole (lockButton, 4);
    lockButton.setTooltip ("Protect this module from assistant proposals. Manual editing remains available.");
    setButtonRole (earlierButton, 2);
    earlierButton.setTooltip ("Move this module earlier in the chain");
    setButtonRole (laterButton, 2);
    laterButton.setTooltip ("Move this module later in the chain");
    summaryLabel.setFont (juce::Font (11.0f));
    qualityLabel.setText ("Quality", juce::dontSendNotification);
    qualityLabel.setFont (getCachedFont (11.0f, juce::Font::plain));
    titleLabel.setText ("Mastering", juce::dontSendNotification);
    titleLabel.setFont (getCachedFont (18.0f, juce::Font::bold));

    const char* const tabNames[] { "Chain", "Takes", "Compare", "Deliver" };
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        tabs[i] = std::make_unique<EditorTab> (tabNames[i]);
        setButtonRole (*tabs[i], 3);
    }

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &bypassButton,  &openButton,      &cancelButton,    &statusLabel,    &realtimeLabel,
             &meterStrip,    &deckViewport,    &qualityBox,      &trimSlider,     &trimLabel,
             &deepButton,    &applyButton,     &returnButton,    &moduleOnButton, &lockButton,
             &earlierButton, &laterButton,     &summaryLabel,    &eqVisual,       &dynamicsVisual,
             &imagerVisual,  &characterVisual, &maximizerVisual, &qualityLabel,   &titleLabel })
        editor.addAndMakeVisible (c);
    // The loop above made it visible. It stays hidden until update sees a running job.
    cancelButton.setVisible (false);
    for (auto& t : tiles)
        editor.addAndMakeVisible (t);
    for (auto& t : tabs)
        editor.addAndMakeVisible (*t);

    // Wired last, so the setup above, such as the trim's setRange, cannot trigger an edit before
    // the user has touched anything.
    wireActions();
}

// Empties the deck in the destructor body, while the view, workflow and other members still exist;
// members are destroyed only after it.
MasteringEditor::Impl::~Impl() { deck.clearRows(); }

// The common path for state changes made here. Pass false for complete while a control is still
// moving and true for the finished value: a trim drag sends a run of false edits, then one true
// edit from onDragEnd.
void MasteringEditor::Impl::edit (std::function<void (MasteringState&)> mutation, bool complete)
{
    controller.editState (mutation, complete);
}

void MasteringEditor::Impl::wireActions()
{
    bypassButton.onClick = [this] { edit ([] (MasteringState& s) { s.globalBypassed = ! s.globalBypassed; }, true); };
    openButton.onClick = [this]
    {
        view.editorOpen = ! view.editorOpen;
        const auto closed = ! view.editorOpen;
        // Closing returns playback to the live mix, so a preview started in the editor does not go
        // on in the mixer. The owner's callback comes last, after the view has been switched and
        // laid out.
        if (closed)
            controller.setPreviewMode (liveMix);
        view.rebuildRequested = true;
        layout();
        if (closed && editor.onBackToMixer)
            editor.onBackToMixer();
    };
    cancelButton.onClick = [this] { controller.cancelJob(); };
    deepButton.onClick = [this]
    {
        const auto& m = controller.getModel();
        // Repeats the condition that enables the button in updateHeader, because the button is
        // only as current as the last update and the model may have changed since.
        if (! m.chainBound || m.jobRunning || m.capturing)
            return;
        view.deepOptIn = true;
        view.inspectingProposal = false;
        view.editorOpen = true;
        view.selectedTab = EditorView::takesTab;
        view.rebuildRequested = true;
        // Candidates need a take. With none selected (a negative index) the click only opens the
        // Takes tab.
        if (m.selectedTake >= 0)
            controller.generateCandidates();
    };
    qualityBox.onChange = [this]
    {
        // The index is -1 when nothing is selected, and that must not be written to the state as a
        // quality.
        const auto q = qualityBox.getSelectedItemIndex();
        if (q >= 0)
            edit ([q] (MasteringState& s) { s.quality = q; }, true);
    };
    // A typed value ends with a drag end of its own too (see ControlDeck::slider).
    trimSlider.onValueChange = [this]
    {
        const auto v = (float) trimSlider.getValue();
        edit ([v] (MasteringState& s) { s.inputGainDb = v; }, false);
    };
    trimSlider.onDragEnd = [this]
    {
        const auto v = (float) trimSlider.getValue();
        edit ([v] (MasteringState& s) { s.inputGainDb = v; }, true);
    };
    for (size_t k = 0; k < tabs.size(); ++k)
        tabs[k]->onClick = [this, k]
        {
            view.selectedTab = (int) k;
            // Proposals are inspected on the first tab only, so going to another tab ends the
            // inspection, while clicking the first tab again keeps it.
            if (k != 0)
                view.inspectingProposal = false;
            view.rebuildRequested = true;
        };
    for (auto& tile : tiles)
        tile.onClick = [this, &tile]
        {
            // Reads moduleIndex at click time, since updateChainRow gives tiles new modules when
            // the order changes. The tile is captured by reference, so tiles must keep its
            // elements in place.
            view.selectedModule = tile.moduleIndex;
            view.rebuildRequested = true;
        };
    moduleOnButton.onClick = [this]
    {
        const auto m = (size_t) view.selectedModule;
        // Captures the module number by value and flips the flag inside the mutation, so the
        // result depends on the state being edited and not on what the button last showed.
        edit ([m] (MasteringState& s) { s.enabled[m] = ! s.enabled[m]; }, true);
    };
    lockButton.onClick = [this]
    {
        const auto m = (size_t) view.selectedModule;
        edit ([m] (MasteringState& s) { s.locked[m] = ! s.locked[m]; }, true);
    };
    earlierButton.onClick = [this] { reorder (-1); };
    laterButton.onClick = [this] { reorder (1); };
    applyButton.onClick = [this]
    {
        controller.applyCandidate (false);
        view.inspectingProposal = false;
        view.rebuildRequested = true;
    };
    returnButton.onClick = [this]
    {
        view.inspectingProposal = false;
        view.rebuildRequested = true;
    };
    eqVisual.onBandSelected = [this] (int b)
    {
        // The view keeps the selection and feedVisual writes it back to the graph on each update.
        // Setting only the graph's own field would be undone by the next one.
        view.selectedEqBand = b;
        view.rebuildRequested = true;
    };
    dynamicsVisual.onBandSelected = [this] (int b)
    {
        view.selectedDynamicsBand = b;
        view.rebuildRequested = true;
    };
    const auto onEdit = [this] (const MasteringState& s, bool final) { editVisual (s, final); };
    eqVisual.onStateChanged = onEdit;
    dynamicsVisual.onStateChanged = onEdit;
    imagerVisual.onStateChanged = onEdit;
    characterVisual.onStateChanged = onEdit;
    maximizerVisual.onStateChanged = onEdit;
    deck.sliderHook = [this] (juce::Slider& s, const juce::String& id)
    {
        // Looks up sliderHook on each call, so a hook installed or replaced later takes effect
        // without wiring the deck again.
        if (sliderHook)
            sliderHook (s, id);
    };
    workflow.inspectProposal = [this] { inspectProposal(); };
}

const MasteringState& MasteringEditor::Impl::displayedState() const { return moduleDecks.displayed(); }

juce::Component& MasteringEditor::Impl::visualOf (int module)
{
    switch (module)
    {
        case eqModule: return eqVisual;
        case dynamicsModule: return dynamicsVisual;
        case imagerModule: return imagerVisual;
        case maximizerModule: return maximizerVisual;
        // The modules without a graph of their own share this one; feedVisual tells it through
        // setModule which of them to show.
        default: return characterVisual;
    }
}

juce::Component& MasteringEditor::Impl::currentVisual()
{
    return view.editorOpen ? visualOf (view.selectedModule) : maximizerVisual;
}

// Analysis runs only while its result can be seen: the editor is on screen, no proposal is
// inspected, and the view is either closed or open on the Chain tab. Open on Takes, for example,
// it is off; closed but visible, it is on.
void MasteringEditor::Impl::updateAnalysis()
{
    controller.setAnalysisActive (UiFrameClock::isSeen (editor) && ! view.inspectingProposal
                                  && (! view.editorOpen || view.selectedTab == EditorView::chainTab));
}

void MasteringEditor::Impl::rebuildDeck()
{
    // Cleared before the rows are built, so a request made during the build is kept for the next
    // update rather than lost.
    view.rebuildRequested = false;
    deck.clearRows();

    if (view.editorOpen)
    {
        switch (view.selectedTab)
        {
            case EditorView::chainTab: moduleDecks.chain (deck); break;
            case EditorView::takesTab: workflow.takes (deck); break;
            case EditorView::compareTab: workflow.compare (deck); break;
            case EditorView::deliverTab: workflow.deliver (deck); break;
            default: break;
        }
    }

    deck.refresh();
    // The new rows may be fewer than the old ones, so scrolling starts again at the top.
    deckViewport.setViewPosition (0, 0);
    layout();
}

// Brings the whole editor in line with the model. The order matters: the proposal and host checks
// may request a rebuild, so they come before it, and the rows must exist before they are refreshed
// and the graph is fed.
void MasteringEditor::Impl::update()
{
    const auto& m = controller.getModel();

    updateAnalysis();

    if (view.inspectingProposal)
    {
        // The candidate can disappear during inspection, for instance when the selection is
        // cleared, and then the live state is shown again. Otherwise the state is fetched anew, so
        // a changed selection shows up at once.
        if (m.selectedCandidate < 0)
        {
            view.inspectingProposal = false;
            view.rebuildRequested = true;
        }
        else
        {
            view.inspectedState = controller.getCandidateState();
        }
    }

    // A new generation means that the inspected proposal and the workflow's data may belong to the
    // previous host, so both are reset before the deck is rebuilt.
    if (m.hostGeneration != lastHostGeneration)
    {
        lastHostGeneration = m.hostGeneration;
        view.inspectingProposal = false;
        workflow.hostChanged();
        view.rebuildRequested = true;
    }

    if (view.rebuildRequested)
        rebuildDeck();

    updateHeader();

    // Layout runs only when the job starts or ends, not on each update.
    if (cancelButton.isVisible() != m.jobRunning)
    {
        cancelButton.setVisible (m.jobRunning);
        layout();
    }

    meterStrip.meters = m.meters;
    meterStrip.paused = m.state.globalBypassed;
    meterStrip.repaint();

    deck.refresh();
    // Rows cannot be edited during inspection, as the proposal has not been applied to the live
    // state.
    deck.setEnabled (! view.inspectingProposal);

    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setToggleState ((int) i == view.selectedTab, juce::dontSendNotification);

    updateChainRow();
    feedVisual();
}

void MasteringEditor::Impl::updateHeader()
{
    const auto& m = controller.getModel();
    const auto& live = m.state;
    // Quality and trim also lock during a job or an inspection, while bypass needs only a bound
    // chain and so still works then.
    const auto editable = m.chainBound && ! m.jobRunning && ! view.inspectingProposal;

    bypassButton.setButtonText (live.globalBypassed ? "Mastering Off" : "Mastering On");
    bypassButton.setToggleState (! live.globalBypassed, juce::dontSendNotification);
    bypassButton.setEnabled (m.chainBound);
    openButton.setEnabled (m.chainBound);
    openButton.setButtonText (view.editorOpen ? juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90 Back to Mixer"))
                                              : juce::String ("Open editor"));
    openButton.setTooltip (view.editorOpen ? "Return to the mixer" : "Open the mastering editor");
    openButton.setToggleState (false, juce::dontSendNotification);
    deepButton.setEnabled (m.chainBound && ! m.jobRunning && ! m.capturing);
    qualityBox.setSelectedItemIndex (live.quality, juce::dontSendNotification);
    qualityBox.setEnabled (editable);
    // Writing the model's value during a drag or while the user types would pull the thumb away or
    // replace the unfinished text.
    if (! userHolds (trimSlider))
        trimSlider.setValue (live.inputGainDb, juce::dontSendNotification);
    trimSlider.setEnabled (editable);
    statusLabel.setText (m.status, juce::dontSendNotification);
    statusLabel.setTooltip (m.status);
}

void MasteringEditor::Impl::updateChainRow()
{
    const auto& m = controller.getModel();
    const auto& live = m.state;
    const auto& shown = displayedState();
    // Clamped because it indexes the flags and descriptions below.
    const auto selected = (size_t) juce::jlimit (0, numModules - 1, view.selectedModule);

    for (size_t p = 0; p < tiles.size(); ++p)
    {
        auto& tile = tiles[p];
        // The first tiles follow the stored order and the one after them is the Maximizer, which
        // is not part of that order. If order begins 2, 0, the first tile stands for module 2 and
        // the second for module 0.
        const auto module = p < (size_t) numReorderableModules ? live.order[p] : (int) maximizerModule;
        const auto name = juce::String (moduleDisplayName (module));
        tile.moduleIndex = module;
        tile.setButtonText (name);
        tile.position = (int) p;
        // Enabled comes from the displayed state, which can be a proposal, but locked comes from
        // the live state, because protection is the user's setting.
        tile.moduleEnabled = shown.enabled[(size_t) module];
        tile.locked = live.locked[(size_t) module];
        tile.setTooltip (name + (tile.moduleEnabled ? ": enabled" : ": bypassed")
                         + (tile.locked ? "; protected from proposals" : ""));
        tile.setToggleState (module == view.selectedModule, juce::dontSendNotification);
        tile.repaint();
    }

    const auto rowEnabled = m.chainBound && ! view.inspectingProposal;
    moduleOnButton.setButtonText (live.enabled[selected] ? "Enabled" : "Bypassed");
    moduleOnButton.setToggleState (live.enabled[selected], juce::dontSendNotification);
    moduleOnButton.setEnabled (rowEnabled);
    lockButton.setButtonText (live.locked[selected] ? "Protected" : "Protect");
    lockButton.setToggleState (live.locked[selected], juce::dontSendNotification);
    lockButton.setEnabled (rowEnabled);
    const auto movable = ! view.inspectingProposal && view.selectedModule != maximizerModule;
    // A module at either end has no neighbour to swap with on that side, so the matching button is
    // disabled.
    earlierButton.setEnabled (movable && live.order[0] != view.selectedModule);
    laterButton.setEnabled (movable && live.order[numReorderableModules - 1] != view.selectedModule);
    applyButton.setEnabled (m.chainBound && ! m.jobRunning);
    returnButton.setEnabled (true);

    if (view.inspectingProposal)
    {
        // The index is checked against the list before use; a selection outside it gives an empty
        // name.
        const auto name = m.selectedCandidate >= 0 && m.selectedCandidate < (int) m.candidates.size()
                              ? m.candidates[(size_t) m.selectedCandidate].name
                              : juce::String();
        summaryLabel.setText (name + " | PROPOSAL PREVIEW - not applied | Use Compare to audition.",
                              juce::dontSendNotification);
        summaryLabel.setColour (juce::Label::textColourId, proposalColour);
    }
    else
    {
        summaryLabel.setText (moduleDescriptions[selected], juce::dontSendNotification);
        summaryLabel.setColour (juce::Label::textColourId, editorColours::dimText (editor));
    }
    summaryLabel.setTooltip (summaryLabel.getText());
}

void MasteringEditor::Impl::feedVisual()
{
    const auto& m = controller.getModel();
    eqVisual.selectedBand = juce::jlimit (0, numEqBands - 1, view.selectedEqBand);
    eqVisual.repaint();
    dynamicsVisual.setSelectedBand (view.selectedDynamicsBand);
    characterVisual.setModule (view.selectedModule);

    // Stays -1 on the Takes, Compare and Deliver tabs, where no graph is fed. The closed view
    // always feeds the Maximizer, whatever module is selected.
    int fed = -1;
    if (! view.editorOpen)
        fed = maximizerModule;
    else if (view.selectedTab == EditorView::chainTab)
        fed = view.selectedModule;

    if (fed < 0)
        return;

    if (view.inspectingProposal)
    {
        // The live meters and spectra do not describe a proposal, so the graph gets empty ones.
        // The sample rate is kept because filter curves are computed from it.
        MasteringVisualSnapshot reset;
        reset.sampleRate = m.visual.sampleRate;
        feed (fed, view.inspectedState, MeterSnapshot {}, reset);
    }
    else
    {
        feed (fed, m.state, m.meters, m.visual);
    }

    auto& visual = visualOf (fed);
    visual.setEnabled (m.chainBound && ! m.jobRunning && ! view.inspectingProposal);
    // In the closed view and during inspection the graph is display only, and clicks on it pass to
    // what lies behind. The second argument leaves its child components clickable.
    visual.setInterceptsMouseClicks (
        view.editorOpen && view.selectedTab == EditorView::chainTab && ! view.inspectingProposal, true);
    visual.repaint();
}

void MasteringEditor::Impl::feed (int module, const MasteringState& s, const MeterSnapshot& meters,
                                  const MasteringVisualSnapshot& snapshot)
{
    // These graphs have no common base here but the same three setters, so a generic lambda serves
    // them; the EQ and Maximizer graphs take the same data through public fields.
    const auto setAll = [&] (auto& visual)
    {
        visual.setState (s);
        visual.setMeters (meters);
        visual.setVisualSnapshot (snapshot);
    };

    switch (module)
    {
        case eqModule:
            eqVisual.state = s;
            eqVisual.meters = meters;
            eqVisual.snapshot = snapshot;
            break;
        case maximizerModule:
            maximizerVisual.state = s;
            maximizerVisual.meters = meters;
            maximizerVisual.snapshot = snapshot;
            break;
        case dynamicsModule: setAll (dynamicsVisual); break;
        case imagerModule: setAll (imagerVisual); break;
        default: setAll (characterVisual); break;
    }
}

// Reports one gesture step and returns false if the owner's callback deleted the editor. This
// object is gone then too, so the caller must return without touching a member.
bool MasteringEditor::Impl::sendGesture (const juce::String& id, int phase, float value)
{
    const juce::Component::SafePointer<MasteringEditor> safe (&editor);
    if (editor.onAutomationGesture)
        editor.onAutomationGesture (id, (AutomationGesturePhase) phase, value);
    return safe != nullptr;
}

void MasteringEditor::Impl::editVisual (const MasteringState& edited, bool final)
{
    if (view.inspectingProposal)
        return;

    // With the editor closed the edit can only concern the Maximizer, even if another module is
    // still selected.
    const auto module = view.editorOpen ? view.selectedModule : (int) maximizerModule;
    // A copy, not a reference, because the edit below changes the model and the gesture tracking
    // needs both states.
    const auto before = controller.getModel().state;
    const juce::Component::SafePointer<MasteringEditor> safe (&editor);
    // The graph edits its own copy of the whole state, which may be older than the controller's.
    // Copying just this module's fields keeps newer changes elsewhere, such as a trim moved since
    // the graph was last fed.
    edit ([module, edited] (MasteringState& s) { copyModuleFields (s, edited, module); }, final);

    if (safe == nullptr)
        return;

    if (editor.onAutomationGesture)
    {
        // Read back from the controller rather than taken from edited, so automation reports the
        // values that were actually kept.
        const auto after = controller.getModel().state;
        if (! gestures.track (module, before, after,
                              [this] (const juce::String& id, int phase, float v)
                              { return sendGesture (id, phase, v); }))
            return;
    }

    // The mouse was released or the edit was a single step, so the gestures begun by track get
    // their end.
    if (final)
        endAutomationGestures();
}

void MasteringEditor::Impl::endAutomationGestures()
{
    gestures.endAll ([this] (const juce::String& id, int phase, float v) { return sendGesture (id, phase, v); });
}

void MasteringEditor::Impl::reorder (int step)
{
    const auto module = view.selectedModule;
    edit (
        [module, step] (MasteringState& s)
        {
            // Looks for the module in the reorderable part of the chain; one that is not there,
            // such as the Maximizer, leaves the order unchanged.
            const auto it = std::find (s.order.begin(), s.order.end(), module);
            if (it == s.order.end())
                return;
            // With order 0, 1, 2 and so on, module 2 and step -1 give j = 1, and the swap makes it
            // 0, 2, 1. From position 0 the same step gives -1 and nothing moves. The selection is
            // a module number, so it stays on the moved module.
            const auto j = (int) (it - s.order.begin()) + step;
            if (j >= 0 && j < numReorderableModules)
                std::swap (*it, s.order[(size_t) j]);
        },
        true);
}

void MasteringEditor::Impl::inspectProposal()
{
    if (controller.getModel().selectedCandidate < 0)
        return;

    // Fetched before the flag is set, so a redraw ahead of the next update does not show an
    // earlier proposal.
    view.inspectedState = controller.getCandidateState();
    view.inspectingProposal = true;
    // Inspection only shows the proposal; what is heard goes back to the live mix.
    controller.setPreviewMode (liveMix);
    view.editorOpen = true;
    view.selectedTab = EditorView::chainTab;
    view.rebuildRequested = true;
}

} // namespace kalvo::mastering
