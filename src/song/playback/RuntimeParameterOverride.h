#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace kalvo::song
{

/** A live value that wins over a target's song automation while it is
    active: a normalised value and its active flag, one object per address,
    shared by every plan target built for that address.

    Threads: written on the message thread, read on the audio thread without a
    lock. The value is stored before the flag is set (release), and the reader
    loads the flag first (acquire), so an active flag never comes with a stale
    value from before it was set.
*/
class RuntimeParameterOverride
{
public:
    /** Message thread: holds a normalised value (a value that is not finite ends the override). */
    void hold (float normalisedValue) noexcept
    {
        if (! std::isfinite (normalisedValue))
        {
            letGo();
            return;
        }

        value.store (normalisedValue, std::memory_order_relaxed);
        active.store (true, std::memory_order_release);
    }

    /** Message thread: the envelopes play again; the value stays. */
    void letGo() noexcept { active.store (false, std::memory_order_release); }

    /** Any thread: the held value, or nothing. */
    std::optional<float> get() const noexcept
    {
        if (! active.load (std::memory_order_acquire))
            return std::nullopt;

        const auto v = value.load (std::memory_order_relaxed);
        return std::isfinite (v) ? std::optional<float> (v) : std::nullopt;
    }

    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }
    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<float> value { 0.0f };
    std::atomic<bool> active { false };
};

using RuntimeParameterOverridePtr = std::shared_ptr<RuntimeParameterOverride>;

} // namespace kalvo::song
