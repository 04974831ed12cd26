#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

/** Measures how long tracked components take to paint, so that slow paints
    can be logged.

    JUCE 7 reports no paint times, so a tracked component measures its own
    paint with a ScopedPaintTimer, which reports to every collector tracking it.
    Message thread. */
class PaintDiagnosticsCollector : private juce::ComponentListener
{
public:
    struct Stats
    {
        int paints = 0;
        double longestMicroseconds = 0.0;
        double totalMicroseconds = 0.0;
        juce::Component* slowest = nullptr;
    };

    /** Put at the top of a component's paint: measures until the end of the scope. */
    class ScopedPaintTimer
    {
    public:
        explicit ScopedPaintTimer (juce::Component& c) noexcept;
        ~ScopedPaintTimer();

    private:
        juce::Component& component;
        const double startMs;
        JUCE_DECLARE_NON_COPYABLE (ScopedPaintTimer)
    };

    PaintDiagnosticsCollector();
    ~PaintDiagnosticsCollector() override;

    /** Starts listening to the component unless it is tracked already. */
    void track (juce::Component*);
    bool isTracking (juce::Component*) const;
    /** One paint of a tracked component that took that long. */
    void notePaint (juce::Component*, double seconds);
    /** The statistics so far; resets them. */
    Stats takeResults();

private:
    void componentBeingDeleted (juce::Component&) override;
    static void reportPaint (juce::Component&, double seconds);

    std::vector<juce::Component*> tracked;
    Stats stats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaintDiagnosticsCollector)
};

} // namespace kalvo
