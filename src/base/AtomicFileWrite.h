#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kalvo
{

/** The steps of writeFileAtomically, in the order they run. */
enum class AtomicWriteStep : int
{
    createFolder,
    openTemporary,
    writeContent,
    flushStream,
    checkSize,
    syncToDisk,
    replaceTarget
};

inline constexpr int numAtomicWriteSteps = 7;

/** "create the folder", "open a temporary file", ... */
const char* describeAtomicWriteStep (AtomicWriteStep step) noexcept;

/** Opens an existing file, asks the system to write its buffers to disk and
    closes it; false when the file cannot be opened or the flush fails. */
bool flushFileToDisk (const juce::File& file);

/** The system's crash-safe writer. The content goes to a temporary file beside
    the target (32 KB write buffer); its size is checked, it is flushed to disk,
    and only then does it replace the target in one rename. A failure at any
    step deletes the temporary file, leaves the previous target as it was, logs
    a warning naming the step and, when asked, fills failureReason with the
    same text. An empty buffer gives an empty file.

    Any thread; two writers must not write the same target at once. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes,
                          juce::String* failureReason = nullptr);

/** Writes the content through the stream it is handed and returns false when
    that failed. It may hand the stream on to a writer that takes ownership (an
    audio format writer), but must be done with it when it returns. */
using AtomicContentWriter = std::function<bool (std::unique_ptr<juce::OutputStream>& stream)>;

/** The same for streamed content: the size check compares the file with the
    furthest byte the stream wrote. */
bool writeFileAtomically (const juce::File& target, const AtomicContentWriter& writeContent,
                          juce::String* failureReason = nullptr);

/** The same steps for content written over time (an export that renders block by
    block between other work): open() makes the temporary file beside the target,
    the owner writes through getStream() (or hands it to a writer that takes it
    with releaseStream()), and commit() checks, flushes and renames. Destroying
    the writer without a successful commit deletes the temporary file and leaves
    the target as it was. One thread at a time. */
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter (const juce::File& target);
    ~AtomicFileWriter();

    /** Creates the folder and the temporary file; false (and the reason) when that fails. */
    bool open (juce::String* failureReason = nullptr);

    /** The stream to the temporary file, null before open() or after releaseStream(). */
    juce::OutputStream* getStream() const noexcept { return stream.get(); }
    /** Hands the stream to a new owner, which must delete it before commit(). */
    std::unique_ptr<juce::OutputStream> releaseStream() noexcept { return std::move (stream); }

    /** The content is complete: flushes, checks the size, syncs and replaces the target.
        With contentWritten false (a writer reported a failure) it fails at the write step.
        After it returns, the temporary file is gone whatever the result. */
    bool commit (bool contentWritten, juce::String* failureReason = nullptr);

    /** Drops what was written so far; the target stays as it was. */
    void abort();

    const juce::File& getTarget() const noexcept { return target; }
    bool isOpen() const noexcept { return temporary != nullptr; }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    std::unique_ptr<juce::OutputStream> stream;
    juce::int64 extent = 0;

    JUCE_DECLARE_NON_COPYABLE (AtomicFileWriter)
};

/** Test seam: while one lives, every atomic write in the process fails at the
    given step, as a full disk or a lost device would make it fail. */
class ScopedAtomicWriteFault
{
public:
    explicit ScopedAtomicWriteFault (AtomicWriteStep step) noexcept;
    ~ScopedAtomicWriteFault();

private:
    int previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedAtomicWriteFault)
};

} // namespace kalvo
