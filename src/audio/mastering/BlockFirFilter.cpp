/*
 * Convolves blocks of one channel with a fixed set of taps. prepare sizes the buffers and picks
 * the summing routine for the processor, so it must come before process. process appends the block
 * to the past samples, sums from there and then keeps the newest samples for the next call.
 */
#include "audio/mastering/BlockFirFilter.h"
#include "audio/mastering/FirSums.h"

#include <algorithm>
#include <cstring>

namespace kalvo::mastering
{
namespace
{
/** The samples tap k multiplies: k back from each output's newest. */
struct PastSamples
{
    const float* newest;

    template <typename V>
    [[gnu::always_inline]] void at (int i, int k, V& samples) const noexcept
    {
        fir::load (samples, newest + i - k);
    }
};

void firSumsPlain (const float* newest, const float* taps, int numTaps, float* sums, int n) noexcept
{
    fir::sumTaps<fir::Floats4> (PastSamples { newest }, taps, numTaps, sums, n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Only this function is built for AVX, so it may be called only where the processor has it;
// prepare checks that.
[[gnu::target ("avx")]] void firSumsAvx (const float* newest, const float* taps, int numTaps, float* sums,
                                         int n) noexcept
{
    fir::sumTaps<fir::Floats8> (PastSamples { newest }, taps, numTaps, sums, n);
}
#else
void firSumsAvx (const float* newest, const float* taps, int numTaps, float* sums, int n) noexcept
{
    firSumsPlain (newest, taps, numTaps, sums, n);
}
#endif
} // namespace

void BlockFirFilter::prepare (const float* coefficients, int count, int maximumBlockSize)
{
    // With no coefficients one zero tap remains, and the output is silence.
    numTaps = std::max (1, count);
    taps.assign (coefficients, coefficients + count);
    taps.resize ((size_t) numTaps, 0.0f);
    history.assign ((size_t) (numTaps - 1 + maximumBlockSize + fir::widestGroup), 0.0f);
    sums.assign ((size_t) (maximumBlockSize + fir::widestGroup), 0.0f);
    sumsOf = fir::hasAvx() ? firSumsAvx : firSumsPlain;
}

void BlockFirFilter::process (const float* in, float* out, int n) noexcept
{
    const auto past = numTaps - 1;
    // With 4 taps the block starts at index 3, so the first output reads indices 3, 2, 1 and 0.
    std::copy (in, in + n, history.begin() + past);
    sumsOf (history.data() + past, taps.data(), numTaps, sums.data(), n);
    std::copy (sums.begin(), sums.begin() + n, out);
    // The ranges overlap when the block is shorter than the past, hence memmove.
    std::memmove (history.data(), history.data() + n, (size_t) past * sizeof (float));
}

void BlockFirFilter::reset() noexcept { std::fill (history.begin(), history.end(), 0.0f); }

} // namespace kalvo::mastering
