#pragma once

namespace kalvo
{

/** Where the node canvas looked when the project was saved: a centre and a
    zoom, or, in files of the older canvas, a pan offset and a zoom. */
struct SavedCanvasView
{
    float centreX = 0.0f, centreY = 0.0f, zoom = 1.0f;
    bool hasView = false;
    bool isLegacyPan = false;
    float panX = 0.0f, panY = 0.0f;

    bool operator== (const SavedCanvasView& o) const noexcept
    {
        return centreX == o.centreX && centreY == o.centreY && zoom == o.zoom && hasView == o.hasView
               && isLegacyPan == o.isLegacyPan && panX == o.panX && panY == o.panY;
    }
};

} // namespace kalvo
