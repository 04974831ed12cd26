/*
 * Shows a bound project's scenes, macros, mixer strips and transport, and passes clicks and slider
 * moves back to it. Changes arrive in two ways: scene manager callbacks post a pad refresh to the
 * message loop, while the frame tick polls the tempo, position, macro values and meters and
 * repaints only what moves. Binding a project registers the view with its scene manager and
 * modulation matrix, and both registrations must be undone before that project goes. Macro
 * controls hold plain pointers to their sources, so they are rebuilt whenever the matrix replaces
 * those sources.
 */
#include "ui/performance/PerformanceView.h"

#include "base/Logger.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/project/KalvoProject.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/scenes/SceneFadeChoices.h"
#include "ui/scenes/SceneSlotClick.h"

#include <cmath>

namespace kalvo
{

PerformanceView::PerformanceView()
{
    setOpaque (true);

    auto setUpButton = [this] (juce::TextButton& b, const juce::String& text, int role, const juce::String& tip)
    {
        b.setButtonText (text);
        b.setTooltip (tip);
        setButtonRole (b, role);
        addAndMakeVisible (b);
    };
    setUpButton (playButton, juce::String::charToString ((juce::juce_wchar) 0xE037), 1, "Play performance");
    setUpButton (stopButton, juce::String::charToString ((juce::juce_wchar) 0xE047), 2, "Stop playback");
    setUpButton (resetButton, juce::String::charToString ((juce::juce_wchar) 0xE045), 2,
                 "Reset playback and modulation");
    setUpButton (backButton, juce::String::fromUTF8 ("\xe2\x86\x90") + " Back to Canvas", 0,
                 "Return to the Canvas (Esc)");
    // A screen reader announces these titles; three of the buttons show nothing but a private-use
    // glyph, which says nothing when read aloud.
    playButton.setTitle ("Play");
    stopButton.setTitle ("Stop");
    resetButton.setTitle ("Reset");
    backButton.setTitle ("Back to Canvas");

    // The handlers read the project at the time of the click, so they follow setProject without
    // being set again and do nothing while no project is bound.
    playButton.onClick = [this]
    {
        if (project != nullptr)
            project->play();
    };
    stopButton.onClick = [this]
    {
        if (project != nullptr)
            project->stop();
    };
    resetButton.onClick = [this]
    {
        if (project != nullptr)
            project->rewind();
    };
    backButton.onClick = [this]
    {
        if (onBackToCanvas)
            onBackToCanvas();
    };

    for (auto* readout : { &tempoReadout, &positionReadout })
    {
        readout->setJustificationType (juce::Justification::centred);
        readout->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*readout);
    }
    tempoReadout.setFont (KalvoLookAndFeel::getUiFont (18.0f, 4));
    positionReadout.setFont (KalvoLookAndFeel::getUiFont (16.0f, 4));

    scenesContent.painter = [this] (juce::Graphics& g) { paintContent (g); };
    mixerContent.painter = [this] (juce::Graphics& g) { paintMixerStrips (g); };
    scenesViewport.setViewedComponent (&scenesContent, false);
    scenesViewport.setScrollBarsShown (true, false);
    mixerViewport.setViewedComponent (&mixerContent, false);
    mixerViewport.setScrollBarsShown (false, true);
    addAndMakeVisible (scenesViewport);
    addChildComponent (mixerViewport);

    // All the pads exist from here to the end of the view. refreshScenePads and frameTick rely on
    // that and use them without a null check.
    for (int i = 0; i < SceneManager::numSlots; ++i)
    {
        pads[(size_t) i] = std::make_unique<ScenePad> (*this, i);
        scenesContent.addAndMakeVisible (*pads[(size_t) i]);
        diagnostics.track (pads[(size_t) i].get());
    }
    diagnostics.track (this);

    SceneFadeChoices::fill (transitionChooser);
    transitionChooser.setTitle ("Transition");
    scenesContent.addAndMakeVisible (transitionChooser);
    transitionLabel.setText ("Transition", juce::dontSendNotification);
    transitionLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    scenesContent.addAndMakeVisible (transitionLabel);

    macroHint.setText ("Add macro controls to perform several parameters together.", juce::dontSendNotification);
    macroHint.setFont (KalvoLookAndFeel::getUiFont (14.0f, 1));
    macroHint.setJustificationType (juce::Justification::centred);
    scenesContent.addAndMakeVisible (macroHint);
    applyThemeColours();

    // Registered last, so that a tick finds every child built.
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

PerformanceView::~PerformanceView()
{
    UiFrameClock::Pump::instance().removeListener (this);
    for (auto& s : strips)
        s->meter.detach();
    // The project is used here, so it must outlive the view or be unbound first with setProject
    // (nullptr).
    if (project != nullptr)
    {
        project->getSceneManager().removeListener (this);
        project->getModulationMatrix().removeSourceHolder (this);
    }
}

void PerformanceView::setProject (KalvoProject* p)
{
    // The old project must still be alive during this call. Leaving it comes first, because its
    // callbacks would otherwise go on reaching a view that shows another project.
    if (project != nullptr)
    {
        project->getSceneManager().removeListener (this);
        project->getModulationMatrix().removeSourceHolder (this);
    }

    clearMixerStrips();
    project = p;

    if (project != nullptr)
    {
        project->getSceneManager().addListener (this);
        project->getModulationMatrix().addSourceHolder (this);
        rebuildMixerStrips();
    }

    refreshScenePads();
    // Also drops the controls that point into the old project's sources; with a null project none
    // are made and the hint shows instead.
    refreshMacroKnobs();
    updateTransportReadouts();
    resized();
}

double PerformanceView::getFadeBeats() const
{
    return SceneFadeChoices::beatsForId (transitionChooser.getSelectedId());
}

void PerformanceView::handleSlotClick (int slot, juce::ModifierKeys modifiers)
{
    // The fade length is read at the click, so a new choice of transition applies from the next
    // click and leaves a running fade as it is.
    clickSceneSlot (project, slot, modifiers, getFadeBeats());
}

void PerformanceView::refreshScenePads()
{
    const SceneManager* scenes = project != nullptr ? &project->getSceneManager() : nullptr;
    const auto activeIndex = scenes != nullptr ? scenes->getActiveSceneIndex() : -1;
    // The target slot counts only while a crossfade runs. Otherwise the index is -1, as it is for
    // all three without a project, and matches no pad.
    const auto targetIndex = scenes != nullptr && scenes->isCrossfading() ? scenes->getCrossfadeTargetSlot() : -1;
    const auto pendingIndex = scenes != nullptr ? scenes->getPendingSlot() : -1;

    for (int i = 0; i < SceneManager::numSlots; ++i)
    {
        auto& pad = *pads[(size_t) i];
        if (scenes != nullptr)
        {
            const auto& scene = scenes->getScene (i);
            pad.stored = scene.stored;
            pad.name = scene.name;
        }
        else
        {
            pad.stored = false;
            pad.name = {};
        }
        pad.active = i == activeIndex;
        pad.transition = i == targetIndex;
        pad.queued = i == pendingIndex;

        // An unnamed stored scene still gets a word of its own, so the title tells it from an
        // empty slot: "Scene 3: Captured" against "Scene 3: Empty".
        const auto described = ! pad.stored ? juce::String ("Empty") : pad.name.isNotEmpty() ? pad.name : "Captured";
        pad.setTitle ("Scene " + juce::String (i + 1) + ": " + described);
        pad.repaint();
    }
}

void PerformanceView::refreshMacroKnobs()
{
    // The list is rebuilt from nothing rather than matched up, since the old source pointers may
    // be about to become invalid. The matrix reaches this through modulationSourcesReplaced.
    for (auto& m : macros)
    {
        scenesContent.removeChildComponent (&m->label);
        scenesContent.removeChildComponent (&m->slider);
    }
    macros.clear();

    if (project != nullptr)
        for (const auto& source : project->getModulationMatrix().getSources())
        {
            auto* macro = kindCast<MacroKnobSource> (source.get());
            if (macro == nullptr)
                continue;

            auto control = std::make_unique<MacroControl>();
            control->source = macro;
            control->label.setText (macro->name, juce::dontSendNotification);
            control->label.setFont (KalvoLookAndFeel::getUiFont (14.0f, 1));
            control->label.setJustificationType (juce::Justification::centredLeft);
            control->slider.setSliderStyle (juce::Slider::LinearHorizontal);
            control->slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
            control->slider.setRange (0.0, 1.0, 0.001);
            control->slider.setTitle (macro->name);
            // Set without notification and before the handler is attached, so building the control
            // does not write the value back to the source.
            control->slider.setValue (macro->value.get(), juce::dontSendNotification);
            // Both captured pointers are plain. The slider's stays good when the vector grows
            // because each control is allocated on its own; the source's is good only until the
            // next rebuild.
            control->slider.onValueChange = [macro, s = &control->slider]
            { macro->setValue ((float) juce::jlimit (0.0, 1.0, s->getValue())); };
            scenesContent.addAndMakeVisible (control->label);
            scenesContent.addAndMakeVisible (control->slider);
            diagnostics.track (&control->slider);
            macros.push_back (std::move (control));
        }

    macroHint.setVisible (macros.empty());
    // New controls have no bounds until the layout runs.
    resized();
}

void PerformanceView::updateTransportReadouts()
{
    if (project == nullptr)
        return;

    // Compared as the whole number that is shown, so a drift from 120.2 to 120.9 leaves the label
    // alone. The initial value is the lowest int, which makes the first call write the text.
    const auto tempo = (int) project->getClock().getBpm();
    if (tempo != lastTempoShown)
    {
        lastTempoShown = tempo;
        tempoReadout.setText (formatTempo (tempo), juce::dontSendNotification);
    }

    const auto position = formatPosition (project->getCurrentBeat(), project->getBeatsPerBar());
    if (position != lastPositionShown)
    {
        lastPositionShown = position;
        positionReadout.setText (position, juce::dontSendNotification);
    }
}

//==============================================================================
void PerformanceView::refreshPadsLater()
{
    // The refresh runs on a later turn of the message loop and reads the scene manager's state as
    // it is then. The weak reference covers a view deleted in between.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<PerformanceView> (this)]
        {
            if (safe != nullptr)
                safe->refreshScenePads();
        });
}

void PerformanceView::crossfadeStarted (int)
{
    // The flag changes at once, ahead of the posted refresh, so that the next tick already
    // repaints the progress strip.
    crossfading = true;
    refreshPadsLater();
}

void PerformanceView::crossfadeCompleted (int)
{
    crossfading = false;
    crossfadeProgress = 0.0f;
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<PerformanceView> (this)]
        {
            if (safe == nullptr)
                return;
            safe->refreshScenePads();
            safe->repaint();
        });
}

void PerformanceView::frameTick()
{
    if (project == nullptr)
        return;

    updateTransportReadouts();

    // Follows values changed from elsewhere, such as by automation of the source. Differences up
    // to 0.005 are left alone, and no notification is sent, so following a source never writes to
    // it.
    for (auto& m : macros)
        if (m->source != nullptr && std::abs (m->source->value.get() - m->slider.getValue()) > 0.005)
            m->slider.setValue (m->source->value.get(), juce::dontSendNotification);

    meterStrips();

    if (const auto line = slowPaintLine (diagnostics.takeResults()); line.has_value())
        if (auto& logger = Logger::instance(); logger.isEnabled (logInfo))
            logger.log (logInfo, "PerformanceView", 555, *line);

    const auto& scenes = project->getSceneManager();
    if (scenes.isCrossfading())
    {
        const auto target = scenes.getCrossfadeTargetSlot();
        // The range check keeps a slot of -1 from becoming a huge index in the cast to size_t.
        if (target >= 0 && target < SceneManager::numSlots)
            pads[(size_t) target]->repaint();
    }
    if (const auto pending = scenes.getPendingSlot(); pending >= 0 && pending < SceneManager::numSlots)
        pads[(size_t) pending]->repaint();

    // The tick after a fade ends repaints the strip once more, so that its last progress does not
    // stay on screen. Only a band two pixels high is invalidated, not the whole grid.
    if (crossfading || crossfadingLastTick)
        scenesContent.repaint (scenesArea.getX(), scenesArea.getY() + 47, scenesArea.getWidth(), 2);
    crossfadingLastTick = crossfading;
}

//==============================================================================
juce::String PerformanceView::formatPosition (double beats, int beatsPerBar)
{
    // A bar length below 1 would divide by zero or turn the count round, and a position that is
    // not finite has no meaningful int conversion, so both are replaced first.
    const auto b = (double) std::max (1, beatsPerBar);
    const auto p = std::isfinite (beats) ? beats : 0.0;
    const auto bar = (int) std::trunc (p / b) + 1;
    const auto beat = (int) std::trunc (std::fmod (p, b)) + 1;
    // Ticks are cut off, not rounded, so they stay within 0 to 959. With 4 beats a bar, 9.5 beats
    // give bar 3, beat 2 and tick 480: "3:2.480".
    const auto tick = (int) std::trunc ((p - std::floor (p)) * 960.0);
    return juce::String::formatted ("%d:%d.%03d", bar, beat, tick);
}

juce::String PerformanceView::formatTempo (double bpm) { return juce::String ((int) bpm) + " BPM"; }

std::optional<juce::String> PerformanceView::slowPaintLine (const PaintDiagnosticsCollector::Stats& stats)
{
    // Returning on zero paints also protects the average below from a division by zero. A longest
    // paint of exactly the threshold is reported.
    if (stats.paints <= 0 || stats.longestMicroseconds < slowPaintMicroseconds)
        return std::nullopt;

    auto slowest = stats.slowest != nullptr ? stats.slowest->getName() : juce::String();
    if (slowest.isEmpty())
        slowest = "(unknown)";

    const auto micro = juce::String::fromUTF8 ("\xc2\xb5s");
    return "PerformanceView slow paint: max=" + juce::String (stats.longestMicroseconds, 1) + micro
           + " avg=" + juce::String (stats.totalMicroseconds / stats.paints, 1) + micro
           + " paints=" + juce::String (stats.paints) + " slowest=" + slowest;
}

} // namespace kalvo
