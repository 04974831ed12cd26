/*
 * Opens a file without waiting, checks the opened descriptor, and then reads, streams or copies
 * through that same descriptor, so that the file checked is the file read. openChecked is the
 * shared entry for this, and readFrom fills memory for the functions that return bytes. Failures
 * travel as a reason string, where empty means accepted. isRegular and checkReadable look only at
 * the path, so what they report can have changed by the time the file is opened.
 */
#include "base/RegularFile.h"

#include "base/AtomicFileWrite.h"

#include <cerrno>
#include <cstdio>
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

    // The limit is inclusive: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // refused.
    if (maxBytes >= 0 && (juce::int64) info.st_size > maxBytes)
        return describeSize (maxBytes);

    return {};
}

struct Descriptor
{
    // O_NONBLOCK lets the opening of a named pipe return at once instead of waiting for a writer;
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
    explicit Descriptor (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // Negative when the open failed. The type cannot be copied, so one object closes each
    // descriptor, once.
    const int fd;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

/** Opens the file without waiting and checks what the opened file is; the
    reason when it is refused (sizeLimit negative: any size). */
juce::String openChecked (const juce::File& file, juce::int64 sizeLimit, std::unique_ptr<Descriptor>& in,
                          struct stat& info)
{
    if (! file.exists())
        return "the file does not exist";

    in = std::make_unique<Descriptor> (file);

    // fstat asks about the open descriptor, so a file put at the path afterwards cannot change the
    // answer. The callers take the file's size from the info filled in here.
    if (in->fd < 0 || ::fstat (in->fd, &info) != 0)
        return "the file cannot be read";

    return checkStat (info, sizeLimit);
}

/** Reads up to wanted bytes from the descriptor's current place: what it
    still holds when it shrinks, never more than wanted when it grows. */
bool readFrom (int fd, size_t wanted, juce::MemoryBlock& bytes, juce::String& reason)
{
    try
    {
        // The full size is allocated before the first read, so a file that memory cannot hold ends
        // as a reason and not as an exception in the caller.
        bytes.setSize (wanted);
    }
    catch (const std::bad_alloc&)
    {
        reason = "the file is too large to read into memory";
        return false;
    }

    size_t done = 0;

    // A read may deliver less than it was asked for, so this goes on until wanted bytes are there
    // or the file ends. With 2.5 MiB wanted, it takes at least three reads, as each asks for 1 MiB
    // at most.
    while (done < wanted)
    {
        const auto got =
            ::read (fd, static_cast<char*> (bytes.getData()) + done, juce::jmin (readChunkBytes, wanted - done));

        // A signal interrupted the call before it delivered anything, so the same read is simply
        // made again.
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

    // Cuts the block to what arrived: if 1000 bytes were wanted and the file ended after 600, the
    // block holds 600 and the read still succeeds.
    bytes.setSize (done);
    return true;
}

/** Reads the opened file through its descriptor; the size is the one it had when opened. */
class DescriptorStream : public juce::InputStream
{
public:
    DescriptorStream (std::unique_ptr<Descriptor> d, juce::int64 size) : in (std::move (d)), length (size) {}

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Out-of-range positions are clamped rather than refused: with a length of 100, 150
        // becomes 100 and -5 becomes 0.
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytesToRead) override
    {
        // A negative request counts as 0, and nothing past the length noted at opening is read,
        // even if the file has grown. At position 90 of 100, a request for 32 bytes asks for 10.
        const auto wanted = juce::jmin ((juce::int64) juce::jmax (0, maxBytesToRead), length - position);

        for (;;)
        {
            // pread takes its offset as an argument, so position alone says where the stream is
            // and setPosition needs no system call.
            const auto got = ::pread (in->fd, destination, (size_t) wanted, (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return 0;

            position += got;
            return (int) got;
        }
    }

private:
    std::unique_ptr<Descriptor> in;
    const juce::int64 length;
    juce::int64 position = 0;
};

bool read (const juce::File& file, juce::int64 maxBytes, bool wholeFileOnly, juce::MemoryBlock& bytes,
           juce::String& reason)
{
    bytes.reset();
    std::unique_ptr<Descriptor> in;
    struct stat info;
    // wholeFileOnly decides what happens to a file larger than maxBytes: readAll has it refused
    // here, while readStart passes -1 to accept any size and is limited by wanted below.
    reason = openChecked (file, wholeFileOnly ? maxBytes : -1, in, info);

    if (reason.isNotEmpty())
        return false;

    const auto wanted = (size_t) juce::jmin ((juce::int64) info.st_size, juce::jmax ((juce::int64) 0, maxBytes));
    return readFrom (in->fd, wanted, bytes, reason);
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

bool readEnd (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::int64& fileSize,
              juce::String& reason)
{
    bytes.reset();
    // Stays 0 when the file is refused; once the file is accepted it holds the full size, even if
    // the read then fails.
    fileSize = 0;
    std::unique_ptr<Descriptor> in;
    struct stat info;
    reason = openChecked (file, -1, in, info);

    if (reason.isNotEmpty())
        return false;

    fileSize = (juce::int64) info.st_size;
    // The tail starts at the size less wanted: for 1000 bytes and maxBytes 300 the seek goes to
    // 700, while a file of 200 bytes is read whole from 0. Bytes appended after the check are not
    // included.
    const auto wanted = juce::jmin (fileSize, juce::jmax ((juce::int64) 0, maxBytes));

    if (::lseek (in->fd, (off_t) (fileSize - wanted), SEEK_SET) < 0)
    {
        reason = "the file cannot be read";
        return false;
    }

    return readFrom (in->fd, (size_t) wanted, bytes, reason);
}

bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& text, juce::String& reason)
{
    juce::MemoryBlock bytes;
    // Cleared first, so it is empty after a refusal (false) and also for a file holding nothing
    // but the 3-byte mark (true).
    text = {};

    if (! readAll (file, maxBytes, bytes, reason))
        return false;

    // JUCE reads the byte after a lone UTF-8 mark.
    if (bytes.getSize() != 3 || ! juce::CharPointer_UTF8::isByteOrderMark (bytes.getData()))
        text = juce::String::createStringFromData (bytes.getData(),
                                                   (int) juce::jmin (bytes.getSize(), (size_t) 0x7fffffff));

    return true;
}

std::unique_ptr<juce::InputStream> openStream (const juce::File& file, juce::int64 maxBytes, juce::String& reason)
{
    std::unique_ptr<Descriptor> in;
    struct stat info;
    reason = openChecked (file, maxBytes, in, info);

    if (reason.isNotEmpty())
        return {};

    return std::make_unique<DescriptorStream> (std::move (in), (juce::int64) info.st_size);
}

juce::File setAside (const juce::File& file, const juce::String& suffix)
{
    const auto aside = file.getSiblingFile (file.getFileName() + suffix);

    // An empty suffix would give the file its own name again, so it is refused before the rename.
    if (file == juce::File() || suffix.isEmpty()
        || std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return {};

    return aside;
}

bool copy (const juce::File& source, const juce::File& destination, juce::int64 maxBytes, juce::String& reason)
{
    std::unique_ptr<Descriptor> in;
    struct stat info;
    reason = openChecked (source, maxBytes, in, info);

    if (reason.isNotEmpty())
        return false;

    const auto size = (juce::int64) info.st_size;
    juce::String readFailure;

    const auto copied = writeFileAtomically (
        destination,
        [&] (std::unique_ptr<juce::OutputStream>& out)
        {
            juce::HeapBlock<char> buffer (readChunkBytes);

            // Copies exactly the size found at opening: bytes appended meanwhile are left out, and
            // an empty file skips the loop and gives an empty copy.
            for (juce::int64 done = 0; done < size;)
            {
                const auto got =
                    ::read (in->fd, buffer.get(), (size_t) juce::jmin ((juce::int64) readChunkBytes, size - done));

                if (got < 0 && errno == EINTR)
                    continue;

                // A file that shrinks while it is copied would leave a copy cut short.
                if (got <= 0)
                {
                    readFailure = "the file cannot be read";
                    return false;
                }

                if (! out->write (buffer.get(), (size_t) got))
                    return false;

                done += got;
            }

            return true;
        },
        &reason);

    // The writer is handed reason as well, so the read error is kept apart and put in last; the
    // caller then learns that the source was the cause.
    if (! copied && readFailure.isNotEmpty())
        reason = readFailure;

    return copied;
}

} // namespace kalvo::RegularFile
