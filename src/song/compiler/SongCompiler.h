#pragma once

#include "song/document/SongRecipe.h"
#include "song/compiler/SongCompileContext.h"
#include "song/compiler/SongCompileResult.h"

#include <atomic>

namespace kalvo::song
{

/** Turns one clip's recipe into a committed MIDI performance: the captured nodes
    upstream of the part's endpoint are rebuilt as private objects and driven
    offline in ticks of 1/1920 beat at the song tempo, their events routed as
    live playback routes them, and what reaches the endpoint becomes MIDI (MPE
    when the endpoint asks for it). Each node is seeded with the recipe seed XOR
    the 64-bit hash of its id text, the conductor with the seed XOR 0xC0FFEE and
    the modulation with the seed, so the same recipe and context always give
    the same events in the same order.

    A recipe that cannot be replayed that way is refused with a kind and a
    message; nothing is thrown or logged, and no partial performance is returned.

    Threads: any; compile touches no project object, clock, edit or lock, and any
    number of calls may run at once. The cancel flag is polled every 256 ticks.
*/
class SongCompiler
{
public:
    static constexpr double ticksPerBeat = 1920.0;
    static constexpr double minLengthBeats = 1.0 / 960.0;
    static constexpr double maxLengthBeats = 16384.0;
    static constexpr int maxCapturedNodes = 2048;
    static constexpr int maxDependencies = 512;
    static constexpr int maxRouteDepth = 32;
    static constexpr int cancelPollTicks = 256;
    static constexpr std::uint64_t conductorSeedMask = 0xC0FFEE;

    static SongCompileResult compile (const SongRecipe& recipe, const SongCompileContext& context,
                                      const std::atomic<bool>* cancelFlag);
};

} // namespace kalvo::song
