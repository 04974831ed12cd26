/*
 * Saves a file by writing a temporary one and putting it in the target's place only once its
 * content is complete and synced. open prepares the temporary file, the caller writes through the
 * released stream, and commit flushes, closes, measures, syncs and replaces, in that order; the
 * writeFileAtomically functions run the whole sequence. A failed step discards the temporary file
 * and is logged and reported through fail. The injected fault is shared by the whole process, so
 * it reaches writers on other threads too.
 */
#include "base/AtomicFileWrite.h"

#include "base/Logger.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace kalvo
{

namespace
{
// Also the least free space below which a failure is put down to a full disk.
constexpr size_t writeBufferBytes = 32768;

// Holds the step to fail as an int, or -1 until a ScopedAtomicWriteFault sets one.
std::atomic<int> injectedFault { -1 };

bool faultInjectedAt (AtomicWriteStep step) noexcept { return injectedFault.load() == (int) step; }

/** Forwards to the temporary file's stream and remembers the furthest byte
    written, so that the size check also holds for writers that seek back
    (an audio writer rewriting its header). */
class ExtentTrackingStream : public juce::OutputStream
{
public:
    ExtentTrackingStream (juce::FileOutputStream& destination, juce::int64& furthest)
        : out (destination), extent (furthest)
    {
    }

    void flush() override { out.flush(); }

    bool setPosition (juce::int64 position) override { return out.setPosition (position); }

    juce::int64 getPosition() override { return out.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (! out.write (data, numBytes))
            return false;

        // Taking the maximum matters after a seek: with 1000 bytes written and 44 rewritten at the
        // start, the position is 44 but the extent stays 1000.
        extent = std::max (extent, out.getPosition());
        return true;
    }

private:
    // Both references point to objects that the writer owns, so this stream must be gone before
    // the file is closed.
    juce::FileOutputStream& out;
    juce::int64& extent;
};

/** Syncs the folder, so that the rename itself survives a power cut. */
void flushFolderToDisk (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // Failure is ignored here, since the target has already been replaced by then.
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

/** Why writing into the folder failed, in the user's terms: a full disk (no room
    left for what was not written), else the system's own error, else nothing. */
juce::String describeWriteFailure (const juce::File& folder, const juce::Result& status, juce::int64 unwrittenBytes)
{
    const auto free = folder.getBytesFreeOnVolume();

    // With 100000 bytes unwritten and 50000 free the disk counts as full. When the unwritten count
    // is zero, or negative because the file is longer than expected, the buffer size is the limit.
    if (status.getErrorMessage().containsIgnoreCase ("No space left")
        || free < juce::jmax (unwrittenBytes, (juce::int64) writeBufferBytes))
        return "the disk holding " + folder.getFullPathName() + " is full ("
               + juce::File::descriptionOfSizeInBytes (free) + " free)";

    return status.failed() ? status.getErrorMessage() : juce::String();
}

// Returns false in every case, so callers can return its result directly. Without a cause the
// message names the step instead, and a null failureReason still leaves the log entry.
bool fail (const juce::File& target, AtomicWriteStep step, juce::String* failureReason, const juce::String& cause = {})
{
    const auto text = juce::String ("Could not save ") + target.getFullPathName() + ": "
                      + (cause.isNotEmpty() ? cause : "failed to " + juce::String (describeAtomicWriteStep (step)));

    KALVO_LOG_WARN ("%s", text.toRawUTF8());

    if (failureReason != nullptr)
        *failureReason = text;

    return false;
}
}

// The phrases complete "failed to ..." in fail, so they start with a verb.
const char* describeAtomicWriteStep (AtomicWriteStep step) noexcept
{
    switch (step)
    {
        case AtomicWriteStep::createFolder: return "create the folder";
        case AtomicWriteStep::openTemporary: return "open a temporary file";
        case AtomicWriteStep::writeContent: return "write the content";
        case AtomicWriteStep::flushStream: return "flush the written content";
        case AtomicWriteStep::checkSize: return "check the written size";
        case AtomicWriteStep::syncToDisk: return "flush the file to disk";
        case AtomicWriteStep::replaceTarget: return "replace the previous file";
    }

    return "write";
}

bool flushFileToDisk (const juce::File& file)
{
    // Without O_CREAT a missing file is an error rather than a new empty one. Syncing through a
    // fresh descriptor works because fsync covers the file's data, whichever descriptor wrote it.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile) : target (targetFile) {}

// A writer that goes away without a successful commit leaves the target as it was.
AtomicFileWriter::~AtomicFileWriter() { abort(); }

bool AtomicFileWriter::open (juce::String* failureReason)
{
    // Opening again drops an unfinished attempt and starts over.
    abort();

    // An injected fault short-circuits the test, so the folder is not created either.
    if (faultInjectedAt (AtomicWriteStep::createFolder) || ! target.getParentDirectory().createDirectory())
        return fail (target, AtomicWriteStep::createFolder, failureReason);

    // The temporary file is deleted on every way out, unless it replaced the target.
    temporary = std::make_unique<juce::TemporaryFile> (target);
    extent = 0;
    file = std::make_unique<juce::FileOutputStream> (temporary->getFile(), writeBufferBytes);

    if (faultInjectedAt (AtomicWriteStep::openTemporary) || ! file->openedOk())
    {
        abort();
        return fail (target, AtomicWriteStep::openTemporary, failureReason);
    }

    // JUCE opens an existing file at its end, so leftover bytes would be kept and the size would
    // no longer match the extent.
    file->setPosition (0);
    file->truncate();
    stream = std::make_unique<ExtentTrackingStream> (*file, extent);
    return true;
}

void AtomicFileWriter::abort()
{
    // The order matters: the stream refers to the file, and the file must be closed before its
    // temporary is deleted. With nothing open this does nothing.
    stream.reset();
    file.reset();
    temporary.reset();
}

bool AtomicFileWriter::commit (bool contentWritten, juce::String* failureReason)
{
    // Reached when open was not called or failed, or when an earlier commit already finished.
    if (temporary == nullptr)
        return fail (target, AtomicWriteStep::openTemporary, failureReason);

    const auto folder = target.getParentDirectory();

    // A fault injected at a step fails it without a cause; a real failure says why.
    auto failAt = [this, failureReason] (AtomicWriteStep step, const juce::String& cause = {})
    {
        // The cause was worked out before this call, while the file and its status still existed.
        abort();
        return fail (target, step, failureReason, cause);
    };

    stream.reset();

    if (faultInjectedAt (AtomicWriteStep::writeContent))
        return failAt (AtomicWriteStep::writeContent);

    if (! contentWritten)
        return failAt (AtomicWriteStep::writeContent, describeWriteFailure (folder, file->getStatus(), 0));

    // Up to a buffer of content may reach the disk only now, so an error can first show here. The
    // status is copied before the reset destroys the stream that holds it.
    file->flush();
    const auto status = file->getStatus();
    file.reset();

    if (faultInjectedAt (AtomicWriteStep::flushStream))
        return failAt (AtomicWriteStep::flushStream);

    if (status.failed())
        return failAt (AtomicWriteStep::flushStream, describeWriteFailure (folder, status, 0));

    // Checked while the temporary file still takes its room, so a full disk reads as full.
    const auto& written = temporary->getFile();

    if (faultInjectedAt (AtomicWriteStep::checkSize))
        return failAt (AtomicWriteStep::checkSize);

    // If 1000 bytes were written and the file has 600, the missing 400 go into the free space
    // test.
    if (! written.existsAsFile() || written.getSize() != extent)
        return failAt (AtomicWriteStep::checkSize,
                       describeWriteFailure (folder, juce::Result::ok(), extent - written.getSize()));

    if (faultInjectedAt (AtomicWriteStep::syncToDisk))
        return failAt (AtomicWriteStep::syncToDisk);

    // Must come before the replacement: otherwise a power cut could leave the target's name on
    // content that never reached the disk.
    if (! flushFileToDisk (written))
        return failAt (AtomicWriteStep::syncToDisk, describeWriteFailure (folder, juce::Result::ok(), 0));

    if (faultInjectedAt (AtomicWriteStep::replaceTarget) || ! temporary->overwriteTargetFileWithTemporary())
        return failAt (AtomicWriteStep::replaceTarget);

    temporary.reset();
    flushFolderToDisk (folder);
    return true;
}

bool writeFileAtomically (const juce::File& target, const AtomicContentWriter& writeContent,
                          juce::String* failureReason)
{
    AtomicFileWriter writer (target);

    if (! writer.open (failureReason))
        return false;

    auto stream = writer.releaseStream();
    // The callback gets the pointer by reference and may take the stream over. A null callback
    // counts as failed writing, so commit discards the file.
    const auto written = writeContent != nullptr && writeContent (stream);
    // Destroys the stream, if the callback left it, before commit closes the file behind it.
    stream.reset();
    return writer.commit (written, failureReason);
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* failureReason)
{
    // Rejected before anything is created on disk. A null pointer with zero bytes is allowed and
    // yields an empty file.
    if (data == nullptr && numBytes > 0)
        return fail (target, AtomicWriteStep::writeContent, failureReason);

    return writeFileAtomically (
        target,
        [data, numBytes] (std::unique_ptr<juce::OutputStream>& stream)
        { return numBytes == 0 || stream->write (data, numBytes); },
        failureReason);
}

// Remembers the fault it replaces, so nested scopes work as long as they end in reverse order.
ScopedAtomicWriteFault::ScopedAtomicWriteFault (AtomicWriteStep step) noexcept
    : previous (injectedFault.exchange ((int) step))
{
}

ScopedAtomicWriteFault::~ScopedAtomicWriteFault() { injectedFault.store (previous); }

} // namespace kalvo
