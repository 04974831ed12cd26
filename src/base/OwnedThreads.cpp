/*
 * Runs each piece of work on its own thread, beside a shared flag that is set once the work
 * returns; each launch clears out the flagged threads, and the destructor joins the rest.
 */
#include "base/OwnedThreads.h"

#include <algorithm>

namespace kalvo
{

OwnedThreads::~OwnedThreads()
{
    for (auto& running : threads)
        running.thread.join();
}

void OwnedThreads::launch (std::function<void()> work)
{
    joinFinished();

    auto done = std::make_shared<std::atomic<bool>> (false);
    threads.push_back ({ std::thread (
                             [work = std::move (work), done]
                             {
                                 work();
                                 done->store (true);
                             }),
                         done });
}

void OwnedThreads::joinFinished()
{
    // Running threads move to the front and are kept; joining the others hardly waits, as only the
    // thread's exit follows its flag.
    const auto finished =
        std::partition (threads.begin(), threads.end(), [] (const Running& r) { return ! r.done->load(); });
    for (auto r = finished; r != threads.end(); ++r)
        r->thread.join();
    threads.erase (finished, threads.end());
}

} // namespace kalvo
