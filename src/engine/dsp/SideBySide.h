#pragma once

#include <type_traits>

namespace kalvo::engine::sidebyside
{

/** Nothing to do after a frame. */
struct NothingAfter
{
    void operator() (int) const noexcept {}
};

/** Calls step (lanes, frame) for frames 0 .. numFrames - 1 of one set of lanes or, when
    second is given, of two in turn within each frame, then after (frame). Two recursions
    that do not depend on each other, in one loop, fill each other's latency, as does work
    in after that reads what they made; each set still does its own arithmetic in its own
    order. Audio thread.
*/
template <typename Lanes, typename Step, typename After = NothingAfter>
inline void forEachFrame (Lanes& first, std::type_identity_t<Lanes>* second, int numFrames, Step&& step,
                          After&& after = {}) noexcept
{
    if (second == nullptr)
    {
        for (int s = 0; s < numFrames; ++s)
        {
            step (first, s);
            after (s);
        }

        return;
    }

    auto& other = *second;

    for (int s = 0; s < numFrames; ++s)
    {
        step (first, s);
        step (other, s);
        after (s);
    }
}

} // namespace kalvo::engine::sidebyside
