/*
 * Draws and edits a song as a scrollable, zoomable timeline with a source list, transport controls
 * and an embedded clip editor. SongView passes component callbacks on to its Impl, which keeps the
 * selection, the cursor and the timeline model and reaches the song document through the
 * controller of the bound project. Handlers change the document, then report through
 * documentChanged and onSongChanged. The frame tick runs updateFrame, which compares the
 * document's revision with the last one seen and calls refresh to rebuild rows, source list,
 * previews and controls. Before setProject has bound a project there is no controller and no
 * document, so handlers that edit return early.
 */
#include "ui/song/SongView.h"

#include "core/project/KalvoProject.h"
#include "song/scenes/SceneManager.h"
#include "song/tempo/SongTempoMap.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"
#include "ui/song/SongViewImpl.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

// Impl's constructor already adds child components to this object and looks up its colours. That
// works because the Component base is complete before the impl member is built.
SongView::SongView() : impl (std::make_unique<Impl> (*this))
{
    // An opaque component promises JUCE that paint covers its whole area, so nothing behind it
    // gets drawn.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // From here on the pump may call frameTick, which uses impl, so registering comes after impl
    // exists.
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

SongView::~SongView()
{
    // Unregister before impl goes, otherwise a tick could reach frameTick with a null impl.
    UiFrameClock::Pump::instance().removeListener (this);
    // Impl holds a reference to this view and its controls are children of it, so it is destroyed
    // while the view is still whole rather than with the members.
    impl.reset();
}

void SongView::setProject (KalvoProject* p) { impl->setProject (p); }
void SongView::refresh() { impl->refresh(); }
void SongView::focusNode (const juce::Uuid& laneId) { impl->focusNode (laneId); }
void SongView::paint (juce::Graphics& g) { impl->paint (g); }
void SongView::resized() { impl->layout(); }
void SongView::mouseMove (const juce::MouseEvent& e) { impl->mouseMove (e); }
void SongView::mouseExit (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::NormalCursor); }
void SongView::mouseDown (const juce::MouseEvent& e) { impl->mouseDown (e); }
void SongView::mouseDrag (const juce::MouseEvent& e) { impl->mouseDrag (e); }
void SongView::mouseUp (const juce::MouseEvent& e) { impl->mouseUp (e); }
void SongView::mouseDoubleClick (const juce::MouseEvent& e) { impl->mouseDoubleClick (e); }
void SongView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    impl->mouseWheelMove (e, w);
}
bool SongView::keyPressed (const juce::KeyPress& key) { return impl->keyPressed (key); }
void SongView::lookAndFeelChanged() { impl->applyColours(); }

// Uses isShowing rather than isVisible, because a visible view inside a hidden parent is still not
// on screen. Going off screen closes the clip editor; coming back brings the view up to date.
void SongView::visibilityChanged()
{
    if (isShowing())
    {
        impl->refresh();
        // refresh has already updated the editor with force off, which lets it keep its panel for
        // an unchanged clip. This second call passes force on.
        impl->refreshEditor (true);
    }
    else
    {
        impl->closeEditor();
    }
}

// Accepts drags by the prefix of their description. For other drags JUCE does not call the
// itemDrag and itemDropped methods below.
bool SongView::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("kalvo-song:");
}

void SongView::itemDragEnter (const SourceDetails& details) { itemDragMove (details); }

void SongView::itemDragMove (const SourceDetails& details)
{
    // localPosition is already relative to this view, so it can be stored without converting it.
    impl->dropHoverPosition = details.localPosition.toFloat();
    impl->dropHover = true;
    repaint();
}

void SongView::itemDragExit (const SourceDetails&)
{
    impl->dropHover = false;
    repaint();
}

void SongView::itemDropped (const SourceDetails& details) { impl->itemDropped (details); }

void SongView::frameTick() { impl->updateFrame(); }

//==============================================================================
SongView::Impl::Impl (SongView& o) : owner (o)
{
    buildControls();
    applyColours();
}

SongView::Impl::~Impl()
{
    // The viewport does not own the editor, so it lets go of it before the editor is deleted. The
    // previews follow, since their thumbnails were created with this object as listener.
    editorViewport.setViewedComponent (nullptr, false);
    clipEditor.reset();
    previews.clear();
}

// Returns null when no controller is bound, which is the test that most callers use for an empty
// view. The pointer belongs to the controller's document and is fetched anew on each call, so
// don't keep it across setProject.
song::SongDocument* SongView::Impl::getDocument() const
{
    return controller != nullptr ? &controller->getDocument() : nullptr;
}

int SongView::Impl::beatsPerBar() const
{
    // Falls back to 4 beats without a controller, so that snapping and the position text still
    // have a bar length to work with.
    return controller != nullptr ? SongTimelineModel::safeBeatsPerBar (controller->getProjectBeatsPerBar()) : 4;
}

void SongView::Impl::buildControls()
{
    // Shared setup for the buttons: a negative role leaves the style alone and an empty tip sets
    // no tooltip. With toggles on, JUCE flips the state before onClick runs, so the handlers read
    // the new state from getToggleState. Buttons refuse keyboard focus so that clicking one
    // doesn't take keys away from the view's keyPressed.
    auto button = [this] (juce::Button& b, int role, const juce::String& tip, bool toggles)
    {
        if (role >= 0)
            setButtonRole (b, role);
        if (tip.isNotEmpty())
            b.setTooltip (tip);
        b.setClickingTogglesState (toggles);
        b.setWantsKeyboardFocus (false);
        owner.addAndMakeVisible (b);
    };

    button (songSwitch, 4, "Enable committed Song playback; Off returns to the live canvas", true);
    songSwitch.setButtonText ("Song playback");
    button (playButton, 1, {}, false);
    button (stopButton, 2, {}, false);
    recordButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xE061) + " Record");
    // The button text begins with a private-use glyph, so the title gives assistive tools plain
    // words to read.
    recordButton.setTitle ("Record");
    button (recordButton, 4, "Record a live performance into Song clips", true);
    button (loopButton, 4, {}, true);
    button (addSectionButton, -1, {}, false);
    button (generateButton, -1, {}, false);
    button (fitButton, 2, {}, false);
    backButton.setButtonText (juce::String::fromUTF8 ("\xe2\x86\x90") + " Back to Canvas");
    backButton.setTitle ("Back to Canvas");
    button (backButton, 0, "Return to the Canvas (Esc)", false);
    button (duplicateButton, -1, {}, false);
    button (splitButton, -1, {}, false);
    button (deleteButton, 7, {}, false);
    button (variationButton, -1, "Choose a new random seed deliberately. Ordinary edits keep the existing seed.",
            false);
    button (lockButton, 4, "Keep the committed notes while editing this clip's recipe", true);
    button (loopClipButton, 4, {}, true);
    button (muteButton, 4, {}, true);
    button (freezeButton, -1,
            "Freeze this clip's saved recipe and chosen notes to audio. Use Record for a live performance.", false);
    button (addAutomationButton, -1, {}, false);
    button (returnButton, -1, {}, false);
    button (editorSwitch, 2, {}, false);
    button (statesTab, 3, {}, false);
    button (scenesTab, 3, {}, false);
    button (placeButton, -1, {}, false);
    button (createSongButton, 1, {}, false);
    button (convertButton, -1, {}, false);

    songSwitch.onClick = [this]
    {
        if (controller == nullptr)
            return;
        controller->setSongModeEnabled (songSwitch.getToggleState());
        // The argument is the undo flag, as in commitEdit: true marks a step the owner should
        // treat as undoable.
        if (owner.onSongChanged)
            owner.onSongChanged (true);
        refresh();
    };
    playButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        if (controller->isProjectPlaying())
            controller->stopPlayback();
        else
            showStatus (controller->startPlayback (cursorBeat));
        updateFrame();
    };
    // Unlike the pause branch of the play button, Stop also returns both the cursor and the
    // transport to beat 0. updateFrame is called directly so that the readouts change at once
    // instead of on the next tick.
    stopButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        controller->stopPlayback();
        cursorBeat = 0.0;
        controller->setPlaybackPosition (0.0);
        updateFrame();
    };
    loopButton.onClick = [this]
    {
        if (auto* doc = getDocument())
        {
            // The click has already flipped the button, so its state is copied into the document,
            // and the undo flag makes commitEdit refresh immediately.
            doc->loopEnabled = loopButton.getToggleState();
            commitEdit (true, false);
        }
    };
    addSectionButton.onClick = [this] { addSection(); };
    generateButton.onClick = [this]
    {
        if (owner.onGenerateRequested)
            owner.onGenerateRequested();
        if (controller != nullptr)
            controller->scheduleUpdate();
    };
    fitButton.onClick = [this] { fitToSong(); };
    backButton.onClick = [this]
    {
        if (owner.onCloseRequested)
            owner.onCloseRequested();
    };
    duplicateButton.onClick = [this] { duplicateSelection (false); };
    splitButton.onClick = [this] { splitAtCursor(); };
    deleteButton.onClick = [this] { deleteSelection(); };

    // Runs one action per selected clip and reports them together: rerolling three clips gives one
    // onSongChanged call, not three. The revision is compared before and after, so that actions
    // which leave it unchanged report no change. The loop walks a copy of the ids, which keeps it
    // valid should an action lead to a change in the selection.
    auto forSelectedClips = [this] (auto&& action)
    {
        if (controller == nullptr)
            return;
        const auto before = controller->getDocument().revision;
        for (const auto& id : std::vector<juce::Uuid> (selectedClips))
            action (id);
        if (controller->getDocument().revision != before && owner.onSongChanged)
            owner.onSongChanged (true);
        refresh();
    };
    variationButton.onClick = [this, forSelectedClips]
    { forSelectedClips ([this] (const juce::Uuid& id) { controller->rerollClip (id); }); };
    lockButton.onClick = [this, forSelectedClips]
    {
        // The button shows the state of the first selected clip, and all the selected clips
        // receive the new value. With the first clip unlocked and the second locked, a click locks
        // both.
        const auto locked = lockButton.getToggleState();
        forSelectedClips ([this, locked] (const juce::Uuid& id) { controller->setClipNotesLocked (id, locked); });
    };

    // Takes a pointer to a bool member so that loop and mute share one routine. Ids that no longer
    // match a clip are skipped, and the document is reported as changed once, after the whole
    // selection has been written.
    auto setClipFlag = [this] (bool song::SongClip::*flag, bool value)
    {
        auto* doc = getDocument();
        if (doc == nullptr)
            return;
        for (const auto& id : selectedClips)
            if (auto* clip = doc->findClip (id))
                clip->*flag = value;
        controller->documentChanged (false);
        if (owner.onSongChanged)
            owner.onSongChanged (true);
        needsRefresh = true;
        refresh();
    };
    loopClipButton.onClick = [this, setClipFlag]
    { setClipFlag (&song::SongClip::loop, loopClipButton.getToggleState()); };
    muteButton.onClick = [this, setClipFlag] { setClipFlag (&song::SongClip::muted, muteButton.getToggleState()); };
    addAutomationButton.onClick = [this] { addAutomationMenu(); };
    recordButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        // The first press starts a recording and the next one commits it. The click flips the
        // button by itself, but refresh sets it again from isRecording, so a start that fails
        // leaves the button off.
        showStatus (controller->isRecording() ? controller->commitRecording() : controller->startRecording());
        refresh();
    };
    freezeButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        // Each clip's result in turn: the last one stays shown.
        for (const auto& id : std::vector<juce::Uuid> (selectedClips))
            showStatus (controller->freezeClip (id));
        refresh();
    };
    convertButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        // An empty message means success. Only then is a song change reported, while a failure
        // just shows its text.
        const auto message = controller->convertArrangement (true);
        showStatus (message);
        if (message.isEmpty() && owner.onSongChanged)
            owner.onSongChanged (true);
        refresh();
        fitToSong();
    };
    returnButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        controller->returnToSongAutomation();
        refresh();
    };
    // editorVisible is the wish to see the editor; whether it is open also depends on the
    // selection. The explicit layout call is needed because refreshEditor does not lay out when it
    // closes the panel.
    editorSwitch.onClick = [this]
    {
        editorVisible = ! editorVisible;
        refreshEditor (true);
        layout();
    };
    // Scenes and states are different lists, so a row picked in one has no meaning in the other.
    // The selection must be reset before rebuildSourceList, which enables the place button from
    // it.
    auto showList = [this] (bool scenes)
    {
        listShowsScenes = scenes;
        selectedSourceRow = -1;
        sourceListScroll = 0;
        rebuildSourceList();
        owner.repaint();
    };
    statesTab.onClick = [showList] { showList (false); };
    scenesTab.onClick = [showList] { showList (true); };
    placeButton.onClick = [this] { placeSource (selectedSourceRow, listShowsScenes, cursorBeat, selectedPart); };
    createSongButton.onClick = [this]
    {
        if (controller == nullptr)
            return;
        controller->createSong();
        if (owner.onSongChanged)
            owner.onSongChanged (true);
        refresh();
        // Fitting comes after refresh, because it needs the lane width that layout has just
        // settled.
        fitToSong();
    };

    snapBox.addItemList ({ "Bar", "Beat", "1/2", "1/4", "1/8", "Off" }, 1);
    // Item ids start at 1, so 2 is "Beat". No notification is sent and onChange does not run, so
    // the initial value of snap has to agree with this choice.
    snapBox.setSelectedId (2, juce::dontSendNotification);
    snapBox.setTooltip ("Snap clips and points; hold Alt for free movement");
    snapBox.setWantsKeyboardFocus (false);
    snapBox.onChange = [this]
    {
        // Turns the item id into a step in beats. "1/4" has id 4, so index 3, and gives 0.25 of a
        // beat; "Bar" gives beatsPerBar and "Off" gives 0. The limit maps id 0, which JUCE returns
        // when nothing is selected, to the first entry instead of index -1.
        const double bar = beatsPerBar();
        const double values[] = { bar, 1.0, 0.5, 0.25, 0.125, 0.0 };
        snap = values[juce::jlimit (0, 5, snapBox.getSelectedId() - 1)];
    };
    owner.addAndMakeVisible (snapBox);

    automationModeBox.addItemList ({ "Read", "Touch", "Latch" }, 1);
    automationModeBox.setSelectedId (1, juce::dontSendNotification);
    automationModeBox.setTooltip (
        "Read follows curves. Touch writes while dragging. Latch writes until Return to Song.");
    automationModeBox.setWantsKeyboardFocus (false);
    automationModeBox.onChange = [this]
    {
        // Ids are the controller's mode plus one, so Read is mode 0, Touch 1 and Latch 2. The flag
        // is set while updateSelectionControls writes to this box, so that showing the mode does
        // not send it back.
        if (! suppressModeChange && controller != nullptr)
            controller->setAutomationMode (automationModeBox.getSelectedId() - 1);
    };
    owner.addAndMakeVisible (automationModeBox);

    searchBox.setTextToShowWhenEmpty ("Search states or parts", juce::Colour (0xff808080));
    searchBox.onTextChange = [this]
    {
        // A new search can shorten the list, so scrolling starts again from the top.
        sourceListScroll = 0;
        rebuildSourceList();
        owner.repaint (areas.library);
    };
    owner.addAndMakeVisible (searchBox);

    // Labels let clicks through to the view beneath. A minimum scale of 1 makes JUCE shorten text
    // that is too long instead of squeezing it.
    auto label = [this] (juce::Label& l, float size, int weight)
    {
        l.setFont (KalvoLookAndFeel::getUiFont (size, weight));
        l.setInterceptsMouseClicks (false, false);
        l.setMinimumHorizontalScale (1.0f);
        owner.addAndMakeVisible (l);
    };
    label (positionLabel, 14.0f, 2);
    label (tempoLabel, 13.0f, 1);
    label (selectionTitle, 13.0f, 3);
    label (selectionHint, 11.0f, 1);
    label (statusLabel, 11.0f, 1);
    label (snapCaption, 11.0f, 1);
    label (automationCaption, 11.0f, 1);
    snapCaption.setText ("Snap", juce::dontSendNotification);
    automationCaption.setText ("Automation", juce::dontSendNotification);

    zoomStrip.getScrollBar().setTitle ("Song timeline");
    // The new start comes from the bar itself, so there is no need to write it back through
    // updateScrollBars.
    zoomStrip.onScroll = [this] (double start)
    {
        model.viewStartBeat = start;
        owner.repaint();
    };
    zoomStrip.onZoom = [this] (float factor)
    {
        // Keeps the beat at the middle of the lanes in place. Zooming changes how many beats fit,
        // so the scroll bars and the limits of the view start must be worked out again afterwards.
        model.zoomAround (factor, (float) areas.lanes.getCentreX());
        updateScrollBars();
        owner.repaint();
    };
    owner.addAndMakeVisible (zoomStrip);

    rowsScrollBar.setAutoHide (false);
    // This bar counts in pixels, unlike the timeline bar, which counts in beats. One step
    // therefore moves the rows by 32 pixels.
    rowsScrollBar.setSingleStepSize (32.0);
    rowsScrollBar.addListener (this);
    owner.addAndMakeVisible (rowsScrollBar);

    // Scrolls vertically only. It is added with addChildComponent, which leaves it hidden until it
    // is made visible.
    editorViewport.setScrollBarsShown (true, false);
    owner.addChildComponent (editorViewport);

    // Return and loss of focus both save the name, and one can trigger the other, so commitRename
    // must cope with being called twice for one rename.
    nameEditor.onReturnKey = [this] { commitRename(); };
    nameEditor.onFocusLost = [this] { commitRename(); };
    nameEditor.onEscapeKey = [this] { cancelRename(); };
    owner.addChildComponent (nameEditor);
}

void SongView::Impl::applyColours()
{
    const auto textColour = owner.findColour (juce::Label::textColourId);
    // The default for secondary text is the label colour at 65 % opacity. The look-and-feel's dim
    // colour replaces it only if it has been set somewhere, because JUCE's findColour has no
    // sensible answer for an id that nobody has set.
    auto dim = textColour.withAlpha (0.65f);
    if (owner.isColourSpecified (KalvoLookAndFeel::dimTextColourId)
        || owner.getLookAndFeel().isColourSpecified (KalvoLookAndFeel::dimTextColourId))
        dim = owner.findColour (KalvoLookAndFeel::dimTextColourId);

    for (auto* l : { &positionLabel, &tempoLabel, &selectionTitle })
        l->setColour (juce::Label::textColourId, textColour);
    for (auto* l : { &selectionHint, &statusLabel, &snapCaption, &automationCaption })
        l->setColour (juce::Label::textColourId, dim);

    recordButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::record());
    searchBox.setColour (juce::TextEditor::backgroundColourId,
                         owner.findColour (juce::ResizableWindow::backgroundColourId));
    owner.repaint();
}

// Moves the view to another project, or to none when p is null. The editor, previews and selected
// ids belong to the old document, so they are dropped before refresh reads the new one. Scroll and
// cursor go back to the start, but the zoom stays.
void SongView::Impl::setProject (KalvoProject* p)
{
    // The factory makes the next editor for the project now bound.
    editorViewport.setViewedComponent (nullptr, false);
    clipEditor.reset();
    previews.clear();
    project = p;
    controller = p != nullptr ? p->getSongController() : nullptr;
    selectedClips.clear();
    selectedSection = selectedPart = selectedLane = juce::Uuid::null();
    cursorBeat = model.viewStartBeat = 0.0;
    model.rowScroll = 0;
    seenRevision = 0;
    if (controller != nullptr)
        controller->refreshParameterBridge();
    refresh();
}

// Rebuilds what is derived from the document, then lays out and repaints. The order matters: rows
// and source list come first, and updateSelectionControls drops ids of deleted clips before
// refreshEditor uses the selection.
void SongView::Impl::refresh()
{
    // The flag is cleared and the revision noted before the work starts, so that a change made
    // during the refresh is still picked up by the next updateFrame.
    needsRefresh = false;
    if (auto* doc = getDocument())
        seenRevision = doc->revision;

    model.rebuildRows (getDocument());
    rebuildSourceList();
    syncPerformancePreviews();
    updateSelectionControls();
    refreshEditor (false);
    layout();

    if (controller != nullptr)
    {
        // updateTransportReadouts uses the controller without checking it, so the labels are
        // emptied by hand when there is none.
        updateTransportReadouts (controller->getCurrentBeat());
    }
    else
    {
        positionLabel.setText ({}, juce::dontSendNotification);
        tempoLabel.setText ({}, juce::dontSendNotification);
    }

    owner.repaint();
}

// Fills visibleSourceRows with indices into the source, not with row positions. If slots 0, 3 and
// 5 hold scenes and the search matches just the one in slot 3, the list is { 3 }. Without a
// project it stays empty.
void SongView::Impl::rebuildSourceList()
{
    visibleSourceRows.clear();

    if (controller != nullptr && project != nullptr)
    {
        const auto search = searchBox.getText().trim();

        if (listShowsScenes)
        {
            auto& scenes = project->getSceneManager();
            for (int slot = 0; slot < SceneManager::numSlots; ++slot)
                if (scenes.hasScene (slot)
                    && (search.isEmpty() || scenes.getScene (slot).name.containsIgnoreCase (search)))
                    visibleSourceRows.push_back (slot);
        }
        else
        {
            const auto& choices = controller->getStateChoices();
            for (int i = 0; i < (int) choices.size(); ++i)
            {
                const auto& choice = choices[(size_t) i];
                auto matches = search.isEmpty() || choice.label.containsIgnoreCase (search);
                // A state whose label does not match can still be found by the name of its
                // endpoint node. The display name is preferred, and the plain name stands in when
                // that is empty.
                if (! matches)
                    if (auto* node = project->findNode (choice.endpointNodeId))
                        matches = (node->displayName.isNotEmpty() ? node->displayName : node->name)
                                      .containsIgnoreCase (search);
                if (matches)
                    visibleSourceRows.push_back (i);
            }
        }
    }

    statesTab.setToggleState (! listShowsScenes, juce::dontSendNotification);
    scenesTab.setToggleState (listShowsScenes, juce::dontSendNotification);
    placeButton.setEnabled (selectedSourceRow >= 0);
}

// Keeps one preview per performance, keyed by its address, so clips that share a performance share
// the preview. Existing entries are reused, which avoids making thumbnails again on each refresh.
// A clip that gets a different performance object gets a new entry, and the old one is swept below
// once no clip uses it.
void SongView::Impl::syncPerformancePreviews()
{
    std::set<const song::PerformanceRevision*> present;

    if (auto* doc = getDocument())
    {
        for (const auto& clip : doc->clips)
        {
            if (clip.performance == nullptr)
                continue;
            const auto* key = clip.performance.get();
            present.insert (key);
            if (previews.count (key) == 0)
                previews.emplace (key, PerformancePreview { clip.performance, SongNotePreview::fromPerformance (*key),
                                                            thumbnails.createThumbnail (*key, this) });
        }
    }

    // erase returns the next valid iterator, so the loop advances either through it or through
    // std::next, never through an erased entry.
    for (auto it = previews.begin(); it != previews.end();)
        it = present.count (it->first) == 0 ? previews.erase (it) : std::next (it);
}

const SongView::Impl::PerformancePreview* SongView::Impl::previewFor (const song::SongClip& clip) const
{
    // Null means there is nothing to show: either the clip has no performance or
    // syncPerformancePreviews has not seen it yet.
    if (clip.performance == nullptr)
        return nullptr;
    const auto it = previews.find (clip.performance.get());
    return it != previews.end() ? &it->second : nullptr;
}

// Called when a thumbnail announces new data. Just the lanes are redrawn, and nothing is done
// while the view is off screen.
void SongView::Impl::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (owner.isShowing())
        owner.repaint (areas.lanes);
}

bool SongView::Impl::isClipSelected (const juce::Uuid& id) const
{
    return std::find (selectedClips.begin(), selectedClips.end(), id) != selectedClips.end();
}

bool SongView::Impl::hasSelection() const
{
    return ! selectedClips.empty() || ! selectedSection.isNull() || ! selectedLane.isNull();
}

// Brings buttons, title and hint in line with the selection and the document. The first selected
// clip speaks for the whole group, and a clip takes precedence over a section, and a section over
// an automation lane.
void SongView::Impl::updateSelectionControls()
{
    auto* doc = getDocument();
    if (doc == nullptr)
    {
        selectedClips.clear();
    }
    else
    {
        // Clips may have been deleted since they were selected, for instance by an undo. Their ids
        // are removed first, so that the count and the first clip below are real.
        selectedClips.erase (std::remove_if (selectedClips.begin(), selectedClips.end(),
                                             [doc] (const juce::Uuid& id) { return doc->findClip (id) == nullptr; }),
                             selectedClips.end());
    }

    const auto* clip = doc != nullptr && ! selectedClips.empty() ? doc->findClip (selectedClips.front()) : nullptr;
    const auto* section = doc != nullptr ? doc->findSection (selectedSection) : nullptr;
    const auto* lane = findLane (selectedLane);

    // Held until the end of the update so that automationModeBox.onChange ignores the value
    // written here.
    suppressModeChange = true;
    songSwitch.setToggleState (controller != nullptr && controller->isSongModeEnabled(), juce::dontSendNotification);
    if (controller != nullptr)
        automationModeBox.setSelectedId (controller->getAutomationMode() + 1, juce::dontSendNotification);
    loopButton.setToggleState (doc != nullptr && doc->loopEnabled, juce::dontSendNotification);

    for (auto* b : { &splitButton, &variationButton, &lockButton, &loopClipButton, &muteButton, &freezeButton })
        b->setVisible (clip != nullptr);
    // Sections can be duplicated and deleted like clips, while a selected automation lane offers
    // deletion only.
    duplicateButton.setVisible (clip != nullptr || section != nullptr);
    deleteButton.setVisible (clip != nullptr || section != nullptr || lane != nullptr);

    lockButton.setToggleState (clip != nullptr && clip->lockedNotes, juce::dontSendNotification);
    loopClipButton.setToggleState (clip != nullptr && clip->loop, juce::dontSendNotification);
    muteButton.setToggleState (clip != nullptr && clip->muted, juce::dontSendNotification);
    editorSwitch.setButtonText (editorVisible ? "Hide editor" : "Show editor");

    if (selectedClips.size() >= 2)
        selectionTitle.setText (juce::String ((int) selectedClips.size()) + " clips selected",
                                juce::dontSendNotification);
    else if (clip != nullptr)
        selectionTitle.setText (clip->name, juce::dontSendNotification);
    else if (section != nullptr)
        selectionTitle.setText (section->name, juce::dontSendNotification);
    else
        selectionTitle.setText ("Song", juce::dontSendNotification);

    juce::String info;
    if (clip != nullptr)
    {
        const auto* recipe = doc->findRecipe (clip->recipeId);
        // The count includes the clip itself, so 1 means that its recipe is independent and 2 or
        // more means that it is linked.
        const auto users = std::count_if (doc->clips.begin(), doc->clips.end(),
                                          [clip] (const song::SongClip& c) { return c.recipeId == clip->recipeId; });
        // Length is shown in bars with two decimals: 6 beats at 4 beats per bar reads "1.50 bars".
        // A missing recipe shows "?" in place of the seed.
        info = juce::String (clip->lengthBeats / SongTimelineModel::safeBeatsPerBar (doc->beatsPerBar), 2)
               + " bars  |  "
               + (clip->lockedNotes ? juce::String ("Notes locked")
                                    : "Seed " + (recipe != nullptr ? juce::String (recipe->seed) : juce::String ("?")))
               + "  |  "
               + (users < 2 ? juce::String ("Independent recipe")
                            : "Linked recipe (" + juce::String ((int) users) + " clips)")
               + "  |  " + (controller != nullptr ? controller->getClipStatusText (clip->id) : juce::String());
    }
    else if (section != nullptr)
    {
        info = "Sections carry their clips and automation. Drag to move; drag the right edge to resize.";
    }
    else if (lane != nullptr)
    {
        info = "Automation: " + lane->name + "  |  Double-click to add a point; Alt-drag for unsnapped timing.";
    }
    else
    {
        info = "Drag a state into a part. Double-click a clip to edit its recipe.";
    }
    selectionHint.setText (info, juce::dontSendNotification);
    suppressModeChange = false;

    // Relayout is needed when the view goes from no selection to some selection or back, not when
    // one selected item replaces another.
    if (hasSelection() != layoutHadSelection)
        layout();
}

// Needs a bound controller; refresh and updateFrame both check for one before calling. It also
// records the beat shown, which updateFrame uses to tell whether the playhead has moved.
void SongView::Impl::updateTransportReadouts (double beat)
{
    shownPlayheadBeat = beat;
    positionLabel.setText (songPositionText (beat, beatsPerBar()), juce::dontSendNotification);

    // The project tempo holds unless the song drives the tempo. In that case the value is read
    // from the tempo map at this beat, so the label follows tempo curves during playback.
    auto tempo = controller->getProjectTempo();
    if (controller->isSongTempoActive())
        if (auto* doc = getDocument())
            tempo = song::SongTempoMap (song::buildSongTempoPoints (*doc)).getTempoAt (beat);
    tempoLabel.setText (juce::String (tempo, 1) + " BPM", juce::dontSendNotification);

    playButton.setButtonText (controller->isProjectPlaying() ? "Pause" : "Play");
    recordButton.setToggleState (controller->isRecording(), juce::dontSendNotification);
    // A message from this view hides the controller's status until showStatus is called with an
    // empty string.
    statusLabel.setText (statusMessage.isNotEmpty() ? statusMessage : controller->getStatusMessage(),
                         juce::dontSendNotification);
}

void SongView::Impl::showStatus (const juce::String& message)
{
    statusMessage = message;
    statusLabel.setText (message, juce::dontSendNotification);
}

// Common end of a document edit. With undo set, the view refreshes at once. Without it, it only
// repaints now and leaves the full rebuild to the next updateFrame, so a run of small changes
// costs at most one rebuild per tick.
void SongView::Impl::commitEdit (bool undo, bool allRecipes)
{
    if (controller != nullptr)
        controller->documentChanged (allRecipes);
    if (owner.onSongChanged)
        owner.onSongChanged (undo);
    needsRefresh = true;
    if (undo)
        refresh();
    else
        owner.repaint();
}

void SongView::Impl::updateFrame()
{
    if (controller == nullptr)
        return;

    // needsRefresh covers edits reported by this view, and the revision check catches changes made
    // to the document elsewhere.
    if (auto* doc = getDocument(); needsRefresh || (doc != nullptr && doc->revision != seenRevision))
        refresh();

    // Must be read before updateTransportReadouts, which overwrites it with the new beat. If
    // refresh has just updated it, nothing is lost, as refresh has already asked for a full
    // repaint.
    const auto before = shownPlayheadBeat;
    const auto beat = controller->getCurrentBeat();
    updateTransportReadouts (beat);
    // Following stops during a drag, as the timeline would otherwise move away under the mouse.
    if (controller->isSongModeEnabled() && controller->isProjectPlaying() && drag.kind == SongDragKind::none)
        followPlayhead (beat);

    // Redraws just the band from the top of the overview to the bottom of the lanes, and only if
    // the playhead has moved noticeably. While the controller is preparing, the band is redrawn on
    // each tick even with the playhead at rest.
    if (std::abs (beat - before) > 1.0e-5 || controller->isPreparing())
        owner.repaint (areas.lanes.getX(), areas.overview.getY(), areas.lanes.getWidth(),
                       areas.lanes.getBottom() - areas.overview.getY());
}

void SongView::Impl::followPlayhead (double beat)
{
    // As the transport bar's strip does: past 80 % of the lanes the playhead jumps back to 30 %; left of them to 10 %.
    const auto v = (double) areas.lanes.getWidth();
    // With no width, a playhead just right of the start would already count as past the limit.
    if (v <= 0.0)
        return;
    // The playhead's distance in pixels from the left edge of the lanes. With lanes 1000 wide at
    // 50 pixels per beat and a view start of 0, beat 16.1 lies at 805, past the limit of 800. The
    // view start becomes 16.1 - 300 / 50 = 10.1, and updateScrollBars then keeps it within the
    // song.
    const auto p = (beat - model.viewStartBeat) * model.pixelsPerBeat;
    if (p > 0.8 * v)
        model.viewStartBeat = beat - 0.3 * v / model.pixelsPerBeat;
    else if (p < 0.0)
        model.viewStartBeat = beat - 0.1 * v / model.pixelsPerBeat;
    else
        return;
    updateScrollBars();
    owner.repaint();
}

// Selects an automation lane and brings it into view; the id is a lane's. Collapsed parts are
// opened and the rows rebuilt first, because the search below can only find a lane that has a row.
void SongView::Impl::focusNode (juce::Uuid laneId)
{
    selectedLane = laneId;
    selectedEnvelope = juce::Uuid::null();
    selectedPoint = -1;
    model.collapsedParts.clear();
    model.rebuildRows (getDocument());

    for (const auto& row : model.rows)
    {
        if (row.laneId != laneId)
            continue;
        const auto visibleTop = model.rowScroll, visibleBottom = model.rowScroll + areas.lanes.getHeight();
        // Scrolls only if the row is not fully visible, leaving 40 pixels above it. A row at 300
        // sets the scroll to 260, and a row at 20 sets it to 0.
        if (row.top < visibleTop || row.top + row.height > visibleBottom)
            model.rowScroll = std::max (row.top - 40, 0);
        break;
    }

    // The lane shown is the one control gestures write into.
    if (controller != nullptr)
        controller->setAutomationTargetLane (laneId);
    updateScrollBars();
    updateSelectionControls();
    owner.repaint();
}

// Makes the clip the selection, or adds it when add is set; adding a selected clip again changes
// nothing. Order counts, since the first id drives the controls. Clips exclude a selected section
// or lane, so those are cleared. openEditor can turn the editor on, but passing false does not
// close one already wanted.
void SongView::Impl::selectClip (const juce::Uuid& id, bool add, bool openEditor)
{
    if (! add)
        selectedClips.clear();
    if (! isClipSelected (id))
        selectedClips.push_back (id);
    selectedSection = selectedLane = selectedEnvelope = juce::Uuid::null();
    selectedPoint = -1;
    if (auto* doc = getDocument())
        if (const auto* clip = doc->findClip (id))
            selectedPart = clip->partId;
    if (openEditor)
        editorVisible = true;
    updateSelectionControls();
    refreshEditor (false);
    layout();
}

// Selecting a section drops clips and lane, and the clip editor closes with them. A null id leaves
// nothing of the three selected.
void SongView::Impl::selectSection (const juce::Uuid& id)
{
    selectedSection = id;
    selectedClips.clear();
    selectedLane = juce::Uuid::null();
    closeEditor();
    updateSelectionControls();
    layout();
}

// Looks the lane up in the document each time, because only the id is kept as selection. The
// pointer returned refers into the document's own list, so use it before lanes are added or
// removed. A null id finds nothing.
song::SongAutomationLane* SongView::Impl::findLane (const juce::Uuid& id) const
{
    if (auto* doc = getDocument(); doc != nullptr && ! id.isNull())
        for (auto& lane : doc->automation)
            if (lane.id == id)
                return &lane;
    return nullptr;
}

// The search stays within the given lane, so both ids must belong together.
song::AutomationEnvelope* SongView::Impl::findEnvelope (const juce::Uuid& laneId, const juce::Uuid& envelopeId) const
{
    if (auto* lane = findLane (laneId); lane != nullptr && ! envelopeId.isNull())
        for (auto& envelope : lane->envelopes)
            if (envelope.id == envelopeId)
                return &envelope;
    return nullptr;
}

bool SongView::Impl::isTempoLaneSelected() const
{
    const auto* lane = findLane (selectedLane);
    return lane != nullptr && lane->isSongTempoLane();
}

double SongView::Impl::getSongSpan() const { return SongTimelineModel::songSpan (getDocument(), beatsPerBar()); }

// Alt held on the event asks for free movement. Without an event the current snap step applies.
double SongView::Impl::snapped (double beat, const juce::MouseEvent* e) const
{
    return SongTimelineModel::snapBeat (beat, snap, e != nullptr && e->mods.isAltDown());
}

// Chooses the zoom that shows the whole song plus a margin of 4 beats. Content ending at beat 60
// gives 64 beats, so lanes 960 wide get 15 pixels per beat. A very short song is treated as 16
// beats, and the limits of 2 and 100 pixels keep the zoom usable, so a very long song may still
// not fit.
void SongView::Impl::fitToSong()
{
    double content = 32.0;
    if (auto* doc = getDocument())
        content = std::max (SongTimelineModel::songEndBeat (*doc), doc->getContentEndBeat()) + 4.0;
    model.pixelsPerBeat = juce::jlimit (2.0, 100.0, areas.lanes.getWidth() / std::max (content, 16.0));
    model.viewStartBeat = 0.0;
    updateScrollBars();
    owner.repaint();
}

// Clamps both scroll positions to the content and then copies them to the bars. Call it after
// changing the zoom, the view start, the row scroll or the size of the lanes.
void SongView::Impl::updateScrollBars()
{
    const auto visibleBeats = std::max (areas.lanes.getWidth() / model.pixelsPerBeat, 1.0);
    const auto span = getSongSpan();
    // The last allowed start puts the end of the song at the right edge. Lanes 800 wide at 20
    // pixels per beat show 40 beats, so with a span of 100 the start stops at 60. A song shorter
    // than the view stays at 0.
    model.viewStartBeat =
        model.viewStartBeat < 0.0 ? 0.0 : std::min (model.viewStartBeat, std::max (span - visibleBeats, 0.0));
    auto& bar = zoomStrip.getScrollBar();
    // The limit is at least the visible length, so the thumb fills the bar when everything fits.
    // No notification is sent, as it would lead back into onScroll.
    bar.setRangeLimits (0.0, std::max (span, visibleBeats), juce::dontSendNotification);
    bar.setCurrentRange (model.viewStartBeat, visibleBeats, juce::dontSendNotification);

    const auto contentHeight = model.contentHeight();
    const auto lanesHeight = areas.lanes.getHeight();
    model.rowScroll = model.rowScroll < 0 ? 0 : std::min (model.rowScroll, std::max (contentHeight - lanesHeight, 0));
    rowsScrollBar.setRangeLimits (0.0, (double) std::max (contentHeight, lanesHeight), juce::sendNotificationAsync);
    rowsScrollBar.setCurrentRange ((double) model.rowScroll, (double) lanesHeight, juce::dontSendNotification);
}

void SongView::Impl::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // The bar's range is in pixels, so its start is the row scroll, cut to a whole pixel.
    model.rowScroll = (int) newRangeStart;
    owner.repaint();
}

void SongView::Impl::addSection()
{
    if (controller == nullptr)
        return;

    // New sections are 8 bars long, which is 32 beats at 4 beats per bar. The number in the name
    // is the present count plus one.
    const auto length = beatsPerBar() * 8.0;
    const auto name = "Section " + juce::String ((int) controller->getDocument().sections.size() + 1);
    const auto id = controller->addSection (name, length);
    // A null id means that no section was added, so no change is reported. selectSection and
    // beginRename then get the null id too, and beginRename ends when it finds no such section.
    if (! id.isNull() && owner.onSongChanged)
        owner.onSongChanged (true);

    refresh();
    selectSection (id);
    beginRename (id, true);
}

// Offers the tempo and the automatable parameters in a menu, then creates or finds the lane for
// the one chosen and focuses it.
void SongView::Impl::addAutomationMenu()
{
    if (controller == nullptr)
        return;

    // A menu id is the position in targets plus one, so the tempo at index 0 has id 1. Each
    // parameter is pushed first and then uses the new size as its id: the first one gets 2 and
    // sits at index 1.
    std::vector<song::ParameterAddress> targets { song::SongController::tempoParameterAddress() };
    juce::PopupMenu menu;
    menu.addItem (1, "Tempo lane (speed up, slow down, drift)");
    menu.addSeparator();

    // The map sorts the groups by name, so the order of the submenus does not depend on the order
    // of the registry.
    std::map<juce::String, juce::PopupMenu> groups;
    for (const auto& spec : controller->getParameterRegistry().getSpecs())
    {
        if (! spec.automatable || spec.address == targets.front())
            continue;
        targets.push_back (spec.address);
        groups[spec.group.isEmpty() ? juce::String ("Parameters") : spec.group].addItem ((int) targets.size(),
                                                                                         spec.name);
    }

    for (auto& [name, sub] : groups)
        menu.addSubMenu (name, sub, true);
    // Reusing id 1 does no harm here, since a disabled item cannot be chosen.
    if (targets.size() == 1)
        menu.addItem (1, "No available parameters", false);

    // The menu answers later, when the view may already be gone, so the callback holds a pointer
    // that turns null with it. It keeps its own copy of targets, treats 0 as dismissed, and checks
    // the controller again because the project may have been unbound meanwhile.
    juce::Component::SafePointer<SongView> safe (&owner);
    menu.showMenuAsync (popupOptionsWithTarget (&addAutomationButton),
                        [safe, targets] (int r)
                        {
                            if (safe == nullptr || r < 1 || r > (int) targets.size())
                                return;
                            auto& impl = safe->getImpl();
                            if (impl.controller == nullptr)
                                return;
                            const auto lane = impl.controller->getOrCreateAutomationLane (targets[(size_t) r - 1],
                                                                                          juce::Uuid::null());
                            impl.focusNode (lane);
                        });
}

// Opens, updates or closes the clip editor to match editorVisible and the selection. The editor is
// created on first need and kept for later use; closing it does not delete it. If the factory
// returns null, the next call tries again.
void SongView::Impl::refreshEditor (bool force)
{
    if (! editorVisible || selectedClips.empty() || ! owner.isShowing())
    {
        closeEditor();
        return;
    }

    if (clipEditor == nullptr && owner.clipEditorFactory)
    {
        clipEditor = owner.clipEditorFactory();
        if (clipEditor == nullptr)
            return;
        clipEditor->onSongChanged = [this] (bool undo)
        {
            if (owner.onSongChanged)
                owner.onSongChanged (undo);
            // Only marks the view for the next updateFrame. A refresh at this point would call
            // back into the editor while it is still handling its own edit.
            needsRefresh = true;
        };
        clipEditor->onStatusMessage = [this] (const juce::String& text) { showStatus (text); };
        clipEditor->onLayoutChanged = [this] { layout(); };
        clipEditor->isHostShowing = [this] { return owner.isShowing(); };
        // Passing false leaves ownership with clipEditor, which is why the viewport is detached
        // wherever that pointer is reset.
        editorViewport.setViewedComponent (clipEditor.get(), false);
    }
    if (clipEditor == nullptr)
        return;

    // It keeps its panel while the first selected clip, its recipe and the recipe's revision stay.
    clipEditor->refreshEditor (selectedClips, force);
    // An open panel may need a different amount of room after the update, so the view is laid out
    // again.
    if (clipEditor->isOpen())
        layout();
}

bool SongView::Impl::isEditorOpen() const { return clipEditor != nullptr && clipEditor->isOpen(); }

void SongView::Impl::closeEditor()
{
    if (clipEditor != nullptr)
        clipEditor->closeEditor();
}

// Places the name editor over a section or over the top 25 pixels of a clip. It gives up without
// touching any rename state if the item does not exist or has no visible area.
void SongView::Impl::beginRename (const juce::Uuid& id, bool isSection)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    juce::Rectangle<float> r;
    juce::String text;

    if (isSection)
    {
        const auto* section = doc->findSection (id);
        if (section == nullptr)
            return;
        r = model.sectionBounds (*section, &drag);
        text = section->name;
    }
    else
    {
        const auto* clip = doc->findClip (id);
        if (clip == nullptr)
            return;
        r = model.clipBounds (*clip, *doc, &drag, selectedClips).withHeight (25.0f);
        text = clip->name;
    }

    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    renameTarget = id;
    renameIsSection = isSection;
    // Items can reach beyond the view, so the field is cut to the part inside it.
    nameEditor.setBounds (r.getSmallestIntegerContainer().getIntersection (owner.getLocalBounds()));
    nameEditor.setText (text, juce::dontSendNotification);
    nameEditor.setVisible (true);
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void SongView::Impl::commitRename()
{
    if (renameTarget.isNull())
        return;

    const auto target = renameTarget;
    // Cleared before the editor is hidden, because hiding a focused field makes it lose focus, and
    // that calls commitRename again. The second call then returns at the null check above.
    renameTarget = juce::Uuid::null();
    const auto name = nameEditor.getText().trim();

    // An empty or blank name is ignored and the old one stays.
    if (auto* doc = getDocument(); doc != nullptr && name.isNotEmpty())
    {
        if (renameIsSection)
        {
            if (auto* section = doc->findSection (target))
                section->name = name;
        }
        else if (auto* clip = doc->findClip (target))
        {
            clip->name = name;
        }
    }

    nameEditor.setVisible (false);
    if (controller != nullptr)
        controller->documentChanged (false);
    if (owner.onSongChanged)
        owner.onSongChanged (true);
    needsRefresh = true;
    refresh();
    // Gives the keyboard back to the view, so that its shortcuts in keyPressed work again.
    owner.grabKeyboardFocus();
}

void SongView::Impl::cancelRename()
{
    // Must come before hiding the field. The loss of focus calls commitRename, which would
    // otherwise save the very text being abandoned.
    renameTarget = juce::Uuid::null();
    nameEditor.setVisible (false);
    owner.grabKeyboardFocus();
}

} // namespace kalvo
