/*
 * Draws a mixer card and keeps its level meters fed by the tracks connected to it. Each refresh
 * looks up which measurer belongs to each channel, moves the channel's client when that has
 * changed, and turns the readings into a smoothed level and a slower-falling peak, which paintBody
 * then draws. Meters are indexed by channel, so their number has to follow the node's channel
 * count. Measurers belong to tracks that can disappear between refreshes, so a stored pointer is
 * matched against the edit's tracks before it is used to remove a client.
 */
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/plugins/MixerNode.h"
#include "core/project/KalvoProject.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "ui/panels/ChannelSource.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

MixerNodeComponent::MixerNodeComponent (CompositionNode* n, KalvoProject* p)
    : NodeComponent (n), mixer (kindCast<MixerNode> (n)), project (p)
{
    updateSize();
}

// The project must still exist here if there is one, because detaching searches its edit.
MixerNodeComponent::~MixerNodeComponent() { detachMeters(); }

int MixerNodeComponent::channelCount() const { return mixer != nullptr ? mixer->channelCount : defaultChannels; }

void MixerNodeComponent::updateSize()
{
    // 8 channels give 16 * 8 + 64 = 192 pixels; 2 would give 96 and are raised to 100.
    setSize (120, heightForChannels (channelCount()));
    rebuildMeters();
    repaint();
}

void MixerNodeComponent::rebuildMeters()
{
    // The clients live inside the meter states, so they must leave their measurers before clear()
    // destroys them.
    detachMeters();
    meters.clear();

    for (int i = 0; i < channelCount(); ++i)
        meters.push_back (std::make_unique<MeterState>());
}

engine::LevelMeasurer* MixerNodeComponent::findLiveMeasurer (engine::LevelMeasurer* measurer) const
{
    if (measurer == nullptr || project == nullptr || project->getEdit() == nullptr)
        return nullptr;

    // Only addresses are compared. The pointer passed in may belong to a deleted track and must
    // not be dereferenced before a match is found.
    for (auto* track : project->getEdit()->getAudioTracks())
        if (auto* meter = track->getLevelMeterPlugin(); meter != nullptr && &meter->measurer == measurer)
            return measurer;

    return nullptr;
}

void MixerNodeComponent::detachMeters()
{
    for (auto& meter : meters)
    {
        if (auto* live = findLiveMeasurer (meter->measurer))
            live->removeClient (meter->client);

        // With the pointer null, a second call finds nothing to remove.
        meter->measurer = nullptr;
    }
}

engine::LevelMeasurer* MixerNodeComponent::findWantedMeasurer (int channel) const
{
    for (const auto& c : mixer->inputConnections)
    {
        // The first record for the channel decides: if its track has no meter, the result is null
        // and later records are not tried.
        if (c.targetPort != channel)
            continue;

        // The channel's own output (a plug-in's extra pair plays on its split track), as the Mixer panel finds it.
        auto* track = ChannelSource { c.sourceId, c.sourcePort }.findTrack (*project);
        auto* meter = track != nullptr ? track->getLevelMeterPlugin() : nullptr;
        return meter != nullptr ? &meter->measurer : nullptr;
    }

    return nullptr;
}

float MixerNodeComponent::meterValueForDb (float dB)
{
    // A gain of 0.001 is -60 dB, the bottom of the scale. Above it the value is linear in dB: -30
    // dB gives 0.5, and 0 dB or more gives 1.
    if (dB <= engine::LevelMeasurer::floorDb || juce::Decibels::decibelsToGain (dB) < 0.001f)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

void MixerNodeComponent::refreshFromNode()
{
    if (mixer == nullptr || project == nullptr)
        return;

    // New meter states start without a measurer, so the loop below attaches them from scratch.
    if ((int) meters.size() != channelCount())
        rebuildMeters();

    for (size_t i = 0; i < meters.size(); ++i)
    {
        auto& meter = *meters[i];
        auto* wanted = findWantedMeasurer ((int) i);

        if (wanted != meter.measurer)
        {
            // The old measurer's track may be gone by now, so the client is removed only if the
            // edit still has it.
            if (auto* live = findLiveMeasurer (meter.measurer))
                live->removeClient (meter.client);

            meter.measurer = wanted;

            if (wanted != nullptr)
                wanted->addClient (meter.client);
        }
    }

    // Raising to 60 * frameDelta makes the speed independent of the frame rate. At 1/60 s the
    // level keeps 0.7 of its distance to the target, at 1/30 s it keeps 0.7 * 0.7 = 0.49.
    const auto a = std::pow (0.7f, 60.0f * frameDelta);
    const auto b = std::pow (0.93f, 60.0f * frameDelta);
    auto visible = false;

    for (auto& meter : meters)
    {
        auto x = 0.0f;

        // Reading also clears the client's stored level, so this must happen once per refresh. The
        // louder side counts, and a meter without a measurer falls towards 0.
        if (meter->measurer != nullptr)
            x = juce::jmax (meterValueForDb (meter->client.getAndClearAudioLevel (0)),
                            meterValueForDb (meter->client.getAndClearAudioLevel (1)));

        meter->level += (x - meter->level) * (1.0f - a);
        // The peak jumps up with the level at once but falls by only 7% per 1/60 s.
        meter->peak = meter->peak < meter->level ? meter->level : meter->peak * b;
        visible = visible || meter->level > 0.01f || meter->peak > 0.01f;
    }

    if (visible)
        repaint();
}

juce::Point<float> MixerNodeComponent::getInputPortPosition (int port) const
{
    const auto c = channelCount();
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Inputs 0 to c - 1 are the channels on the left edge; c and c + 1 are the bus returns on the
    // bottom edge, between and beside the two outputs.
    if (port == c)
        return { 0.35f * w, h - 6.0f };

    if (port == c + 1)
        return { 0.8f * w, h - 6.0f };

    const auto span = h - 52.0f;
    // Dividing by c + 1 keeps the first and last ports off the ends of the span. With 8 channels
    // and a height of 192 the span is 140, so port 0 lies at about 43.6 and port 7 at about 152.4.
    return { 6.0f, c <= 1 ? 28.0f + span / 2.0f : 28.0f + span * (float) (port + 1) / (float) (c + 1) };
}

juce::Point<float> MixerNodeComponent::getOutputPortPosition (int port) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return { (port == 0 ? 0.15f : 0.6f) * w, h - 6.0f };
}

juce::Colour MixerNodeComponent::getInputPortColour (int port) const
{
    return port < channelCount() ? KalvoTheme::audioPort() : KalvoTheme::outputNode();
}

juce::Colour MixerNodeComponent::getOutputPortColour (int) const { return KalvoTheme::outputNode(); }

void MixerNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (mixer == nullptr)
        return;

    const auto c = channelCount();
    std::vector<int> ports;

    // Records for the bus returns have ports from c up and get no meter.
    for (const auto& connection : mixer->inputConnections)
        if (connection.targetPort < c)
            ports.push_back (connection.targetPort);

    // Records come in connection order; sorting puts the meters in channel order from left to
    // right.
    std::stable_sort (ports.begin(), ports.end());

    const auto drawBusLabel = [&] (const juce::String& text, float portX)
    {
        g.drawText (text, juce::Rectangle<float> (portX - 12.0f, body.getBottom() - 22.0f, 24.0f, 12.0f),
                    juce::Justification::centred, false);
    };

    // Without a connected channel the bus labels are left out too.
    if (ports.empty())
        return;

    {
        const auto n = (int) ports.size();
        const auto top = body.getY() + juce::jmin (body.getHeight(), 2.0f);
        // At most 60 high, less in a low body, where 28 pixels stay free at the bottom for the bus
        // labels.
        const auto meterHeight = juce::jmin (60.0f, body.getHeight() - juce::jmin (body.getHeight(), 2.0f) - 28.0f);
        const auto strip = 6.0f * (float) n + 3.0f * (float) (n - 1);
        // Centres the row of meters, each 6 wide with gaps of 3. Three meters take 24, so in a
        // body 120 wide starting at 0 they stand at 48, 57 and 66.
        const auto x0 = body.getX() + (body.getWidth() - juce::jmax (6.0f, strip)) / 2.0f
                        + (juce::jmax (6.0f, strip) - strip) / 2.0f;

        for (int k = 0; k < n; ++k)
        {
            const auto x = x0 + 9.0f * (float) k;
            const auto index = (size_t) ports[(size_t) k];
            // The channel count can grow before the next refresh adds meters; until then such a
            // channel is drawn empty.
            const auto level = index < meters.size() ? meters[index]->level : 0.0f;
            const auto peak = index < meters.size() ? meters[index]->peak : 0.0f;

            g.setColour (KalvoTheme::meterBackground());
            g.fillRoundedRectangle (x, top, 6.0f, meterHeight, 1.5f);

            const auto t = juce::jlimit (0.0f, 1.0f, level) * meterHeight;

            if (t > 0.5f)
            {
                // The whole bar takes one colour. On the meter's scale 0.7 is -18 dB and 0.9 is -6
                // dB.
                g.setColour (level < 0.7f ? KalvoTheme::meterLow()
                                          : (level < 0.9f ? KalvoTheme::meterMid() : KalvoTheme::meterHigh()));
                g.fillRoundedRectangle (x, top + meterHeight - t, 6.0f, t, 1.5f);
            }

            if (peak > 0.02f)
            {
                g.setColour (peak > 0.9f ? KalvoTheme::meterHigh() : KalvoTheme::meterPeak());
                g.fillRect (x, top + meterHeight - juce::jlimit (0.0f, 1.0f, peak) * meterHeight, 6.0f, 1.5f);
            }
        }
    }

    g.setColour (KalvoTheme::outputNode().withAlpha (0.8f));
    g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 1));
    drawBusLabel (juce::String::fromUTF8 ("1\xe2\x86\x91"), getOutputPortPosition (0).x);
    drawBusLabel (juce::String::fromUTF8 ("1\xe2\x86\x93"), getInputPortPosition (c).x);
    drawBusLabel (juce::String::fromUTF8 ("2\xe2\x86\x91"), getOutputPortPosition (1).x);
    drawBusLabel (juce::String::fromUTF8 ("2\xe2\x86\x93"), getInputPortPosition (c + 1).x);
}

} // namespace kalvo
