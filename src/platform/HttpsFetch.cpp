/*
 * Streams a URL's body in chunks into a scratch file beside the target and swaps it in only after
 * the status, length and size checks have passed. The text fetch runs through that download with a
 * temporary file of its own as target, so the same checks apply to it. The POST writes no file and
 * judges the answer by its status alone. Early returns rely on destructors to close streams and
 * delete scratch files.
 */
#include "platform/HttpsFetch.h"

#include "base/Logger.h"
#include "base/RegularFile.h"

namespace kalvo
{

namespace
{
constexpr int readChunkBytes = 65536;
constexpr size_t outputBufferBytes = 32768;

bool isSuccessStatus (int status) noexcept { return status >= 200 && status <= 299; }

juce::URL::InputStreamOptions streamOptions (juce::URL::ParameterHandling handling, int timeoutMs, int* status)
{
    return juce::URL::InputStreamOptions (handling)
        .withConnectionTimeoutMs (timeoutMs)
        .withNumRedirectsToFollow (HttpsFetch::maxRedirects)
        .withStatusCode (status);
}

/** The body's length as the server announced it, or -1. */
juce::int64 announcedLength (juce::InputStream& stream)
{
    // A local file stream reports -1 here, as does a server that sends no length, and the caller
    // then skips its length comparison.
    if (dynamic_cast<juce::WebInputStream*> (&stream) != nullptr)
        return stream.getTotalLength();

    return -1;
}
} // namespace

bool HttpsFetch::downloadToFile (const juce::String& urlText, const juce::File& target, int connectionTimeoutMs,
                                 ProgressCallback progress)
{
    // The scratch file lies in the target's folder, so that folder must exist before anything is
    // written; sharing it also lets the final step be a plain rename.
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (target);
    const auto& scratch = temporary.getFile();
    const juce::URL url (urlText);

    int status = 0;
    juce::String refusal;
    auto input = url.isLocalFile() ? RegularFile::openStream (url.getLocalFile(), -1, refusal)
                                   : url.createInputStream (streamOptions (juce::URL::ParameterHandling::inAddress,
                                                                           connectionTimeoutMs, &status));

    if (input == nullptr)
    {
        KALVO_LOG_ERROR ("Download failed: no response from %s", urlText.toRawUTF8());
        return false;
    }

    // A local file leaves status at its initial 0, which would fail the 2xx test, so it is exempt.
    if (! url.isLocalFile() && ! isSuccessStatus (status))
    {
        KALVO_LOG_ERROR ("Download from %s returned HTTP %d", urlText.toRawUTF8(), status);
        return false;
    }

    juce::int64 total = 0;
    const auto expected = announcedLength (*input);

    {
        // The enclosing block closes the output before the scratch file is measured and moved over
        // the target.
        juce::FileOutputStream output (scratch, outputBufferBytes);

        if (! output.openedOk())
            return false;

        juce::HeapBlock<char> buffer (readChunkBytes);

        for (;;)
        {
            const auto n = input->read (buffer.get(), readChunkBytes);

            // Both the end of the body (0) and a read error (negative) end the loop; the checks
            // after it tell them apart.
            if (n < 1)
                break;

            if (! output.write (buffer.get(), (size_t) n))
                return false;

            total += n;

            if (progress != nullptr && ! progress (total))
                return false;
        }

        // Up to 32768 bytes may still sit in the stream's buffer, so a full disk may only show in
        // the status after this flush.
        output.flush();

        if (output.getStatus().failed())
            return false;
    }

    auto* web = dynamic_cast<juce::WebInputStream*> (input.get());

    // With 1000 bytes announced and 600 received the download fails; with -1 announced only the
    // stream's own error flag counts.
    if ((expected >= 0 && total != expected) || (web != nullptr && web->isError()))
    {
        KALVO_LOG_ERROR ("Download from %s ended early (%lld of %lld bytes)", urlText.toRawUTF8(), (long long) total,
                         (long long) expected);
        return false;
    }

    // An announced length of 0 passes the comparison above with a total of 0, but an empty body
    // still counts as a failure.
    if (scratch.getSize() <= 0)
    {
        KALVO_LOG_ERROR ("Download produced an empty file: %s", urlText.toRawUTF8());
        return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

juce::String HttpsFetch::fetchText (const juce::String& url, int connectionTimeoutMs)
{
    // The random part keeps simultaneous fetches off each other's files; the cast to unsigned
    // avoids a minus sign in the name.
    const auto scratchTarget =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("kalvo_fetch_" + juce::String ((juce::uint32) juce::Random().nextInt()));
    juce::TemporaryFile temporary (scratchTarget);
    const auto& file = temporary.getFile();

    if (! downloadToFile (url, file, connectionTimeoutMs))
        return {};

    auto text = file.loadFileAsString();
    file.deleteFile();
    return text;
}

bool HttpsFetch::post (const juce::String& urlText, const juce::String& body, const juce::StringArray& headerLines,
                       int connectionTimeoutMs)
{
    int status = 0;
    const auto url = juce::URL (urlText).withPOSTData (body);
    auto options = streamOptions (juce::URL::ParameterHandling::inPostData, connectionTimeoutMs, &status)
                       .withExtraHeaders (headerLines.joinIntoString ("\r\n"))
                       .withHttpRequestCmd ("POST");
    auto input = url.createInputStream (options);

    if (input == nullptr)
    {
        KALVO_LOG_ERROR ("POST failed: no response from %s", urlText.toRawUTF8());
        return false;
    }

    // The answer's text is read to its end and dropped.
    input->readEntireStreamAsString();

    if (! isSuccessStatus (status))
    {
        KALVO_LOG_ERROR ("POST to %s returned HTTP %d", urlText.toRawUTF8(), status);
        return false;
    }

    return true;
}

} // namespace kalvo
