/*
 * Builds, updates and paints the mixer strips of the performance view. rebuildMixerStrips() makes
 * one strip for each input of the project's first mixer node that leads to a track, then lays the
 * view out again. meterStrips() moves levels and volume from the engine into the strips and
 * repaints those that changed visibly; paintMixerStrips() only draws those stored values. Fader
 * moves go the other way, through onValueChange into the track's volume plugin.
 */
#include "ui/performance/PerformanceView.h"

#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "engine/TransportControl.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/ChannelNaming.h"
#include "ui/widgets/GainFader.h"
#include "ui/widgets/LevelMeter.h"

#include <cmath>

namespace kalvo
{

namespace
{
/** The track a strip of the source drives: a plug-in node's own, a sample source's by node. */
engine::AudioTrack* stripTrackFor (KalvoProject& project, CompositionNode& source)
{
    // A plug-in node returns here even if its track is null; the search by node is for sample
    // sources only.
    if (auto* plugin = source.asPluginNode())
        return plugin->getTrack();

    const auto type = source.getType();
    if (type == NodeType::waveform || type == NodeType::slicer || type == NodeType::granular)
        return project.findTrackForNode (&source);
    return nullptr;
}

// Looked up afresh for each use. Callers test the result, because a track may have no volume
// plugin.
engine::VolumeAndPanPlugin* volumePluginOf (PerformanceView::MixerStrip& strip)
{
    return kindCast<engine::VolumeAndPanPlugin> (strip.volumeRef.get());
}
} // namespace

void PerformanceView::clearMixerStrips()
{
    // Optional because there may be no project or edit, and declared outside the if so that it
    // lasts until the strips are destroyed.
    std::optional<engine::TransportControl::ReallocationInhibitor> inhibitor;
    if (project != nullptr && project->getEdit() != nullptr)
        inhibitor.emplace (project->getEdit()->getTransport());

    for (auto& s : strips)
    {
        // The meter is detached and the fader taken out of mixerContent while the strip still
        // exists; strips.clear() then destroys both.
        s->meter.detach();
        mixerContent.removeChildComponent (&s->fader);
    }
    strips.clear();
}

void PerformanceView::rebuildMixerStrips()
{
    // Comes before the early returns, so no strip keeps pointing at tracks of an earlier project.
    clearMixerStrips();

    if (project == nullptr)
        return;

    CompositionNode* mixer = nullptr;
    for (const auto& node : project->getNodes())
        if (node->getType() == NodeType::mixer)
        {
            mixer = node.get();
            break;
        }
    if (mixer == nullptr)
        return;

    // Strips follow the order of the connections. Inputs without a source or track are skipped, so
    // the second of three failing gives strips 0 and 1, and a strip index is not a connection
    // index.
    for (const auto& connection : mixer->inputConnections)
    {
        auto* source = project->findNode (connection.sourceId);
        if (source == nullptr)
            continue;
        auto* track = stripTrackFor (*project, *source);
        if (track == nullptr)
            continue;

        auto* naming = channelNamingNode (*project, source);
        auto strip = std::make_unique<MixerStrip>();
        strip->name = naming->displayName.isNotEmpty() ? naming->displayName : naming->name;
        strip->track = track;
        strip->volumeRef = track->pluginList.findFirstPluginOfType<engine::VolumeAndPanPlugin>();

        auto& fader = strip->fader;
        configureGainFader (fader);
        fader.setTitle (strip->name + " volume");
        // The strip appears even without a volume plugin; its fader then drives no parameter.
        if (auto* volume = volumePluginOf (*strip))
            fader.setValue (volume->getVolumeDb(), juce::dontSendNotification);
        // The raw pointer holds because the strip lives on the heap and owns the fader: moving the
        // unique_ptr into strips leaves its address unchanged, and the callback dies with it.
        fader.onValueChange = [s = strip.get()]
        {
            // The fader works in dB but volParam takes a fader position, hence the conversion.
            if (auto* volume = volumePluginOf (*s))
                volume->volParam->setParameter (engine::decibelsToVolumeFaderPosition ((float) s->fader.getValue()),
                                                juce::sendNotification);
        };
        mixerContent.addAndMakeVisible (fader);
        diagnostics.track (&fader);

        strip->meter.follow (track->getLevelMeterPlugin());
        strips.push_back (std::move (strip));
    }

    // The new faders have no bounds until layOutMixer() runs, which also hides the viewport if no
    // input gave a strip.
    resized();
}

//==============================================================================
float PerformanceView::meterProportion (float dB) noexcept
{
    // Written as a negated comparison so that NaN gives 0 as well. The 60 dB range maps linearly:
    // -30 dB gives 0.5, -12 dB gives 0.8, and 0 dB or more gives 1.
    if (! (dB > -60.0f))
        return 0.0f;
    return dB >= 0.0f ? 1.0f : (dB + 60.0f) / 60.0f;
}

void PerformanceView::followMeter (float reading, float& level, float& peak) noexcept
{
    LevelMeter::follow (reading, level, peak, 0.3f, 0.95f);
}

void PerformanceView::meterStrips()
{
    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& s = *strips[i];
        if (s.track == nullptr || ! s.meter.isAttached())
            continue;

        followMeter (meterProportion (s.meter.takeLevelDb (0)), s.leftLevel, s.leftPeak);
        followMeter (meterProportion (s.meter.takeLevelDb (1)), s.rightLevel, s.rightPeak);

        if (auto* volume = volumePluginOf (s))
        {
            const auto dB = volume->getVolumeDb();
            // Follows volume changes made elsewhere. Non-finite values never reach the slider, and
            // setting it silently keeps onValueChange from writing the value straight back to the
            // plugin.
            if (std::isfinite (dB) && std::abs (dB - s.fader.getValue()) > 0.05)
                s.fader.setValue (dB, juce::dontSendNotification);
        }

        // Compares with the values at the last repaint, not the last pass, so slow drift adds up:
        // steps of 0.001 trigger a repaint at the third.
        auto moved = [] (float now, float painted) { return std::abs (now - painted) > 0.002f; };
        if (moved (s.leftLevel, s.lastLeftLevel) || moved (s.rightLevel, s.lastRightLevel)
            || moved (s.leftPeak, s.lastLeftPeak) || moved (s.rightPeak, s.lastRightPeak)
            || std::abs (s.fader.getValue() - s.lastFaderValue) > 0.05)
        {
            mixerContent.repaint (stripSpacing * (int) i, 0, stripSpacing, mixerContent.getHeight());
            s.lastLeftLevel = s.leftLevel;
            s.lastRightLevel = s.rightLevel;
            s.lastLeftPeak = s.leftPeak;
            s.lastRightPeak = s.rightPeak;
            s.lastFaderValue = s.fader.getValue();
        }
    }
}

void PerformanceView::paintMixerStrips (juce::Graphics& g)
{
    const auto d = std::max (0, mixerContent.getHeight() - 2);
    const auto text = findColour (juce::Label::textColourId);
    const auto raised = colourFor (KalvoLookAndFeel::panelColourId);
    const auto secondary = colourFor (KalvoLookAndFeel::dimTextColourId);

    auto drawMeter = [&g] (int x, int top, int height, float level, float peak)
    {
        g.setColour (KalvoTheme::meterBackground());
        g.fillRect (x, top, 10, height);
        const auto l = juce::jlimit (0.0f, 1.0f, level), p = juce::jlimit (0.0f, 1.0f, peak);
        // Thresholds are meter proportions: 0.7 is -18 dB and 0.9 is -6 dB on the scale of
        // meterProportion(). The peak line below changes colour above 0.95, or -3 dB.
        g.setColour (l < 0.7f ? KalvoTheme::meterLow() : l < 0.9f ? KalvoTheme::meterMid() : KalvoTheme::meterHigh());
        const auto bar = (float) height * l;
        g.fillRect ((float) x, (float) (top + height) - bar, 10.0f, bar);
        if (p > 0.01f)
        {
            g.setColour (p > 0.95f ? KalvoTheme::meterHigh() : KalvoTheme::meterPeak());
            // Scaling by height - 1 keeps the one-pixel line inside the meter, at its top row for
            // 1 and near its bottom row for 0.
            g.fillRect ((float) x, (float) top + ((float) height - 1.0f) * (1.0f - p), 10.0f, 1.0f);
        }
    };

    for (size_t i = 0; i < strips.size(); ++i)
    {
        const auto& s = *strips[i];
        // The card runs from a - 25 to a + 77 and the meters start at a - 12 and a; layOutMixer()
        // puts the fader at a + 19.
        const auto a = 26 + stripSpacing * (int) i;
        g.setColour (raised);
        g.fillRoundedRectangle ((float) (a - 25), 1.0f, 102.0f, (float) d, 4.0f);

        const auto nameHeight = std::min (d, 28);
        g.setColour (text);
        g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 2));
        g.drawText (s.name, a - 17, 1, 86, nameHeight, juce::Justification::centredLeft, true);

        const auto below = d - nameHeight;
        const auto readoutHeight = std::min (22, below);
        g.setColour (secondary);
        g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
        g.drawText (juce::String (s.fader.getValue(), 1) + " dB", a - 25, 1 + d - readoutHeight, 102, readoutHeight,
                    juce::Justification::centred, true);

        const auto top = 1 + nameHeight + 5;
        // The 8 is 5 pixels above the meters and 3 below. A content height of 120 gives d 118 and
        // meters from 34 to 94, with the readout starting at 97.
        const auto height = std::max (0, below - readoutHeight - 8);
        drawMeter (a - 12, top, height, s.leftLevel, s.leftPeak);
        drawMeter (a, top, height, s.rightLevel, s.rightPeak);
    }
}

} // namespace kalvo
