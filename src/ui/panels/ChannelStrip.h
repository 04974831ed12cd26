#pragma once

#include "engine/Plugin.h"
#include "ui/panels/ChannelSource.h"
#include "ui/panels/SongSliderAutomationBinding.h"
#include "ui/panels/StripSpectrumAnalyser.h"
#include "ui/widgets/ContextMenuSlider.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class MidiCCBindingManager;
class MixerChannelPlugin;
class MixerNode;
class SpectrumCapturePlugin;

/** One channel of the mixer: the source's name, mute and solo, pan, two FX
    sends, a level meter and the volume fader, and a menu for song automation,
    MIDI learn and the hardware output. Every change goes into the Mixer node's
    stored channel, the live values of the source's mixing plug-in and, through
    the callbacks, the project. The strip holds its source by node id and finds
    the track that plays it when it needs it; a mixing plug-in whose track was
    made again is looked up anew. A strip is bound once; the mixer builds new
    strips on every refresh and detaches the old ones. Message thread; a CC
    value arriving on another thread is posted here. */
class ChannelStrip : public juce::Component, private UiFrameClock::Listener
{
public:
    static constexpr int frameRateHz = 60;
    /** Readings older than this (no block measured since) count as silence. */
    static constexpr juce::uint32 meterHoldMs = 150;

    /** None is owned; any may be null (channel -1): such a strip stays inert. */
    ChannelStrip (KalvoProject* project, ChannelSource source, MidiCCBindingManager* ccBindings,
                  CompositionNode* namingNode, int channel, MixerNode* mixer, MixerChannelPlugin* mixing);
    ~ChannelStrip() override;

    std::function<void()> onSoloClicked;
    std::function<void (int bus, float level)> onSendLevelChanged;
    std::function<void (int pair)> onOutputSelected;
    std::function<int()> getOutputPair;
    std::function<bool()> hasMultipleOutputs;
    std::function<juce::String (int pair)> getOutputPairName;
    std::function<bool (int pair)> isOutputPairAvailable;
    std::function<bool()> getSendsFollowOutput;
    std::function<void (bool)> setSendsFollowOutput;
    /** A value changed; true when an edit finished. */
    std::function<void (bool commit)> onChanged;

    /** The name shown, with the faders' accessible titles made from it. */
    void setNameLabel (const juce::String& text);
    /** Forgets everything it was bound to; the strip is inert afterwards. */
    void detach();

    /** The apply callback of a CC binding that drives the volume (or the pan). Safe on any thread. */
    std::function<void (float)> makeCCApplier (bool volume);
    /** Song automation, MIDI learn and the output of the volume (or the pan); empty without a track. */
    juce::PopupMenu buildStripContextMenu (bool volume);
    void showStripContextMenu (bool volume);

    /** Finds or inserts the capture plug-in on the track. */
    void ensureSpectrumCapture();
    /** Spectrum on: the capture plug-in found or inserted and capturing while the strip is
        seen; off: capture off, analyser reset. */
    void setSpectrumShown (bool shown);
    /** Whether a person can see the mixer (not hidden, covered or minimised): capture and
        frames pause while not; capture comes back with fresh audio only. */
    void setSeen (bool isSeen);
    const StripSpectrumAnalyser& getAnalyser() const noexcept { return analyser; }
    SpectrumCapturePlugin* getCapturePlugin() const noexcept;

    /** The track that now plays the channel's source, found by its node id; null once detached. */
    engine::AudioTrack* getTrack() const;
    const ChannelSource& getSource() const noexcept { return source; }
    /** The mixing plug-in the strip acts on: the one it was given while that is still on a
        track, else the one now on the source's track (null when there is none). */
    MixerChannelPlugin* getMixingPlugin();
    /** Whether a refresh would bind the strip otherwise: its mixing plug-in left its track or
        the track went quiet (muted). withLookup: also a plug-in come to a strip that had none
        (a look-up of the node and its track). */
    bool isStale (bool withLookup);
    int getChannel() const noexcept { return channel; }
    /** The CC binding target id: the track's name, ":" and the channel. */
    juce::String getCCTargetId() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // As a person reaches them.
    juce::Slider& getVolumeFader() noexcept { return volume; }
    juce::Slider& getPanFader() noexcept { return pan; }
    juce::Slider& getSendKnob (int bus) noexcept { return bus == 0 ? send1 : send2; }
    juce::TextButton& getMuteButton() noexcept { return muteButton; }
    juce::TextButton& getSoloButton() noexcept { return soloButton; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    const LevelMeter& getMeter() const noexcept { return meter; }

    /** The fed part of a frame: meters, spectrum and the mute button (tests call it). */
    void frameTick() override;

private:
    bool wantsFrameTick() override { return seen && UiFrameClock::isShowing (*this); }
    bool canEdit() const noexcept;
    /** Capture runs while the spectrum is shown and the strip seen. */
    void updateCapture();
    /** The label and the controls from the stored channel. */
    void bindChannel();
    /** The channel number, ". " and the stored name, else the naming node's or the track's. */
    juce::String makeLabel() const;
    juce::Rectangle<int> getReadoutArea() const;
    void setupSlider (juce::Slider&, juce::Slider::SliderStyle, double low, double high, double step);
    void applyChannelToPlugin();
    void feedSpectrum();
    /** Whether the plug-in measured a block lately (its meters are current). */
    bool isBeingMeasured (const MixerChannelPlugin&);
    void handleMenuResult (int result, bool volume);
    /** The song parameter of one of the channel's controls; empty without a Mixer node or channel. */
    song::ParameterAddress getParameterAddress (const juce::String& control) const;
    song::ParameterAddress getAutomationAddress (bool volume) const;
    song::SongParameterRegistry* getSongRegistry() const;

    KalvoProject* project = nullptr;
    ChannelSource source;
    MidiCCBindingManager* ccBindings = nullptr;
    CompositionNode* namingNode = nullptr;
    int channel = -1;
    MixerNode* mixer = nullptr;
    // Held by count: a plug-in removed with its track stays valid until the strip lets go.
    engine::Plugin::Ptr mixingRef, captureRef;
    MixerChannelPlugin* mixing = nullptr;
    juce::String trackName;

    ContextMenuSlider volume, pan, send1, send2;
    std::vector<std::unique_ptr<SongSliderAutomationBinding>> songBindings;
    juce::Label nameLabel;
    juce::TextButton muteButton { "M" }, soloButton { "S" };
    LevelMeter meter { LevelMeter::vertical };

    float levelL = 0.0f, levelR = 0.0f, peakL = 0.0f, peakR = 0.0f;
    /** The plug-in's block count when it last moved, and when that was (ms counter). */
    std::uint32_t lastMeasuredBlock = 0;
    juce::uint32 lastMeasuredMs = 0;
    bool blockCountSeen = false, blockCountMoved = false;

    bool spectrumShown = false, seen = true;
    StripSpectrumAnalyser analyser;
    juce::AudioBuffer<float> spectrumBuffer { 2, StripSpectrumAnalyser::fftSize };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChannelStrip)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
};

} // namespace kalvo
