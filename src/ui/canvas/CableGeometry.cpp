/*
 * Shapes a cable as a cubic path and measures along it by flattening it to straight pieces.
 * resample does the costly walk once and fills a table of points, from which pointAlong then reads
 * by index. hitTest flattens the path itself and needs no samples.
 */
#include "ui/canvas/CableGeometry.h"

#include <cmath>
#include <vector>

namespace kalvo
{

CableGeometry::ControlPoints CableGeometry::controlPoints (juce::Point<float> s, juce::Point<float> e, bool startLow,
                                                           bool endLow)
{
    // The minimum reaches keep a bend in cables between close ports. From (0, 0) to (200, 100), d
    // is 60 because 40 is too small, and g is 100, so two side ports get the control points (100,
    // 0) and (100, 100).
    const auto d = juce::jmax (std::abs (e.y - s.y) * 0.4f, 60.0f);
    const auto g = juce::jmax (std::abs (e.x - s.x) * 0.5f, 50.0f);

    return { startLow ? juce::Point<float> (s.x, s.y + d) : juce::Point<float> (s.x + g, s.y),
             endLow ? juce::Point<float> (e.x, e.y + d) : juce::Point<float> (e.x - g, e.y) };
}

juce::Path CableGeometry::buildPath (juce::Point<float> s, juce::Point<float> e, bool startLow, bool endLow)
{
    const auto c = controlPoints (s, e, startLow, endLow);
    juce::Path path;
    path.startNewSubPath (s);
    path.cubicTo (c.first, c.second, e);
    return path;
}

bool CableGeometry::resample (const juce::Path& path, Samples& samples)
{
    if (path.isEmpty())
        return false;

    struct Segment
    {
        juce::Line<float> line;
        float start;
    };

    std::vector<Segment> segments;
    float total = 0.0f;

    for (juce::PathFlatteningIterator it (path, {}, 0.5f); it.next();)
    {
        const juce::Line<float> line (it.x1, it.y1, it.x2, it.y2);
        const auto length = line.getLength();

        if (length <= 0.0f)
            continue;

        segments.push_back ({ line, total });
        total += length;
    }

    // Written as a negation so that a NaN total is refused too. Past this point segments holds at
    // least one entry, which the indexing below relies on.
    if (! (total > 0.0f))
        return false;

    // Distances only grow from sample to sample, so k never has to go back and one pass over the
    // segments serves all samples.
    size_t k = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Dividing by 31 puts the last sample at the full length: a 310 long cable is sampled
        // every 10.
        const auto distance = total * (float) i / (float) (numSamples - 1);

        while (k + 1 < segments.size() && segments[k].start + segments[k].line.getLength() < distance)
            ++k;

        const auto& seg = segments[k];
        const auto length = seg.line.getLength();
        const auto fraction = length > 0.0f ? juce::jlimit (0.0f, 1.0f, (distance - seg.start) / length) : 0.0f;
        samples[(size_t) i] = seg.line.getPointAlongLineProportionally (fraction);
    }

    return true;
}

juce::Point<float> CableGeometry::pointAlong (const Samples& samples, float t)
{
    // For t = 0.5 this is 15.5, halfway between samples 15 and 16. For t = 1 both indices are 31
    // and the fraction is 0.
    const auto scaled = juce::jlimit (0.0f, 1.0f, t) * (float) (numSamples - 1);
    const auto k = juce::jlimit (0, numSamples - 1, (int) scaled);
    const auto next = juce::jmin (k + 1, numSamples - 1);
    const auto fraction = scaled - (float) k;
    const auto a = samples[(size_t) k], b = samples[(size_t) next];
    return a + (b - a) * fraction;
}

float CableGeometry::hitRadius (float thickness) noexcept { return juce::jmax (4.0f * thickness, 6.0f); }

bool CableGeometry::hitTest (const juce::Path& path, juce::Point<float> point, float thickness)
{
    if (path.isEmpty())
        return false;

    // The radius doubles as the flattening tolerance, so thicker cables are tested against a
    // coarser outline. Thickness 1 gives 6, thickness 2 gives 8.
    const auto r = hitRadius (thickness);

    for (juce::PathFlatteningIterator it (path, {}, r); it.next();)
    {
        juce::Point<float> nearest;

        if (juce::Line<float> (it.x1, it.y1, it.x2, it.y2).getDistanceFromPoint (point, nearest) < r)
            return true;
    }

    return false;
}

} // namespace kalvo
