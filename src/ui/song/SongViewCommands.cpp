/*
 * Runs the commands on the song view's selection: the context menu and its results, copy, paste,
 * duplicate, delete and split, plus placing a state or scene from the library. contextMenu moves
 * the selection to what lies under the pointer, and handleMenuResult reads that selection again
 * once the user picks an item. The methods share the clipboard, cursorBeat and the selected ids,
 * and edits made directly on the document end in commitEdit. paste works on what copySelection
 * left in the clipboard, and duplicateSelection is built from those two.
 */
#include "ui/look/PopupOptions.h"
#include "ui/song/SongViewImpl.h"

#include <cmath>
#include <limits>

namespace kalvo
{
namespace
{

// A clip counts as committed MIDI when it has a performance whose audioFile is the empty
// juce::File. A clip with no performance and a clip with an audio file both give false.
// applyClipMove tests the same condition before a clip may change part.
bool holdsCommittedMidi (const song::SongClip& clip)
{
    return clip.performance != nullptr && clip.performance->audioFile == juce::File();
}

} // namespace

// Selects what is under the pointer before building the menu, because both the list of items and
// the later commands depend on the selection and not on the position. A press on an empty place
// leaves the current selection as it is.
void SongView::Impl::contextMenu (juce::Point<float> p)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    const auto pi = p.toInt();
    if (const auto* clip = model.clipAt (*doc, p))
    {
        // A clip that is already selected keeps the whole selection, so the menu can act on
        // several clips at once.
        if (! isClipSelected (clip->id))
            selectClip (clip->id, false, true);
    }
    else if (areas.sectionBand.contains (pi))
    {
        if (const auto* section = model.sectionAt (*doc, p.x))
            selectSection (section->id);
    }
    else if (const auto* row = areas.lanes.contains (pi) ? model.rowAt (pi.y) : nullptr;
             row != nullptr && row->automation)
    {
        selectedLane = row->laneId;
        if (controller != nullptr)
            controller->setAutomationTargetLane (row->laneId);
        // Sets both the envelope and the point. On an empty part of the lane they become null and
        // -1, which hides the point and envelope items below.
        pointAt (*row, p, selectedEnvelope, selectedPoint);
        selectedClips.clear();
        selectedSection = juce::Uuid::null();
    }

    juce::PopupMenu menu;
    const auto* lane = findLane (selectedLane);
    const auto* section = doc->findSection (selectedSection);
    const auto* first = selectedClips.empty() ? nullptr : doc->findClip (selectedClips.front());

    if (selectedClips.empty() && section == nullptr && lane != nullptr)
    {
        // The numbers are the contract with handleMenuResult. An id keeps its meaning in whichever
        // menu it appears, as 6 does in two of them, and a dismissed menu gives 0, which matches
        // no case.
        menu.addItem (20, "Enable automation", true, lane->enabled);
        if (selectedPoint >= 0)
        {
            menu.addItem (21, "Linear to next point");
            menu.addItem (22, "Step to next point");
            menu.addItem (23, "Curved to next point");
            menu.addItem (24, "Delete point");
        }
        if (! selectedEnvelope.isNull())
        {
            menu.addItem (25, "Split envelope at playhead");
            menu.addItem (26, "Duplicate envelope");
            menu.addItem (27, "Delete envelope");
        }
        menu.addSeparator();
        menu.addItem (28, "Delete automation lane");
        menu.addItem (29, "Return to Song");
    }
    else if (selectedClips.empty() && section == nullptr)
    {
        menu.addItem (6, "Paste at playhead", ! clipboard.isEmpty());
        menu.addItem (30, "Add automation");
        menu.addItem (31, "Add section");
    }
    else
    {
        menu.addItem (1, "Rename");
        menu.addSeparator();
        menu.addItem (2, "Duplicate independently");
        menu.addItem (3, "Duplicate linked");
        menu.addItem (4, "Copy");
        menu.addItem (5, "Cut");
        menu.addItem (6, "Paste at playhead", ! clipboard.isEmpty());
        if (! selectedClips.empty())
        {
            menu.addItem (7, "Split at playhead");
            menu.addSeparator();
            menu.addItem (8, "Lock notes", true, first != nullptr && first->lockedNotes);
            menu.addItem (9, "New variation");
            menu.addItem (10, "Make recipe independent");
            menu.addItem (11, "Loop source", true, first != nullptr && first->loop);
            menu.addItem (12, "Mute", true, first != nullptr && first->muted);
            menu.addItem (13, "Live performance", true, first != nullptr && first->live);
            menu.addItem (14, "Capture committed performance");
            menu.addItem (15, "Edit captured recipe");
        }
        menu.addSeparator();
        menu.addItem (16, section == nullptr ? "Delete" : "Delete section and close gap");
    }

    if (areas.ruler.contains (pi))
    {
        menu.addSeparator();
        // An endBeat of zero or less means that the song end follows the content, so the tick is
        // read from the value itself.
        menu.addItem (32, "Song end follows content", true, doc->endBeat <= 0.0);
    }

    // At the press, not beside the whole view.
    const auto at = owner.localPointToGlobal (pi);
    // The menu is asynchronous and the view may be deleted while it is open. The callback
    // therefore holds a SafePointer and checks the controller again before it touches the view's
    // state.
    juce::Component::SafePointer<SongView> safe (&owner);
    menu.showMenuAsync (popupOptionsWithTarget (&owner).withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [safe] (int id)
                        {
                            if (safe != nullptr && safe->getImpl().controller != nullptr)
                                safe->getImpl().handleMenuResult (id);
                        });
}

void SongView::Impl::handleMenuResult (int id)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    // Both are looked up afresh from the stored ids, since the document may have changed while the
    // menu was open. Either can be null, so the cases test for it before they edit.
    auto* lane = findLane (selectedLane);
    auto* envelope = findEnvelope (selectedLane, selectedEnvelope);
    // The second argument of commitEdit is what mouseUp calls allRecipes: true for automation
    // edits, except those on the tempo lane.
    const auto forAutomation = [this] { commitEdit (true, ! isTempoLaneSelected()); };

    switch (id)
    {
        case 1:
            if (! selectedSection.isNull())
                beginRename (selectedSection, true);
            else if (! selectedClips.empty())
                beginRename (selectedClips.front(), false);
            break;
        case 2:
        case 3: duplicateSelection (id == 3); break;
        case 4:
        case 5: copySelection (id == 5); break;
        case 6: paste (false); break;
        case 7: splitAtCursor(); break;
        // triggerClick posts the click, so the button's own command runs after this method has
        // returned. The menu and the button thus share one code path.
        case 8: lockButton.triggerClick(); break;
        case 9: variationButton.triggerClick(); break;
        case 10:
            for (const auto& clipId : selectedClips)
                doc->duplicateClipRecipe (clipId);
            commitEdit (true, false);
            break;
        case 11: loopClipButton.triggerClick(); break;
        case 12: muteButton.triggerClick(); break;
        case 13:
        {
            // Each clip flips its own flag, so a selection with one live and one non-live clip
            // swaps the two. The revision is compared so that the owner hears of the change only
            // if the controller really made one. The loop runs over a copy of the ids.
            const auto before = doc->revision;
            for (const auto& clipId : std::vector<juce::Uuid> (selectedClips))
                if (const auto* clip = doc->findClip (clipId))
                    controller->setClipLive (clipId, ! clip->live);
            if (doc->revision != before && owner.onSongChanged)
                owner.onSongChanged (true);
            refresh();
            break;
        }
        case 14: freezeButton.triggerClick(); break;
        case 15:
            editorVisible = true;
            refreshEditor (true);
            layout();
            break;
        case 16: deleteSelection(); break;
        case 20:
            if (lane != nullptr)
            {
                lane->enabled = ! lane->enabled;
                forAutomation();
            }
            break;
        case 21:
        case 22:
        case 23:
            if (envelope != nullptr && selectedPoint >= 0 && selectedPoint < (int) envelope->points.size())
            {
                auto& point = envelope->points[(size_t) selectedPoint];
                // Ids 21, 22 and 23 become interpolation 0, 1 and 2: linear, step and curve. The
                // order of the three menu items must stay in line with these values.
                point.interpolation = id - 21;
                point.curve = id == 23 ? 0.5f : 0.0f;
                point.curveStart = 0.0f;
                point.curveEnd = 1.0f;
                forAutomation();
            }
            break;
        case 24: deleteSelectedPoint(); break;
        case 25:
            // The playhead must lie strictly inside, so that neither half is empty. An envelope
            // from beat 4 to 12 with the playhead at 8 becomes 4 to 8 and 8 to 12.
            if (envelope != nullptr && envelope->startBeat < cursorBeat
                && cursorBeat < envelope->startBeat + envelope->lengthBeats)
            {
                // Both halves are cut from a copy, because the original is overwritten by the
                // head. The push_back comes last: it may move the vector's storage, after which
                // the envelope pointer must not be used.
                const auto whole = *envelope;
                auto head = whole.slice (whole.startBeat, cursorBeat);
                auto tail = whole.slice (cursorBeat, whole.startBeat + whole.lengthBeats);
                head.id = juce::Uuid();
                tail.id = juce::Uuid();
                *envelope = head;
                lane->envelopes.push_back (tail);
                // Both halves have new ids, so the old id no longer names an envelope.
                selectedEnvelope = juce::Uuid::null();
                forAutomation();
            }
            break;
        case 26:
            if (envelope != nullptr)
            {
                auto copy = *envelope;
                copy.id = juce::Uuid();
                // The copy starts where the original ends: one at beat 4 with 8 beats goes to beat
                // 12. This is worked out before push_back, which may invalidate the envelope
                // pointer.
                copy.startBeat = envelope->startBeat + envelope->lengthBeats;
                lane->envelopes.push_back (copy);
                forAutomation();
            }
            break;
        case 27:
            // deleteSelection removes a selected point first, so the point is dropped here to make
            // it delete the envelope instead. The next case clears the envelope as well, to reach
            // the lane.
            selectedPoint = -1;
            deleteSelection();
            break;
        case 28:
            selectedPoint = -1;
            selectedEnvelope = juce::Uuid::null();
            deleteSelection();
            break;
        case 29: controller->returnToSongAutomation(); break;
        case 30: addAutomationMenu(); break;
        case 31: addSectionButton.triggerClick(); break;
        case 32:
            doc->endBeat = 0.0;
            commitEdit (true, false);
            break;
        default: break;
    }
}

// A selected section takes precedence over selected clips and brings the clips that belong to it.
// The clipboard holds full copies of clips, recipes and lanes, so it stays usable after the
// originals are deleted.
void SongView::Impl::copySelection (bool cut)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    clipboard = {};
    auto origin = std::numeric_limits<double>::max();
    double copyEnd = 0.0;
    const auto* section = doc->findSection (selectedSection);

    if (section != nullptr)
    {
        clipboard.sections.push_back (*section);
        origin = section->startBeat;
        copyEnd = section->startBeat + section->lengthBeats;
        for (const auto& clip : doc->clips)
            if (clip.sectionId == section->id)
                clipboard.clips.push_back (clip);
    }
    else
    {
        for (const auto& id : selectedClips)
            if (const auto* clip = doc->findClip (id))
            {
                clipboard.clips.push_back (*clip);
                origin = std::min (origin, clip->startBeat);
                copyEnd = std::max (copyEnd, clip->getEndBeat());
            }
    }

    if (clipboard.isEmpty())
    {
        // With nothing copied, origin still holds the largest double, which must not end up as the
        // clipboard's origin.
        clipboard.originBeat = 0.0;
        return;
    }
    clipboard.originBeat = origin;

    // Clips can share a recipe. The set lets each recipe into the clipboard once, however many
    // copied clips use it.
    std::set<juce::Uuid> recipes;
    for (const auto& clip : clipboard.clips)
        if (recipes.insert (clip.recipeId).second)
            if (const auto* recipe = doc->findRecipe (clip.recipeId))
                clipboard.recipes.push_back (*recipe);

    for (const auto& lane : doc->automation)
    {
        const auto bound =
            std::any_of (clipboard.clips.begin(), clipboard.clips.end(),
                         [&lane] (const song::SongClip& c)
                         { return ! lane.address.occurrenceId.isNull() && c.id == lane.address.occurrenceId; });
        // A copied section takes a piece of every lane that has automation in its range. For loose
        // clips, only lanes whose occurrenceId names one of the copied clips come along.
        if (section == nullptr && ! bound)
            continue;

        auto piece = lane;
        piece.envelopes.clear();
        for (const auto& envelope : lane.envelopes)
        {
            // The range runs from the earliest start to the latest end of what was copied. Clips
            // at 8 to 12 and 16 to 20 give one range of 8 to 20, gap included.
            auto slice = envelope.slice (origin, copyEnd);
            if (slice.lengthBeats > SongTimelineModel::minimumLength)
                piece.envelopes.push_back (slice);
        }
        if (! piece.envelopes.empty())
            clipboard.lanes.push_back (piece);
    }

    if (cut)
        deleteSelection();
    else
        showStatus ("Copied. Paste creates independent recipes; Shift+Paste makes linked copies.");
}

// Builds the result in a copy of the document and moves it back at the end, so an early return
// leaves the song untouched. Ids are renewed on the way, and the maps carry old ids to new ones so
// that clips and lanes point at the pasted items.
void SongView::Impl::paste (bool linked)
{
    auto* doc = getDocument();
    if (doc == nullptr || clipboard.isEmpty())
        return;

    auto copy = *doc;
    // Puts the earliest copied item on the playhead and keeps the spacing of the rest. With an
    // origin of 8 and the playhead at 24, everything shifts by 16 beats.
    const auto offset = cursorBeat - clipboard.originBeat;
    std::map<juce::Uuid, juce::Uuid> sectionIds, clipIds;
    std::vector<juce::Uuid> pasted;

    for (auto section : clipboard.sections)
    {
        const auto oldId = section.id;
        section.id = juce::Uuid();
        section.startBeat += offset;
        const auto end = section.startBeat + section.lengthBeats;
        // The small tolerance lets sections touch: one pasted at beat 16 fits directly after one
        // that ends at 16, even with rounding errors.
        for (const auto& other : copy.sections)
            if (section.startBeat < other.startBeat + other.lengthBeats - 1.0e-5 && end > other.startBeat + 1.0e-5)
            {
                showStatus ("Paste needs an empty section range.");
                return;
            }
        sectionIds[oldId] = section.id;
        copy.sections.push_back (section);
    }
    std::stable_sort (copy.sections.begin(), copy.sections.end(),
                      [] (const song::SongSection& a, const song::SongSection& b)
                      { return a.startBeat < b.startBeat; });

    const auto singleClip = clipboard.clips.size() == 1 && clipboard.sections.empty();
    for (auto clip : clipboard.clips)
    {
        const auto oldId = clip.id;
        clip.id = juce::Uuid();
        clip.startBeat += offset;

        // Only a single clip pasted without a section follows the selected part. Several clips
        // keep their own parts.
        if (singleClip && ! selectedPart.isNull() && selectedPart != clip.partId)
        {
            if (! holdsCommittedMidi (clip))
            {
                showStatus ("Only committed MIDI clips can be pasted onto another instrument. Audio captures retain "
                            "their original part.");
                return;
            }
            clip.partId = selectedPart;
        }

        const auto held = std::find_if (clipboard.recipes.begin(), clipboard.recipes.end(),
                                        [&clip] (const song::SongRecipe& r) { return r.id == clip.recipeId; });
        // A linked paste keeps the recipe id as long as the document still has that recipe. If it
        // is gone, for example after a cut, the held copy goes in under a new id. An independent
        // paste copies the recipe for each clip, even when two clips shared it.
        if (held != clipboard.recipes.end() && ! (linked && copy.findRecipe (clip.recipeId) != nullptr))
        {
            auto recipe = *held;
            recipe.id = juce::Uuid();
            copy.recipes.push_back (recipe);
            clip.recipeId = recipe.id;
        }

        const auto section = sectionIds.find (clip.sectionId);
        clip.sectionId = section != sectionIds.end() ? section->second : juce::Uuid::null();
        copy.clips.push_back (clip);
        // Moving the clip to the start it already has serves as the check for a free range. The
        // clip must be in the copy first, as moveClip finds it by id.
        if (! copy.moveClip (clip.id, clip.startBeat))
        {
            showStatus ("Paste would overlap an existing clip. Choose an empty range or another part.");
            return;
        }
        clipIds[oldId] = clip.id;
        pasted.push_back (clip.id);
    }

    for (auto lane : clipboard.lanes)
    {
        lane.id = juce::Uuid();
        if (const auto it = clipIds.find (lane.address.occurrenceId); it != clipIds.end())
            lane.address.occurrenceId = it->second;
        for (auto& envelope : lane.envelopes)
        {
            envelope.id = juce::Uuid();
            envelope.startBeat += offset;
        }

        // A lane with the same address takes in the pasted envelopes, so that one target does not
        // get a second lane.
        const auto existing =
            std::find_if (copy.automation.begin(), copy.automation.end(),
                          [&lane] (const song::SongAutomationLane& l) { return l.address == lane.address; });
        if (existing != copy.automation.end())
            existing->envelopes.insert (existing->envelopes.end(), lane.envelopes.begin(), lane.envelopes.end());
        else
            copy.automation.push_back (lane);
    }

    *doc = std::move (copy);
    selectedClips = pasted;
    selectedSection = juce::Uuid::null();
    statusMessage = {};
    commitEdit (true, true);
}

// A section is copied to the end of the song's content. Clips go through copySelection and paste,
// which replaces what was in the clipboard.
void SongView::Impl::duplicateSelection (bool linked)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    if (const auto* section = doc->findSection (selectedSection))
    {
        const auto id = doc->duplicateSection (section->id, doc->getContentEndBeat(), linked, true);
        if (id.isNull())
        {
            statusMessage = "The section cannot be duplicated into that range.";
            return;
        }
        selectedSection = id;
        commitEdit (true, false);
        return;
    }

    if (selectedSection.isNull() && selectedClips.empty())
        return;

    copySelection (false);
    double end = 0.0;
    for (const auto& id : selectedClips)
        if (const auto* clip = doc->findClip (id))
            end = std::max (end, clip->getEndBeat());
    // paste places at cursorBeat, so the playhead is moved for the call and put back after it.
    // Clips at 4 to 8 and 10 to 12 have origin 4 and end 12, so the copies land at 12 and 18.
    const auto cursor = cursorBeat;
    cursorBeat = end;
    paste (linked);
    cursorBeat = cursor;
}

void SongView::Impl::deleteSelectedPoint()
{
    auto* lane = findLane (selectedLane);
    auto* envelope = findEnvelope (selectedLane, selectedEnvelope);
    if (envelope == nullptr || selectedPoint < 0 || selectedPoint >= (int) envelope->points.size())
        return;

    envelope->points.erase (envelope->points.begin() + selectedPoint);
    selectedPoint = -1;
    // An envelope that loses its last point is removed. Its id is copied first, because remove_if
    // overwrites the element it came from.
    if (envelope->points.empty())
    {
        const auto id = envelope->id;
        lane->envelopes.erase (std::remove_if (lane->envelopes.begin(), lane->envelopes.end(),
                                               [id] (const song::AutomationEnvelope& e) { return e.id == id; }),
                               lane->envelopes.end());
    }
    commitEdit (true, ! isTempoLaneSelected());
}

// Deletes the narrowest thing selected: the point, then the envelope, then the whole lane.
// Sections and clips come into play when no lane is selected or the selected lane no longer
// exists.
void SongView::Impl::deleteSelection()
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    if (! selectedLane.isNull())
    {
        if (selectedPoint >= 0)
        {
            deleteSelectedPoint();
            return;
        }
        if (auto* lane = findLane (selectedLane))
        {
            if (selectedEnvelope.isNull())
            {
                const auto id = lane->id;
                doc->automation.erase (std::remove_if (doc->automation.begin(), doc->automation.end(),
                                                       [id] (const song::SongAutomationLane& l) { return l.id == id; }),
                                       doc->automation.end());
            }
            else
            {
                const auto id = selectedEnvelope;
                lane->envelopes.erase (std::remove_if (lane->envelopes.begin(), lane->envelopes.end(),
                                                       [id] (const song::AutomationEnvelope& e) { return e.id == id; }),
                                       lane->envelopes.end());
            }
            selectedLane = selectedEnvelope = juce::Uuid::null();
            commitEdit (true, true);
            return;
        }
    }

    if (selectedSection.isNull())
        for (const auto& id : std::vector<juce::Uuid> (selectedClips))
            doc->removeClip (id);
    else
        doc->removeSection (selectedSection, true, true);

    selectedSection = juce::Uuid::null();
    selectedClips.clear();
    closeEditor();
    commitEdit (true, false);
}

void SongView::Impl::splitAtCursor()
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    std::vector<juce::Uuid> seconds;
    // Selected clips that the playhead does not split give a null id and are passed over. The new
    // second parts become the selection, so a further split or move acts on them.
    for (const auto& id : std::vector<juce::Uuid> (selectedClips))
        if (const auto second = doc->splitClip (id, cursorBeat); ! second.isNull())
            seconds.push_back (second);

    if (seconds.empty())
    {
        statusMessage = "Place the playhead inside a selected clip to split it.";
        owner.repaint();
        return;
    }

    selectedClips = seconds;
    commitEdit (true, false);
}

// Places entry listIndex of the states or scenes at the given beat. The index refers to the
// controller's list, not to the filtered rows on screen.
void SongView::Impl::placeSource (int listIndex, bool isScene, double beat, const juce::Uuid& partId)
{
    if (controller == nullptr || listIndex < 0)
        return;

    auto& doc = controller->getDocument();
    // The default length is eight bars, 32 beats in a four-beat bar. Inside a section the clip
    // runs to the section's end: at beat 20 in a section from 16 to 32 it gets 12 beats.
    auto length = beatsPerBar() * 8.0;
    for (const auto& section : doc.sections)
        if (section.startBeat <= beat && beat < section.startBeat + section.lengthBeats)
        {
            length = section.startBeat + section.lengthBeats - beat;
            break;
        }

    if (isScene)
    {
        const auto before = doc.revision;
        showStatus (controller->placeScene (listIndex, beat, length));
        if (doc.revision != before && owner.onSongChanged)
            owner.onSongChanged (true);
        refresh();
    }
    else
    {
        const auto& choices = controller->getStateChoices();
        if (listIndex < (int) choices.size())
        {
            auto choice = choices[(size_t) listIndex];
            // A valid part redirects the state to that part's endpoint. With a null or unknown id
            // the choice keeps its own.
            if (const auto* part = doc.findPart (partId))
            {
                choice.endpointNodeId = part->endpointNodeId;
                choice.partName = part->name;
            }
            const auto id = controller->addClipForState (choice, beat, length);
            if (id.isNull())
            {
                statusMessage = "The state could not be placed. Choose a free range on a compatible part.";
            }
            else
            {
                refresh();
                selectClip (id, false, true);
            }
        }
    }

    if (owner.onSongChanged)
        owner.onSongChanged (true);
    refresh();
}

void SongView::Impl::itemDropped (const juce::DragAndDropTarget::SourceDetails& details)
{
    dropHover = sourceDragStarted = false;
    // mouseDrag writes the description as a prefix, a scene flag and an index, so "kalvo-song:1:3"
    // means scene 3 and a flag of 0 means a state.
    const auto tokens = juce::StringArray::fromTokens (details.description.toString(), ":", {});
    const auto position = details.localPosition;

    if (tokens.size() == 3 && areas.lanes.contains (position))
    {
        const auto* row = model.rowAt (position.y);
        const auto part = row != nullptr ? row->partId : juce::Uuid::null();
        const auto beat = SongTimelineModel::snapBeat (model.beatAtX ((float) position.x), snap, false);
        placeSource (tokens[2].getIntValue(), tokens[1].getIntValue() != 0, beat, part);
        return;
    }

    owner.repaint();
}

} // namespace kalvo
