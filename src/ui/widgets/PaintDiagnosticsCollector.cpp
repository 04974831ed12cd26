/*
 * Gathers paint times for chosen components. Each collector enters itself in a list shared by the
 * whole process; a ScopedPaintTimer measures its own lifetime and reports it to the collectors
 * that track its component. Totals build up until takeResults() fetches and clears them. The list
 * has no lock, so collectors and timers must stay on one thread.
 */
#include "ui/widgets/PaintDiagnosticsCollector.h"

#include <algorithm>

namespace kalvo
{

namespace
{
std::vector<PaintDiagnosticsCollector*>& liveCollectors()
{
    static std::vector<PaintDiagnosticsCollector*> collectors;
    return collectors;
}
} // namespace

PaintDiagnosticsCollector::ScopedPaintTimer::ScopedPaintTimer (juce::Component& c) noexcept
    : component (c), startMs (liveCollectors().empty() ? 0.0 : juce::Time::getMillisecondCounterHiRes())
{
}

PaintDiagnosticsCollector::ScopedPaintTimer::~ScopedPaintTimer()
{
    if (! liveCollectors().empty())
        reportPaint (component, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
}

PaintDiagnosticsCollector::PaintDiagnosticsCollector() { liveCollectors().push_back (this); }

PaintDiagnosticsCollector::~PaintDiagnosticsCollector()
{
    auto& all = liveCollectors();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());

    // Deleted components have already left tracked through componentBeingDeleted(), so the
    // pointers here are still valid.
    for (auto* c : tracked)
        c->removeComponentListener (this);
}

void PaintDiagnosticsCollector::track (juce::Component* component)
{
    // Refusing duplicates keeps one listener registration and one entry per component.
    if (component == nullptr || isTracking (component))
        return;

    tracked.push_back (component);
    component->addComponentListener (this);
}

bool PaintDiagnosticsCollector::isTracking (juce::Component* component) const
{
    return std::find (tracked.begin(), tracked.end(), component) != tracked.end();
}

void PaintDiagnosticsCollector::notePaint (juce::Component* component, double seconds)
{
    const auto microseconds = seconds * 1000000.0;
    ++stats.paints;
    stats.totalMicroseconds += microseconds;

    // Only a strictly longer paint replaces the slowest, so the earlier of two equal ones stays.
    if (microseconds > stats.longestMicroseconds)
    {
        stats.longestMicroseconds = microseconds;
        stats.slowest = component;
    }
}

PaintDiagnosticsCollector::Stats PaintDiagnosticsCollector::takeResults()
{
    const auto result = stats;
    stats = {};
    return result;
}

void PaintDiagnosticsCollector::componentBeingDeleted (juce::Component& component)
{
    tracked.erase (std::remove (tracked.begin(), tracked.end(), &component), tracked.end());

    // The timings stay in the totals; only the pointer is dropped, as it would dangle.
    if (stats.slowest == &component)
        stats.slowest = nullptr;
}

void PaintDiagnosticsCollector::reportPaint (juce::Component& component, double seconds)
{
    for (auto* collector : liveCollectors())
        if (collector->isTracking (&component))
            collector->notePaint (&component, seconds);
}

} // namespace kalvo
