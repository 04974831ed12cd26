#pragma once

#include "base/FactoryResources.h"

#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace kalvo
{

/** A list made from the factory listings (the waves, the MIDI clips, ...), made
    on first use and again once the listings change, as when the user chooses
    a content folder. Earlier lists stay alive with the cache: a caller may
    still hold one of their entries. Any thread. */
template <typename Entry>
class FactoryListCache
{
public:
    using Builder = std::function<std::vector<Entry>()>;

    explicit FactoryListCache (Builder builder) : build (std::move (builder)) {}

    const std::vector<Entry>& get()
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto generation = resources::getListingGeneration();

        if (lists.empty() || generation != builtForGeneration)
        {
            lists.push_back (build());
            builtForGeneration = generation;
        }

        return lists.back();
    }

private:
    Builder build;
    std::mutex lock;
    std::list<std::vector<Entry>> lists;
    std::uint64_t builtForGeneration = 0;
};

} // namespace kalvo
