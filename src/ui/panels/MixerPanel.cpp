/*
 * Shows the Mixer node's inputs as a row of channel strips with two bus returns, and swaps that
 * row for the mastering view on demand. The connections are the source of truth: refresh() throws
 * the strips away and builds them again from the node, and the frame tick calls it when the
 * connections, tracks or plug-ins no longer match what is shown. Edits are written to the node,
 * which is stored, and to the project or its plug-ins, which sound, and are then announced through
 * onChanged. The spectrum and the mastering view exclude each other.
 */
#include "ui/panels/MixerPanel.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/project/KalvoProject.h"
#include "core/routing/OutputPairSplits.h"
#include "core/routing/OutputRouting.h"
#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "engine/TransportControl.h"
#include "song/parameters/SongParameterIds.h"
#include "ui/panels/ChannelNaming.h"
#include "ui/panels/ChannelSource.h"
#include "ui/widgets/GainFader.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/mastering/MasteringEditor.h"
#include "mastering/MasteringController.h"
#include "ui/panels/MasteringChainPanel.h"

#include <map>

namespace kalvo
{

namespace
{
void styleHeaderButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, KalvoTheme::surface().brighter (0.1f));
    b.setColour (juce::TextButton::textColourOffId, KalvoTheme::text());
}
} // namespace

MixerPanel::MixerPanel (KalvoProject* p, MidiCCBindingManager* cc) : project (p), ccBindings (cc)
{
    // False leaves ownership of the content with the panel, where it is a member; the viewport
    // must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, true);
    addAndMakeVisible (viewport);

    setupBusReturn (returns[0], "BFX1", 0);
    setupBusReturn (returns[1], "BFX2", 1);

    applyHeaderColours();
    channelCountButton.setTitle ("Channel Count");
    channelCountButton.onClick = [this] { toggleChannelCount(); };
    spectrumButton.setTitle ("Toggle Spectrum");
    spectrumButton.setClickingTogglesState (true);
    spectrumButton.onClick = [this] { setSpectrumVisible (spectrumButton.getToggleState()); };
    masteringButton.setTitle ("Show mastering editor");
    masteringButton.setTooltip ("Show or hide mastering controls inside the mixer");
    setButtonRole (masteringButton, 0);
    masteringButton.onClick = [this] { setMasteringVisible (! masteringVisible); };
    masteringOnButton.setTitle ("Mastering On or Off");
    masteringOnButton.setTooltip (
        "Turn mastering processing on or off. Off saves CPU; Mastering opens the visual editor.");
    masteringOnButton.setClickingTogglesState (true);
    masteringOnButton.onClick = [this] { toggleMasteringBypass(); };
    for (auto* b : { &channelCountButton, &spectrumButton, &masteringButton, &masteringOnButton })
        addAndMakeVisible (*b);

    updateMasteringButton();
    UiFrameClock::Pump::instance().addListener (this, frameRateHz);
    refresh();
}

void MixerPanel::applyHeaderColours()
{
    for (auto* b : { &channelCountButton, &spectrumButton, &masteringButton })
        styleHeaderButton (*b);
    masteringButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::accent());
    masteringButton.setColour (juce::TextButton::textColourOnId, KalvoTheme::contrastingText (KalvoTheme::accent()));
    masteringOnButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::raisedSurface());
    masteringOnButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::accent());
    masteringOnButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::text());
    masteringOnButton.setColour (juce::TextButton::textColourOnId, KalvoTheme::contrastingText (KalvoTheme::accent()));
}

// A theme switch reaches every component this way: the header's colours are the new theme's.
void MixerPanel::lookAndFeelChanged() { applyHeaderColours(); }

// The clock is left first, so no frame can rebuild strips during the teardown. Meters and strips
// then let go of their plug-ins while the panel's members still exist.
MixerPanel::~MixerPanel()
{
    UiFrameClock::Pump::instance().removeListener (this);
    detachBusReturnMeters();
    detachStrips();
}

// Gives null without a Mixer, and the callers here test for that before they write to the node.
MixerNode* MixerPanel::getMixer() const { return kindCast<MixerNode> (mixerNode); }

void MixerPanel::notify (bool commit)
{
    if (onChanged)
        onChanged (commit);
}

void MixerPanel::setupBusReturn (BusReturn& r, const juce::String& name, int index)
{
    configureGainFader (r.fader);
    r.fader.setColour (juce::Slider::thumbColourId, KalvoTheme::accent());
    r.fader.setTitle (name + " Volume");
    // A move is limited to the node's range, stored in the node, sent to the project and announced
    // as unfinished. Only the end of the drag announces a finished edit, so one drag makes one
    // commit however many values it passes through.
    r.fader.onValueChange = [this, &r, index]
    {
        const auto dB = juce::jlimit (MixerNode::minVolumeDb, MixerNode::maxVolumeDb, (float) r.fader.getValue());
        if (auto* m = getMixer())
            m->setBusReturnVolumeDb (index, dB);
        if (project != nullptr)
            project->setBusReturnVolume (index, dB);
        notify (false);
    };
    r.fader.onDragEnd = [this] { notify (true); };
    // Registry and address are asked for through callbacks, because this runs once in the
    // constructor while mixerNode may be set or changed later. Without a node the address is
    // empty.
    busReturnBindings.push_back (std::make_unique<SongSliderAutomationBinding> (
        *this, r.fader, [this] { return songAutomation.getParameterRegistry(); },
        [this, index]
        {
            return mixerNode != nullptr
                       ? song::ParameterAddress { mixerNode->getId(), song::SongParameterIds::busReturnVolume (index) }
                       : song::ParameterAddress {};
        }));

    r.mute.setClickingTogglesState (true);
    r.mute.setWantsKeyboardFocus (false);
    r.mute.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::caution());
    r.mute.setColour (juce::TextButton::buttonColourId, KalvoTheme::surface().brighter (0.15f));
    r.mute.setColour (juce::TextButton::textColourOffId, KalvoTheme::text());
    r.mute.setColour (juce::TextButton::textColourOnId, KalvoTheme::contrastingText (KalvoTheme::caution()));
    r.mute.setTitle (name + " Mute");
    // A click is a complete edit by itself, so unlike the fader it commits at once.
    r.mute.onClick = [this, &r, index]
    {
        if (auto* m = getMixer())
            m->setBusReturnMuted (index, r.mute.getToggleState());
        if (project != nullptr)
            project->setBusReturnMuted (index, r.mute.getToggleState());
        notify (true);
    };

    r.label.setText (name, juce::dontSendNotification);
    r.label.setJustificationType (juce::Justification::centred);
    r.label.setColour (juce::Label::textColourId, KalvoTheme::accent());
    r.label.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
}

ChannelStrip* MixerPanel::findStrip (int channel) const
{
    for (const auto& s : strips)
        if (s->getChannel() == channel)
            return s.get();
    return nullptr;
}

//==============================================================================
void MixerPanel::detachStrips()
{
    // Each strip is detached before it is destroyed. A refresh has detached the same strips
    // already, so detach() must bear being called twice.
    for (auto& s : strips)
        s->detach();
    strips.clear();
    placeholders.clear();
    // This also takes the labels, mutes and faders of the bus returns out of the content. They are
    // members and live on; refresh() adds them again.
    content.removeAllChildren();
}

// Closes the mastering view and unbinds everything without a rebuild. The chain is released
// through setPlugin (nullptr), which also stops the mastering panel's frames.
void MixerPanel::clear()
{
    masteringVisible = false;
    masteringButton.setToggleState (false, juce::dontSendNotification);
    if (masteringView != nullptr)
        masteringView->setVisible (false);
    if (masteringPanel != nullptr)
        masteringPanel->setPlugin (nullptr);
    detachBusReturnMeters();
    detachStrips();
}

// The solo belongs to a channel number, so it has to end when no cable reaches that channel any
// more. Otherwise the remaining channels would keep anySolo set for a source that is gone.
void MixerPanel::clearStaleSolo()
{
    if (soloChannel < 0 || mixerNode == nullptr)
        return;

    const auto& inputs = mixerNode->inputConnections;
    if (std::any_of (inputs.begin(), inputs.end(),
                     [this] (const Connection& c) { return c.targetPort == soloChannel; }))
        return;

    // The soloed source was disconnected: nothing stays soloed.
    soloChannel = -1;
    auto* m = getMixer();
    if (m == nullptr)
        return;

    // Both copies of the solo are cleared for the inputs that remain: the stored one in the node
    // and the live one in the mixing plug-in of the source. anySolo is held by each plug-in
    // separately, so resetting one would not reach the others.
    for (const auto& c : inputs)
    {
        m->setChannelSoloed (c.targetPort, false);
        if (project != nullptr)
            if (auto* mixing = project->getMixerChannelPluginForNode (project->findNode (c.sourceId)))
            {
                mixing->inputs[(size_t) juce::jlimit (0, MixerChannelPlugin::numInputs - 1, c.targetPort)].soloed =
                    false;
                mixing->anySolo = false;
            }
    }
}

void MixerPanel::refresh()
{
    {
        // The inhibitor lives only for this block: meters and strips let go of their plug-ins
        // while it is held, and it is released before the new strips are built.
        std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;
        if (project != nullptr && project->getEdit() != nullptr)
            inhibitor =
                std::make_unique<engine::TransportControl::ReallocationInhibitor> (project->getEdit()->getTransport());
        // The return tracks may be others now: the meters let go and start again from silence.
        detachBusReturnMeters();
        for (auto& s : strips)
            s->detach();
    }
    detachStrips();
    // The solo is cleared before any strip is built, so the new strips start from the corrected
    // channel state.
    clearStaleSolo();
    // Recorded before the return below. Without a project the signature would otherwise stay
    // different and the frame tick would refresh again on each frame.
    shownConnections = connectionsSignature();

    if (project == nullptr)
        return;

    auto* m = getMixer();
    const auto count = m != nullptr ? m->channelCount : MixerNode::defaultChannelCount;
    channelCountButton.setButtonText (juce::String (count) + "ch");

    // Keyed by channel, so of two cables into the same channel the later one in the list is shown.
    // Connections that yield no entry are kept aside, and isShowingStaleChannels() tries them
    // again from time to time.
    std::map<int, ChannelEntry> channels;
    unshownSources.clear();

    if (mixerNode != nullptr)
        for (const auto& c : mixerNode->inputConnections)
        {
            if (auto entry = findChannelEntry (c))
                channels[c.targetPort] = *entry;
            else
                unshownSources.push_back (c);
        }

    // One column is made for each channel up to the count: a strip where a source was found, an
    // empty frame elsewhere. Entries at or above the count get no strip. Going upwards here gives
    // the strips the ascending order that resized() relies on.
    for (int i = 0; i < count; ++i)
    {
        const auto found = channels.find (i);
        if (found == channels.end())
        {
            auto& placeholder = placeholders.emplace_back (std::make_unique<juce::Component>());
            placeholder->setInterceptsMouseClicks (false, false);
            content.addAndMakeVisible (*placeholder);
            continue;
        }

        const auto& e = found->second;
        auto strip = std::make_unique<ChannelStrip> (project, e.source, ccBindings, e.naming, i, m, e.mixing);
        // A strip takes itself as seen from the start. Telling it the truth before the spectrum is
        // switched on below keeps a hidden mixer from starting capture.
        strip->setSeen (seen);

        auto outputIndex = 0;
        if (auto* plugin = e.node->asPluginNode())
        {
            // For a plug-in that is no MIDI effect but produces MIDI, audio outputs count from one
            // port later. Port 2 is then output 1, and without MIDI it is output 2. Port 0 would
            // give -1 in the first case and is raised to 0.
            outputIndex = e.source.port - (! plugin->midiEffect && plugin->producesMidi() ? 1 : 0);
            outputIndex = std::max (0, outputIndex);
        }
        // Only an extra output without a stored name gets this label, which tells the outputs of
        // one plug-in apart. Channel index 3 reads "4. ", then the base name and the channels of
        // its pair. A name stored in the node wins.
        if (outputIndex >= 1 && m != nullptr && m->getChannelName (i).isEmpty())
        {
            auto* naming = e.naming;
            const auto base = naming != nullptr
                                  ? (naming->displayName.isNotEmpty() ? naming->displayName : naming->name)
                                  : e.trackName;
            strip->setNameLabel (juce::String (i + 1) + ". " + base + " " + formatOutputPairChannels (outputIndex));
        }

        wireStrip (*strip, e.node, outputIndex);
        content.addAndMakeVisible (*strip);
        strips.push_back (std::move (strip));
    }

    if (spectrumVisible)
        for (auto& s : strips)
            s->setSpectrumShown (true);

    for (size_t r = 0; r < returns.size(); ++r)
    {
        content.addAndMakeVisible (returns[r].label);
        content.addAndMakeVisible (returns[r].mute);
        content.addAndMakeVisible (returns[r].fader);
        if (m != nullptr)
        {
            const auto state = m->getBusReturn ((int) r);
            // Set without notification, since this only shows the stored state; a notified value
            // would run the change callback and announce an edit nobody made.
            returns[r].fader.setValue (state.volumeDb, juce::dontSendNotification);
            returns[r].mute.setToggleState (state.muted, juce::dontSendNotification);
        }
    }

    // The last steps depend on the finished strips: CC bindings are pointed at the new ones, the
    // mastering panel gets the project's present chain, and the layout places the columns.
    reattachCCBindings();
    bindMasteringPanel();
    resized();
}

void MixerPanel::wireStrip (ChannelStrip& strip, CompositionNode* source, int outputIndex)
{
    // The callbacks keep the id instead of the node pointer and look the node up at each use. A
    // node deleted while its strip is still shown then gives null, and the callback does nothing
    // or answers with a default.
    const auto sourceId = source->getId();
    auto findSource = [this, sourceId] { return project != nullptr ? project->findNode (sourceId) : nullptr; };

    strip.onSoloClicked = [this, &strip]
    {
        toggleSolo (strip);
        notify (true);
    };
    strip.onChanged = [this] (bool commit) { notify (commit); };
    strip.onSendLevelChanged = [this, findSource] (int bus, float level)
    {
        if (auto* node = findSource())
            project->setBusSendLevel (node, bus, level);
    };
    strip.hasMultipleOutputs = [this] { return project->hasMultipleOutputs(); };
    strip.getOutputPairName = [this] (int pair) { return project->getOutputPairName (pair); };
    strip.isOutputPairAvailable = [this] (int pair) { return project->isOutputPairAvailable (pair); };
    // Output 0 and sources that are no plug-in report the node's own pair. For an extra output
    // without an entry of its own the answer is pair 0.
    strip.getOutputPair = [findSource, outputIndex]
    {
        auto* node = findSource();
        if (node == nullptr)
            return 0;
        // A plug-in's extra output plays to the pair stored for it.
        if (auto* plugin = node->asPluginNode(); plugin != nullptr && outputIndex >= 1)
        {
            const auto found = plugin->pairOutputs.find (outputIndex);
            return found != plugin->pairOutputs.end() ? found->second : 0;
        }
        return node->outputBus;
    };
    strip.onOutputSelected = [this, findSource, outputIndex] (int pair)
    {
        auto* node = findSource();
        if (node == nullptr)
            return;
        // Setting a plug-in's output names the output index, so the routing of its other outputs
        // is not addressed; another kind of node has one pair for the whole node.
        if (node->asPluginNode() != nullptr)
            project->setNodeOutputRouting (node, outputIndex, pair);
        else
            project->setNodeOutputPair (node, pair);
    };
    strip.getSendsFollowOutput = [findSource]
    {
        auto* node = findSource();
        return node != nullptr && node->sendsFollowOutput;
    };
    strip.setSendsFollowOutput = [this, findSource] (bool follow)
    {
        if (auto* node = findSource())
            project->setSendsFollowOutput (node, follow);
    };
}

void MixerPanel::toggleSolo (ChannelStrip& strip)
{
    auto* m = getMixer();
    if (m == nullptr)
        return;

    // Solo is exclusive. With channel 2 soloed, a click on 2 gives -1 and ends the solo, while a
    // click on 5 moves it to 5 and clears 2 in the loop below.
    soloChannel = strip.getChannel() == soloChannel ? -1 : strip.getChannel();

    for (auto& s : strips)
    {
        const auto soloed = s->getChannel() == soloChannel;
        m->setChannelSoloed (s->getChannel(), soloed);
        s->getSoloButton().setToggleState (soloed, juce::dontSendNotification);
    }

    for (auto& s : strips)
    {
        const auto soloed = m->getChannelState (s->getChannel()).soloed;
        // The live plug-in is found through the first cable that reaches the channel; the break
        // leaves further cables into the same channel alone.
        for (const auto& c : mixerNode->inputConnections)
        {
            if (c.targetPort != s->getChannel())
                continue;
            if (project != nullptr)
                if (auto* mixing = project->getMixerChannelPluginForNode (project->findNode (c.sourceId)))
                {
                    // The port is limited to the plug-in's input array before it becomes an index,
                    // so a channel number beyond the array ends at its last element instead of
                    // outside it.
                    mixing->inputs[(size_t) juce::jlimit (0, MixerChannelPlugin::numInputs - 1, c.targetPort)].soloed =
                        soloed;
                    // Set on channels that are not soloed too, because each plug-in has its own
                    // copy and must learn that a solo is on elsewhere.
                    mixing->anySolo = soloChannel >= 0;
                }
            break;
        }
    }
}

void MixerPanel::toggleChannelCount()
{
    auto* m = getMixer();
    if (m == nullptr)
        return;

    // Switches between two sizes: the default count goes to the maximum, and any other count goes
    // back to the default. The owner hears of it before the strips are rebuilt.
    m->channelCount =
        m->channelCount == MixerNode::defaultChannelCount ? MixerNode::maxChannels : MixerNode::defaultChannelCount;
    channelCountButton.setButtonText (juce::String (m->channelCount) + "ch");
    if (onChannelCountChanged)
        onChannelCountChanged (m->channelCount);
    refresh();
}

void MixerPanel::reattachCCBindings()
{
    if (ccBindings == nullptr)
        return;

    // A binding belongs to a strip by its target id, not by a pointer, so it survives a rebuild
    // while its applier does not. The loop writes a new applier into the binding from the first
    // strip with the same id. Bindings for targets other than volume and pan are skipped, and one
    // without a matching strip keeps what it had.
    for (auto& binding : ccBindings->getBindings())
    {
        const auto volume = binding.targetType == "volume";
        if (! volume && binding.targetType != "pan")
            continue;

        for (auto& s : strips)
            if (s->getTrack() != nullptr && s->getChannel() >= 0 && s->getCCTargetId() == binding.targetId)
            {
                binding.apply = s->makeCCApplier (volume);
                break;
            }
    }
}

//==============================================================================
void MixerPanel::updateMasteringButton()
{
    // Called on each frame as well, so the button follows a bypass changed elsewhere, such as in
    // the editor. Without a chain it reads "Mastering On", and without a project it is disabled.
    masteringOnButton.setEnabled (project != nullptr);
    auto* chain = project != nullptr ? project->getMasteringChain() : nullptr;
    const auto on = chain == nullptr || ! chain->getState().globalBypassed;
    masteringOnButton.setToggleState (on, juce::dontSendNotification);
    masteringOnButton.setButtonText (on ? "Mastering On" : "Mastering Off");
}

void MixerPanel::toggleMasteringBypass()
{
    if (project == nullptr)
        return;

    // The click turns over what the button showed: a chain made for it here starts
    // bypassed, while the button showed "Mastering On" without one.
    auto* before = project->getMasteringChain();
    const auto shownOn = before == nullptr || ! before->getState().globalBypassed;

    if (before == nullptr)
        project->ensureMasterTrack();

    if (auto* chain = project->getMasteringChain())
    {
        auto state = chain->getState();
        // Shown on becomes bypassed and shown off becomes active. The copy in the Mixer node is
        // brought up to date before notify (true) announces the finished edit.
        state.globalBypassed = shownOn;
        chain->setState (state);
        project->storeMasteringChainInMixer();
    }

    updateMasteringButton();
    notify (true);
}

void MixerPanel::setMasteringView (std::unique_ptr<juce::Component> view)
{
    // The cast has to come before the move, which empties view. masteringPanel is a second,
    // non-owning pointer to the same object and is null when the view is of another class; code
    // that needs the panel tests it. It is also replaced before the move destroys an earlier view.
    masteringPanel = dynamic_cast<MasteringChainPanel*> (view.get());
    masteringView = std::move (view);
    if (masteringView != nullptr)
        addChildComponent (*masteringView);
    resized();
}

void MixerPanel::setMasteringVisible (bool shown)
{
    // The flag is set before anything else, because the calls below lay the panel out and read it.
    // Opening switches the spectrum off, and that call does not come back here, since
    // setSpectrumVisible() closes mastering only when it is showing.
    masteringVisible = shown;
    masteringButton.setToggleState (shown, juce::dontSendNotification);

    if (shown)
    {
        // Comes before bindMasteringPanel(), which takes the chain from the project, so that a
        // chain made along with the master track is bound at once.
        if (project != nullptr)
            project->ensureMasterTrack();
        if (spectrumVisible)
            setSpectrumVisible (false);
        // The panel is built on first opening and kept afterwards; closing only hides it and stops
        // its preview.
        if (masteringView == nullptr)
        {
            auto panel = std::make_unique<MasteringChainPanel>();
            panel->onChanged = [this] (bool commit)
            {
                // The undo snapshot reads the chain from the Mixer node.
                if (commit && project != nullptr)
                    project->storeMasteringChainInMixer();
                notify (commit);
            };
            panel->onCloseRequested = [this] { setMasteringVisible (false); };
            setMasteringView (std::move (panel));
        }
        bindMasteringPanel();
        if (masteringPanel != nullptr)
            masteringPanel->getEditor().setActive (true);
    }
    else
    {
        stopMasteringPreview();
    }

    if (masteringView != nullptr)
        masteringView->setVisible (shown);

    // The parent may give the mixer another height in this mode. If the bounds stay the same JUCE
    // does not call resized(), so it is called here as well to swap the two views.
    if (auto* parent = getParentComponent())
        parent->resized();
    resized();
    repaint();
}

// Runs on each refresh that has a project and on each opening. setPlugin() ignores a chain it
// already has, so repeating this is cheap, while a chain the project has replaced is bound anew.
void MixerPanel::bindMasteringPanel()
{
    if (masteringPanel == nullptr)
        return;

    masteringPanel->setProject (project);
    masteringPanel->setSongAutomation (&songAutomation);
    masteringPanel->setOwnerId (mixerNode != nullptr ? mixerNode->getId() : juce::Uuid::null());
    masteringPanel->setPlugin (project != nullptr ? project->getMasteringChain() : nullptr);
}

void MixerPanel::updateBusReturnMeters()
{
    for (int bus = 0; bus < 2; ++bus)
    {
        auto* track = project != nullptr ? project->getBusReturnTrack (bus) : nullptr;
        auto& tap = busReturnMeters[(size_t) bus];
        // The tap is pointed at the track's meter on each frame, so it follows a return track made
        // again, and lets go when there is none.
        tap.follow (track != nullptr ? track->getLevelMeterPlugin() : nullptr);

        auto level = 0.0f;
        if (tap.isAttached())
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto dB = tap.takeLevelDb (channel);
                // The louder of the two channels counts, and -60 dB or less is taken as silence.
                level = std::max (level, dB > -60.0f ? juce::Decibels::decibelsToGain (dB) : 0.0f);
            }

        auto& shown = busReturnLevel[(size_t) bus];
        const auto before = shown;
        // Moves the bar 17 percent of the remaining way in each frame. From 0 towards 1 it shows
        // 0.17, then about 0.31. A fall would only approach 0, so values under 0.005 are cut to
        // it.
        shown += 0.17f * (level - shown);
        if (shown < 0.005f)
            shown = 0.0f;
        // The test of the earlier value gives one more repaint when the bar reaches zero, which
        // wipes its last remnant; after that a silent bus costs no repaints.
        if (shown > 0.0f || before > 0.0f)
            repaint (busReturnMeterArea (bus));
    }
}

void MixerPanel::detachBusReturnMeters()
{
    for (auto& tap : busReturnMeters)
        tap.detach();
    busReturnLevel.fill (0.0f);
}

juce::Rectangle<int> MixerPanel::busReturnMeterArea (int bus) const
{
    const auto& fader = returns[(size_t) bus].fader;
    // The fader lies in the scrolled content but the bar is painted by the panel, so the bounds
    // are converted and the bar moves along with the scrolling. A fader at x 108 has its bar from
    // 98 to 102.
    const auto f = getLocalArea (&content, fader.getBounds());
    return { f.getX() - 6 - 4, f.getY(), 4, f.getHeight() };
}

void MixerPanel::setSpectrumVisible (bool shown)
{
    spectrumVisible = shown;
    spectrumButton.setToggleState (shown, juce::dontSendNotification);
    for (auto& s : strips)
        s->setSpectrumShown (shown);

    // The clock's rate follows the display: a separate rate while the spectrum is shown, the
    // normal one otherwise.
    UiFrameClock::Pump::instance().setListenerRate (this, shown ? spectrumFrameRateHz : frameRateHz);

    // The counterpart of the call in setMasteringVisible(). The two cannot call each other
    // endlessly, because each closes the other only while it is itself being shown.
    if (shown && masteringVisible)
        setMasteringVisible (false);
    if (! shown)
    {
        spectrumLevel.fill (0.0f);
        spectrumPeak.fill (0.0f);
    }

    resized();
    repaint();
}

// Describes the cables and the channel count as text, so one comparison finds a cable added,
// removed or moved. The order of the connections counts too: the same cables in another order also
// lead to a rebuild.
juce::String MixerPanel::connectionsSignature() const
{
    juce::String signature;
    if (mixerNode != nullptr)
        for (const auto& c : mixerNode->inputConnections)
            signature << c.sourceId.toString() << ":" << c.sourcePort << ">" << c.targetPort << ";";
    if (auto* m = getMixer())
        signature << m->channelCount;
    return signature;
}

std::optional<MixerPanel::ChannelEntry> MixerPanel::findChannelEntry (const Connection& c) const
{
    if (project == nullptr)
        return std::nullopt;

    const ChannelSource source { c.sourceId, c.sourcePort };
    auto* node = source.findNode (*project);
    auto* track = node != nullptr ? source.findTrack (*project) : nullptr;
    // A channel is shown only if its source still exists and has an unmuted track. Tracks whose
    // name starts with "~" are left out unless they are split tracks, which carry a plug-in's
    // separate outputs. The mixing plug-in in the entry may still be null.
    if (track == nullptr || track->isMuted (false))
        return std::nullopt;
    if (! isSplitTrack (track) && track->getName().startsWith ("~"))
        return std::nullopt;
    return ChannelEntry { source, node, channelNamingNode (*project, node), ChannelSource::findMixing (track),
                          track->getName() };
}

bool MixerPanel::isShowingStaleChannels()
{
    // Cheap tests run on each frame: the signature, then what the strips can tell without a
    // look-up. The dearer ones, which search nodes and tracks, wait until lookupEveryFrames frames
    // have passed these tests, so a newly audible source may appear a little late.
    if (connectionsSignature() != shownConnections)
        return true;

    for (auto& s : strips)
        if (s->isStale (false))
            return true;

    if (++framesSinceLookup < lookupEveryFrames)
        return false;
    framesSinceLookup = 0;

    for (auto& s : strips)
        if (s->isStale (true))
            return true;

    // A source that had no audible track then (a group still empty) may have one now.
    return project != nullptr
           && std::any_of (unshownSources.begin(), unshownSources.end(),
                           [this] (const Connection& c) { return findChannelEntry (c).has_value(); });
}

void MixerPanel::visibilityChanged() { followSeen(); }

bool MixerPanel::followSeen()
{
    const auto now = UiFrameClock::isSeen (*this);
    // Acts only when visibility changes, so it can be called often. The strips are told in both
    // directions, but the mastering preview is only stopped here; coming back into view does not
    // start it again.
    if (now == seen)
        return seen;

    seen = now;
    for (auto& s : strips)
        s->setSeen (now);
    if (! now)
        stopMasteringPreview();
    return seen;
}

void MixerPanel::stopMasteringPreview()
{
    if (masteringPanel == nullptr)
        return;
    // Puts the controller back to the live mix and ends analysis, so neither goes on for a view
    // that was closed or hidden.
    masteringPanel->getController().setPreviewMode (mastering::liveMix);
    masteringPanel->getController().setAnalysisActive (false);
}

void MixerPanel::frameTick()
{
    // Cables made or removed anywhere, tracks made again or newly heard: the strips follow.
    if (isShowingStaleChannels())
        refresh();

    updateMasteringButton();
    updateBusReturnMeters();

    spectrumLevel.fill (0.0f);
    spectrumPeak.fill (0.0f);
    auto any = false;
    for (auto& s : strips)
    {
        const auto& a = s->getAnalyser();
        for (size_t b = 0; b < spectrumLevel.size(); ++b)
        {
            // The panel draws one spectrum for the whole mixer: in each band the highest value
            // among the strips, not their sum. With 0.2 and 0.5 in a band it shows 0.5.
            spectrumLevel[b] = std::max (spectrumLevel[b], a.level[b]);
            spectrumPeak[b] = std::max (spectrumPeak[b], a.peak[b]);
            any = any || a.level[b] > 0.001f;
        }
    }

    if (any && spectrumVisible)
        repaint (spectrumArea);
}

//==============================================================================
void MixerPanel::resized()
{
    // Mastering takes the whole panel, so the header buttons and the strips are hidden and the
    // rest of the layout is skipped.
    const auto mastering = masteringVisible;
    for (auto* b : { &channelCountButton, &spectrumButton, &masteringButton, &masteringOnButton })
        b->setVisible (! mastering);
    viewport.setVisible (! mastering);

    if (mastering)
    {
        if (masteringView != nullptr)
            masteringView->setBounds (getLocalBounds());
        return;
    }

    auto area = getLocalBounds();
    auto header = area.removeFromTop (std::min (headerHeight, area.getHeight()));
    auto buttons = header.withTrimmedTop (3).withHeight (std::max (0, header.getHeight() - 6));
    // Placed from the right edge inwards, so the first pair listed ends up outermost. The widths
    // add up to 336 pixels, which the title's width in paint() allows for.
    for (auto [button, width] : { std::pair { &masteringOnButton, 118 }, std::pair { &masteringButton, 96 },
                                  std::pair { &channelCountButton, 50 }, std::pair { &spectrumButton, 72 } })
        button->setBounds (buttons.removeFromRight (width).reduced (4, 0));

    const auto n = (int) (strips.size() + placeholders.size());
    const auto need = n * stripPitch + extraContentWidth;

    if (spectrumVisible)
    {
        // The strips ask for their full width, at least 160, but leave 200 pixels for the
        // spectrum. A panel 300 wide gives them 100; under 200 the result is negative and becomes
        // 0 in the next line.
        const auto width = std::min ({ std::max (n * stripPitch + 120, 160), getWidth() - 200, getWidth() });
        viewport.setBounds (area.removeFromLeft (std::max (0, width)));
        // Kept off the viewport, the header and the edges; too narrow to read, it is not drawn.
        spectrumArea = area.reduced (spectrumInsetPx);
        if (spectrumArea.getWidth() <= minSpectrumWidthPx)
            spectrumArea = {};
    }
    else
    {
        viewport.setBounds (area);
        spectrumArea = {};
    }

    // The scroll bar's height is kept free whether or not the bar shows, so the strips do not
    // change height when it appears, and nothing needs vertical scrolling.
    const auto contentHeight = viewport.getHeight() - viewport.getScrollBarThickness();
    content.setSize (std::max (need, viewport.getWidth()), std::max (0, contentHeight));
    const auto h = std::max (0, content.getHeight() - 8);

    // Strips and empty frames in channel order.
    std::vector<juce::Component*> columns;
    {
        // Merges two lists that are each in channel order. With strips on channels 0 and 2 and n
        // of 4, the columns are strip, frame, strip, frame. A strip is taken only when its channel
        // equals the column, so the strips must stay sorted.
        size_t s = 0, p = 0;
        for (int i = 0; i < n; ++i)
        {
            if (s < strips.size() && strips[s]->getChannel() == i)
                columns.push_back (strips[s++].get());
            else if (p < placeholders.size())
                columns.push_back (placeholders[p++].get());
        }
    }
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i]->setBounds (4 + stripPitch * (int) i, 4, stripWidth, h);

    for (size_t r = 0; r < returns.size(); ++r)
    {
        // The returns follow the last channel column inside the same content, so they scroll with
        // the strips.
        const auto x = 4 + stripPitch * n + 4 + returnPitch * (int) r;
        auto column = juce::Rectangle<int> (x, 4, returnPitch, h);
        returns[r].label.setBounds (column.removeFromTop (std::min (18, column.getHeight())));
        column.removeFromTop (std::min (2, column.getHeight()));
        returns[r].mute.setBounds (
            column.removeFromTop (std::min (24, column.getHeight())).reduced (4, 0).withWidth (42));
        column.removeFromTop (std::min (6, column.getHeight()));
        returns[r].fader.setBounds (column.withTrimmedLeft (8).withWidth (34));
    }
}

void MixerPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    if (masteringVisible)
        return;

    g.setColour (KalvoTheme::surface());
    g.fillRect (getLocalBounds().removeFromTop (headerHeight));
    g.setColour (KalvoTheme::textDim().withAlpha (0.4f));
    g.fillRoundedRectangle (juce::Rectangle<float> (40.0f, 3.0f).withCentre ({ getWidth() * 0.5f, 3.5f }), 1.5f);
    g.setColour (KalvoTheme::text());
    g.setFont (KalvoLookAndFeel::getUiFont (14.0f, 4));
    // The title ends 350 pixels from the right edge, which leaves 14 between it and the leftmost
    // button.
    g.drawText ("Mixer", 12, 0, std::max (0, getWidth() - 362), headerHeight, juce::Justification::centredLeft);

    // The empty frames are plain components without a paint of their own; they only hold a place
    // in the content. The panel draws them here, at their position after scrolling.
    for (const auto& p : placeholders)
    {
        const auto r = getLocalArea (&content, p->getBounds()).toFloat().reduced (2.0f);
        g.setColour (KalvoTheme::surface().withAlpha (0.3f));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (KalvoTheme::textDim().withAlpha (0.3f));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
    }

    for (int bus = 0; bus < 2; ++bus)
    {
        if (! returns[(size_t) bus].fader.isVisible())
            continue;
        const auto bar = busReturnMeterArea (bus).toFloat();
        g.setColour (KalvoTheme::surface().darker (0.2f));
        g.fillRoundedRectangle (bar, 1.5f);

        const auto level = busReturnLevel[(size_t) bus];
        // Maps -60 to 0 dB onto 0 to 1: a level of 0.1 is -20 dB and fills two thirds. The test
        // before it keeps the logarithm away from zero. The colours below change above 0.7, which
        // is -18 dB, and above 0.9, which is -6 dB.
        const auto share =
            level > 0.001f ? juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (level) + 60.0f) / 60.0f) : 0.0f;
        const auto filled = bar.getHeight() * share;
        if (filled <= 0.5f)
            continue;
        g.setColour (share > 0.9f   ? KalvoTheme::meterHigh()
                     : share > 0.7f ? KalvoTheme::meterMid()
                                    : KalvoTheme::accent());
        g.fillRoundedRectangle (bar.withTop (bar.getBottom() - filled), 1.5f);
    }

    if (spectrumVisible && ! spectrumArea.isEmpty())
    {
        // Its frequency labels stay inside it, however narrow it is.
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (spectrumArea);
        mixerSpectrum::paint (g, spectrumArea, spectrumLevel, spectrumPeak);
    }
}

void MixerPanel::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (! masteringVisible && e.y < dragStripHeight ? juce::MouseCursor::UpDownResizeCursor
                                                                : juce::MouseCursor::NormalCursor);
}

// Only a press in the strip along the top edge starts a resize. The flag set here is what
// mouseDrag() tests, so a drag begun elsewhere changes nothing.
void MixerPanel::mouseDown (const juce::MouseEvent& e)
{
    if (masteringVisible || e.y >= dragStripHeight)
        return;
    dragging = true;
    dragStartHeight = getHeight();
    // Screen coordinates are used because the panel's top edge moves while its height changes,
    // which would shift local positions under a still mouse.
    dragStartScreenY = e.getScreenY();
}

void MixerPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // Dragging up makes the panel taller. From height 300 with the press at screen y 700, a mouse
    // at 650 asks for 350, which is then held within the limits. The height is reckoned from the
    // start of the drag, so rounding or limiting does not add up. The parent reads the wish and
    // does the actual layout.
    userHeight = juce::jlimit (minUserHeight, maxUserHeight, dragStartHeight + dragStartScreenY - e.getScreenY());
    if (auto* parent = getParentComponent())
        parent->resized();
}

void MixerPanel::mouseUp (const juce::MouseEvent&) { dragging = false; }

} // namespace kalvo
