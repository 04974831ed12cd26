/*
 * Pins down what the parser builds or reports for given texts, and which tokens the lexer cuts
 * them into. Valid texts are compared as strings made by printTree(); failing ones by message and
 * character position, with no tree returned. Further tests look at details the printed form leaves
 * out, such as source ranges, shared nodes and the split between count and amount. Nesting is
 * tested on both sides of the depth limit.
 */
#include "composition/mininotation/Lexer.h"
#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/Parser.h"
#include "mininotation/MiniNotationTestSupport.h"

#include <gtest/gtest.h>

namespace kalvo::mininotation
{
namespace
{

using test::printTree;

// One text with the tree expected for it, written in the notation of printTree(). Numbers there
// are MIDI pitches: c4 is 72 and c-2 is 0, and a note without an octave is taken as octave 3, so c
// is 60.
struct ValidCase
{
    const char* text;
    const char* tree;
};

// Covers the forgiving side of the parser too: out-of-range factors are clamped (c*0 to 1, c*65 to
// 64), missing arguments get defaults ("fast c" means 2, "every 0" means 4), and unknown letters
// become silence. A stray closing bracket at the top level ends the pattern, so "c ] d" is just
// n60, while a stray ")" inside a group is skipped.
TEST (MiniNotationParser, ValidTextsBuildTheirTrees)
{
    // Spaces change the meaning in several rows. "c !3" repeats c three times, but "c! 3" is c
    // twice followed by the number 3. A bar without spaces chooses between single steps, as in
    // "c4|e4|g4 c4|e4|g4", whereas "a b | c d" chooses between whole sequences.
    const ValidCase cases[] = {
        { "", "~" },
        { " \t\n ", "~" },
        { "c d e", "seq(n60 n62 n64)" },
        { "c4 a4 cb3 c-1 c-2 d#4 eb3 C4 bb", "seq(n72 n81 n59 n12 n0 n75 n63 n72 n70)" },
        { "0 1 2 3 4 5 6 7", "seq(n0 n1 n2 n3 n4 n5 n6 n7)" },
        { "200 2.5", "seq(n127=200 n2=2.5)" },
        { "c4*3 e4*3 g4*3 c5*3", "seq(fast*3(n72) fast*3(n76) fast*3(n79) fast*3(n84))" },
        { "c*0 c*65 c*1.5 c/2 c/0.5", "seq(fast*1(n60) fast*64(n60) fast*1.5(n60) slow/2(n60) slow/0.5(n60))" },
        { "[c4 e4 g4 c5]/2", "slow/2([n72 n76 n79 n84])" },
        { "c4(3,8,2)", "euclid(3,8,2)(n72)" },
        { "c4(3,8) e", "seq(euclid(3,8,0)(n72) n64)" },
        { "c4(0,8) e", "seq(n72 n64)" },
        { "c(-3,8)", "euclid(-3,8,0)(n60)" },
        { "c(<3 5>,8)", "euclid(<n3 n5>,8,0)(n60)" },
        { "{c4 e4 g4}%4", "poly%4(seq(n72 n76 n79))" },
        { "{c4 e4 g4}", "[n72 n76 n79]" },
        { "{a b, c d e}", "poly%0(seq(n69 n71), seq(n60 n62 n64))" },
        { "{a b}%<2 3>", "poly%<n2 n3>(seq(n69 n71))" },
        { "c4|e4|g4 c4|e4|g4", "seq(choice(n72 | n76 | n79) choice(n72 | n76 | n79))" },
        { "c | e", "choice(n60 | n64)" },
        { "a b | c d", "choice(seq(n69 n71) | seq(n60 n62))" },
        { "a b, c", "stack(seq(n69 n71), n60)" },
        { "[a b, c]", "stack([n69 n71], n60)" },
        { "[a]", "[n69]" },
        { "[]", "~" },
        { "<a b>", "<n69 n71>" },
        { "<a>", "<n69>" },
        { "<>", "~" },
        { "<a, b>", "stack(<n69>, <n71>)" },
        { "<a | b c>", "choice(<n69> | <n71 n60>)" },
        { "a . b c . d", "seq([n69] [n71 n60] [n62])" },
        { "0..3 7", "seq(n0 n1 n2 n3 n7)" },
        { "3..0", "seq(n3 n2 n1 n0)" },
        { "c..e", "seq(n60 n61 n62 n63 n64)" },
        { "0.5..2.7", "seq(n0 n1 n2)" },
        { "xyz", "seq(~ ~ ~)" },
        { "hello", "seq(~ n64 ~ ~ ~)" },
        { "c ] d", "n60" },
        { "[c ) d]", "[n60 n62]" },
        { "~ c - e", "seq(~ n60 ~ n64)" },
        { "c:0.5 c:2 c~0.2 c~0 c:0.3~0.5", "seq(n60:0.5 n60:1 n60~0.2 n60~0.01 n60:0.3~0.5)" },
        { "c: e", "seq(n60 n64)" },
        { "c? e?0.3 g?2", "seq(maybe0.5(n60) maybe0.3(n64) maybe1(n67))" },
        { "c*2?", "maybe0.5(fast*2(n60))" },
        { "c@3 e", "seq(weight3(n60) n64)" },
        { "c@100 c@0", "seq(weight64(n60) weight0.1(n60))" },
        { "c _ _ e", "seq(weight3(n60) n64)" },
        { "_ c", "seq(~ n60)" },
        { "c! e", "seq(n60 n60 n64)" },
        { "c!3", "seq(n60 n60 n60)" },
        { "c !3", "seq(n60 n60 n60)" },
        { "c! 3", "seq(n60 n60 n3)" },
        { "c!0", "n60" },
        { "c*<2 3>", "fast*<n2 n3>(n60)" },
        { "c*<2 -1> -1", "seq(fast*<n2 n0=-1>(n60) ~ n1)" },
        { "c@[2]", "weight[n2](n60)" },
        { "sine saw square tri rand perlin", "seq(sine saw square tri rand perlin)" },
        { "note c", "n60" },
        { "rev \"c e\"", "rev(seq(n60 n64))" },
        { "rev c e", "seq(rev(n60) n64)" },
        { "rev [c e]*2", "fast*2(rev([n60 n64]))" },
        { "rev", "rev(~)" },
        { "fast 2 c", "fastfn2(n60)" },
        { "fast c", "fastfn2(n60)" },
        { "fast 0.5 c", "fastfn0.5(n60)" },
        { "slow 3 c", "slow/3(n60)" },
        { "off 0.25 c", "off0.25(n60)" },
        { "off c", "off0(n60)" },
        { "degrade 3", "degrade0.5(n3)" },
        { "degrade 0.2 c", "degrade0.2(n60)" },
        { "degradeBy 1 c", "degrade1(n60)" },
        { "degradeBy 0.3 c", "degrade0.3(n60)" },
        { "every 4 (rev) \"c e\"", "every4\"rev\"(seq(n60 n64), rev(seq(n60 n64)))" },
        { "every 0 rev c", "every4\"rev\"(n60, rev(n60))" },
        { "every 3 c", "every3\"\"(n60)" },
        { "every 2 fast 3 c", "every2\"fast 3\"(n60, fastfn3(n60))" },
        { "every 2 (sine) c", "every2\"sine\"(n60, n60)" },
        { "sometimesBy 0.3 (fast 2) c", "sometimes0.3\"fast 2\"(n60, fastfn2(n60))" },
        { "sometimesBy 0.5 degradeBy 0.25 c", "sometimes0.5\"degradeBy 0.25\"(n60, degrade0.25(n60))" },
        { "whenmod 8 4 (fast 2) c", "whenmod8,4\"fast 2\"(n60, fastfn2(n60))" },
        { "struct \"1 0 1\" \"c e g\"", "struct(seq(n1 n0 n1), seq(n60 n64 n67))" },
        { "struct [1 0] c", "struct([n1 n0], n60)" },
    };

    for (const auto& c : cases)
    {
        const auto result = parse (c.text);
        // Ends the whole test at the first text that fails, so the rows after it aren't checked in
        // that run.
        ASSERT_TRUE (result.succeeded()) << c.text << ": " << result.error << " at " << result.errorPosition;
        EXPECT_EQ (printTree (result.root), c.tree) << c.text;
        // A successful parse reports position -1, since 0 is a real position.
        EXPECT_EQ (result.errorPosition, -1) << c.text;
    }
}

// One failing text with its exact message and the zero-based index of the character it points at:
// in "c*x" the position 2 is the x.
struct ErrorCase
{
    const char* text;
    const char* error;
    int position;
};

// Takes the table by reference so that its length is deduced and the loop covers exactly its rows.
template <size_t n>
void expectErrors (const ErrorCase (&cases)[n])
{
    for (const auto& c : cases)
    {
        const auto result = parse (c.text);
        // An error leaves no partial tree behind.
        EXPECT_EQ (result.root, nullptr) << c.text;
        EXPECT_EQ (result.error, c.error) << c.text;
        EXPECT_EQ (result.errorPosition, c.position) << c.text;
    }
}

TEST (MiniNotationParser, EveryErrorTextIsReportedAtItsFirstPosition)
{
    // A missing closing bracket is reported where the bracket was opened, as in "c [a b" at 2. A
    // missing factor is reported where it should have stood, which for "c/" is the end of the
    // text, also 2. An overlong range points at its dots.
    const ErrorCase cases[] = {
        { "c <a b", "Missing closing >", 2 },
        { "c [a b", "Missing closing bracket", 2 },
        { "{a b", "Missing closing }", 0 },
        { "c {a | b}", "Use | inside [ ] or < > rather than { }", 2 },
        { "{a b}%x", "Expected number after %", 6 },
        { "{a b}%0.5", "Expected number after %", 6 },
        { "c*x", "Expected number after *", 2 },
        { "c*-1", "Expected number after *", 2 },
        { "c/", "Expected number after /", 2 },
        { "a |", "Expected a pattern after |", 2 },
        { "[a | ]", "Expected a pattern after |", 3 },
        { "rev \"c e", "Missing closing quote", 4 },
        { "! c", "! needs a step before it", 0 },
        { "[c, !2]", "! needs a step before it", 4 },
        { "~ .. 3", "A range needs a number before ..", 2 },
        { "[c] .. 3", "A range needs a number before ..", 4 },
        { "0 .. ]", "A range needs a number after ..", 5 },
        { "0..3*2", "A range needs a number after ..", 1 },
        { "0..128", "Range is too long (128 steps at most)", 1 },
        { "127..-1", "A range needs a number after ..", 5 },
        { "[c|]", "Unexpected token: ]", 3 },
        { "c|*", "Unexpected token: *", 2 },
        // Only the first error counts: the inner group is missing its "]" before the ">".
        { "<a [b", "Missing closing bracket", 3 },
        { "c*x [", "Expected number after *", 2 },
    };

    expectErrors (cases);
}

TEST (MiniNotationParser, ErrorsInsideQuotedPatternsPointIntoTheOuterText)
{
    // Positions inside quotes are shifted by where the quoted text begins. In the first row the
    // inner text starts at 5 and its open bracket is at 2 within it, which gives 7. For "c*" the
    // number is missing at the end of the inner text, so position 10 is the closing quote.
    const ErrorCase cases[] = {
        { "rev \"c [e\"", "Missing closing bracket", 7 },
        { "struct \"1 0\" \"c <e\"", "Missing closing >", 16 },
        { "every 2 rev \"a b |\"", "Expected a pattern after |", 17 },
        { "fast 2 \"c*\"", "Expected number after *", 10 },
        // The outer error comes first: an unterminated string reports at its quote.
        { "rev \"[c", "Missing closing quote", 4 },
    };

    expectErrors (cases);
}

TEST (MiniNotationParser, ARangeFrom0To127GivesAllKeysAndTheOneBeyondIsRefused)
{
    const auto full = parse ("0..127");
    ASSERT_TRUE (full.succeeded());
    // Both ends of a range are included, so 0..127 has 128 steps, exactly the limit, and 0..128
    // has one too many.
    ASSERT_EQ (full.root->children.size(), 128u);

    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (full.root->children[(size_t) i]->pitch, i);

    EXPECT_EQ (parse ("0..128").error, "Range is too long (128 steps at most)");
}

TEST (MiniNotationParser, FactorsKeepTheirCountAndAmount)
{
    struct Case
    {
        const char* text;
        int count;
        float amount;
    };
    // Amount stays 0 when count holds the factor exactly, as with 3. Otherwise count is the whole
    // part, at least 1, and amount the factor itself: 3.7 gives 3 and 3.7, 0.5 gives 1 and 0.5. A
    // factor too large for an int leaves count at its maximum, and only amount still carries the
    // size.
    const Case cases[] = {
        { "c*1.5", 1, 1.5f },      { "c*3.7", 3, 3.7f },
        { "c*3", 3, 0.0f },        { "slow 2.5 c", 2, 2.5f },
        { "slow 0.5 c", 1, 0.5f }, { "slow 33333333333334 c", std::numeric_limits<int>::max(), 3.3333333e13f }
    };

    for (const auto& c : cases)
    {
        const auto result = parse (c.text);
        ASSERT_TRUE (result.succeeded()) << c.text;
        EXPECT_EQ (result.root->count, c.count) << c.text;
        EXPECT_FLOAT_EQ (result.root->amount, c.amount) << c.text;
    }
}

TEST (MiniNotationParser, NodesCarryTheCharacterRangeOfTheirText)
{
    const auto result = parse ("c4 [e4 g4]*2:0.5");
    ASSERT_TRUE (result.succeeded());
    const auto& root = *result.root;
    ASSERT_EQ (root.children.size(), 2u);

    const auto& note = *root.children[0];
    EXPECT_EQ (note.sourceStart, 0);
    // The end is exclusive: "c4" occupies characters 0 and 1.
    EXPECT_EQ (note.sourceEnd, 2);

    const auto& fast = *root.children[1];
    EXPECT_EQ (fast.sourceStart, 3);
    EXPECT_EQ (fast.sourceEnd, 16); // the velocity moves the end
    const auto& group = *fast.children[0];
    EXPECT_EQ (group.sourceStart, 3);
    // The group's own range stops after its bracket; the "*2:0.5" behind it belongs to the fast
    // node.
    EXPECT_EQ (group.sourceEnd, 10);
    EXPECT_EQ (group.children[1]->sourceStart, 7);
    EXPECT_EQ (group.children[1]->sourceEnd, 9);

    // A quoted pattern's nodes point into the outer text.
    const auto quoted = parse ("rev \"c e\"");
    ASSERT_TRUE (quoted.succeeded());
    EXPECT_EQ (quoted.root->children[0]->children[1]->sourceStart, 7);
}

TEST (MiniNotationParser, RepeatsShareOneNode)
{
    const auto result = parse ("[c e]!3");
    ASSERT_TRUE (result.succeeded());
    ASSERT_EQ (result.root->children.size(), 3u);
    // Compares pointers, not contents: the repeated steps are the same node, so a change made
    // through one of them would appear in all three.
    EXPECT_EQ (result.root->children[0], result.root->children[2]);
}

TEST (MiniNotationParser, NestingBeyondTheLimitIsRefusedNotOverflowed)
{
    // Repeats the opening text, adds one note and repeats the closing text: "[" and "]" at depth 2
    // give "[[c]]".
    const auto nested = [] (const juce::String& open, const juce::String& close, int depth)
    { return juce::String::repeatedString (open, depth) + "c" + juce::String::repeatedString (close, depth); };

    EXPECT_TRUE (parse (nested ("[", "]", 40)).succeeded());
    EXPECT_TRUE (parse (nested ("rev ", "", 40)).succeeded());

    // Brackets aren't the only way to get deep. Each "?" or "*2" wraps the step before it in
    // another node, so a flat-looking chain builds a deep tree. A run of "note " is refused as
    // well, although "note c" adds no node. The row with open brackets only must report the depth,
    // not the missing brackets.
    const juce::String tooDeep[] = {
        nested ("[", "]", 100000),
        nested ("<", ">", 5000),
        nested ("{", "}", 5000),
        nested ("rev ", "", 5000),
        nested ("note ", "", 100000),
        nested ("[", "", 100000),
        "c" + juce::String::repeatedString ("?", 100000),
        "c" + juce::String::repeatedString ("*2", 1000),
        nested ("fast 2 [", "]", 5000),
        nested ("c*[", "]", 5000),
    };

    for (const auto& text : tooDeep)
    {
        const auto result = parse (text);
        EXPECT_EQ (result.root, nullptr) << text.substring (0, 20);
        EXPECT_EQ (result.error, Parser::tooDeepError) << text.substring (0, 20);
    }
}

TEST (MiniNotationLexer, TokensCarryTheirKindsAndSpacing)
{
    const auto text = Lexer::toText ("c4~0.5 ~ a|b .. . 12.5 \"x y\" fast%");
    Lexer lexer (text, 0);
    std::vector<Token> tokens;

    // The end token stops the loop and isn't stored, so the list holds only the 13 real tokens.
    for (auto t = lexer.next(); t.kind != Token::Kind::end; t = lexer.next())
        tokens.push_back (t);

    using K = Token::Kind;
    // A tilde directly after a note is attachedTilde, which introduces a gate, while the
    // free-standing one is read as other.
    const K expected[] = { K::note,   K::attachedTilde, K::decimal, K::other,  K::note,    K::bar,    K::note,
                           K::dotDot, K::dot,           K::decimal, K::string, K::keyword, K::percent };
    // Must hold before the loop, which uses the same index for both arrays.
    ASSERT_EQ (tokens.size(), std::size (expected));

    for (size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ (tokens[i].kind, expected[i]) << i;

    EXPECT_EQ (tokens[0].pitch, 72);
    EXPECT_FALSE (tokens[5].spaceBefore);
    EXPECT_FALSE (tokens[5].spaceAfter);
    EXPECT_EQ (tokens[9].value, 12.5f);
    EXPECT_EQ (tokens[10].text, "x y");
    // The range includes both quotes, 23 up to but not including 28, although the token's text is
    // only what stands between them.
    EXPECT_EQ (tokens[10].start, 23);
    EXPECT_EQ (tokens[10].end, 28);
    EXPECT_FALSE (tokens[12].spaceBefore);
    // The end of the text counts as a space after the token.
    EXPECT_TRUE (tokens[12].spaceAfter);
}

} // namespace
} // namespace kalvo::mininotation
