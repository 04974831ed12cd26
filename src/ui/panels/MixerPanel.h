#pragma once

#include "composition/nodes/Connection.h"
#include "ui/panels/ChannelStrip.h"
#include "ui/panels/MixerSpectrumDisplay.h"
#include "ui/editors/ProjectSongAutomation.h"
#include "ui/widgets/ContextMenuSlider.h"
#include "ui/widgets/LevelMeterTap.h"
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class MasteringChainPanel;
class MidiCCBindingManager;
class MixerChannelPlugin;
class MixerNode;

/** The mixer view: one channel strip for each channel of the project's Mixer
    node that has a source (an empty frame for the others), the two FX bus
    returns, a header with the channel count, the combined spectrum, the
    mastering view and the mastering on/off switch. It holds no mix state: every
    strip is rebuilt from the project by refresh(). The mastering view is a slot
    the mastering editor fills (setMasteringView); until then it is empty.

    Message thread only. */
class MixerPanel : public juce::Component, private UiFrameClock::Listener
{
public:
    static constexpr int headerHeight = 28, stripPitch = 80, stripWidth = 72, extraContentWidth = 112;
    static constexpr int returnPitch = 50, dragStripHeight = 5, minUserHeight = 120, maxUserHeight = 800;
    static constexpr int frameRateHz = 30, spectrumFrameRateHz = 60;
    /** The combined spectrum's margin right of the strips, below the header and at the edges. */
    static constexpr int spectrumInsetPx = 6, minSpectrumWidthPx = 50;
    /** Sources looked up by id (a walk of the nodes and tracks) every this many frames. */
    static constexpr int lookupEveryFrames = 6;

    /** Neither owned; both outlive this. ccBindings may be null. */
    MixerPanel (KalvoProject* project, MidiCCBindingManager* ccBindings);
    ~MixerPanel() override;

    /** The new channel count (8 or 16) after "8ch" changed it. */
    std::function<void (int count)> onChannelCountChanged;
    /** A mix change; true when an edit finished. */
    std::function<void (bool commit)> onChanged;

    /** The project's Mixer node (not owned; may be null). */
    void setMixerNode (CompositionNode* node) noexcept { mixerNode = node; }
    CompositionNode* getMixerNode() const noexcept { return mixerNode; }

    /** Rebuilds every strip from the project's Mixer node and its connections. */
    void refresh();
    /** Drops every strip (before tracks go). */
    void clear();
    /** Points the stored volume and pan CC bindings at the current strips. */
    void reattachCCBindings();

    void setSpectrumVisible (bool shown);
    bool isSpectrumVisible() const noexcept { return spectrumVisible; }
    void setMasteringVisible (bool shown);
    bool isMasteringVisible() const noexcept { return masteringVisible; }
    /** The mastering editor shown over the panel while the mastering view is open (owned). */
    void setMasteringView (std::unique_ptr<juce::Component> view);
    juce::Component* getMasteringView() const noexcept { return masteringView.get(); }
    /** The mastering chain panel, made the first time the mastering view opens; null before. */
    MasteringChainPanel* getMasteringPanel() const noexcept { return masteringPanel; }

    int getUserHeight() const noexcept { return userHeight; }
    int getSoloChannel() const noexcept { return soloChannel; }

    const std::vector<std::unique_ptr<ChannelStrip>>& getStrips() const noexcept { return strips; }
    ChannelStrip* findStrip (int channel) const;
    int getNumPlaceholders() const noexcept { return (int) placeholders.size(); }
    juce::Component& getContent() noexcept { return content; }
    juce::TextButton& getChannelCountButton() noexcept { return channelCountButton; }
    juce::TextButton& getSpectrumButton() noexcept { return spectrumButton; }
    juce::TextButton& getMasteringButton() noexcept { return masteringButton; }
    juce::TextButton& getMasteringOnButton() noexcept { return masteringOnButton; }
    juce::Slider& getReturnFader (int bus) noexcept { return returns[(size_t) bus].fader; }
    juce::TextButton& getReturnMute (int bus) noexcept { return returns[(size_t) bus].mute; }
    /** The smoothed level (0..1) a bus return's meter shows. */
    float getBusReturnLevel (int bus) const noexcept { return busReturnLevel[(size_t) bus]; }
    const mixerSpectrum::Bands& getSpectrumLevel() const noexcept { return spectrumLevel; }
    const mixerSpectrum::Bands& getSpectrumPeak() const noexcept { return spectrumPeak; }

    void toggleSolo (ChannelStrip& strip);
    void updateMasteringButton();
    /** Refreshes when the Mixer's connections changed, combines the strips' spectra and
        updates the header (the frame clock's work). */
    void frameTick() override;

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    /** Hidden: as when the panel stops being seen. */
    void visibilityChanged() override;
    /** Whether a person could see the panel at the last look (shown, not covered, not minimised). */
    bool isSeen() const noexcept { return seen; }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void applyHeaderColours();
    struct BusReturn
    {
        ContextMenuSlider fader;
        juce::TextButton mute { "M" };
        juce::Label label;
    };

    /** What a channel's strip is made from. */
    struct ChannelEntry
    {
        ChannelSource source;
        CompositionNode* node;
        CompositionNode* naming;
        MixerChannelPlugin* mixing;
        juce::String trackName;
    };

    /** Frames run while the panel is seen; each time they are due it looks again. */
    bool wantsFrameTick() override { return followSeen(); }
    /** Looks whether the panel is seen; when it stops being seen (hidden, covered by a full-window
        view, the window minimised, where no visibility change arrives), the mastering preview,
        its live analysis and the strips' capture stop. Returns whether it is seen. */
    bool followSeen();
    /** The strip a Mixer input gets: none for a source without an audible track of its own. */
    std::optional<ChannelEntry> findChannelEntry (const Connection&) const;
    /** Whether a refresh would show other strips than those shown. */
    bool isShowingStaleChannels();
    void stopMasteringPreview();
    MixerNode* getMixer() const;
    void detachStrips();
    void clearStaleSolo();
    void wireStrip (ChannelStrip& strip, CompositionNode* source, int outputIndex);
    void setupBusReturn (BusReturn& r, const juce::String& name, int index);
    void toggleChannelCount();
    void toggleMasteringBypass();
    void bindMasteringPanel();
    void updateBusReturnMeters();
    void detachBusReturnMeters();
    juce::Rectangle<int> busReturnMeterArea (int bus) const;
    void notify (bool commit);
    juce::String connectionsSignature() const;

    KalvoProject* project;
    ProjectSongAutomation songAutomation { project };
    MidiCCBindingManager* ccBindings;
    CompositionNode* mixerNode = nullptr;

    std::vector<std::unique_ptr<ChannelStrip>> strips;
    std::vector<std::unique_ptr<juce::Component>> placeholders;
    juce::Viewport viewport;
    juce::Component content;
    std::array<BusReturn, 2> returns;
    std::vector<std::unique_ptr<SongSliderAutomationBinding>> busReturnBindings;
    std::array<LevelMeterTap, 2> busReturnMeters;
    std::array<float, 2> busReturnLevel {};

    juce::TextButton channelCountButton { "8ch" }, spectrumButton { "Spectrum" }, masteringButton { "Mastering" },
        masteringOnButton { "Mastering On" };
    bool spectrumVisible = false, masteringVisible = false;
    bool seen = true;
    std::unique_ptr<juce::Component> masteringView;
    MasteringChainPanel* masteringPanel = nullptr; // the view, when it is the chain panel

    mixerSpectrum::Bands spectrumLevel {}, spectrumPeak {};
    juce::Rectangle<int> spectrumArea;

    int userHeight = -1, dragStartHeight = 0, dragStartScreenY = 0;
    bool dragging = false;
    int soloChannel = -1;
    juce::String shownConnections;
    /** The Mixer inputs that got no strip at the last refresh. */
    std::vector<Connection> unshownSources;
    int framesSinceLookup = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerPanel)
};

} // namespace kalvo
