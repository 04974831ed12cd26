#pragma once

#include "ui/editors/notes/VelocityLaneDataSource.h"

namespace kalvo
{

struct Note;
class PianoRollGrid;
class Pattern;

/** The velocity lane's view of the grid's pattern: one item per note of the active
    state, the note's index as its id, selected as the grid's selection says (all
    while it is empty), on the grid's time axis. Reads copy the notes under the
    graph lock; writes change one note under it. Message thread. */
class PatternVelocityDataSource : public VelocityLaneDataSource
{
public:
    /** The grid outlives the source; the pattern is the grid's, looked up at every call. */
    explicit PatternVelocityDataSource (const PianoRollGrid& grid);

    std::vector<Item> getItems() const override;
    void setVelocity (int id, float value) override;
    double getLengthBeats() const override;
    float getZoom() const override;
    float getScrollBeats() const override;
    float getLeftInset() const override;

    bool supportsAftertouch() const override { return true; }
    float getAftertouch (int id) const override;
    void setAftertouch (int id, float value) override;
    bool supportsMpe() const override { return true; }
    float getPressure (int id) const override;
    void setPressure (int id, float value) override;
    float getSlide (int id) const override;
    void setSlide (int id, float value) override;
    float getPitchBend (int id) const override;
    void setPitchBend (int id, float value) override;

    static constexpr float minVelocity = 0.01f;

private:
    float read (int id, float Note::*field) const;
    void write (int id, float Note::*field, float value, float lowest, float highest);

    const PianoRollGrid& grid;
};

} // namespace kalvo
