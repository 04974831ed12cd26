#pragma once

#include <atomic>

namespace kalvo
{

/** The project's harmonic conductor. The project owns one and moves it on the
    clock thread; every adopted Generator reads it through a pointer, without a
    lock, so each field is a single atomic value. */
struct ConductorSettings
{
    std::atomic<bool> enabled { false };
    std::atomic<int> currentChordDegree { 1 };   // 1-based scale degree
    std::atomic<float> energy { 0.5f };          // 0..1
    std::atomic<float> densityScale { 1.0f };    // factor on a following generator's onset density
};

} // namespace kalvo
