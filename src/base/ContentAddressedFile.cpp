/*
 * Stores bytes in a folder named from their SHA-256, so equal content under an equal name maps to
 * one path. writeBytes hashes the data, derives that path and writes only when the file there does
 * not already match. Both public comparisons end in one chunked stream compare, and nothing is
 * kept between calls.
 */
#include "base/ContentAddressedFile.h"

#include "base/AtomicFileWrite.h"
#include "base/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace kalvo::ContentAddressedFile
{

namespace
{
constexpr int folderDigits = 16; // of the hash: 64 bits tell contents apart well enough
constexpr int compareChunkBytes = 1 << 16;

bool holdsSameBytes (const juce::File& file, juce::InputStream& content)
{
    // The size first: it tells most other files apart without reading them.
    if (! file.existsAsFile() || file.getSize() != content.getTotalLength())
        return false;

    juce::String reason;
    const auto opened = RegularFile::openStream (file, -1, reason);

    if (opened == nullptr)
        return false;

    auto& in = *opened;

    juce::HeapBlock<char> a (compareChunkBytes), b (compareChunkBytes);

    for (;;)
    {
        const auto n = content.read (a, compareChunkBytes);

        // A negative count gives false. At zero the file must be exhausted too, which catches one
        // that grew after the size check.
        if (n <= 0)
            return n == 0 && in.isExhausted();

        // Asks for just the n bytes content gave, so a short read there cannot put the two streams
        // out of step.
        if (in.read (b, n) != n || std::memcmp (a, b, (size_t) n) != 0)
            return false;
    }
}
}

juce::String hashOf (const void* data, size_t numBytes)
{
    return juce::SHA256 (data, numBytes).toHexString().toLowerCase();
}

juce::String hashOfFile (const juce::File& file)
{
    juce::String reason;
    const auto in = RegularFile::openStream (file, -1, reason);
    return in != nullptr ? juce::SHA256 (*in).toHexString().toLowerCase() : juce::String();
}

bool holdsBytes (const juce::File& file, const void* data, size_t numBytes)
{
    juce::MemoryInputStream content (data, numBytes, false);
    return holdsSameBytes (file, content);
}

bool holdsContentOf (const juce::File& file, const juce::File& source)
{
    juce::String reason;
    const auto content = RegularFile::openStream (source, -1, reason);
    return content != nullptr && holdsSameBytes (file, *content);
}

juce::File folderFor (const juce::File& baseFolder, const juce::String& hash)
{
    return baseFolder.getChildFile (hash.substring (0, folderDigits));
}

juce::String makePlainFileName (const juce::String& name)
{
    // Backslashes become slashes first, so "kits\kick.wav" gives "kick.wav" on every platform.
    auto plain =
        juce::File::createLegalFileName (name.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false))
            .trim();

    // A name of dots alone ends up empty here and becomes "sample".
    while (plain.startsWithChar ('.'))
        plain = plain.substring (1);

    return plain.isNotEmpty() ? plain : juce::String ("sample");
}

juce::File writeBytes (const juce::MemoryBlock& bytes, const juce::String& fileName, const juce::File& baseFolder)
{
    if (bytes.getSize() == 0 || baseFolder == juce::File())
        return {};

    const auto target =
        folderFor (baseFolder, hashOf (bytes.getData(), bytes.getSize())).getChildFile (makePlainFileName (fileName));

    // The folder name carries 16 of the hash's 64 digits, so the path alone does not prove the
    // content.
    if (holdsBytes (target, bytes.getData(), bytes.getSize()))
        return target;

    return writeFileAtomically (target, bytes.getData(), bytes.getSize()) ? target : juce::File();
}

} // namespace kalvo::ContentAddressedFile
