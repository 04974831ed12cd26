#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace kalvo
{

/** A thumbnail's peaks drawn once into an image per view (area, time range,
    colour, pixel scale, thumbnail and how much of it is loaded); repaints of
    the same view only blit the image, so a frame costs the same for an hour
    of audio. Message thread. */
class ThumbnailPeakCache
{
public:
    /** All channels of the thumbnail from seconds' start to its end, vertical zoom 1, into area. */
    void draw (juce::Graphics&, juce::AudioThumbnail&, juce::Rectangle<int> area, juce::Range<double> seconds,
               juce::Colour colour);

    /** The fill behind a sample display: the theme's input background where the component or
        its look and feel has it, else the window background. */
    static juce::Colour panelFill (const juce::Component&);

private:
    struct Key
    {
        juce::Rectangle<int> area;
        juce::Range<double> seconds;
        juce::int64 samplesFinished = -1;
        juce::uint32 colour = 0;
        float scale = 0.0f;
        juce::int64 source = 0;

        bool operator== (const Key&) const = default;
    };

    Key key;
    juce::Image image;
};

} // namespace kalvo
