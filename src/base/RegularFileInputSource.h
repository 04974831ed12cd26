#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** An input source (for readers that open a file again and again, such as
    audio thumbnails) whose streams come from RegularFile::openStream: a
    pipe or a device put where the file was gives no stream instead of a
    reader that blocks or never ends. Related files are found beside it the
    same way. Any thread. */
class RegularFileInputSource : public juce::InputSource
{
public:
    explicit RegularFileInputSource (const juce::File& file);

    juce::InputStream* createInputStream() override;
    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override;
    juce::int64 hashCode() const override;

private:
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputSource)
};

} // namespace kalvo
