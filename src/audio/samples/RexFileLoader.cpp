/*
 * Turns the bytes of a REX loop into one continuous buffer plus the start frame of each slice.
 * load reads the file within the size limit and hands it to loadFromMemory, which goes over the
 * slices twice: the first pass collects and sums their lengths so the total can be checked, the
 * second renders each slice into a scratch buffer and copies it to its place. Both need
 * initialiseSdk to have run, since they work through the library pointer it stores.
 */
#include "audio/samples/RexFileLoader.h"

#include "base/Logger.h"
#include "base/RegularFile.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

namespace
{
// Not owned: the library has to outlive the time between initialiseSdk and shutdownSdk. It is a
// plain pointer without a lock, so all use stays on one thread.
RexLibrary* activeLibrary = nullptr;

/** Deletes the loop however the load ends. */
struct LoopHandleGuard
{
    RexLibrary& library;
    RexLibrary::LoopHandle handle = nullptr;
    ~LoopHandleGuard()
    {
        if (handle != nullptr)
            library.deleteLoop (handle);
    }
};

// Logs the reason, copies it out if the caller asked for it and returns an empty result, so each
// check can refuse in a single return.
std::optional<RexLoop> fail (juce::String* error, const juce::String& text)
{
    KALVO_LOG_WARN ("RexFileLoader::load: %s", text.toRawUTF8());

    if (error != nullptr)
        *error = text;

    return std::nullopt;
}
} // namespace

bool RexFileLoader::initialiseSdk (RexLibrary& library)
{
    // Kept even when the start fails; isReady also asks whether the library runs, so load still
    // refuses.
    activeLibrary = &library;
    return library.initialise();
}

void RexFileLoader::shutdownSdk()
{
    if (activeLibrary == nullptr)
        return;

    if (activeLibrary->isRunning())
    {
        activeLibrary->shutdown();
        KALVO_LOG_INFO ("REX SDK shut down");
    }

    activeLibrary = nullptr;
}

bool RexFileLoader::isReady() noexcept { return activeLibrary != nullptr && activeLibrary->isRunning(); }

std::optional<RexLoop> RexFileLoader::load (const juce::File& file, double outputSampleRate, juce::String* error)
{
    if (! isReady())
        return fail (error, "REX SDK not initialized");

    if (! file.exists())
        return fail (error, "file not found: " + file.getFullPathName());

    // Gives a message with both sizes before anything is read; readAll gets the same limit and
    // enforces it on the read itself.
    if (RegularFile::isRegular (file) && file.getSize() > maxFileBytes)
        return fail (error, "'" + file.getFileName() + "' is too large for a REX loop ("
                                + juce::String (file.getSize() / (1024 * 1024)) + " MB; the limit is "
                                + juce::String (maxFileBytes / (1024 * 1024)) + " MB)");

    juce::MemoryBlock bytes;
    juce::String reason;

    if (! RegularFile::readAll (file, maxFileBytes, bytes, reason))
        return fail (error, "'" + file.getFileName() + "' cannot be read: " + reason);

    if (bytes.getSize() == 0)
        return fail (error, "failed to read file: " + file.getFullPathName());

    return loadFromMemory (bytes.getData(), bytes.getSize(), file.getFileName(), outputSampleRate, error);
}

std::optional<RexLoop> RexFileLoader::loadFromMemory (const void* data, size_t numBytes, const juce::String& name,
                                                      double outputSampleRate, juce::String* error)
{
    if (! isReady())
        return fail (error, "REX SDK not initialized");

    // Callers can come here without going through load, so the size limit is tested again.
    if (data == nullptr || numBytes == 0 || (juce::int64) numBytes > maxFileBytes)
        return fail (error, "'" + name + "' is empty or too large for a REX loop");

    // NaN would pass both range comparisons, so isfinite has to catch it. The range also keeps the
    // later cast to int within bounds.
    if (! std::isfinite (outputSampleRate) || outputSampleRate < 8000.0 || outputSampleRate > 384000.0)
        return fail (error, "unusable output rate " + juce::String (outputSampleRate));

    auto& library = *activeLibrary;
    // Declared before createLoop so that every return below deletes the handle, including a
    // failure that had already filled it in.
    LoopHandleGuard loop { library };

    if (const auto result = library.createLoop (loop.handle, data, numBytes);
        result != RexLibrary::success || loop.handle == nullptr)
        return fail (error, "REXCreate failed with error " + juce::String (result));

    RexLibrary::LoopInfo info;

    if (const auto result = library.getLoopInfo (loop.handle, info); result != RexLibrary::success)
        return fail (error, "REXGetInfo failed with error " + juce::String (result));

    // Loops with more than two channels are read as stereo. A count below 1 becomes 1 only for the
    // log line, as the raw value is refused right after it.
    const auto channels = juce::jlimit (1, 2, info.numChannels);
    KALVO_LOG_INFO ("RexFileLoader: slices=%d channels=%d sr=%d tempo=%d ppqLen=%d timeSig=%d/%d", info.numSlices,
                    channels, info.sampleRate, info.tempoMilliBpm, info.ppqLength, info.timeSignatureNumerator,
                    info.timeSignatureDenominator);

    if (info.numChannels < 1)
        return fail (error, "'" + name + "' reports no audio channels");

    // Has to precede the lengths vector: a negative count cast to size_t would ask for an enormous
    // allocation.
    if (info.numSlices < 0 || info.numSlices > maxSlices)
        return fail (error, "'" + name + "' reports " + juce::String (info.numSlices) + " slices (at most "
                                + juce::String (maxSlices) + " are read)");

    // Set before the slices are queried, because their lengths are taken as frames at this rate.
    library.setOutputSampleRate (loop.handle, (int) outputSampleRate);

    std::vector<int> lengths ((size_t) info.numSlices);
    // 64 bits wide, since up to maxSlices int lengths can add up to more than an int holds.
    juce::int64 total = 0;

    for (int i = 0; i < info.numSlices; ++i)
    {
        RexLibrary::SliceInfo slice;

        if (library.getSliceInfo (loop.handle, i, slice) != RexLibrary::success)
            return fail (error, "REXGetSliceInfo failed for slice " + juce::String (i));

        if (slice.sampleLength < 0)
            return fail (error, "'" + name + "' is damaged: slice " + juce::String (i) + " has a negative length");

        lengths[(size_t) i] = slice.sampleLength;
        total += slice.sampleLength;
    }

    const engine::AudioFileLimits limits;

    // Worked out in double so the product cannot overflow, and before the buffer is allocated. Ten
    // stereo seconds at 44100 Hz are 441000 * 2 * 4 = 3528000 bytes.
    if ((double) total * channels * sizeof (float) > (double) limits.maxDecodedBytes)
        return fail (error, "'" + name
                                + "' is too large to load: " + juce::String ((double) total / outputSampleRate, 1)
                                + " seconds of audio (the limit is "
                                + juce::String (limits.maxDecodedBytes / (1024 * 1024)) + " MB decoded)");

    RexLoop result;
    result.audio.setSize (channels, (int) total);
    // setSize leaves the samples undefined; clearing them is what makes a slice that fails to
    // render silent.
    result.audio.clear();
    result.sampleRate = outputSampleRate;
    result.slicePositions.reserve ((size_t) info.numSlices);

    juce::AudioBuffer<float> scratch;
    juce::int64 position = 0;

    for (int i = 0; i < info.numSlices; ++i)
    {
        // Empty and failed slices get a start too, so indices match the library's. Lengths 100, 0
        // and 50 give starts 0, 100 and 100.
        result.slicePositions.push_back (position);
        const auto length = lengths[(size_t) i];

        if (length > 0)
        {
            // The last argument keeps the existing allocation when it is large enough, so old
            // samples may remain and are cleared next.
            scratch.setSize (2, length, false, false, true);
            scratch.clear();
            auto* left = scratch.getWritePointer (0);
            // For a mono loop both pointers name the same channel, so the library still gets two
            // valid destinations.
            auto* right = channels < 2 ? left : scratch.getWritePointer (1);

            if (const auto rendered = library.renderSlice (loop.handle, i, length, left, right);
                rendered == RexLibrary::success)
            {
                const auto n = (int) juce::jmin ((juce::int64) length, total - position);

                for (int c = 0; c < channels; ++c)
                {
                    result.audio.copyFrom (c, (int) position, scratch, c, 0, n);

                    // Values the library hands back are outside input too.
                    auto* written = result.audio.getWritePointer (c, (int) position);

                    for (int k = 0; k < n; ++k)
                        if (! std::isfinite (written[k]))
                            written[k] = 0.0f;
                }
            }
            else
            {
                KALVO_LOG_WARN ("RexFileLoader::load: REXRenderSlice failed for slice %d with error %d", i, rendered);
            }
        }

        // Moves on even after a failed render, which keeps later slices at the places their
        // lengths imply.
        position += length;
    }

    // Thousandths of a BPM: 120000 becomes 120.0.
    result.tempo = info.tempoMilliBpm / 1000.0;
    result.timeSignatureNumerator = info.timeSignatureNumerator;
    result.timeSignatureDenominator = info.timeSignatureDenominator;
    KALVO_LOG_INFO ("RexFileLoader: loaded %d slices, %lld samples at %.0f Hz, tempo=%.1f BPM", info.numSlices,
                    (long long) total, outputSampleRate, result.tempo);
    return result;
}

} // namespace kalvo
