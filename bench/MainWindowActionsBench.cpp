// The main window's actions as a user runs them: 100 nodes added through the
// palette's add action (Patterns, transformers and built-in synths), then each
// connected through the connect menu's action, every action with its undo
// snapshot. Prints the time per action against its goal. Runs with its own
// settings folder; start a JACK server first (scripts/start-jack.sh) to run
// with a device.
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"
#include "ui/MainComponent.h"
#include "ui/main/NodeCatalogue.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/UndoController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Together with the four kinds in main, this makes 25 chains of four nodes, so up to 75
// connections.
constexpr int nodesToAdd = 100;
// Compared with the slowest run, not with the mean, so one slow action is enough to miss the goal.
constexpr double actionGoalMs = 30.0;

// A steady clock cannot jump when the system time is changed; only differences between two
// readings mean something.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// Sorts a copy, so the caller keeps its times in run order. The p95 index is rounded down: 100
// runs give 99 * 0.95 = 94.05, so sorted[94], the 95th smallest.
void report (const char* what, const std::vector<double>& times)
{
    // With no times the mean would divide by zero and sorted.back() would have no element to read.
    if (times.empty())
        return;

    double sum = 0.0;
    for (auto t : times)
        sum += t;

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const auto mean = sum / (double) times.size();
    const auto p95 = sorted[(size_t) ((double) (sorted.size() - 1) * 0.95)];
    std::printf ("%-36s %3d runs: mean %7.2f ms, p95 %7.2f ms, worst %7.2f ms (goal < %.0f ms: %s)\n", what,
                 (int) times.size(), mean, p95, sorted.back(), actionGoalMs,
                 sorted.back() < actionGoalMs ? "met" : "MISSED");
}
}

int main()
{
    // createTempFile only picks an unused name, so the folder still has to be created. Both
    // variables must be set before JUCE and the main component start, or settings looked up
    // through them would come from the user's real home.
    const auto home = juce::File::createTempFile ("kalvo_actions_bench");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto main = std::make_unique<kalvo::MainComponent> (juce::File());
        auto& project = main->getProject();

        // Catalogue ids: Pattern, Humanize, Arpeggiator, Quadrel.
        const int kinds[] = { kalvo::NodeCatalogue::pattern, 11, 30, 900 };
        std::vector<double> addTimes, connectTimes;
        // Borrowed pointers in order of adding; the project owns the nodes. They are last used in
        // the connect loop, before the undo can replace any node.
        std::vector<kalvo::CompositionNode*> added;

        for (int i = 0; i < nodesToAdd; ++i)
        {
            const auto id = kinds[i % 4];
            const auto before = project.getNodes().size();
            const auto start = nowMs();
            // Only this call is timed. The positions spread the nodes out: x grows by 30 each time
            // and y starts again after 20 nodes, so node 25 lands at 850, 150.
            main->getNodeAdding().addCatalogueItem (
                id, { 100.0f + 30.0f * (float) i, 100.0f + 10.0f * (float) (i % 20) }, {});
            addTimes.push_back (nowMs() - start);

            // Finds what the action added by looking for nodes not seen before, leaving out the
            // mixer, which is not part of a chain. An add that creates nothing adds nothing to the
            // list, though its time still counts.
            if (project.getNodes().size() > before)
                for (const auto& n : project.getNodes())
                    if (std::find (added.begin(), added.end(), n.get()) == added.end()
                        && n->getType() != kalvo::NodeType::mixer)
                        added.push_back (n.get());
        }

        // Each chain: Pattern -> Humanize -> Arpeggiator -> Quadrel.
        for (size_t i = 0; i + 1 < added.size(); ++i)
        {
            // Index 3 of each four ends a chain, so 3 -> 4 is skipped while 0 -> 1, 1 -> 2 and 2
            // -> 3 are connected. This relies on every add having put exactly one node in the
            // list.
            if (i % 4 == 3)
                continue;

            // The choices are collected before the clock starts, so the figure covers applying a
            // choice and not building the menu.
            const auto choices = main->getConnections().collectConnectChoices (added[i]);
            const auto choice = std::find_if (choices.begin(), choices.end(),
                                              [&] (const auto& c) { return c.target == added[i + 1]->getId(); });
            // A pair the menu does not offer is left out, and the run count in the report drops
            // with it.
            if (choice == choices.end())
                continue;

            const auto start = nowMs();
            main->getConnections().applyConnectChoice (added[i]->getId(), *choice);
            connectTimes.push_back (nowMs() - start);
        }

        std::printf ("%d nodes in the project, %d undo steps\n", (int) project.getNodes().size(),
                     main->getUndo().getHistory().getNumSnapshots());
        report ("add a node (with its snapshot)", addTimes);
        report ("connect two nodes (with snapshot)", connectTimes);

        const auto start = nowMs();
        main->getUndo().undo();
        std::printf ("%-36s %7.2f ms\n", "undo one step (restore 100 nodes)", nowMs() - start);
        // The window goes while JUCE is still initialised; project and the pointers in added must
        // not be used after this.
        main.reset();
    }

    home.deleteRecursively();
    return 0;
}
