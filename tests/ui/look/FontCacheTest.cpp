/*
 * Checks how fonts are keyed, cached and matched to the embedded typefaces. A height and a weight
 * are packed into an integer key, a hash of that key picks a slot, and a slot holds one font at a
 * time. Heights that do not fit a key skip the cache, and their fonts are built on request. The
 * look-and-feel's font cache is shared state reached through a static call, so one test reads back
 * an entry that its own earlier requests put there.
 */
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <gtest/gtest.h>

using namespace kalvo;

// The low 16 bits hold the height in quarter pixels and the weight starts at bit 16, so 13.25 with
// weight 4 gives 53 | 4 << 16. The largest height that fits is 16383.75, which is 65535 quarters;
// 16384 would spill into the weight bits. 12.1 is 48.4 quarters and gets no key, since rounding
// would return a font of another size.
TEST (FontCache, KeysHoldQuarterPixelsAndTheWeight)
{
    struct Case
    {
        float size;
        int weight;
        // Empty when the height cannot be stored exactly.
        std::optional<int> key;
    };

    const Case cases[] = {
        { 12.0f, 2, 48 | 2 << 16 },
        { 13.25f, 4, 53 | 4 << 16 },
        { 0.0f, 0, 0 },
        { 16383.75f, 1, 65535 | 1 << 16 },
        { 14.0f, FontCache::iconWeight, 56 | 100 << 16 },
        { 12.1f, 2, std::nullopt },
        { 16384.0f, 1, std::nullopt },
        { -1.0f, 1, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FontCache::makeKey (c.size, c.weight), c.key) << c.size << " weight " << c.weight;
}

// Pins the multiplicative hash. The shift by 25 keeps the top 7 of 32 bits, so slots run from 0 to
// 127; the key used here lands in slot 78.
TEST (FontCache, SlotsComeFromTheGoldenRatioHash)
{
    const auto key = 48 | 2 << 16;
    // The multiplication is done unsigned because it is meant to wrap, and signed overflow would
    // be undefined.
    EXPECT_EQ (FontCache::slotIndex (key), (int) (((juce::uint32) key * 0x9E3779B1u) >> 25));

    for (int k = 0; k < 5000; k += 37)
    {
        const auto slot = FontCache::slotIndex (k);
        EXPECT_GE (slot, 0);
        EXPECT_LT (slot, FontCache::numSlots);
    }
}

// A slot has room for one entry, so a store replaces whatever was there. A lookup must compare the
// whole key and not just the slot, or it would hand out the font of the other key.
TEST (FontCache, KeysSharingASlotEvictEachOther)
{
    FontCache cache;
    const auto first = *FontCache::makeKey (12.0f, 1);
    auto second = -1;

    // Searches the heights of weight 1 for a different key with the same slot, so the test does
    // not depend on a hard-coded collision. -1 means none has been found yet.
    for (int q = 0; q < 65536 && second < 0; ++q)
        if (const auto k = q | 1 << 16; k != first && FontCache::slotIndex (k) == FontCache::slotIndex (first))
            second = k;

    ASSERT_GE (second, 0);

    cache.store (first, juce::Font (12.0f));
    juce::Font font;
    // Proves that the first font was stored, so the miss further down can only come from the
    // second store.
    EXPECT_TRUE (cache.lookup (first, font));

    cache.store (second, juce::Font (20.0f));
    EXPECT_FALSE (cache.lookup (first, font));
    ASSERT_TRUE (cache.lookup (second, font));
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
}

// Every weight index must load the same family, and the icon face is reached through its own
// weight value.
TEST (KalvoFonts, EmbeddedInterAndIconFacesLoad)
{
    for (int weight = 0; weight < KalvoLookAndFeel::numWeights; ++weight)
    {
        auto face = KalvoLookAndFeel::getEmbeddedTypeface (weight);
        ASSERT_NE (face, nullptr) << weight;
        EXPECT_EQ (face->getName(), "Inter");
    }

    auto icons = KalvoLookAndFeel::getEmbeddedTypeface (FontCache::iconWeight);
    ASSERT_NE (icons, nullptr);
    EXPECT_EQ (icons->getName(), "Material Icons");

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    icons->getGlyphPositions (juce::String::charToString ((juce::juce_wchar) 0xEB3B), glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    // Glyph 0 is the font's placeholder for a missing character, so only an index above 0 shows
    // that the face really has this one.
    EXPECT_GT (glyphs[0], 0) << "the frozen glyph is in the icon face";
}

// Equal requests share one typeface object, which is why pointers are compared and not just names.
TEST (KalvoFonts, UiFontsComeFromTheEmbeddedFaceAndTheCache)
{
    const auto a = KalvoLookAndFeel::getUiFont (12.0f, 2);
    const auto b = KalvoLookAndFeel::getUiFont (12.0f, 2);
    EXPECT_EQ (a.getTypefacePtr(), KalvoLookAndFeel::getEmbeddedTypeface (2));
    EXPECT_EQ (a.getTypefacePtr(), b.getTypefacePtr());
    EXPECT_FLOAT_EQ (b.getHeight(), 12.0f);

    juce::Font cached;
    // This is the key for height 12 and weight 2 (12 * 4 = 48), written out by hand so that the
    // lookup does not lean on makeKey.
    EXPECT_TRUE (KalvoLookAndFeel::getFontCache().lookup (48 | 2 << 16, cached));

    // A height without a key still has to keep its exact size and the embedded face.
    const auto odd = KalvoLookAndFeel::getUiFont (12.1f, 2);
    EXPECT_FLOAT_EQ (odd.getHeight(), 12.1f);
    EXPECT_EQ (odd.getTypefacePtr(), KalvoLookAndFeel::getEmbeddedTypeface (2));
}

// Weight 7 has no embedded face, so the request falls back to JUCE's default sans-serif family.
TEST (KalvoFonts, AnUnknownWeightGivesTheDefaultFamily)
{
    const auto font = KalvoLookAndFeel::getUiFont (11.0f, 7);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (font.getTypefaceStyle(), "Regular");
}

// Style names are matched by the words in them, regardless of case: "Extra BOLD" and "SemiBold"
// both give weight 4. Names without a known word, such as "Italic", get the same weight 1 as
// "Medium".
TEST (KalvoFonts, JuceFontRequestsResolveByStyle)
{
    KalvoLookAndFeel lookAndFeel;
    const std::pair<const char*, int> cases[] = {
        { "Medium", 1 }, { "Light", 0 }, { "Extra BOLD", 4 }, { "SemiBold", 4 }, { "Regular", 1 }, { "Italic", 1 },
    };

    for (const auto& [style, weight] : cases)
    {
        const juce::Font font (juce::Font::getDefaultSansSerifFontName(), style, 12.0f);
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (font), KalvoLookAndFeel::getEmbeddedTypeface (weight)) << style;
    }
}

// Callers must not be able to tell a cached font from a built one: two requests for the same
// height and style compare equal, also for 11.1 and 16384, which have no key.
TEST (CachedFonts, QuarterPixelHeightsComeFromTheCacheAndOthersAreBuilt)
{
    struct Case
    {
        float height;
        int style;
    };

    const Case cases[] = { { 11.0f, juce::Font::plain },
                           { 11.25f, juce::Font::plain },
                           { 11.5f, juce::Font::plain },
                           { 11.0f, juce::Font::bold },
                           { 11.1f, juce::Font::plain },
                           { 16384.0f, juce::Font::plain },
                           { 12.0f, juce::Font::italic | juce::Font::bold } };

    for (const auto& c : cases)
    {
        const auto first = getCachedFont (c.height, c.style);
        const auto again = getCachedFont (c.height, c.style);
        EXPECT_FLOAT_EQ (first.getHeight(), std::min (c.height, 10000.0f)); // JUCE's own limit
        EXPECT_EQ (first.getStyleFlags(), c.style);
        EXPECT_EQ (first.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (first, again) << c.height;
    }

    // Keys of the style flags beside the height: plain and bold never meet in one slot entry.
    EXPECT_NE (FontCache::makeKey (11.0f, juce::Font::plain), FontCache::makeKey (11.0f, juce::Font::bold));
    // Neighbouring quarter pixels get separate keys: 11.0 is 44 quarters and 11.25 is 45.
    EXPECT_NE (FontCache::makeKey (11.0f, 0), FontCache::makeKey (11.25f, 0));
    EXPECT_FALSE (FontCache::makeKey (11.1f, 0).has_value());
    EXPECT_FALSE (FontCache::makeKey (16384.0f, 0).has_value());
}
