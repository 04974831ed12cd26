#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo
{

/** Blocking HTTP(S) transfers over JUCE's URL streams (libcurl): a download into a
    file, a text fetch and a POST. Each call opens its own connection and blocks the
    calling thread; any thread may call them. At most 5 redirects are followed.

    An answer counts only when the server's status is 2xx and the whole body (as
    long as the server announced) arrived: an error page is never taken for the
    content. "file:" URLs are read directly.
*/
namespace HttpsFetch
{
/** Receives the bytes received so far; returns false to cancel. */
using ProgressCallback = std::function<bool (juce::int64 bytesReceived)>;

static constexpr int maxRedirects = 5;

/** The longest body fetchText accepts: it answers small documents. */
static constexpr juce::int64 maxTextBytes = 1 << 20;

/** Downloads into target through a temporary file beside it, which replaces
        target only when the whole body has arrived; a failed or cancelled download
        leaves target as it was and no temporary file behind. */
bool downloadToFile (const juce::String& url, const juce::File& target, int connectionTimeoutMs,
                     ProgressCallback progress = nullptr);

/** The response body; empty on any failure, and for a body longer than maxTextBytes,
    which is not read on. */
juce::String fetchText (const juce::String& url, int connectionTimeoutMs);

/** True only when the server answered with a status from 200 to 299. */
bool post (const juce::String& url, const juce::String& body, const juce::StringArray& headerLines,
           int connectionTimeoutMs);
} // namespace HttpsFetch

} // namespace kalvo
