// One keystroke in the live-code editor for a 200-character pattern (goal: under 2 ms):
// the character goes into the editor, and the panel's text-change handler hands the
// whole text to the node, which compiles it and publishes the new pattern, then the
// status line and the error underline are refreshed. Alternates a typed space and a
// backspace so the text stays at its length.
//   kalvo_livecodekeystroke_bench [keystrokes [characters]]
#include "composition/generators/LiveCode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/livecode/LiveCodeEditorPanel.h"
#include "ui/look/KalvoLookAndFeel.h"

#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

int main (int argc, char** argv)
{
    const int keystrokes = argc > 1 ? std::max (2, std::atoi (argv[1])) : 400;
    const int characters = argc > 2 ? std::max (8, std::atoi (argv[2])) : 200;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    kalvo::engine::Engine engine (std::make_unique<kalvo::bench::TemporaryStorage>(),
                                  std::make_unique<kalvo::engine::UIBehaviour>());
    kalvo::KalvoEngine::registerBuiltInPluginTypes (engine);
    auto nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    kalvo::KalvoProject::ClockOptions options;
    options.mode = kalvo::PolyrhythmClock::TimerMode::manual;
    options.timeSource = [nowMs] { return nowMs->load(); };
    kalvo::KalvoProject project (engine, options);

    auto* node = project.addNode (kalvo::NodeFactory::getDefault().createNew (kalvo::NodeType::liveCode));
    {
        kalvo::LiveCodeEditorPanel panel (node);
        panel.project = &project;
        panel.setNode (node);
        panel.setSize (900, panel.getPreferredHeight());

        // Chords, subdivisions and alternations, as a busy part reads.
        juce::String text;
        const juce::String phrase ("c4 e4 [g4 b4] <a3 f3> e4*2 [c5 ~ g4] ");
        while (text.length() < characters)
            text << phrase;
        text = text.substring (0, characters - 1) + "e";

        auto& editor = panel.getCodeEditor();
        editor.setText (text, false);
        editor.onTextChange();
        editor.moveCaretToEnd();

        std::vector<double> ms;
        for (int i = 0; i < keystrokes; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            if (i % 2 == 0)
                editor.insertTextAtCaret (" ");
            else
                editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
            editor.onTextChange(); // what the editor's change message runs
            ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }

        std::sort (ms.begin(), ms.end());
        const auto* liveCode = dynamic_cast<kalvo::LiveCode*> (node);
        std::printf ("keystroke, %d-character pattern (%d events/cycle): median %.3f ms, 90th %.3f ms, worst %.3f ms "
                     "(%d keystrokes)\n",
                     editor.getText().length(), liveCode->getActiveStateInfo().eventsPerCycle, ms[ms.size() / 2],
                     ms[ms.size() * 9 / 10], ms.back(), keystrokes);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
