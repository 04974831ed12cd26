/*
 * Holds everything behind SongView in one object: the selection, the timeline model, cached clip
 * previews, the child widgets, and the handlers that painting, gestures and commands go through.
 * The parts meet in shared fields instead of passing results around, so a press leaves drag state
 * that later mouse calls pick up, and the selection ids feed the commands as well as the painting.
 * Selections are kept as ids or indices and looked up again through finders such as findLane, so
 * they can outlast the objects they name. The project and controller start out null, and
 * setProject is the entry point for attaching a project.
 */
#pragma once

#include "core/song/SongController.h"
#include "ui/song/SongThumbnailCache.h"
#include "ui/song/SongTimelineModel.h"
#include "ui/song/SongView.h"
#include "ui/song/panels/SongClipEditor.h"
#include "ui/widgets/ZoomScrollStrip.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace kalvo
{

/** The song view's state, controls, layout, painting, gestures and commands. */
struct SongView::Impl : private juce::ScrollBar::Listener, private juce::ChangeListener
{
    explicit Impl (SongView&);
    ~Impl() override;

    // Keeps copies of the content, where the selection keeps only ids.
    struct Clipboard
    {
        std::vector<song::SongClip> clips;
        std::vector<song::SongRecipe> recipes;
        std::vector<song::SongSection> sections;
        song::SongAutomationLanes lanes;
        double originBeat = 0.0;

        // Only clips and sections count as content. With two recipes and a lane but no clip or
        // section, this still returns true.
        bool isEmpty() const noexcept { return clips.empty() && sections.empty(); }
    };

    /** What a clip's body shows of its performance: note bars and, with audio, a waveform. */
    struct PerformancePreview
    {
        song::PerformancePtr revision;
        SongNotePreview notes;
        // Null when there is no waveform to show, so test it before use. As a unique_ptr it also
        // makes the struct move-only.
        std::unique_ptr<juce::AudioThumbnail> thumbnail;
    };

    // The rectangles are plain integers that start out empty at 0, 0, so hit tests against them
    // find nothing until they have been filled in.
    struct Areas
    {
        juce::Rectangle<int> toolbar, status, editorPane, selectionStrip, splitter, library, libraryTitle, sourceList,
            transportGroup, overview, laneHeader, ruler, sectionBand, lanes, zoomStrip, rowsScroll;
    };

    // ---- state
    SongView& owner;
    // Both pointers are null at first, so anything that can run before a project is set has to
    // allow for that.
    KalvoProject* project = nullptr;
    song::SongController* controller = nullptr;
    juce::uint64 seenRevision = 0;
    // Starts true because a document at revision 0 would match the initial seenRevision and look
    // up to date.
    bool needsRefresh = true;
    bool suppressModeChange = false;
    bool editorVisible = true;
    bool listShowsScenes = false;
    double cursorBeat = 0.0;
    double shownPlayheadBeat = 0.0;
    double snap = 1.0;
    int sourceListScroll = 0;
    int editorHeight = 280;
    juce::String statusMessage;
    // The explicit null() matters: a default-constructed juce::Uuid is a new random id, which
    // would look like a selection of something that doesn't exist.
    juce::Uuid selectedSection = juce::Uuid::null(), selectedPart = juce::Uuid::null(),
               selectedLane = juce::Uuid::null(), selectedEnvelope = juce::Uuid::null();
    // An index, not an id, so it goes stale when points before it are added or removed: after
    // point 0 is deleted, the former point 3 is point 2. The initial -1 matches no point.
    int selectedPoint = -1;
    int selectedSourceRow = -1;
    std::vector<juce::Uuid> selectedClips;
    SongTimelineModel model;
    // The previews' thumbnails go before the cache they read from.
    SongThumbnailCache thumbnails;
    // Keyed by the address of the revision, not its content, so two equal revisions at different
    // addresses get separate entries.
    std::map<const song::PerformanceRevision*, PerformancePreview> previews;
    std::vector<int> visibleSourceRows;
    Clipboard clipboard;

    // ---- drag state
    SongTimelineDrag drag;
    juce::Point<float> pressPosition;
    bool moved = false;
    bool sourceDragStarted = false;
    juce::Rectangle<float> marquee;
    juce::Point<float> dropHoverPosition;
    bool dropHover = false;

    /** The values a loop, end or point drag writes as it goes, as they were at the press. */
    struct PressedValues
    {
        // Left out of operator!=, so two snapshots that differ only here compare as unchanged.
        // Test this flag separately before trusting a comparison.
        bool recorded = false;
        double loopStart = 0.0, loopEnd = 0.0, end = 0.0;
        // The empty braces zero all four values. Without them a fresh snapshot would hold
        // indeterminate numbers and the comparison would be meaningless.
        std::array<double, 4> point {};

        bool operator!= (const PressedValues& o) const
        {
            // Compares exactly, with no tolerance: a loopStart of 4.0 against 4.0 is unchanged,
            // while 4.0 against 4.001 counts as a change. The point arrays are compared element by
            // element.
            return loopStart != o.loopStart || loopEnd != o.loopEnd || end != o.end || point != o.point;
        }
    };
    PressedValues valuesAtPress;
    PressedValues pressedValues() const;

    juce::Uuid renameTarget = juce::Uuid::null();
    // The id alone doesn't tell what kind of thing is being renamed, so this has to be set
    // together with renameTarget.
    bool renameIsSection = false;
    bool layoutHadSelection = false;

    // ---- controls
    juce::ToggleButton songSwitch { "Song" };
    juce::TextButton playButton { "Play" }, stopButton { "Stop" }, recordButton, loopButton { "Loop" },
        addSectionButton { "+ Section" }, generateButton { "Generate" }, fitButton { "Fit" }, backButton,
        duplicateButton { "Duplicate" }, splitButton { "Split" }, deleteButton { "Delete" },
        variationButton { "New variation" }, lockButton { "Lock notes" }, loopClipButton { "Loop clip" },
        muteButton { "Mute" }, freezeButton { "Freeze audio" }, addAutomationButton { "+ Automation" },
        returnButton { "Return to Song" }, editorSwitch { "Hide editor" }, statesTab { "States" },
        scenesTab { "Scenes" }, placeButton { "Place at cursor" }, createSongButton { "Create Song" },
        convertButton { "Convert legacy arrangement" };
    juce::ComboBox snapBox, automationModeBox;
    juce::TextEditor searchBox, nameEditor;
    juce::Label positionLabel, tempoLabel, selectionTitle, selectionHint, statusLabel, snapCaption, automationCaption;
    ZoomScrollStrip zoomStrip;
    // The argument true makes the bar vertical.
    juce::ScrollBar rowsScrollBar { true };
    juce::Viewport editorViewport;
    // Declared after editorViewport, so it is destroyed before it. It may be empty.
    std::unique_ptr<SongClipEditor> clipEditor;

    Areas areas;

    // ---- model and lifecycle
    song::SongDocument* getDocument() const;
    int beatsPerBar() const;
    void setProject (KalvoProject*);
    void refresh();
    void rebuildSourceList();
    void syncPerformancePreviews();
    const PerformancePreview* previewFor (const song::SongClip&) const;
    // JUCE merges change messages sent in quick succession into one callback, so read the current
    // state here and don't count calls.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateSelectionControls();
    void updateTransportReadouts (double beat);
    void showStatus (const juce::String&);
    void commitEdit (bool undo, bool allRecipes);
    void updateFrame();
    /** While the song plays (song mode), scrolls so that the playhead stays in view. */
    void followPlayhead (double beat);
    /** By value: the id may live in a row this rebuilds. */
    void focusNode (juce::Uuid laneId);
    void applyColours();
    bool isClipSelected (const juce::Uuid&) const;
    bool hasSelection() const;
    void selectClip (const juce::Uuid&, bool add, bool openEditor);
    void selectSection (const juce::Uuid&);
    song::SongAutomationLane* findLane (const juce::Uuid&) const;
    // Needs both ids, because the envelope is looked up within its lane.
    song::AutomationEnvelope* findEnvelope (const juce::Uuid& lane, const juce::Uuid& envelope) const;
    bool isTempoLaneSelected() const;
    double getSongSpan() const;
    double snapped (double beat, const juce::MouseEvent* e) const;

    // ---- controls and layout (SongView.cpp, SongViewLayout.cpp)
    void buildControls();
    void layout();
    void updateScrollBars();
    void fitToSong();
    void addSection();
    void addAutomationMenu();
    void refreshEditor (bool force);
    void closeEditor();
    /** The clip editor shows a clip's panel. */
    bool isEditorOpen() const;
    void beginRename (const juce::Uuid&, bool isSection);
    void commitRename();
    void cancelRename();
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    // ---- painting (SongViewPainting.cpp)
    juce::Colour colour (int id, juce::Colour fallback) const;
    juce::Colour background() const;
    juce::Colour text() const;
    juce::Colour accent() const;
    juce::Colour surface() const;
    juce::Colour partColour (const juce::Uuid& partId) const;
    void paint (juce::Graphics&);
    void paintSourceList (juce::Graphics&);
    /** One entry of the States/Scenes list (a list index) in its 57 px row. */
    void paintSourceRow (juce::Graphics&, int index, juce::Rectangle<int> row) const;
    /** The entry as its drag shows it under the mouse, at the display's scale. */
    juce::ScaledImage sourceRowImage (int index) const;
    void paintOverview (juce::Graphics&);
    void paintRuler (juce::Graphics&);
    void paintSections (juce::Graphics&);
    void paintPartRow (juce::Graphics&, const SongTimelineRow&);
    void paintAutomationRow (juce::Graphics&, const SongTimelineRow&);
    void paintClip (juce::Graphics&, const song::SongClip&, juce::Rectangle<float>);
    // The thumbnail is non-const because JUCE's drawing calls on it are. A const
    // PerformancePreview can still supply it, since constness doesn't pass through a unique_ptr.
    void paintWaveform (juce::Graphics&, const song::SongClip&, juce::AudioThumbnail&, juce::Rectangle<float> body,
                        double shownStart, double sourceOffset, double vs, double ve, juce::Colour);
    /** Where an envelope's curve is sampled between x1 and x2. */
    std::vector<float> envelopeSamples (const song::AutomationEnvelope&, double offset, float x1, float x2) const;

    // ---- gestures (SongViewEditing.cpp)
    void mouseDown (const juce::MouseEvent&);
    // Relies on the fields left by the press, such as drag and pressPosition, because the event
    // handlers share no other context.
    void mouseDrag (const juce::MouseEvent&);
    void mouseUp (const juce::MouseEvent&);
    void mouseDoubleClick (const juce::MouseEvent&);
    void mouseMove (const juce::MouseEvent&);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    bool keyPressed (const juce::KeyPress&);
    bool applyClipMove();
    // Answers through envelope and index and returns nothing, so the caller can tell a hit from a
    // miss only by those two.
    void pointAt (const SongTimelineRow&, juce::Point<float>, juce::Uuid& envelope, int& index) const;
    void dragPoint (const juce::MouseEvent&);
    float bandValueAt (const SongTimelineRow&, float y) const;

    // ---- commands (SongViewCommands.cpp)
    void contextMenu (juce::Point<float>);
    // JUCE menus report 0 when they are dismissed without a choice, so 0 can't serve as a command
    // id.
    void handleMenuResult (int id);
    void copySelection (bool cut);
    void paste (bool linked);
    void duplicateSelection (bool linked);
    void deleteSelection();
    void deleteSelectedPoint();
    void splitAtCursor();
    void placeSource (int listIndex, bool isScene, double beat, const juce::Uuid& partId);
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&);

    // A copy would share the owner and duplicate the listener role, so copying is ruled out at
    // compile time.
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace kalvo
