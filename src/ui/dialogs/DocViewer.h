#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kalvo
{

/** One section of the manual as a column of wrapped texts and documentation
    images, laid out to its width (images only ever scaled down). Message thread. */
class DocViewer : public juce::Component
{
public:
    struct Block
    {
        bool isImage = false;
        juce::String text;
        juce::Image image;
        float top = 0.0f, height = 0.0f;
        std::unique_ptr<juce::TextLayout> layout;
    };

    static constexpr int fallbackWidth = 700;

    /** Replaces the blocks with the body's pieces; images that do not load are skipped. */
    void setContent (const juce::String& body);
    /** Lays the blocks out in the current width and sets the height to fit. */
    void layoutBlocks();

    const std::vector<Block>& getBlocks() const noexcept { return blocks; }
    /** An image block's drawn width at the current layout. */
    float getImageWidth (const Block&) const;

    void paint (juce::Graphics&) override;

private:
    std::vector<Block> blocks;
};

} // namespace kalvo
