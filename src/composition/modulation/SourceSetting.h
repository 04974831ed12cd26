#pragma once

#include <atomic>

namespace kalvo
{

/** One setting of a modulation source: a single float, int or bool that the
    message thread writes (cards, loading) while the clock thread reads it in
    advance() and getValue(). Stored as a relaxed atomic, so neither side ever
    sees a torn value; reads and writes look like those of a plain field.
*/
template <typename Type>
class SourceSetting
{
public:
    constexpr SourceSetting (Type initial) noexcept : value (initial) {}

    Type get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (Type v) noexcept { value.store (v, std::memory_order_relaxed); }

    operator Type() const noexcept { return get(); }

    SourceSetting& operator= (Type v) noexcept
    {
        set (v);
        return *this;
    }

    SourceSetting (const SourceSetting&) = delete;
    SourceSetting& operator= (const SourceSetting&) = delete;

private:
    std::atomic<Type> value;
};

} // namespace kalvo
