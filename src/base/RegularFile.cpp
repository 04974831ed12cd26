#include "base/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::RegularFile
{

namespace
{
constexpr size_t readChunkBytes = 1 << 20;

juce::String describeKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "the file is a folder";
    if (S_ISFIFO (mode))
        return "the file is a named pipe, not a regular file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "the file is a device, not a regular file";
    if (S_ISSOCK (mode))
        return "the file is a socket, not a regular file";
    return "the file is not a regular file";
}

juce::String describeSize (juce::int64 maxBytes)
{
    return "the file is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes);
}

/** Empty for a regular file within the size (a negative size: any); else why it is not read. */
juce::String checkStat (const struct stat& info, juce::int64 maxBytes)
{
    if (! S_ISREG (info.st_mode))
        return describeKind (info.st_mode);

    if (maxBytes >= 0 && (juce::int64) info.st_size > maxBytes)
        return describeSize (maxBytes);

    return {};
}

struct Descriptor
{
    explicit Descriptor (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    const int fd;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

bool read (const juce::File& file, juce::int64 maxBytes, bool wholeFileOnly, juce::MemoryBlock& bytes,
           juce::String& reason)
{
    bytes.reset();

    if (! file.exists())
    {
        reason = "the file does not exist";
        return false;
    }

    const Descriptor in (file);
    struct stat info;

    if (in.fd < 0 || ::fstat (in.fd, &info) != 0)
    {
        reason = "the file cannot be read";
        return false;
    }

    reason = checkStat (info, wholeFileOnly ? maxBytes : -1);

    if (reason.isNotEmpty())
        return false;

    const auto wanted = (size_t) juce::jmin ((juce::int64) info.st_size, juce::jmax ((juce::int64) 0, maxBytes));

    try
    {
        bytes.setSize (wanted);
    }
    catch (const std::bad_alloc&)
    {
        reason = "the file is too large to read into memory";
        return false;
    }

    // A file that shrinks while it is read gives what it still holds; one that grows, no more than wanted.
    size_t done = 0;

    while (done < wanted)
    {
        const auto got =
            ::read (in.fd, static_cast<char*> (bytes.getData()) + done, juce::jmin (readChunkBytes, wanted - done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            bytes.reset();
            reason = "the file cannot be read";
            return false;
        }

        if (got == 0)
            break;

        done += (size_t) got;
    }

    bytes.setSize (done);
    return true;
}
} // namespace

bool isRegular (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String checkReadable (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info;

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "the file does not exist";

    return checkStat (info, maxBytes);
}

bool readAll (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& reason)
{
    return read (file, maxBytes, true, bytes, reason);
}

bool readStart (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& reason)
{
    return read (file, maxBytes, false, bytes, reason);
}

} // namespace kalvo::RegularFile
