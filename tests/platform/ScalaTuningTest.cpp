/*
 * Checks the path from Scala text to playable frequencies: a scale and a keyboard mapping are
 * parsed separately, TuningTable::build combines them, and the table is then queried by key. Good
 * input is table-driven, with expected values computed from ratios or powers of two. Bad input
 * must return false and leave a message that names the problem. File loading is tested apart from
 * parsing, because it also has to settle the text encoding.
 */
#include "platform/TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kalvo
{
namespace
{

// Key 60 in equal temperament with key 69 at 440 Hz, that is 440 * 2^(-9/12).
constexpr double middleC = 261.625565300598634;
constexpr double toleranceHz = 1.0e-6;

// Mixes the spellings the parser has to take: comment lines, leading spaces, a cents value ending
// in a bare dot, and a ratio as the last value.
const char* const twelveTone = "! 12tet.scl\n"
                               "!\n"
                               "Twelve-tone equal temperament\n"
                               " 12\n"
                               "!\n"
                               " 100.0\n 200.\n 300.0\n 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n"
                               " 1100.0\n 2/1\n";

// The closing "2" has no dot, so it is read as the ratio 2/1 and not as 2 cents. The last value is
// the interval at which the scale repeats, so seven keys span an octave.
const char* const justMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2\n";

juce::String nineteenEdo()
{
    // Ten decimals keep the rounding of each step, such as 63.1578947368 cents, far below the
    // tolerance in Hz. They also give each value the dot that marks it as cents.
    juce::String text ("19-EDO\n19\n");

    for (int k = 1; k <= 19; ++k)
        text << juce::String (k * 1200.0 / 19.0, 10) << "\n";

    return text;
}

// Text after a value, or after the note count, has to be ignored, and comment lines must not count
// towards the four notes.
const char* const mixedWithComments = "! a comment before the description\n"
                                      "Mixed ratios and cents\n"
                                      "! comments may sit between the values\n"
                                      "4 notes\n"
                                      "5/4 major third\n"
                                      "! another one\n"
                                      "701.955 fifth, in cents\n"
                                      "   7/4   harmonic seventh\n"
                                      "2/1\n";

/** White keys only: the black keys of 12-TET play nothing. Key 69 is 440 Hz. */
const char* const whiteKeys = "! white.kbm\n12\n0\n127\n60\n69\n440.0\n12\n"
                              "0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

/** A map of eight keys with only the first three given: the rest are unmapped. */
const char* const shortMap = "8\n0\n127\n60\n60\n261.625565300598634\n0\n0\n1\n2\n";

struct TuningCase
{
    const char* name;
    juce::String scale;
    const char* mapping; // null: the standard mapping
    std::vector<std::pair<int, double>> expectedHz; // key, Hz; 0 Hz: unmapped
};

// Without a mapping file, consecutive keys take consecutive scale steps from key 60. In the
// seven-note just scale key 76 is 16 steps up, two octaves and two steps, so 4 * 5/4 times middle
// C. Key 59 is one step down: the seventh step, 15/8, an octave lower.
std::vector<TuningCase> tuningCases()
{
    // In the eight-key map, key 63 has index 3, past the three given entries, and is unmapped. Key
    // 68 starts the next repeat of the map; the octave degree of 0 there moves it by the scale's
    // own period, so it sounds at twice middle C.
    return {
        { "12-TET",
          twelveTone,
          nullptr,
          { { 69, 440.0 }, { 60, middleC }, { 81, 880.0 }, { 0, 440.0 / 64.0 * std::pow (2.0, 3.0 / 12.0) } } },
        { "just major",
          justMajor,
          nullptr,
          { { 60, middleC },
            { 61, middleC * 9.0 / 8.0 },
            { 64, middleC * 3.0 / 2.0 },
            { 67, middleC * 2.0 },
            { 59, middleC / 2.0 * 15.0 / 8.0 },
            { 74, middleC * 4.0 },
            { 76, middleC * 4.0 * 5.0 / 4.0 } } },
        { "19-EDO",
          nineteenEdo(),
          nullptr,
          { { 60, middleC },
            { 61, middleC * std::pow (2.0, 1.0 / 19.0) },
            { 79, middleC * 2.0 },
            { 41, middleC / 2.0 } } },
        { "ratios and cents",
          mixedWithComments,
          nullptr,
          { { 61, middleC * 5.0 / 4.0 },
            { 62, middleC * std::pow (2.0, 701.955 / 1200.0) },
            { 63, middleC * 7.0 / 4.0 },
            { 64, middleC * 2.0 },
            { 65, middleC * 2.0 * 5.0 / 4.0 } } },
        { "white keys",
          twelveTone,
          whiteKeys,
          { { 69, 440.0 },
            { 60, 440.0 * std::pow (2.0, -9.0 / 12.0) },
            { 61, 0.0 },
            { 70, 0.0 },
            { 72, 440.0 * std::pow (2.0, 3.0 / 12.0) },
            { 71, 440.0 * std::pow (2.0, 2.0 / 12.0) } } },
        { "short map",
          twelveTone,
          shortMap,
          { { 60, middleC },
            { 62, middleC * std::pow (2.0, 2.0 / 12.0) },
            { 63, 0.0 },
            { 67, 0.0 },
            { 68, middleC * 2.0 },
            { 69, middleC * 2.0 * std::pow (2.0, 1.0 / 12.0) } } },
    };
}

TEST (ScalaTuning, ScalesAndMappingsGiveTheirFrequencies)
{
    for (const auto& c : tuningCases())
    {
        ScalaScale scale;
        // Stays in use when the case has no mapping text, and is overwritten by the parse below
        // when it has.
        auto mapping = KeyboardMapping::standard();
        juce::String error;

        ASSERT_TRUE (ScalaScale::parse (c.scale, scale, error)) << c.name << ": " << error;

        if (c.mapping != nullptr)
        {
            ASSERT_TRUE (KeyboardMapping::parse (c.mapping, mapping, error)) << c.name << ": " << error;
        }

        TuningTable table;
        ASSERT_TRUE (TuningTable::build (scale, mapping, table, error)) << c.name << ": " << error;

        for (const auto& [key, hz] : c.expectedHz)
        {
            // An exact comparison is right here, since 0.0 is a marker written in the table of
            // cases and not a computed value.
            if (hz == 0.0)
            {
                EXPECT_FALSE (table.isMapped (key)) << c.name << " key " << key;
                EXPECT_LT (table.getScalePosition (key), 0) << c.name << " key " << key;
                // An unmapped key has no expected frequency, so only its mapped state and its
                // negative scale position are checked.
                continue;
            }

            EXPECT_TRUE (table.isMapped (key)) << c.name << " key " << key;
            EXPECT_NEAR (table.getFrequencyHz (key), hz, toleranceHz) << c.name << " key " << key;
        }
    }
}

TEST (ScalaTuning, TheInitialTableIsEqualTemperamentFromNoteZero)
{
    TuningTable table;
    EXPECT_NEAR (table.getFrequencyHz (69), 440.0, toleranceHz);
    EXPECT_NEAR (table.getFrequencyHz (0), TuningTable::midiNoteZeroHz, toleranceHz);
    // Octaves are counted from note zero, so the table's low end at key -256 lies 256 semitones
    // below it, about -21.33 octaves.
    EXPECT_DOUBLE_EQ (table.getOctaves (-256), -256.0 / 12.0);
    EXPECT_DOUBLE_EQ (table.getOctaves (9999), table.getOctaves (255)); // lookups clamp into the table
    EXPECT_TRUE (table.name.isEmpty());
    EXPECT_EQ (table.getScalePosition (61), 1);
}

TEST (ScalaTuning, KeysOutsideTheRetuningRangeKeepEqualTemperament)
{
    ScalaScale scale;
    KeyboardMapping mapping;
    TuningTable table;
    juce::String error;
    ASSERT_TRUE (ScalaScale::parse (justMajor, scale, error));
    // A map size of 0 means no entries: keys follow the scale step by step. Only keys 48 to 72 are
    // retuned.
    ASSERT_TRUE (KeyboardMapping::parse ("0\n48\n72\n60\n60\n261.625565300598634\n0\n", mapping, error));
    ASSERT_TRUE (TuningTable::build (scale, mapping, table, error));

    EXPECT_NEAR (table.getFrequencyHz (61), middleC * 9.0 / 8.0, toleranceHz);
    // Key 81 is above the range and stays at 880 Hz. Had the scale reached it, 21 steps of seven
    // notes would make it three octaves above middle C, about 2093 Hz.
    EXPECT_NEAR (table.getFrequencyHz (81), 880.0, toleranceHz);
    EXPECT_NEAR (table.getFrequencyHz (40), 440.0 * std::pow (2.0, -29.0 / 12.0), toleranceHz);
}

// Each text breaks one rule of its format. The error is matched by a part of its wording, so the
// rest of a message may change freely, but the line numbers and quoted values in these parts may
// not.
TEST (ScalaTuning, MalformedFilesGiveAClearError)
{
    struct Case
    {
        const char* text;
        bool isScale;
        const char* errorPart;
    };

    const Case cases[] = {
        { "", true, "no description" },
        { "name only\n", true, "no number of notes" },
        { "bad count\nseven\n", true, "Line 2: the number of notes" },
        { "zero\n0\n", true, "Line 2: the number of notes" },
        { "too few\n3\n9/8\n5/4\n", true, "lists 3 notes but gives 2" },
        { "division\n1\n3/0\n", true, "Line 3: '3/0' is neither" },
        { "negative\n1\n-3/2\n", true, "Line 3: '-3/2' is neither" },
        { "word\n2\n9/8\nfifth\n", true, "Line 4: 'fifth' is neither" },
        { "two dots\n1\n1.2.3\n", true, "Line 3" },
        { "huge\n1\n99999999.0\n", true, "out of range" },
        { "6\n0\n127\n60\n60\n440\n", false, "6 of its 7 header values" },
        { "12\n0\n127\n60\n69\n0\n12\n", false, "Line 6: the reference frequency" },
        { "12\n0\n200\n60\n69\n440\n12\n", false, "Line 3: the last key must be 0 to 127" },
        { "2\n0\n127\n60\n60\n440\n0\n0\ny\n", false, "Line 9: a map entry must be a scale degree or x" },
        { "-1\n0\n127\n60\n60\n440\n0\n", false, "Line 1: the map size" },
    };

    for (const auto& c : cases)
    {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check below.
        juce::String error;

        if (c.isScale)
        {
            ScalaScale scale;
            EXPECT_FALSE (ScalaScale::parse (c.text, scale, error)) << c.text;
        }
        else
        {
            KeyboardMapping mapping;
            EXPECT_FALSE (KeyboardMapping::parse (c.text, mapping, error)) << c.text;
        }

        EXPECT_TRUE (error.contains (c.errorPart)) << "'" << error << "' for: " << c.text;
    }
}

TEST (ScalaTuning, FilesAreReadAsUtf8OrElseLatin1)
{
    const auto folder = juce::File::createTempFile ("kalvo_scala");
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        // The letter e after an escaped byte is written as \x65, because a plain e is a hex digit
        // and would be taken into the escape before it.
        std::string bytes;
        const char* description;
    } cases[] = {
        { "Pythagor\xc3\xa9\x65n\n1\n2/1\n", "Pythagor\u00e9\x65n" }, // UTF-8
        { "Pythagor\xe9\x65n\n1\n2/1\n", "Pythagor\u00e9\x65n" }, // Latin-1, as older files are
        { "Overlong \xc0\x80!\n1\n2/1\n", "Overlong \u00c0\u0080!" }, // not UTF-8: each byte a character
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("scale.scl");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        ScalaScale scale;
        juce::String error;
        ASSERT_TRUE (ScalaScale::load (file, scale, error)) << error;
        // The expected text is UTF-8, so it is decoded explicitly; juce::String's plain char
        // constructor is meant for ASCII.
        EXPECT_EQ (scale.description, juce::String (juce::CharPointer_UTF8 (c.description)));
        EXPECT_EQ (scale.getNumNotes(), 1);
    }

    ScalaScale scale;
    juce::String error;
    // Reading fails before there is any text to parse, so the message speaks of the file and not
    // of a line.
    EXPECT_FALSE (ScalaScale::load (folder.getChildFile ("missing.scl"), scale, error));
    EXPECT_TRUE (error.startsWith ("Cannot read")) << error;
    folder.deleteRecursively();
}

TEST (ScalaTuning, AnUnmappedReferenceKeyIsRefused)
{
    ScalaScale scale;
    KeyboardMapping mapping;
    TuningTable table;
    juce::String error;
    ASSERT_TRUE (ScalaScale::parse (twelveTone, scale, error));
    // Key 61 has index 1 from middle key 60, and that entry is x. The mapping is valid as text, so
    // parsing accepts it; build refuses it, because 440 Hz would be tied to a key without a scale
    // degree.
    ASSERT_TRUE (KeyboardMapping::parse ("12\n0\n127\n60\n61\n440\n12\n0\nx\n", mapping, error));
    EXPECT_FALSE (TuningTable::build (scale, mapping, table, error));
    EXPECT_TRUE (error.contains ("reference key 61")) << error;
}

} // namespace
} // namespace kalvo
