/*
 * Runs one mixer channel's strip. An edit goes first into the MixerNode's channel; for volume, pan
 * and mute applyChannelToPlugin() then copies the state into the plug-in on the channel's track,
 * and onChanged tells the owner, with true once the gesture is complete. In the other direction
 * bindChannel() loads the controls, and frameTick() polls the meters, spectrum and mute. The
 * mixing plug-in is looked up again when the held one has left its track. After detach() the
 * channel is -1 and the edit handlers do nothing.
 */
#include "ui/panels/ChannelStrip.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "composition/plugins/MixerNode.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/project/KalvoProject.h"
#include "core/routing/OutputRouting.h"
#include "core/song/SongController.h"
#include "song/parameters/SongParameterIds.h"
#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/GainFader.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
// Output pair i has the id 100 + i, so 8 pairs fill 100 to 107 and other ids must stay outside
// that range. A dismissed JUCE menu returns 0, which matches none of them.
constexpr int menuLearn = 1, menuRemove = 2, menuShowAutomation = 3, menuSendsFollow = 99, menuOutputBase = 100,
              numOutputPairs = 8;
constexpr int readoutHeight = 20;

void styleToggle (juce::TextButton& b, juce::Colour on)
{
    b.setClickingTogglesState (true);
    b.setWantsKeyboardFocus (false);
    b.setColour (juce::TextButton::buttonColourId, KalvoTheme::surface().brighter (0.15f));
    b.setColour (juce::TextButton::buttonOnColourId, on);
    b.setColour (juce::TextButton::textColourOffId, KalvoTheme::text());
    b.setColour (juce::TextButton::textColourOnId, KalvoTheme::contrastingText (on));
}
} // namespace

// mixingRef and mixing are set together throughout and name the same plug-in. It may be null, in
// which case the meter stays down and isStale (true) reports when one has appeared.
ChannelStrip::ChannelStrip (KalvoProject* p, ChannelSource src, MidiCCBindingManager* cc, CompositionNode* naming,
                            int ch, MixerNode* m, MixerChannelPlugin* plugin)
    : project (p), source (src), ccBindings (cc), namingNode (naming), channel (ch), mixer (m), mixingRef (plugin),
      mixing (plugin)
{
    configureGainFader (volume);
    addAndMakeVisible (volume);
    volume.setTextValueSuffix (" dB");
    setupSlider (pan, juce::Slider::LinearHorizontal, -1.0, 1.0, 0.01);
    for (auto* knob : { &send1, &send2 })
    {
        setupSlider (*knob, juce::Slider::RotaryVerticalDrag, 0.0, 1.0, 0.01);
        knob->setColour (juce::Slider::rotarySliderFillColourId, KalvoTheme::accent());
        knob->setColour (juce::Slider::rotarySliderOutlineColourId, KalvoTheme::surface().brighter (0.2f));
    }
    send1.setTitle ("FX send 1");
    send2.setTitle ("FX send 2");

    volume.onValueChange = [this]
    {
        // paint() draws the readout from the slider's value, so it is repainted even when the
        // channel cannot be edited.
        repaint (getReadoutArea());
        if (! canEdit())
            return;
        // The mixer is written before the plug-in, since applyChannelToPlugin() reads the
        // channel's state back from the mixer. The false marks a change still in progress;
        // onDragEnd sends the true.
        mixer->setChannelVolumeDb (channel, (float) volume.getValue());
        applyChannelToPlugin();
        if (onChanged)
            onChanged (false);
    };
    pan.onValueChange = [this]
    {
        if (! canEdit())
            return;
        mixer->setChannelPan (channel, (float) pan.getValue());
        applyChannelToPlugin();
        if (onChanged)
            onChanged (false);
    };
    for (int bus = 0; bus < 2; ++bus)
    {
        auto& knob = getSendKnob (bus);
        knob.onValueChange = [this, bus, &knob]
        {
            if (! canEdit())
                return;
            // Sends do not pass through applyChannelToPlugin(), which carries volume, pan, mute
            // and solo; the owner routes the new level through onSendLevelChanged.
            mixer->setChannelSendLevel (channel, bus, (float) knob.getValue());
            if (onSendLevelChanged)
                onSendLevelChanged (bus, (float) knob.getValue());
            if (onChanged)
                onChanged (false);
        };
    }
    for (auto* s : { &volume, &pan, &send1, &send2 })
        s->onDragEnd = [this]
        {
            if (onChanged)
                onChanged (true);
        };

    // Each control is a song parameter of the Mixer's channel; the faders keep the strip's own menu.
    const auto bind = [this] (juce::Slider& s, juce::String control, std::function<void()> menu)
    {
        // Registry and address are fetched by lambdas at each use, not stored, so after detach()
        // they come back null and empty instead of naming the old mixer.
        songBindings.push_back (std::make_unique<SongSliderAutomationBinding> (
            *this, s, [this] { return getSongRegistry(); }, [this, control] { return getParameterAddress (control); },
            std::move (menu)));
    };
    bind (volume, song::SongParameterIds::volumeDb, [this] { showStripContextMenu (true); });
    bind (pan, song::SongParameterIds::pan, [this] { showStripContextMenu (false); });
    bind (send1, song::SongParameterIds::busSend (0), {});
    bind (send2, song::SongParameterIds::busSend (1), {});

    nameLabel.setJustificationType (juce::Justification::centred);
    // Editing starts on a double click, and losing the focus keeps the typed text.
    nameLabel.setEditable (false, true, false);
    nameLabel.setColour (juce::Label::textColourId, KalvoTheme::text());
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, KalvoTheme::accent());
    nameLabel.onTextChange = [this]
    {
        if (! canEdit())
            return;
        // The number is part of the label, not of the name. On channel index 2 the label "3. Bass"
        // edited to "3. Drums" stores "Drums"; text without the prefix is stored whole. An empty
        // name makes makeLabel() fall back to the node's or track's name.
        const auto prefix = juce::String (channel + 1) + ". ";
        auto text = nameLabel.getText();
        if (text.startsWith (prefix))
            text = text.substring (prefix.length());
        mixer->setChannelName (channel, text);
        setNameLabel (makeLabel());
        if (onChanged)
            onChanged (true);
    };
    addAndMakeVisible (nameLabel);

    styleToggle (muteButton, KalvoTheme::caution());
    styleToggle (soloButton, KalvoTheme::accent());
    muteButton.setTitle ("Mute");
    soloButton.setTitle ("Solo");
    muteButton.onClick = [this]
    {
        if (! canEdit())
            return;
        // The button toggles itself on a click, so its state here is already the new one.
        mixer->setChannelMuted (channel, muteButton.getToggleState());
        applyChannelToPlugin();
        if (onChanged)
            onChanged (true);
    };
    // Solo is left to the owner: the strip writes nothing to the mixer here.
    soloButton.onClick = [this]
    {
        if (onSoloClicked)
            onSoloClicked();
    };
    addAndMakeVisible (muteButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (meter);

    bindChannel();
    // The clock keeps a pointer to this strip, so the destructor has to remove it again.
    UiFrameClock::Pump::instance().addListener (this, frameRateHz);
}

ChannelStrip::~ChannelStrip()
{
    UiFrameClock::Pump::instance().removeListener (this);
    // The capture plug-in stays on its track when the strip goes, so it is switched off here;
    // otherwise it would go on capturing for a display that is gone.
    setSpectrumShown (false);
}

void ChannelStrip::setupSlider (juce::Slider& s, juce::Slider::SliderStyle style, double low, double high, double step)
{
    s.setSliderStyle (style);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (low, high, step);
    s.setValue (0.0, juce::dontSendNotification);
    // A double click, or a single click with Alt held, returns the slider to 0.
    s.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    // Keeps a drag on the slider from also scrolling a viewport around the strip.
    s.getProperties().set ("Viewport_DragToScroll", false);
    s.setViewportIgnoreDragFlag (true);
    addAndMakeVisible (s);
}

// The guard for writes to the mixer; it turns false for good at detach().
bool ChannelStrip::canEdit() const noexcept { return mixer != nullptr && channel >= 0; }

void ChannelStrip::applyChannelToPlugin()
{
    // May swap in the plug-in of a remade track, so the state below reaches the one now in use.
    auto* plugin = getMixingPlugin();
    if (plugin == nullptr || ! canEdit())
        return;

    const auto state = mixer->getChannelState (channel);
    plugin->setInputFromChannel (channel, state.volumeDb, state.pan, state.muted, state.soloed);
}

engine::AudioTrack* ChannelStrip::getTrack() const
{
    return project != nullptr && channel >= 0 ? source.findTrack (*project) : nullptr;
}

MixerChannelPlugin* ChannelStrip::getMixingPlugin()
{
    // The held plug-in serves as long as it sits on a track, which spares the lookup on most
    // calls.
    if (mixing != nullptr && mixing->getOwnerTrack() != nullptr)
        return mixing;

    // Its track went (a reload made it again): the plug-in now on the source's track takes over.
    auto* found = ChannelSource::findMixing (getTrack());
    mixingRef = found;
    mixing = found;
    // The new plug-in has a block count of its own, so comparing it with the old one's would show
    // a false movement in isBeingMeasured().
    blockCountSeen = blockCountMoved = false;
    return mixing;
}

// Tells the owner whether the strip needs binding again. With no plug-in held, that is so when one
// can now be found, but the search runs just if withLookup asks for it. With one held, it is so
// when the plug-in has left its track or the track is muted.
bool ChannelStrip::isStale (bool withLookup)
{
    if (project == nullptr || channel < 0)
        return false;

    if (mixing == nullptr)
        return withLookup && ChannelSource::findMixing (getTrack()) != nullptr;

    auto* track = mixing->getOwnerTrack();
    return track == nullptr || track->isMuted (false);
}

// Joins the track name and the zero-based channel, such as "Drums:2" for the channel labelled 3.
// Learning, finding and removing a binding must all use this same text. It is empty until
// bindChannel() has found a track.
juce::String ChannelStrip::getCCTargetId() const
{
    return trackName.isNotEmpty() ? trackName + ":" + juce::String (channel) : juce::String();
}

SpectrumCapturePlugin* ChannelStrip::getCapturePlugin() const noexcept
{
    return kindCast<SpectrumCapturePlugin> (captureRef.get());
}

// The name comes from the first of these that is not empty: the mixer channel's own name, the
// naming node's display name, that node's plain name. The track's name serves when there is no
// naming node. Channel 0 named "Kick" gives "1. Kick".
juce::String ChannelStrip::makeLabel() const
{
    juce::String name;
    if (mixer != nullptr && channel >= 0)
        name = mixer->getChannelName (channel);
    if (name.isEmpty())
        name = namingNode != nullptr
                   ? (namingNode->displayName.isNotEmpty() ? namingNode->displayName : namingNode->name)
                   : trackName;
    return juce::String (channel + 1) + ". " + name;
}

void ChannelStrip::setNameLabel (const juce::String& text)
{
    nameLabel.setText (text, juce::dontSendNotification);
    volume.setTitle (text + " Volume");
    pan.setTitle (text + " Pan");
}

void ChannelStrip::bindChannel()
{
    auto* track = getTrack();
    if (track == nullptr)
    {
        // With no track the strip shows a placeholder and leaves its controls and trackName as
        // they were.
        nameLabel.setText ("--", juce::dontSendNotification);
        return;
    }

    trackName = track->getName();
    setNameLabel (makeLabel());

    if (! canEdit())
        return;

    // The values are set without notifications, so loading them neither writes them back to the
    // mixer nor reports a change. The plug-in is then brought in line by one explicit call.
    const auto state = mixer->getChannelState (channel);
    volume.setValue (state.volumeDb, juce::dontSendNotification);
    pan.setValue (state.pan, juce::dontSendNotification);
    muteButton.setToggleState (state.muted, juce::dontSendNotification);
    send1.setValue (state.bfx1Send, juce::dontSendNotification);
    send2.setValue (state.bfx2Send, juce::dontSendNotification);
    applyChannelToPlugin();
    repaint (getReadoutArea());
}

void ChannelStrip::detach()
{
    // Has to come first: it switches the capture off through captureRef, which the next line
    // clears.
    setSpectrumShown (false);
    captureRef = nullptr;
    source = {};
    trackName.clear();
    namingNode = nullptr;
    mixing = nullptr;
    mixingRef = nullptr;
    mixer = nullptr;
    // A negative channel makes canEdit() fail and frameTick() return at once, so later slider
    // moves and ticks find nothing to act on.
    channel = -1;
    project = nullptr;
}

std::function<void (float)> ChannelStrip::makeCCApplier (bool forVolume)
{
    // The binding manager calls this from the MIDI input's thread: the slider moves on the message thread.
    return [safe = juce::WeakReference<ChannelStrip> (this), forVolume] (float v)
    {
        auto apply = [safe, forVolume, v]
        {
            if (auto* strip = safe.get())
            {
                // Maps 0 to 1 onto the control's range: for volume 0 gives -60 dB, 0.5 gives -27
                // dB and 1 gives +6 dB; for pan 0.5 gives the centre. The synchronous notification
                // runs onValueChange, so the mixer and plug-in follow as they do for a drag.
                if (forVolume)
                    strip->volume.setValue (v * 66.0 - 60.0, juce::sendNotificationSync);
                else
                    strip->pan.setValue (v * 2.0 - 1.0, juce::sendNotificationSync);
            }
        };

        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            apply();
        else
            juce::MessageManager::callAsync (apply);
    };
}

song::SongParameterRegistry* ChannelStrip::getSongRegistry() const
{
    auto* controller = project != nullptr && mixer != nullptr ? project->getSongController() : nullptr;
    return controller != nullptr ? &controller->getParameterRegistry() : nullptr;
}

song::ParameterAddress ChannelStrip::getParameterAddress (const juce::String& control) const
{
    if (mixer == nullptr || channel < 0)
        return {};
    // The address is built from the mixer's id for the channel, not from the channel's index.
    return { mixer->getId(), song::SongParameterIds::channel (mixer->getChannelId (channel), control) };
}

song::ParameterAddress ChannelStrip::getAutomationAddress (bool forVolume) const
{
    return getParameterAddress (forVolume ? song::SongParameterIds::volumeDb : song::SongParameterIds::pan);
}

juce::PopupMenu ChannelStrip::buildStripContextMenu (bool forVolume)
{
    juce::PopupMenu menu;
    // An empty menu is the sign for showStripContextMenu() to show nothing.
    if (getTrack() == nullptr)
        return menu;

    const juce::String kind = forVolume ? "Volume" : "Pan";
    const juce::String targetType = forVolume ? "volume" : "pan";
    const auto targetId = getCCTargetId();

    if (auto* registry = getSongRegistry(); registry != nullptr && channel >= 0)
    {
        // The item is listed whenever there is a registry, but greyed out unless the parameter is
        // known there and can be automated.
        const auto* spec = registry->findSpec (getAutomationAddress (forVolume));
        menu.addItem (menuShowAutomation, "Show Automation", spec != nullptr && spec->automatable);
        menu.addSeparator();
    }

    menu.addItem (menuLearn, "MIDI Learn: " + trackName + " " + kind, ccBindings != nullptr);

    if (ccBindings != nullptr)
    {
        const auto& bindings = ccBindings->getBindings();
        if (std::any_of (bindings.begin(), bindings.end(),
                         [&] (const auto& b) { return b.targetType == targetType && b.targetId == targetId; }))
            menu.addItem (menuRemove, "Remove MIDI binding");
    }

    // The output part needs the owner's callbacks and more than one output to choose from.
    if (onOutputSelected && getOutputPair && hasMultipleOutputs && hasMultipleOutputs())
    {
        juce::PopupMenu outputs;
        const auto current = getOutputPair();
        for (int i = 0; i < numOutputPairs; ++i)
        {
            // Pair 0, the main mix, is listed in any case; other pairs are left out when the owner
            // reports them unavailable.
            if (i > 0 && isOutputPairAvailable && ! isOutputPairAvailable (i))
                continue;
            const auto name = getOutputPairName
                                  ? getOutputPairName (i)
                                  : (i == 0 ? juce::String ("Main mix (mastered)") : formatOutputPairLabel (i));
            outputs.addItem (menuOutputBase + i, name, true, i == current);
        }
        if (getSendsFollowOutput && setSendsFollowOutput)
        {
            outputs.addSeparator();
            outputs.addItem (menuSendsFollow, "Mute FX sends on aux out", true, getSendsFollowOutput());
        }
        menu.addSeparator();
        menu.addSubMenu ("Output", outputs);
    }

    return menu;
}

void ChannelStrip::showStripContextMenu (bool forVolume)
{
    auto menu = buildStripContextMenu (forVolume);
    if (menu.getNumItems() == 0)
        return;

    // The menu returns at once and answers later, by which time the strip may be gone; hence the
    // weak reference. forVolume travels along so that the answer acts on the control the menu was
    // opened for.
    menu.showMenuAsync (popupOptionsWithTarget (this),
                        [safe = juce::WeakReference<ChannelStrip> (this), forVolume] (int result)
                        {
                            if (auto* strip = safe.get())
                                strip->handleMenuResult (result, forVolume);
                        });
}

// Tests the pointers and callbacks again, since the strip may have been detached while the menu
// was open. A result of 0 falls through all branches and changes nothing.
void ChannelStrip::handleMenuResult (int result, bool forVolume)
{
    const juce::String targetType = forVolume ? "volume" : "pan";

    if (result == menuShowAutomation)
    {
        // The song controller finds or makes the parameter's lane; nothing changes in the mix.
        if (auto* registry = getSongRegistry())
            registry->notifyValueChanged (getAutomationAddress (forVolume));
    }
    else if (result == menuLearn && ccBindings != nullptr && getTrack() != nullptr)
    {
        MidiCCBindingManager::Binding pending;
        // No MIDI controller has the number -1, so the binding names none until learning supplies
        // it.
        pending.ccNumber = -1;
        pending.channel = 0;
        pending.targetType = targetType;
        pending.targetId = getCCTargetId();
        pending.displayName = trackName + " " + (forVolume ? "Volume" : "Pan");
        pending.apply = makeCCApplier (forVolume);
        ccBindings->startLearn (pending);
    }
    else if (result == menuRemove && ccBindings != nullptr)
    {
        ccBindings->removeBindingsForTarget (targetType, getCCTargetId());
    }
    else if (result == menuSendsFollow && getSendsFollowOutput && setSendsFollowOutput)
    {
        setSendsFollowOutput (! getSendsFollowOutput());
        if (onChanged)
            onChanged (true);
    }
    else if (result >= menuOutputBase && result < menuOutputBase + numOutputPairs)
    {
        // The id is turned back into a pair: 103 selects pair 3.
        if (onOutputSelected)
            onOutputSelected (result - menuOutputBase);
        if (onChanged)
            onChanged (true);
    }
}

void ChannelStrip::mouseDown (const juce::MouseEvent& e)
{
    // A click level with the fader's top or lower opens the volume menu, one above it the pan
    // menu.
    if (e.mods.isPopupMenu())
        showStripContextMenu (e.y >= volume.getY());
}

//==============================================================================
void ChannelStrip::ensureSpectrumCapture()
{
    // Does nothing when a capture plug-in is already held, so it can be called each time the
    // spectrum is shown.
    auto* track = captureRef == nullptr ? getTrack() : nullptr;
    if (track == nullptr)
        return;

    // One left on the track by an earlier strip is taken over instead of adding a second.
    if (auto* found = track->pluginList.findFirstPluginOfType<SpectrumCapturePlugin>())
    {
        captureRef = found;
        return;
    }

    auto* edit = &track->edit;
    auto plugin = edit->getPluginCache().createNewPlugin (SpectrumCapturePlugin::xmlTypeName, {});
    if (plugin == nullptr)
        return;

    const auto n = track->pluginList.size();
    // Goes in just before the last plug-in: with 4 on the track it takes index 3 and the old last
    // one moves to 4. With one or none it goes to the front.
    track->pluginList.insertPlugin (plugin, n >= 2 ? n - 1 : 0);
    if (isKind<SpectrumCapturePlugin> (plugin.get()))
        captureRef = plugin;
}

void ChannelStrip::setSpectrumShown (bool shown)
{
    spectrumShown = shown;

    // The plug-in has to exist before updateCapture() can switch it on. On hiding, the capture
    // stops first and the analyser is cleared after it.
    if (shown)
        ensureSpectrumCapture();

    updateCapture();

    if (! shown)
        analyser.reset();
}

// Lets the owner pause the capture of a strip that is out of view without forgetting that its
// spectrum is shown.
void ChannelStrip::setSeen (bool isSeen)
{
    seen = isSeen;
    updateCapture();
}

void ChannelStrip::updateCapture()
{
    auto* capture = getCapturePlugin();
    if (capture == nullptr)
        return;

    const auto run = spectrumShown && seen;

    // What waited from before is not what plays now: the display starts on fresh audio.
    if (run && ! capture->enabled.load())
        capture->dropReady();

    capture->enabled.store (run);
}

// Needs a held capture plug-in, which frameTick() checks. ensureSpectrumCapture() stores no other
// type in captureRef, so the cast succeeds.
void ChannelStrip::feedSpectrum()
{
    auto* capture = getCapturePlugin();
    const auto rate = capture->getSampleRate() > 0.0 ? capture->getSampleRate() : 44100.0;
    constexpr auto frames = StripSpectrumAnalyser::fftSize;

    // Takes whole blocks of fftSize frames. With two and a half blocks waiting, two are analysed
    // now and the half stays for a later tick.
    while (capture->getNumReady() >= frames)
    {
        if (capture->read (spectrumBuffer, frames) < frames)
            break;

        auto* mono = spectrumBuffer.getWritePointer (0);
        const auto* right = spectrumBuffer.getReadPointer (1);
        // Mixes to mono in place, overwriting the left channel with the average: 0.8 and 0.4 give
        // 0.6.
        for (int i = 0; i < frames; ++i)
            mono[i] = (mono[i] + right[i]) * 0.5f;

        analyser.process (mono, rate);
    }
}

// Judges by whether the plug-in's block count moves between looks. If the first look finds 500 the
// answer is false, and it stays false while the count is 500. At 501 it becomes true, and it holds
// until more than meterHoldMs pass without a further change.
bool ChannelStrip::isBeingMeasured (const MixerChannelPlugin& plugin)
{
    const auto blocks = plugin.blocksMeasured.load (std::memory_order_relaxed);
    const auto now = juce::Time::getMillisecondCounter();

    // The count found at the first look may be that of a graph that no longer runs.
    if (! blockCountSeen)
    {
        blockCountSeen = true;
        lastMeasuredBlock = blocks;
        return false;
    }

    if (blocks != lastMeasuredBlock)
    {
        lastMeasuredBlock = blocks;
        lastMeasuredMs = now;
        blockCountMoved = true;
    }

    return blockCountMoved && now - lastMeasuredMs <= meterHoldMs;
}

void ChannelStrip::frameTick()
{
    if (channel < 0)
        return;

    // A plug-in that left its track, or one no longer rendered (the graph freed, an offline
    // render over), keeps its last block's peaks: the meter falls instead. A muted channel,
    // or one another channel's solo silences, shows what is heard of it: nothing.
    auto* plugin = mixing != nullptr ? getMixingPlugin() : nullptr;
    // Keeps the index inside the plug-in's meters when the channel number is beyond its last
    // input.
    const auto index = std::min (channel, MixerChannelPlugin::numInputs - 1);
    const auto* m = plugin != nullptr && isBeingMeasured (*plugin) && plugin->isInputHeard (index)
                        ? &plugin->meters[(size_t) index]
                        : nullptr;
    // Called even without a source, with 0, because the fall of level and peak happens in these
    // calls.
    LevelMeter::follow (m != nullptr ? m->left.load() : 0.0f, levelL, peakL, 0.17f, 0.975f);
    LevelMeter::follow (m != nullptr ? m->right.load() : 0.0f, levelR, peakR, 0.17f, 0.975f);
    meter.setLevels (levelL, levelR);
    meter.setPeaks (peakL, peakR);

    if (spectrumShown && captureRef != nullptr)
        feedSpectrum();

    // The mute may be changed in the mixer by something other than this button, so it is read each
    // frame; no notification is sent.
    if (mixer != nullptr)
        muteButton.setToggleState (mixer->getChannelState (channel).muted, juce::dontSendNotification);
}

//==============================================================================
void ChannelStrip::resized()
{
    auto area = getLocalBounds().reduced (8, 4);
    const auto w = area.getWidth();
    // Cuts rows from the top, never more than is left, so a strip that is too short ends in rows
    // of height 0.
    auto take = [&area] (int h) { return area.removeFromTop (std::min (h, std::max (0, area.getHeight()))); };

    nameLabel.setBounds (take (20));
    take (3);
    auto buttons = take (24);
    // The halves leave a gap of 8 between them: an inner width of 64 gives two buttons of 28.
    const auto half = std::max (0, (w - 8) / 2);
    muteButton.setBounds (buttons.removeFromLeft (half));
    soloButton.setBounds (buttons.removeFromRight (half));
    take (5);
    pan.setBounds (take (14));
    take (3);
    // This gap stays free of controls because paint() writes the "B1" and "B2" captions there, 14
    // pixels above the knobs.
    take (14);
    auto knobs = take (28);
    const auto knob = std::max (0, (w - 4) / 2);
    send1.setBounds (knobs.removeFromLeft (knob));
    send2.setBounds (knobs.removeFromRight (knob));
    take (3);
    // These 16 pixels and the 4 of the outer margin make up the 20 of readoutHeight, so the fader
    // ends where the readout begins.
    area.removeFromBottom (std::min (16, area.getHeight()));
    // Of an inner width of 64 the meter takes 25, the gap 7 and the fader the remaining 32.
    meter.setBounds (area.removeFromLeft (std::min (25, area.getWidth())));
    area.removeFromLeft (std::min (7, area.getWidth()));
    volume.setBounds (area);
}

void ChannelStrip::paint (juce::Graphics& g)
{
    g.setColour (KalvoTheme::surface());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
    g.setColour (KalvoTheme::accent().withAlpha (0.7f));
    for (auto* knob : { &send1, &send2 })
        g.drawText (knob == &send1 ? "B1" : "B2", knob->getX(), knob->getY() - 14, knob->getWidth(), 12,
                    juce::Justification::centred);

    g.setColour (KalvoTheme::text());
    g.drawText (juce::String (volume.getValue(), 1) + " dB", getReadoutArea(), juce::Justification::centred);
}

juce::Rectangle<int> ChannelStrip::getReadoutArea() const
{
    // Used both to draw the readout and to repaint it, so a volume change redraws just this strip
    // of pixels.
    return getLocalBounds().removeFromBottom (readoutHeight).reduced (4, 0);
}

} // namespace kalvo
