#pragma once

#include "ui/editors/notes/VelocityLaneDataSource.h"

namespace kalvo
{

class DrumGrid;

/** The velocity lane's view of the drum grid's rhythm: one item per hit of the
    active state (of the grid's focus lane alone when one is set), sorted by
    beat, selected as the grid's selection says (all while it is empty), on the
    grid's time axis. The id packs hit and lane as hit * 8 + lane, so lanes of
    any size keep their ids apart. Reads copy the state under the graph lock;
    a write changes one hit under it. Velocity only. Message thread. */
class RhythmVelocityDataSource : public VelocityLaneDataSource
{
public:
    static constexpr float minVelocity = 0.01f;

    /** The grid outlives the source; its rhythm is looked up at every call. */
    explicit RhythmVelocityDataSource (const DrumGrid& grid);

    static int idOf (int lane, int hit) noexcept;

    std::vector<Item> getItems() const override;
    void setVelocity (int id, float value) override;
    double getLengthBeats() const override;
    float getZoom() const override;
    float getScrollBeats() const override;
    float getLeftInset() const override;

private:
    const DrumGrid& grid;
};

} // namespace kalvo
