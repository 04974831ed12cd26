#pragma once

#include "composition/nodes/ClockDemand.h"

#include <cstddef>
#include <functional>
#include <utility>

namespace kalvo
{

/** What a node calls when its loop or cycle completes. Installing one tells the
    clock (ClockDemand): a node that needed no steps may need them now. */
class LoopEndCallback
{
public:
    LoopEndCallback() = default;

    template <typename Callable>
    LoopEndCallback& operator= (Callable&& newCallback)
    {
        callback = std::forward<Callable> (newCallback);
        ClockDemand::changed();
        return *this;
    }

    LoopEndCallback& operator= (std::nullptr_t) noexcept
    {
        callback = nullptr;
        return *this;
    }

    explicit operator bool() const noexcept { return callback != nullptr; }
    bool operator== (std::nullptr_t) const noexcept { return callback == nullptr; }
    void operator()() const { callback(); }

private:
    std::function<void()> callback;
};

} // namespace kalvo
