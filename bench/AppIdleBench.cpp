// The application standing still: build/bin/Kalvo opened on a project of five
// nodes (a Pattern, a Rhythm, a Generator, a Transpose and the Mixer) with the
// transport stopped, measured over 30 s (or the first argument) as the share of
// one core its process used, with each thread's part (goal: under 2 % in all).
// Runs on the display it is given (under xvfb-run -a), in a home folder of its
// own; it uses the JACK server that JACK_DEFAULT_SERVER names, if one runs.
// Each thread's line also gives how often it woke (voluntary switches a second).
//   xvfb-run -a kalvo_appidle_bench [seconds] [what]
// what: "bare" measures the floor, a bare JUCE window (kalvo_bare_window) on the
// same display; "no-audio" runs Kalvo with no audio device (a JACK server name
// that nothing serves); "wide" opens a project of 10,000 nodes (9,999 Patterns
// wired to the Mixer) instead (goal: under 5 %), and then, with a second launch,
// a small project in its place, and prints the resident memory at each step;
// any other word is the path of a Kalvo binary to run in place of the one
// beside the bench (to compare builds in one period).
#include "composition/generators/Generator.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"

#include "BenchSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>
#include <vector>

namespace
{
/** user + system CPU seconds of a /proc stat file (of a process or one of its threads). */
double cpuSecondsOf (const juce::File& statFile, juce::String* name = nullptr)
{
    const auto text = statFile.loadFileAsString();
    const auto open = text.indexOfChar ('('), close = text.lastIndexOfChar (')');

    if (open < 0 || close < open)
        return -1.0;

    if (name != nullptr)
        *name = text.substring (open + 1, close);

    const auto fields = juce::StringArray::fromTokens (text.substring (close + 2), " ", "");

    // After the name: state is field 3 of the line, utime and stime are 14 and 15.
    if (fields.size() < 13)
        return -1.0;

    const auto ticks = (double) sysconf (_SC_CLK_TCK);
    return (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / ticks;
}

/** Voluntary context switches of a thread: how often it blocked, so woke again. */
long long wakeUpsOf (const juce::File& statusFile)
{
    for (const auto& line : juce::StringArray::fromLines (statusFile.loadFileAsString()))
        if (line.startsWith ("voluntary_ctxt_switches:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}

struct ThreadTimes
{
    std::map<juce::String, double> seconds; // by "name (tid)"
    std::map<juce::String, long long> wakeUps;
};

ThreadTimes threadTimesOf (int pid)
{
    ThreadTimes times;

    for (const auto& task :
         juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        juce::String name;
        const auto seconds = cpuSecondsOf (task.getChildFile ("stat"), &name);

        if (seconds >= 0.0)
        {
            const auto key = name + " (" + task.getFileName() + ")";
            times.seconds[key] = seconds;
            times.wakeUps[key] = wakeUpsOf (task.getChildFile ("status"));
        }
    }

    return times;
}

/** Resident memory of a process, in MB. */
double residentMegabytes (int pid)
{
    for (const auto& line :
         juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString()))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

    return 0.0;
}

/** 9,999 Patterns each wired to the Mixer: the most a project may hold. */
bool writeWideProject (const juce::File& file)
{
    const auto mixer = juce::Uuid().toString();
    juce::MemoryOutputStream nodes;
    nodes << "<KalvoProject schemaVersion=\"4\"><Nodes><CompositionNode type=\"5\" nodeType=\"Mixer\" id=\"" << mixer
          << "\" name=\"Mixer\"/>";

    for (int i = 0; i < 9999; ++i)
        nodes << "<CompositionNode type=\"0\" id=\"" << juce::Uuid().toString() << "\" name=\"P" << i << "\" posX=\""
              << 200 * (i % 100) << "\" posY=\"" << 120 * (i / 100) << "\"><Connections><Output targetId=\"" << mixer
              << "\" sourcePort=\"0\" targetPort=\"" << i << "\"/></Connections></CompositionNode>";

    nodes << "</Nodes></KalvoProject>";
    return file.replaceWithText (nodes.toString());
}

/** Waits until a log in the folder says the line; false after the timeout. */
bool waitForLogLine (const juce::File& logs, const juce::String& line, double timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    while (juce::Time::getMillisecondCounterHiRes() - started < timeoutMs)
    {
        for (const auto& f : logs.findChildFiles (juce::File::findFiles, false, "kalvo_*.log"))
            if (f.loadFileAsString().contains (line))
                return true;

        juce::Thread::sleep (50);
    }

    return false;
}

bool writeProject (const juce::File& file)
{
    kalvo::engine::Engine engine (std::make_unique<kalvo::bench::TemporaryStorage> ("KalvoIdleBench"),
                                  std::make_unique<kalvo::engine::UIBehaviour>());
    kalvo::KalvoEngine::registerBuiltInPluginTypes (engine);
    kalvo::KalvoProject project (engine);

    auto* pattern = project.addNode (std::make_unique<kalvo::Pattern>());
    auto* rhythm = project.addNode (std::make_unique<kalvo::Rhythm>());
    auto* generator = project.addNode (std::make_unique<kalvo::Generator>());
    auto* transpose = project.addNode (
        kalvo::NodeFactory::getDefault()
            .create (juce::ValueTree ("CompositionNode", { { "type", (int) kalvo::NodeType::transformer },
                                                           { "id", juce::Uuid().toString() },
                                                           { "transformerType", "Transpose" } }))
            .node);

    if (pattern == nullptr || rhythm == nullptr || generator == nullptr || transpose == nullptr)
        return false;

    float x = 100.0f;
    for (auto* node : { pattern, rhythm, generator, transpose })
    {
        node->posX = x;
        node->posY = 200.0f;
        x += 240.0f;
    }

    project.connectNodes (pattern, 0, transpose, 0);
    juce::String failure;
    return project.saveToFile (file, &failure) && failure.isEmpty();
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jlimit (1.0, 600.0, std::atof (argv[1])) : 30.0;
    const juce::String what = argc > 2 ? argv[2] : "";
    const bool bare = what == "bare", noAudio = what == "no-audio", wide = what == "wide";

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::printf ("needs a display: run it under xvfb-run -a\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto bench = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto app =
        bare ? bench.getSiblingFile ("kalvo_bare_window")
             : (what.isEmpty() || noAudio || wide ? bench.getSiblingFile ("Kalvo")
                                                  : juce::File::getCurrentWorkingDirectory().getChildFile (what));
    const auto home = juce::File::createTempFile ("kalvo_idle_bench");
    home.createDirectory();
    const auto logs = home.getChildFile ("logs"), project = home.getChildFile ("idle.klv");

    // The application's settings, logs and samples stay in the bench's own home.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("KALVO_LOG_DIR", logs.getFullPathName().toRawUTF8(), 1);
    setenv ("KALVO_CRASH_REPORT_DIR", home.getChildFile ("crashes").getFullPathName().toRawUTF8(), 1);
    setenv ("KALVO_SAMPLE_STORE_DIR", home.getChildFile ("store").getFullPathName().toRawUTF8(), 1);

    if (noAudio)
        setenv ("JACK_DEFAULT_SERVER", ("kalvo_idle_bench_none_" + juce::Uuid().toString()).toRawUTF8(), 1);

    if (! app.existsAsFile() || ! (wide ? writeWideProject (project) : writeProject (project)))
    {
        std::printf ("could not find %s or write the project\n", app.getFullPathName().toRawUTF8());
        home.deleteRecursively();
        return 1;
    }

    juce::ChildProcess child;

    if (! child.start (juce::StringArray { app.getFullPathName(), project.getFullPathName() }, 0))
    {
        std::printf ("could not start %s\n", app.getFullPathName().toRawUTF8());
        home.deleteRecursively();
        return 1;
    }

    // The process id is the end of its log file's name; it is ready once the project is loaded.
    int pid = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    while (pid == 0 && juce::Time::getMillisecondCounterHiRes() - started < 120000.0)
    {
        for (const auto& f : logs.findChildFiles (juce::File::findFiles, false, "kalvo_*.log"))
            if (f.loadFileAsString().contains ("Loaded project: " + project.getFullPathName()))
                pid = f.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).getIntValue();

        juce::Thread::sleep (50);
    }

    if (pid <= 0)
    {
        std::printf ("the application did not load the project\n");
        child.kill();
        home.deleteRecursively();
        return 1;
    }

    // What starting up leaves to do (fonts, first paints) settles first; a large graph longer.
    juce::Thread::sleep (wide ? 20000 : 3000);
    const auto residentLoaded = residentMegabytes (pid);

    const auto statFile = juce::File ("/proc/" + juce::String (pid) + "/stat");
    const auto before = threadTimesOf (pid);
    const auto cpuBefore = cpuSecondsOf (statFile);
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep ((int) (seconds * 1000.0));
    const auto cpuAfter = cpuSecondsOf (statFile);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    const auto after = threadTimesOf (pid);

    std::printf ("%s, %.0f s: %.2f %% of one core (goal: under %s)\n",
                 bare ? "Bare JUCE window idle"
                      : (noAudio ? "Kalvo idle without an audio device, five nodes, transport stopped"
                                 : (wide ? "Kalvo idle, 10,000 nodes, transport stopped"
                                         : "Kalvo idle, five nodes, transport stopped")),
                 wall, 100.0 * (cpuAfter - cpuBefore) / wall, wide ? "5 %" : "2 %");

    struct ThreadUse
    {
        double seconds;
        long long wakeUps;
        juce::String name;
    };

    std::vector<ThreadUse> threads;
    for (const auto& [name, total] : after.seconds)
    {
        const auto it = before.seconds.find (name);
        const auto used = total - (it != before.seconds.end() ? it->second : 0.0);
        const auto wokeBefore = before.wakeUps.count (name) != 0 ? before.wakeUps.at (name) : 0;
        const auto woke = after.wakeUps.at (name) - wokeBefore;

        if (used > 0.0 || woke > 0)
            threads.push_back ({ used, woke, name });
    }

    std::sort (threads.begin(), threads.end(),
               [] (const ThreadUse& a, const ThreadUse& b)
               { return a.seconds != b.seconds ? a.seconds > b.seconds : a.wakeUps > b.wakeUps; });

    for (const auto& t : threads)
        std::printf ("  %-32s %6.2f %%  %7.1f wake-ups/s\n", t.name.toRawUTF8(), 100.0 * t.seconds / wall,
                     (double) t.wakeUps / wall);

    if (wide)
    {
        // The small project replaces the large one, as a second launch hands it over.
        const auto small = home.getChildFile ("small.klv");
        juce::ChildProcess second;

        if (writeProject (small)
            && second.start (juce::StringArray { app.getFullPathName(), small.getFullPathName() }, 0)
            && waitForLogLine (logs, "Loaded project: " + small.getFullPathName(), 120000.0))
        {
            juce::Thread::sleep (10000);
            std::printf ("resident memory: %.0f MB with 10,000 nodes loaded, %.0f MB once a five-node project "
                         "replaced them\n",
                         residentLoaded, residentMegabytes (pid));
        }
        else
        {
            std::printf ("the small project did not replace the large one\n");
        }

        second.waitForProcessToFinish (60000);
    }

    ::kill (pid, SIGTERM);

    if (! child.waitForProcessToFinish (60000))
        child.kill();

    home.deleteRecursively();
    return 0;
}
