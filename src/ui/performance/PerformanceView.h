#pragma once

#include "composition/modulation/ModulationMatrix.h"
#include "engine/Plugin.h"
#include "ui/widgets/LevelMeterTap.h"
#include "song/scenes/SceneManager.h"
#include "ui/widgets/PaintDiagnosticsCollector.h"
#include "ui/widgets/PaintTimedSlider.h"
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kalvo
{

class KalvoProject;
class MacroKnobSource;

namespace engine
{
class AudioTrack;
}

/** The full-window page for playing the project live: a header with the
    transport, tempo and position and a way back to the canvas; sixteen scene
    pads in a 4 by 4 grid with a transition chooser; one slider per macro knob;
    and one strip per input of the Mixer node with a fader on the source's track
    volume and its level meter. Follows the scene manager, rebuilds its macros
    before the matrix frees the sources they hold, and ticks at 30 Hz on the UI
    frame clock while showing. Message thread only. */
class PerformanceView : public juce::Component,
                        private SceneManager::Listener,
                        private UiFrameClock::Listener,
                        private ModulationMatrix::SourceHolder
{
public:
    static constexpr int frameHz = 30, headerHeight = 64, stripSpacing = 112;
    static constexpr double slowPaintMicroseconds = 4000.0;

    /** A component whose painting the view supplies. */
    class PaintedContent : public juce::Component
    {
    public:
        std::function<void (juce::Graphics&)> painter;
        void paint (juce::Graphics& g) override
        {
            if (painter)
                painter (g);
        }
    };

    /** One of the sixteen pads: copies of the slot's state that the view writes. */
    class ScenePad : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        ScenePad (PerformanceView& owner, int slot);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

        int getSlot() const noexcept { return slot; }
        bool isStored() const noexcept { return stored; }
        bool isActive() const noexcept { return active; }
        bool isTransition() const noexcept { return transition; }
        bool isQueued() const noexcept { return queued; }
        const juce::String& getSceneName() const noexcept { return name; }
        /** "QUEUED", "TRANSITION", "ACTIVE" or empty. */
        juce::String getStateWord() const;
        /** The name shown on a stored pad. */
        juce::String getShownName() const;

    private:
        friend class PerformanceView;
        PerformanceView& owner;
        const int slot;
        bool stored = false, active = false, transition = false, queued = false;
        juce::String name;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScenePad)
    };

    /** A macro knob: its name and a slider that sets the source's value. */
    struct MacroControl
    {
        juce::Label label;
        PaintTimedSlider slider;
        MacroKnobSource* source = nullptr;
    };

    /** One channel of the mixer section: the source's name, a fader on the track's
        volume and the track's stereo level meter. */
    struct MixerStrip
    {
        juce::String name;
        engine::AudioTrack* track = nullptr;
        LevelMeterTap meter;
        PaintTimedSlider fader;
        float leftLevel = 0.0f, rightLevel = 0.0f, leftPeak = 0.0f, rightPeak = 0.0f;
        float lastLeftLevel = -1.0f, lastRightLevel = -1.0f, lastLeftPeak = -1.0f, lastRightPeak = -1.0f;
        double lastFaderValue = -1000.0;
        // Held by count, so that a track removed before the next rebuild leaves nothing dangling.
        engine::Plugin::Ptr volumeRef;
    };

    PerformanceView();
    ~PerformanceView() override;

    /** Called by the back button. */
    std::function<void()> onBackToCanvas;

    /** Binds the view (null for none): the scene listener, strips, pads, macros and readouts. */
    void setProject (KalvoProject*);
    KalvoProject* getProject() const noexcept { return project; }
    double getFadeBeats() const;
    void handleSlotClick (int slot, juce::ModifierKeys modifiers);
    void refreshScenePads();
    void refreshMacroKnobs();
    void rebuildMixerStrips();
    void updateTransportReadouts();

    /** The 30 Hz tick (tests call it). */
    void frameTick() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    // As a person reaches them.
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getBackButton() noexcept { return backButton; }
    juce::Label& getTempoReadout() noexcept { return tempoReadout; }
    juce::Label& getPositionReadout() noexcept { return positionReadout; }
    juce::ComboBox& getTransitionChooser() noexcept { return transitionChooser; }
    juce::Label& getTransitionLabel() noexcept { return transitionLabel; }
    juce::Label& getMacroHint() noexcept { return macroHint; }
    ScenePad& getPad (int slot) { return *pads[(size_t) juce::jlimit (0, 15, slot)]; }
    int getNumMacroControls() const noexcept { return (int) macros.size(); }
    MacroControl& getMacroControl (int index) { return *macros[(size_t) index]; }
    int getNumMixerStrips() const noexcept { return (int) strips.size(); }
    MixerStrip& getMixerStrip (int index) { return *strips[(size_t) index]; }
    juce::Viewport& getMixerViewport() noexcept { return mixerViewport; }
    juce::Viewport& getScenesViewport() noexcept { return scenesViewport; }
    PaintedContent& getScenesContent() noexcept { return scenesContent; }
    PaintedContent& getMixerContent() noexcept { return mixerContent; }
    juce::Rectangle<int> getScenesArea() const noexcept { return scenesArea; }
    juce::Rectangle<int> getMacrosArea() const noexcept { return macrosArea; }
    juce::Rectangle<int> getMixerHeaderArea() const noexcept { return mixerHeaderArea; }
    PaintDiagnosticsCollector& getPaintDiagnostics() noexcept { return diagnostics; }

    //==============================================================================
    /** "bar:beat.tick" of a clock position, 960 ticks to the beat; a bar of 0 or fewer beats counts as one. */
    static juce::String formatPosition (double beats, int beatsPerBar);
    /** The integer tempo followed by " BPM". */
    static juce::String formatTempo (double bpm);
    /** The summary of a tick's paints, when it has a paint of at least 4 ms. */
    static std::optional<juce::String> slowPaintLine (const PaintDiagnosticsCollector::Stats&);
    /** A meter reading in dB as 0..1: 0 at -60 dB or below, 1 at 0 dB or above. */
    static float meterProportion (float dB) noexcept;
    /** One metering step of a strip: smoothing, peak hold and the floor. */
    static void followMeter (float reading, float& level, float& peak) noexcept;

private:
    void activeSceneChanged (int) override { refreshPadsLater(); }
    void crossfadeStarted (int) override;
    void crossfadeCompleted (int) override;
    void crossfadeProgressChanged (float progress) override { crossfadeProgress = progress; }
    void sceneContentChanged (int) override { refreshPadsLater(); }
    void scenePending (int) override { refreshPadsLater(); }
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this) && project != nullptr; }
    void modulationSourcesReplaced() override { refreshMacroKnobs(); }

    void refreshPadsLater();
    void clearMixerStrips();
    void meterStrips();
    void paintContent (juce::Graphics&);
    void paintMixerStrips (juce::Graphics&);
    void layOutScenesAndMacros (juce::Rectangle<int> body);
    void layOutMixer (juce::Rectangle<int>& body);
    juce::Colour colourFor (int id) const;
    void applyThemeColours();
    static void drawSectionHeader (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title,
                                   const juce::String& subtitle, juce::Colour text, juce::Colour secondary);

    KalvoProject* project = nullptr;
    juce::TextButton playButton, stopButton, resetButton, backButton;
    juce::Label tempoReadout, positionReadout;
    int lastTempoShown = std::numeric_limits<int>::min();
    juce::String lastPositionShown;

    PaintedContent scenesContent, mixerContent;
    juce::Viewport scenesViewport, mixerViewport;
    juce::Rectangle<int> scenesArea, macrosArea, mixerHeaderArea;

    std::array<std::unique_ptr<ScenePad>, SceneManager::numSlots> pads;
    juce::ComboBox transitionChooser;
    juce::Label transitionLabel;
    std::vector<std::unique_ptr<MacroControl>> macros;
    juce::Label macroHint;
    std::vector<std::unique_ptr<MixerStrip>> strips;
    PaintDiagnosticsCollector diagnostics;

    float crossfadeProgress = 0.0f;
    bool crossfading = false, crossfadingLastTick = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PerformanceView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceView)
};

} // namespace kalvo
