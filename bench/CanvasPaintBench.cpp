// The node canvas in JUCE's software renderer: one full paint of 300 cards and
// 400 cables at 1600 x 1000 at three zooms (goal: under 8 ms, half a 60 Hz
// frame), of 1,000 cards and 1,333 cables (goal: under 16 ms), and one
// frame-clock tick of the canvas when nothing changed.
//   kalvo_canvaspaint_bench [frames [cables of the 300-card graph]]
#include "ui/canvas/NodeCanvas.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/widgets/PaintDiagnosticsCollector.h"
#include "composition/generators/Generator.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/transformers/TransposeTransformer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// Builds a graph of cards and cables from a fixed recipe, then times painting it into an image
// and, for the smaller graph, ticking it. runSize does this for one graph size: makeNode supplies
// the nodes, a canvas gets a card for each, and timeEach runs every measured step and returns the
// samples that the printed medians come from. The nodes belong to runSize and the canvas is given
// bare pointers to them, so the canvas is destroyed first. JUCE has to be initialised before the
// first run.
constexpr int width = 1600, height = 1000;

// Stands in for node types whose own class the bench does not build: it takes its name from the
// type code, and its advance and reset do nothing.
class PlainNode : public kalvo::CompositionNode
{
public:
    explicit PlainNode (int typeCode) : CompositionNode (typeCode) { name = kalvo::NodeType::getName (typeCode); }
    void advance (double) override {}
    void reset() override {}
};

// Cycles through six kinds by index, so any six neighbouring cards show six different kinds and a
// given index gets the same kind in every run.
std::unique_ptr<kalvo::CompositionNode> makeNode (int i)
{
    switch (i % 6)
    {
        case 0:
        {
            auto p = std::make_unique<kalvo::Pattern>();
            for (int n = 0; n < 16; ++n)
                p->addNote ({ 0.25 * n, 0.25, 60 + (n * 7) % 12 });
            return p;
        }
        case 1: return std::make_unique<kalvo::TransposeTransformer>();
        case 2: return std::make_unique<kalvo::Generator>();
        case 3:
        {
            auto r = std::make_unique<kalvo::Rhythm>();
            // b takes the even values 0 to 14, so lanes 0, 2, 4 and 6 get two hits each: b = 2 and
            // b = 10 both land in lane 2, at 0.5 and 2.5.
            for (int b = 0; b < 16; b += 2)
                r->getActiveStateData().lanes[(size_t) (b % 8)].hits.push_back ({ 0.25 * b, 0.8f });
            return r;
        }
        case 4: return std::make_unique<PlainNode> (kalvo::NodeType::midiOutput);
        default: return std::make_unique<PlainNode> (kalvo::NodeType::audioInput);
    }
}

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty; with
// an even count the upper of the two middle values is taken, the 26th smallest of 50.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

/** Milliseconds of this thread's CPU time: steadier than the wall clock on a busy machine. */
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + (double) t.tv_nsec / 1.0e6;
}

// Entry i of both lists belongs to the same run of the work.
struct Timings
{
    std::vector<double> wallMs, cpuMs;
};

template <typename Work>
Timings timeEach (int count, Work&& work)
{
    Timings t;

    for (int i = 0; i < count; ++i)
    {
        // The CPU clock is read outside the wall clock, so the CPU figure also holds the wall
        // clock reads and the storing of one sample, while the wall figure holds the work alone.
        const auto cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        work (i);
        t.wallMs.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        t.cpuMs.push_back (threadCpuMs() - cpuStart);
    }

    return t;
}

/** Cards in rows of the given number of columns at the given spacing, cables mostly between neighbours. */
struct GraphSize
{
    int nodes, cables, columns;
    float spacingX, spacingY;
};

void runSize (const GraphSize& size, int frames, bool tickToo)
{
    const auto numNodes = size.nodes;
    kalvo::KalvoLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<kalvo::CompositionNode>> nodes;
    auto canvas = std::make_unique<kalvo::NodeCanvas> (nullptr);
    canvas->setLookAndFeel (&lookAndFeel);
    canvas->setSize (width, height);

    for (int i = 0; i < numNodes; ++i)
    {
        auto node = makeNode (i);
        // Both the remainder and the division are on integers, which gives whole columns and rows:
        // with 20 columns, node 45 sits in column 5 of row 2, at x = 1100 and y = 360 for the
        // 300-card spacing.
        node->posX = size.spacingX * (float) (i % size.columns);
        node->posY = size.spacingY * (float) (i / size.columns);
        canvas->addNodeComponent (node.get());
        // Moving the unique_ptr leaves the node where it is, so the pointer given to the canvas
        // stays valid.
        nodes.push_back (std::move (node));
    }

    // The fixed seed gives the same cables in every run, so that timings can be compared.
    std::mt19937 random (7);
    const auto& cards = canvas->getNodeComponents();

    for (int c = 0; c < size.cables; ++c)
    {
        // Mostly to a near neighbour, as patches are drawn, some across the graph.
        const auto from = (int) (random() % (unsigned) numNodes);
        // Every fifth cable may end at any card. The others go one to three cards further on, held
        // to the last one: from 298, a step of 3 would give 301 and becomes 299.
        const auto to = c % 5 == 0 ? (int) (random() % (unsigned) numNodes)
                                   : std::min (numNodes - 1, from + 1 + (int) (random() % 3u));
        canvas->addConnection (cards[(size_t) from].get(), cards[(size_t) to].get(), 0, 0);
    }

    juce::Image image (juce::Image::ARGB, width, height, true);
    kalvo::PaintDiagnosticsCollector cardPaints;

    for (const auto& card : cards)
        cardPaints.track (card.get());

    const auto paintAt = [&] (const char* label, float zoom)
    {
        // A zoom of zero or less asks for the whole graph to be fitted, so the line printed below
        // reads the zoom back from the canvas instead of using the argument.
        if (zoom <= 0.0f)
            canvas->zoomToFit();
        else
            canvas->setView ({ 0.0f, 0.0f }, zoom);

        // Drops what was counted before this point, so that the count taken after the loop covers
        // these frames only. That count is the sum over all frames, not a figure per frame.
        cardPaints.takeResults();
        const auto times = timeEach (frames,
                                     [&] (int)
                                     {
                                         // Made inside the timed work, so setting up and closing
                                         // the graphics context is part of each sample.
                                         juce::Graphics g (image);
                                         canvas->paintEntireComponent (g, true);
                                     });
        const auto repainted = cardPaints.takeResults().paints;
        std::printf ("paint %-20s zoom %.3f: median %.2f ms (cpu %.2f ms), best %.2f ms, worst %.2f ms (%d frames, %d "
                     "card paints)\n",
                     label, canvas->getZoom(), median (times.wallMs), median (times.cpuMs),
                     *std::min_element (times.wallMs.begin(), times.wallMs.end()),
                     *std::max_element (times.wallMs.begin(), times.wallMs.end()), frames, repainted);
    };

    std::printf ("%d cards, %d cables, %d x %d, software renderer\n", numNodes, size.cables, width, height);
    paintAt ("all in view (fit)", 0.0f);
    paintAt ("part in view", 1.0f);
    paintAt ("zoomed in", 2.0f);

    if (tickToo)
    {
        // The time passed in moves on by a sixtieth of a second per tick however fast the loop
        // runs; with 50 frames that is 1,000 ticks, or about 16.7 s of canvas time.
        double t = 1.0;
        const auto ticks = timeEach (frames * 20,
                                     [&] (int)
                                     {
                                         t += 1.0 / 60.0;
                                         canvas->tickFrame (t);
                                     });
        std::printf ("frame tick, nothing changed: median %.1f us (cpu %.1f us), worst %.1f us (%d ticks)\n",
                     1000.0 * median (ticks.wallMs), 1000.0 * median (ticks.cpuMs),
                     1000.0 * *std::max_element (ticks.wallMs.begin(), ticks.wallMs.end()), frames * 20);
    }

    canvas->setLookAndFeel (nullptr);
    // Destroyed by hand while the nodes and the paint collector still exist. The reference cards
    // points into the canvas and must not be used after this.
    canvas.reset();
}
} // namespace

int main (int argc, char** argv)
{
    // atoi gives 0 for text that is no number, which becomes 1 here; median and the best and worst
    // figures need at least one sample.
    const int frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    const int cables = argc > 2 ? std::max (0, std::atoi (argv[2])) : 400;
    juce::ScopedJuceInitialiser_GUI gui;

    // Only this graph follows the cable argument and runs the tick; the larger one keeps its 1,333
    // cables so its figures stay comparable.
    runSize ({ 300, cables, 20, 220.0f, 180.0f }, frames, true);
    // 40 x 25 cards fill the view at the smallest zoom.
    runSize ({ 1000, 1333, 40, 160.0f, 150.0f }, frames, false);
    return 0;
}
