/*
 * Feeds a velocity lane from the pattern shown in a piano roll grid and writes the lane's edits
 * back. The per-note accessors share one read and one write helper, which take a pointer to the
 * Note field, look the pattern up through the grid, lock it and check the id. Zoom, scroll and
 * inset come from the grid, so both views share one time axis. An id is a position in the note
 * list, so it holds only until that list is reordered or changed.
 */
#include "ui/editors/pattern/PatternVelocityDataSource.h"

#include "composition/patterns/Pattern.h"
#include "ui/editors/pattern/PianoRollGrid.h"

namespace kalvo
{

PatternVelocityDataSource::PatternVelocityDataSource (const PianoRollGrid& g) : grid (g) {}

std::vector<VelocityLaneDataSource::Item> PatternVelocityDataSource::getItems() const
{
    std::vector<Item> items;
    const auto* pattern = grid.getPattern();

    if (pattern == nullptr)
        return items;

    const auto notes = pattern->copyNotes();
    // The selection holds note indexes too, so it can be matched against the loop counter
    // directly.
    const auto& selection = grid.getSelection();
    items.reserve (notes.size());

    for (size_t i = 0; i < notes.size(); ++i)
        items.push_back (
            { notes[i].start, notes[i].velocity, selection.empty() || selection.count ((int) i) != 0, (int) i });

    return items;
}

float PatternVelocityDataSource::read (int id, float Note::*field) const
{
    const auto* pattern = grid.getPattern();

    if (pattern == nullptr)
        return 0.0f;

    const CompositionNode::ScopedGraphLock sl (*pattern);
    const auto& notes = pattern->getActiveStateData().notes;
    // An id kept from before the notes changed may lie past the list; it reads as 0, as does a
    // missing pattern.
    return id >= 0 && id < (int) notes.size() ? notes[(size_t) id].*field : 0.0f;
}

void PatternVelocityDataSource::write (int id, float Note::*field, float value, float lowest, float highest)
{
    auto* pattern = grid.getPattern();

    if (pattern == nullptr)
        return;

    const CompositionNode::ScopedGraphLock sl (*pattern);
    auto& notes = pattern->getActiveStateData().notes;

    // Checked under the same lock as the write, so the list cannot shrink in between. An id out of
    // range changes nothing.
    if (id >= 0 && id < (int) notes.size())
        notes.edit()[(size_t) id].*field = juce::jlimit (lowest, highest, value);
}

void PatternVelocityDataSource::setVelocity (int id, float value)
{
    // The floor is above zero: a value of 0 is stored as 0.01.
    write (id, &Note::velocity, value, minVelocity, 1.0f);
}
float PatternVelocityDataSource::getAftertouch (int id) const { return read (id, &Note::aftertouch); }
void PatternVelocityDataSource::setAftertouch (int id, float v) { write (id, &Note::aftertouch, v, 0.0f, 1.0f); }
float PatternVelocityDataSource::getPressure (int id) const { return read (id, &Note::pressure); }
void PatternVelocityDataSource::setPressure (int id, float v) { write (id, &Note::pressure, v, 0.0f, 1.0f); }
float PatternVelocityDataSource::getSlide (int id) const { return read (id, &Note::slide); }
void PatternVelocityDataSource::setSlide (int id, float v) { write (id, &Note::slide, v, 0.0f, 1.0f); }
float PatternVelocityDataSource::getPitchBend (int id) const { return read (id, &Note::pitchBend); }
// The one signed field here, running from -1 to 1 with 0 in the middle.
void PatternVelocityDataSource::setPitchBend (int id, float v) { write (id, &Note::pitchBend, v, -1.0f, 1.0f); }

double PatternVelocityDataSource::getLengthBeats() const
{
    const auto* pattern = grid.getPattern();
    // Without a pattern the length reads as 4 beats, not 0.
    return pattern != nullptr ? pattern->getActiveStateData().length : 4.0;
}

float PatternVelocityDataSource::getZoom() const { return grid.getZoom(); }
float PatternVelocityDataSource::getScrollBeats() const { return grid.getScrollBeats(); }
float PatternVelocityDataSource::getLeftInset() const { return (float) PianoRollGrid::keyWidth; }

} // namespace kalvo
