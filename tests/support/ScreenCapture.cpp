/*
 * Copies a rectangle of the root window into an RGB image, over an X connection opened and closed
 * within the call. Pixels are split by the masks the X image reports, so no fixed colour layout is
 * assumed.
 */
#include "support/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kalvo::test
{

namespace
{
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // Without this return, a zero mask would keep the loop below running forever.
    if (mask == 0)
        return 0;
    while ((mask & 1) == 0)
    {
        mask >>= 1;
        pixel >>= 1;
    }
    // Scales to 0..255 whatever the mask's width: mask 0xf800 shifts down to 0x1f, so 31 gives 255
    // and 16 gives 131.
    return (juce::uint8) ((pixel & mask) * 255 / mask);
}
} // namespace

juce::Image captureScreen (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return {};

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    const auto root = DefaultRootWindow (display);

    if (auto* shot = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (shot, x, y);
                pixels.setPixelColour (x, y,
                                       juce::Colour (channel (p, shot->red_mask), channel (p, shot->green_mask),
                                                     channel (p, shot->blue_mask)));
            }

        XDestroyImage (shot);
    }

    // Reached when the grab returned null too; result is then still a null image.
    XCloseDisplay (display);
    return result;
}

} // namespace kalvo::test
