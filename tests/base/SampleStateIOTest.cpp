/*
 * Runs SampleStateIO and ContentAddressedFile on a private store whose files are found by a hash
 * of their content. Importing a file or storing bytes fills a StoredSampleRef with a hash and an
 * extension. Such a reference can be written into a node's ValueTree and later be turned back into
 * a named file in a scratch folder. The fixture points the store's environment variable at a
 * temporary folder, which keeps these tests out of the user's own store. Results are compared by
 * their bytes, since different samples may share a name and a size.
 */
#include "base/SampleStateIO.h"

#include "base/ContentAddressedFile.h"

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace kalvo
{
namespace
{

/** A private store and scratch folder for each test. */
struct SampleStoreTest : public ::testing::Test
{
    // Only root is made here; the store and scratch folders are left for the calls under test to
    // create.
    SampleStoreTest() { root.createDirectory(); }
    ~SampleStoreTest() override { root.deleteRecursively(); }

    // The name may carry a folder, as in "one/kick.WAV", so the parent is made first. Writing to
    // the same name again replaces the content.
    juce::File writeSource (const juce::String& name, const juce::String& content)
    {
        auto file = root.getChildFile ("sources").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // The order of these members matters: store and scratch are built from root, and storeVariable
    // reads the path of store.
    juce::File root = juce::File::createTempFile ("kalvo_sample_store");
    juce::File store = root.getChildFile ("store");
    juce::File scratch = root.getChildFile ("scratch");
    test::ScopedEnvironmentVariable storeVariable { SampleStateIO::storeFolderVariable, store.getFullPathName() };
};

TEST_F (SampleStoreTest, IdenticalFilesShareOneStoredCopy)
{
    StoredSampleRef a, b;
    ASSERT_TRUE (SampleStateIO::importSampleFile (writeSource ("one/kick.WAV", "same bytes"), a));
    ASSERT_TRUE (SampleStateIO::importSampleFile (writeSource ("two/other.wav", "same bytes"), b));

    EXPECT_EQ (a.hash, b.hash);
    EXPECT_EQ (a.hash.length(), 64);
    EXPECT_EQ (a.extension, ".wav"); // upper case stored in lower case
    // The sources differ in folder, name and the case of the extension, and still end up as one
    // file.
    EXPECT_EQ (store.findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (SampleStateIO::storedSampleFile (a).loadFileAsString(), "same bytes");
}

TEST_F (SampleStoreTest, StoringBytes)
{
    StoredSampleRef ref;
    // Zero bytes are refused whether or not the pointer is null.
    EXPECT_FALSE (SampleStateIO::storeSampleBytes (nullptr, 0, ".wav", ref));
    EXPECT_FALSE (SampleStateIO::storeSampleBytes ("x", 0, ".wav", ref));

    // The missing extension becomes .wav, so the later call that passes ".wav" meets the same
    // stored file.
    ASSERT_TRUE (SampleStateIO::storeSampleBytes ("abc", 3, "", ref));
    EXPECT_EQ (ref.extension, ".wav");
    const auto stored = SampleStateIO::storedSampleFile (ref);
    // Set back, so that a rewrite would show however soon it came.
    const auto written = stored.getLastModificationTime() - juce::RelativeTime::seconds (10);
    ASSERT_TRUE (stored.setLastModificationTime (written));

    StoredSampleRef again;
    ASSERT_TRUE (SampleStateIO::storeSampleBytes ("abc", 3, ".wav", again));
    EXPECT_EQ (again.hash, ref.hash);
    EXPECT_EQ (stored.getLastModificationTime(), written); // already there: nothing written
}

TEST_F (SampleStoreTest, AStoredCopyThatNoLongerHoldsItsContentIsWrittenAgain)
{
    struct Case
    {
        const char* name;
        // A std::function lets the plain lambda and the one that captures the counter and the
        // fixture share one loop.
        std::function<bool (StoredSampleRef&)> store;
    };

    // Raised by each import, so the two calls of that case read hat1.wav and then hat2.wav.
    int sources = 0;
    const Case cases[] = {
        { "stored bytes",
          [] (StoredSampleRef& ref) { return SampleStateIO::storeSampleBytes ("hat!", 4, ".wav", ref); } },
        { "an imported file",
          [&] (StoredSampleRef& ref)
          {
              // Another source file each time, so that the import does not remember it.
              return SampleStateIO::importSampleFile (writeSource ("hat" + juce::String (++sources) + ".wav", "hat!"),
                                                      ref);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoredSampleRef first, second;
        ASSERT_TRUE (c.store (first));
        const auto stored = SampleStateIO::storedSampleFile (first);
        // Both texts are four bytes long, so a look at the size alone would take the damaged file
        // for a good one; only its content gives it away.
        ASSERT_TRUE (stored.replaceWithText ("rot!")); // the same size

        ASSERT_TRUE (c.store (second));
        // The repair has to keep the hash, because references handed out earlier find the file by
        // it.
        EXPECT_EQ (second.hash, first.hash);
        EXPECT_EQ (stored.loadFileAsString(), "hat!");
    }
}

TEST_F (SampleStoreTest, AFileWithoutExtensionIsStoredAsWav)
{
    StoredSampleRef ref;
    // The source has no dot in its name, so the import must supply the extension itself.
    ASSERT_TRUE (SampleStateIO::importSampleFile (writeSource ("noext", "data"), ref));
    EXPECT_EQ (ref.extension, ".wav");
    EXPECT_TRUE (SampleStateIO::storedSampleFile (ref).getFileName().endsWith (".wav"));
}

TEST_F (SampleStoreTest, AChangedSourceIsStoredAgainAndTheOldCopyStays)
{
    const auto source = writeSource ("loop.wav", "first");
    StoredSampleRef first, second;
    ASSERT_TRUE (SampleStateIO::importSampleFile (source, first));

    // The path stays the same while the content grows from 5 to 11 bytes, so an import that went
    // by the path alone would return the old hash.
    source.replaceWithText ("second take");
    ASSERT_TRUE (SampleStateIO::importSampleFile (source, second));

    EXPECT_NE (first.hash, second.hash);
    // The first reference still names its own file, so storing the second must not remove it.
    EXPECT_TRUE (SampleStateIO::storedSampleFile (first).existsAsFile());
    EXPECT_EQ (SampleStateIO::storedSampleFile (second).loadFileAsString(), "second take");
}

TEST_F (SampleStoreTest, AReferenceIsWrittenIntoTheNodeStateAndTheLegacyTextDropped)
{
    juce::ValueTree state ("CompositionNode", { { SampleStateIO::embeddedAudio, "3.AAAA" } });
    // Two names are kept: the display name as passed in, and the file name taken from the source
    // with its extension.
    SampleStateIO::writeSampleReference (state, writeSource ("My Loop.aiff", "aiff bytes"), "My Loop");

    EXPECT_TRUE (SampleStateIO::isValidHash (state[SampleStateIO::sampleHash].toString()));
    EXPECT_EQ (state[SampleStateIO::sampleExt].toString(), ".aiff");
    EXPECT_EQ (state[SampleStateIO::embeddedAudioName].toString(), "My Loop");
    EXPECT_EQ (state[SampleStateIO::embeddedAudioFileName].toString(), "My Loop.aiff");
    EXPECT_FALSE (state.hasProperty (SampleStateIO::embeddedAudio));

    juce::ValueTree untouched ("CompositionNode", { { "x", 1 } });
    // A source that cannot be imported must leave the state exactly as it was, without a
    // half-written reference.
    SampleStateIO::writeSampleReference (untouched, root.getChildFile ("missing.wav"), "gone");
    EXPECT_TRUE (untouched.isEquivalentTo (juce::ValueTree ("CompositionNode", { { "x", 1 } })));
}

TEST_F (SampleStoreTest, MaterialisedCopiesAreNamedAndStayInTheirFolder)
{
    struct Case
    {
        const char* fileName;
        const char* displayName;
        const char* expected;
    };
    // A file name comes first, cut to what follows its last slash or backslash. Without one the
    // display name is used, with # and & turned into underscores and the extension added, so
    // "Snare #2 & friends" gives "Snare _2 _ friends.wav". With neither, the name is restored.wav.
    const Case cases[] = {
        { "kick.wav", "", "kick.wav" },
        { "../../../../tmp/evil.wav", "", "evil.wav" },
        { "..\\..\\Windows\\evil.wav", "", "evil.wav" },
        { "", "Snare #2 & friends", "Snare _2 _ friends.wav" },
        { "", "", "restored.wav" },
    };

    StoredSampleRef ref;
    ASSERT_TRUE (SampleStateIO::storeSampleBytes ("pcm", 3, ".wav", ref));

    for (const auto& c : cases)
    {
        juce::ValueTree state ("CompositionNode", { { SampleStateIO::sampleHash, ref.hash },
                                                    { SampleStateIO::embeddedAudioFileName, c.fileName },
                                                    { SampleStateIO::embeddedAudioName, c.displayName } });
        const auto file = SampleStateIO::materialiseSample (state, scratch);

        ASSERT_TRUE (file.existsAsFile()) << c.expected;
        EXPECT_EQ (file.getFileName(), c.expected);
        // The right file name could still lie in the wrong folder, so the place is checked
        // separately.
        EXPECT_TRUE (file.isAChildOf (scratch)) << file.getFullPathName();
        EXPECT_EQ (file.loadFileAsString(), "pcm");
    }
}

TEST_F (SampleStoreTest, AMaterialisedFileNeverStandsForOtherContent)
{
    // Two samples of one name and one size: the second must not be handed the first's audio.
    StoredSampleRef first, second;
    ASSERT_TRUE (SampleStateIO::storeSampleBytes ("AAAA", 4, ".wav", first));
    ASSERT_TRUE (SampleStateIO::storeSampleBytes ("BBBB", 4, ".wav", second));

    const auto a = SampleStateIO::materialiseReference (first, "hit.wav", scratch);
    const auto b = SampleStateIO::materialiseReference (second, "hit.wav", scratch);

    EXPECT_NE (a, b);
    EXPECT_EQ (a.loadFileAsString(), "AAAA"); // the first copy, possibly in use, is untouched
    EXPECT_EQ (b.loadFileAsString(), "BBBB");
    EXPECT_EQ (SampleStateIO::materialiseReference (first, "hit.wav", scratch), a); // reused

    // Bytes written as files (the drum sampler's own samples) follow the same rule.
    juce::MemoryBlock x ("XXXX", 4), y ("YYYY", 4);
    const auto cx = ContentAddressedFile::writeBytes (x, "tom.wav", scratch);
    const auto cy = ContentAddressedFile::writeBytes (y, "tom.wav", scratch);
    EXPECT_NE (cx, cy);
    EXPECT_EQ (cx.loadFileAsString(), "XXXX");
    EXPECT_EQ (cy.loadFileAsString(), "YYYY");
    // The later file keeps the requested name as well, so the two are not told apart by renaming
    // the second.
    EXPECT_EQ (cy.getFileName(), "tom.wav");
}

TEST_F (SampleStoreTest, LegacyEmbeddedAudioIsMovedIntoTheStore)
{
    juce::MemoryBlock bytes ("legacy audio", 12);
    juce::ValueTree state ("CompositionNode", { { SampleStateIO::sampleHash, juce::String::repeatedString ("0", 64) },
                                                { SampleStateIO::embeddedAudio, bytes.toBase64Encoding() },
                                                { SampleStateIO::embeddedAudioFileName, "C:\\old.take\\loop" } });

    // The stored file of the hash is gone; the legacy text brings it back.
    const auto file = SampleStateIO::materialiseSample (state, scratch);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), "legacy audio");
    // The last part of that name, loop, has no extension and gets .wav. Taking everything after
    // the last dot of the whole path would have picked up "take\loop".
    EXPECT_EQ (store.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 1); // the dot was in a folder name

    // With the embedded text removed and a hash under which nothing was stored, no source of audio
    // is left, and the result is an empty File.
    state.removeProperty (SampleStateIO::embeddedAudio, nullptr);
    state.setProperty (SampleStateIO::sampleHash, juce::String::repeatedString ("1", 64), nullptr);
    EXPECT_EQ (SampleStateIO::materialiseSample (state, scratch), juce::File());
}

TEST_F (SampleStoreTest, HashesAndExtensionsFromAFileCannotNameAnotherPath)
{
    // A path, a text that is too short and an empty one are not hashes, so no file is named at
    // all.
    for (const auto* hash : { "../../../../etc/passwd", "ABCDEF", "" })
        EXPECT_EQ (SampleStateIO::storedSampleFile ({ hash, ".wav" }), juce::File()) << hash;

    // Two characters repeated 32 times make the 64 of a well-formed hash, which leaves only the
    // extension to go wrong below.
    const auto hash = juce::String::repeatedString ("ab", 32);

    // A bad extension, unlike a bad hash, still gives a file, but directly inside the store: a
    // slash let through would put it under another parent.
    for (const auto* ext : { "/../../x", ".wav/..", "wav", ".toolongextension", ".w a" })
        EXPECT_EQ (SampleStateIO::storedSampleFile ({ hash, ext }).getParentDirectory(), store) << ext;

    EXPECT_EQ (SampleStateIO::normaliseExtension (".FLAC"), ".flac");
}

TEST_F (SampleStoreTest, AnEmptyStoreVariableUsesTheDefaultFolder)
{
    const test::ScopedEnvironmentVariable home ("HOME", root.getFullPathName()); // not the user's own folder
    const test::ScopedEnvironmentVariable empty (SampleStateIO::storeFolderVariable, "");
    const auto folder = SampleStateIO::getSampleStoreDirectory();
    EXPECT_EQ (folder.getFileName(), SampleStateIO::storeFolderName);
    // Holds only if the default folder is worked out from HOME at the time of the call.
    EXPECT_TRUE (folder.isAChildOf (root));
}

TEST_F (SampleStoreTest, OnlyRegularFilesOfAUsableSizeAreHashed)
{
    const auto sources = root.getChildFile ("sources");
    sources.createDirectory();
    const auto pipe = sources.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto endless = sources.getChildFile ("endless.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (endless, true));

    // Sparse: larger than any file that can decode, without taking the disk.
    const auto huge = sources.getChildFile ("huge.wav");
    {
        // The inner block closes the stream, so the file has its full size on disk before it is
        // imported.
        juce::FileOutputStream out (huge);
        // One byte written at this offset makes the file exactly one byte larger than the limit.
        ASSERT_TRUE (out.setPosition (SampleStateIO::maxImportBytes));
        out.writeByte (0);
    }

    // The list includes a folder, sources itself, next to the pipe, the link to a device and the
    // oversized file.
    for (const auto& file : { pipe, endless, sources, huge })
    {
        SCOPED_TRACE (file.getFileName());
        StoredSampleRef ref;
        EXPECT_FALSE (SampleStateIO::importSampleFile (file, ref));
        // The hash stays empty, so a caller cannot mistake the reference for a stored sample.
        EXPECT_TRUE (ref.hash.isEmpty());
    }

    // The search goes into subfolders too, so a partial file left anywhere in the store would
    // show.
    EXPECT_TRUE (store.findChildFiles (juce::File::findFiles, true).isEmpty());
}

} // namespace
} // namespace kalvo
