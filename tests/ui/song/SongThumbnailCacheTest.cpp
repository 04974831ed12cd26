/*
 * Runs a thumbnail cache against real wave files in a temporary folder and checks which requests
 * are read from disk, which are answered from the cache, and which thumbnail goes when the cache
 * is full. A test writes a tone, wraps its file in a performance revision and loads it. The
 * loading helper returns only when the thumbnail is complete and its key is stored, or when its
 * wait has failed, so counters and key order can be compared straight afterwards. Cache and folder
 * belong to the fixture object, so the tests share neither.
 */
#include "UiTestHelpers.h"

#include "base/SampleStateIO.h"
#include "support/AudioFileTestHelpers.h"
#include "ui/song/SongThumbnailCache.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{

constexpr double rate = 48000.0;

struct ThumbnailCacheFixture : public ::testing::Test
{
    // The random part of the name keeps runs apart: the destructor deletes the whole folder, which
    // must not hold another run's files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kalvo-thumbnails-" + juce::Uuid().toString());
    SongThumbnailCache cache;

    ThumbnailCacheFixture() { folder.createDirectory(); }
    ~ThumbnailCacheFixture() override { folder.deleteRecursively(); }

    /** A file of `seconds` of a sine at `level`. */
    juce::File writeTone (const juce::String& name, float level, double seconds = 0.5)
    {
        // The same name gives the same path, so a second call replaces the earlier tone.
        const auto file = folder.getChildFile (name + ".wav");
        // At 0.05 radians a sample one period takes about 126 samples. Even a 0.1 second tone
        // (4800 samples) therefore holds many full periods, and its peak comes out at `level`.
        const auto buffer = test::makeBuffer (1, (int) (seconds * rate),
                                              [level] (int, int i) { return level * std::sin ((float) i * 0.05f); });
        EXPECT_TRUE (test::writeWavFile (file, buffer, rate));
        return file;
    }

    // Without a hash the property is left out altogether, not set to an empty string.
    static song::PerformanceRevision revisionOf (const juce::File& file, const juce::String& hash = {})
    {
        song::PerformanceRevision revision;
        revision.audioFile = file;
        if (hash.isNotEmpty())
            revision.audioReference.setProperty (SampleStateIO::sampleHash, hash, nullptr);
        return revision;
    }

    bool isStored (juce::int64 key) const
    {
        const auto keys = cache.getStoredKeys();
        return std::find (keys.begin(), keys.end(), key) != keys.end();
    }

    /** A thumbnail of the file, once it is loaded and (after a read) stored. */
    std::unique_ptr<juce::AudioThumbnail> load (const song::PerformanceRevision& revision)
    {
        auto thumbnail = cache.createThumbnail (revision, nullptr);
        if (thumbnail != nullptr)
        {
            const auto key = thumbnail->getHashCode();
            // Both conditions are needed: the tests look at the stored keys right after this call,
            // and a complete thumbnail alone does not show that its key is stored yet.
            EXPECT_TRUE (test::pumpUntil ([&] { return thumbnail->isFullyLoaded() && isStored (key); }));
        }
        return thumbnail;
    }
};

// The steps share one cache and depend on their order: "a again" is a hit only because the step
// before it read the same file.
TEST_F (ThumbnailCacheFixture, ThumbnailsAreReadOnceAndReadAgainWhenTheFileChanges)
{
    const auto a = writeTone ("a", 0.5f);
    const auto b = writeTone ("b", 0.25f);
    const auto garbage = folder.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("not audio at all"));

    enum class Outcome
    {
        read,
        fromCache,
        none
    };
    struct Step
    {
        const char* what;
        // A function, so that a step changes the files when its turn comes. Evaluated with the
        // table, the louder tone would replace "a" before the first look at it.
        std::function<song::PerformanceRevision()> revision;
        Outcome outcome;
        float peak; // of what the thumbnail shows
    };
    const Step steps[] = {
        { "first look at a", [&] { return revisionOf (a); }, Outcome::read, 0.5f },
        { "a again, another revision", [&] { return revisionOf (a); }, Outcome::fromCache, 0.5f },
        { "b", [&] { return revisionOf (b); }, Outcome::read, 0.25f },
        { "a under a sample hash", [&] { return revisionOf (a, "abc123"); }, Outcome::read, 0.5f },
        { "the same hash at another path of the same audio",
          [&]
          {
              const auto copy = folder.getChildFile ("copy.wav");
              EXPECT_TRUE (a.copyFileTo (copy));
              // With the time copied too, only the path differs from the step before.
              EXPECT_TRUE (copy.setLastModificationTime (a.getLastModificationTime()));
              return revisionOf (copy, "abc123");
          },
          Outcome::fromCache, 0.5f },
        { "a replaced on disk by a louder, longer tone",
          [&]
          {
              // 36000 samples instead of 24000: the file's size changes along with its content.
              writeTone ("a", 0.9f, 0.75);
              return revisionOf (a);
          },
          Outcome::read, 0.9f },
        { "a missing file", [&] { return revisionOf (folder.getChildFile ("gone.wav")); }, Outcome::none, 0.0f },
        { "no file", [&] { return revisionOf ({}); }, Outcome::none, 0.0f },
        { "a file that is not audio", [&] { return revisionOf (garbage); }, Outcome::none, 0.0f },
    };

    for (const auto& step : steps)
    {
        // Taken before the load, so the differences below count this step's request alone.
        const auto hits = cache.getHits(), misses = cache.getMisses();
        const auto thumbnail = load (step.revision());
        if (step.outcome == Outcome::none)
        {
            EXPECT_EQ (thumbnail, nullptr) << step.what;
            continue;
        }
        ASSERT_NE (thumbnail, nullptr) << step.what;
        EXPECT_EQ (cache.getHits() - hits, step.outcome == Outcome::fromCache ? 1 : 0) << step.what;
        EXPECT_EQ (cache.getMisses() - misses, step.outcome == Outcome::read ? 1 : 0) << step.what;
        EXPECT_TRUE (thumbnail->isFullyLoaded()) << step.what;
        // The tolerance leaves room for the rounded levels a thumbnail keeps, yet still tells
        // 0.25, 0.5 and 0.9 apart.
        EXPECT_NEAR (thumbnail->getApproximatePeak(), step.peak, 0.02f) << step.what;
        EXPECT_EQ (cache.getStoredKeys().front(), thumbnail->getHashCode()) << step.what << ": the latest used";
    }
}

TEST_F (ThumbnailCacheFixture, TheLeastRecentlyUsedThumbnailGoesWhenTheCacheIsFull)
{
    std::vector<juce::int64> keys;
    // One more tone than the cache holds, so exactly one has to go.
    for (int i = 0; i < SongThumbnailCache::maxThumbnails + 1; ++i)
    {
        const auto file = writeTone ("tone" + juce::String (i), 0.5f, 0.1);
        // The key is taken after the file is written, since a changed file is looked up as a new
        // one.
        keys.push_back (SongThumbnailCache::keyFor (file, {}));
        ASSERT_NE (load (revisionOf (file)), nullptr) << i;
    }

    // The first one read went; the rest are kept newest first.
    auto stored = cache.getStoredKeys();
    ASSERT_EQ (stored.size(), (size_t) SongThumbnailCache::maxThumbnails);
    EXPECT_FALSE (isStored (keys[0]));
    EXPECT_EQ (stored.front(), keys.back());
    EXPECT_EQ (stored.back(), keys[1]);

    // Using the oldest keeps it: the next new one pushes out the one after it instead.
    const auto hits = cache.getHits();
    // This hit moves keys[1] from the back to the front, which leaves keys[2] as the oldest when
    // the next tone is read.
    ASSERT_NE (load (revisionOf (folder.getChildFile ("tone1.wav"))), nullptr);
    EXPECT_EQ (cache.getHits(), hits + 1);
    ASSERT_NE (load (revisionOf (writeTone ("another", 0.5f, 0.1))), nullptr);
    EXPECT_TRUE (isStored (keys[1]));
    EXPECT_FALSE (isStored (keys[2]));
    EXPECT_TRUE (isStored (keys[3]));
    EXPECT_EQ (cache.getStoredKeys().size(), (size_t) SongThumbnailCache::maxThumbnails);
}

} // namespace
