/*
 * Opens a separate stream on each call, with no size limit (-1). The caller owns the stream it
 * gets; a refused file gives null, and the reason is dropped.
 */
#include "base/RegularFileInputSource.h"

#include "base/RegularFile.h"

namespace kalvo
{

RegularFileInputSource::RegularFileInputSource (const juce::File& f) : file (f) {}

juce::InputStream* RegularFileInputSource::createInputStream()
{
    juce::String reason;
    return RegularFile::openStream (file, -1, reason).release();
}

juce::InputStream* RegularFileInputSource::createInputStreamFor (const juce::String& relatedItemPath)
{
    juce::String reason;
    return RegularFile::openStream (file.getSiblingFile (relatedItemPath), -1, reason).release();
}

// Taken from the path, so new content in the same file keeps the same code.
juce::int64 RegularFileInputSource::hashCode() const { return file.hashCode64(); }

} // namespace kalvo
