// Projects and patches at the node cap, as a user might be sent one: a project
// of 9,999 Patterns each wired to the Mixer (10,000 nodes), opened in the main
// window until it answers again, and a patch of 9,998 nodes imported into the
// open project; a patch far beyond the cap is refused. Prints each time against
// its goal. Runs with its own settings folder; start a JACK server first
// (scripts/start-jack.sh) to run with a device.
#include "core/project/KalvoProject.h"
#include "ui/MainComponent.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/window/PatchImport.h"
#include "ui/window/ProjectFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int projectNodes = 9999;
constexpr int patchNodes = 9998;
constexpr int oversizedPatchNodes = 100000;
constexpr double openGoalMs = 5000.0;

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

void report (const char* what, double ms, double goalMs)
{
    std::printf ("%-52s %9.1f ms (goal < %.0f ms: %s)\n", what, ms, goalMs, ms < goalMs ? "met" : "MISSED");
}

juce::String patternNode (const juce::String& id, int index, const juce::String& connections)
{
    return "<CompositionNode type=\"0\" id=\"" + id + "\" name=\"Pattern " + juce::String (index) + "\" posX=\""
           + juce::String (200 * (index % 100)) + "\" posY=\"" + juce::String (120 * (index / 100)) + "\">"
           + connections + "</CompositionNode>";
}

juce::String makeProject()
{
    const auto mixerId = juce::Uuid().toString();
    juce::MemoryOutputStream text;
    text << "<KalvoProject schemaVersion=\"4\"><Nodes><CompositionNode type=\"5\" nodeType=\"Mixer\" id=\"" << mixerId
         << "\" name=\"Mixer\" posX=\"-400\" posY=\"0\"/>";

    for (int i = 0; i < projectNodes; ++i)
        text << patternNode (juce::Uuid().toString(), i,
                             "<Connections><Output targetId=\"" + mixerId + "\" sourcePort=\"0\" targetPort=\""
                                 + juce::String (i) + "\"/></Connections>");

    text << "</Nodes></KalvoProject>";
    return text.toString();
}

juce::String makePatch (int count)
{
    juce::MemoryOutputStream text;
    text << "<KalvoPatch><Nodes>";

    for (int i = 0; i < count; ++i)
        text << patternNode (juce::Uuid().toString(), i, {});

    text << "</Nodes></KalvoPatch>";
    return text.toString();
}

/** Until the message loop runs a call posted now: the window answers again. */
double untilInteractiveMs()
{
    const auto start = nowMs();
    bool answered = false;
    juce::MessageManager::callAsync ([&answered] { answered = true; });

    while (! answered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return nowMs() - start;
}
} // namespace

int main()
{
    const auto home = juce::File::createTempFile ("kalvo_large_graph_bench");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        // A window of its own for each: one with unsaved changes would ask before letting go.
        const auto makeWindow = []
        {
            auto main = std::make_unique<kalvo::MainComponent> (juce::File());
            main->setSize (1600, 1000);
            return main;
        };

        auto main = makeWindow();
        const auto projectFile = home.getChildFile ("wide.klv");
        projectFile.replaceWithText (makeProject());

        auto start = nowMs();
        const auto loaded = main->getProjectFiles().loadProject (projectFile);
        const auto loadMs = nowMs() - start;
        const auto interactiveMs = untilInteractiveMs();
        std::printf ("%s: %d nodes, %d cables\n", loaded ? "loaded" : "NOT LOADED",
                     (int) main->getProject().getNodes().size(), (int) main->getCanvas().getCables().size());
        report ("open a 10,000-node project (load)", loadMs, openGoalMs);
        report ("open a 10,000-node project (until interactive)", loadMs + interactiveMs, openGoalMs);

        main = makeWindow();
        const auto patchFile = home.getChildFile ("wide.klpatch");
        patchFile.replaceWithText (makePatch (patchNodes));
        start = nowMs();
        const auto imported = main->getPatchImport().importPatchFile (patchFile);
        const auto importMs = nowMs() - start + untilInteractiveMs();
        std::printf ("imported %d nodes\n", imported);
        report ("import a 9,998-node patch (until interactive)", importMs, openGoalMs);

        main = makeWindow();
        patchFile.replaceWithText (makePatch (oversizedPatchNodes));
        start = nowMs();
        const auto refused = main->getPatchImport().importPatchFile (patchFile) == 0;
        const auto refuseMs = nowMs() - start;
        std::printf ("%s: %s\n", refused ? "refused" : "NOT REFUSED", main->getStatus().toRawUTF8());
        report ("refuse a 100,000-node patch", refuseMs, 1000.0);
    }

    home.deleteRecursively();
    return 0;
}
