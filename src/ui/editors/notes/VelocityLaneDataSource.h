#pragma once

#include <vector>

namespace kalvo
{

/** What the velocity lane under a note grid reads and writes: the notes as items,
    the grid's time axis, and the per-note values. Values come in clamped to the
    lane's range (pitch bend -1..1, the rest 0..1); a source clamps again as it needs.
    The id of an item is the source's own key, handed back unchanged. */
class VelocityLaneDataSource
{
public:
    struct Item
    {
        double beat = 0.0;
        float velocity = 0.0f;
        /** Editable and drawn at full strength: every item while the grid has no selection. */
        bool selected = true;
        int id = 0;
    };

    virtual ~VelocityLaneDataSource() = default;

    /** A fresh copy on every call, in the source's order. */
    virtual std::vector<Item> getItems() const = 0;
    virtual void setVelocity (int id, float value) = 0;
    virtual double getLengthBeats() const = 0;
    /** The grid's horizontal zoom: 1 shows the whole length. */
    virtual float getZoom() const = 0;
    /** The beat at the grid's left edge. */
    virtual float getScrollBeats() const = 0;
    /** Pixels kept free at the left so that the time axis starts where the grid's does. */
    virtual float getLeftInset() const = 0;

    virtual bool supportsAftertouch() const { return false; }
    virtual float getAftertouch (int) const { return 0.0f; }
    virtual void setAftertouch (int, float) {}
    /** Pressure, slide and pitch bend can be edited. */
    virtual bool supportsMpe() const { return false; }
    virtual float getPressure (int) const { return 0.0f; }
    virtual void setPressure (int, float) {}
    virtual float getSlide (int) const { return 0.0f; }
    virtual void setSlide (int, float) {}
    virtual float getPitchBend (int) const { return 0.0f; }
    virtual void setPitchBend (int, float) {}
};

} // namespace kalvo
