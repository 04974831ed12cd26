#include "base/ContentAddressedFile.h"

#include "base/AtomicFileWrite.h"

#include <juce_cryptography/juce_cryptography.h>

namespace kalvo::ContentAddressedFile
{

namespace
{
constexpr int folderDigits = 16; // of the hash: 64 bits tell contents apart well enough
}

juce::String hashOf (const void* data, size_t numBytes)
{
    return juce::SHA256 (data, numBytes).toHexString().toLowerCase();
}

juce::String hashOfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? juce::SHA256 (in).toHexString().toLowerCase() : juce::String();
}

juce::File folderFor (const juce::File& baseFolder, const juce::String& hash)
{
    return baseFolder.getChildFile (hash.substring (0, folderDigits));
}

juce::String makePlainFileName (const juce::String& name)
{
    auto plain =
        juce::File::createLegalFileName (name.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false))
            .trim();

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

    if (target.existsAsFile() && target.getSize() == (juce::int64) bytes.getSize())
        return target;

    return writeFileAtomically (target, bytes.getData(), bytes.getSize()) ? target : juce::File();
}

} // namespace kalvo::ContentAddressedFile
