#pragma once

#include "composition/mininotation/Lexer.h"
#include "composition/mininotation/ParseResult.h"

namespace kalvo::mininotation
{

/** The recursive-descent parser of the mini-notation, for one text.

    From the loosest binding to the tightest: layers (","), alternatives ("|"
    with white space beside it), dot groups ("."), steps with "!", "_" and "..",
    tight choice ("|" with no white space on either side) and atoms with their
    postfix operators. Only the first error is kept; after it the loops stop and
    the result carries no root. Errors never throw.

    Nesting (brackets, function calls, postfix wrappers) is limited to
    maxNestingDepth levels, so neither the parser nor a query of its tree can
    run out of stack; deeper texts get tooDeepError.
*/
class Parser
{
public:
    static constexpr int maxNestingDepth = 64;
    static const char* const tooDeepError;

    /** A parser over the text whose positions start at baseOffset: 0 for a
        top-level text, the outer index of a quoted string's first character for
        its content. nestingDepth is the depth the text is nested at. */
    Parser (const juce::String& text, int baseOffset, int nestingDepth = 0);

    /** Runs the top-level rule once. */
    ParseResult parse();

private:
    using MutablePtr = PatternNode::MutablePtr;
    using Steps = std::vector<PatternNode::MutablePtr>; // nodes still being built
    using Alternatives = std::vector<Steps>;
    using Layers = std::vector<Alternatives>;

    enum class Build
    {
        sequence, // top level: several steps become a Sequence
        group // inside brackets: a Group
    };

    MutablePtr parseRoot();
    Layers parseLayerList (Token::Kind terminator);
    Steps parseDottedSequence (Token::Kind terminator);
    Steps parseStepList (Token::Kind terminator);
    void parseRepeat (Steps& steps);
    void parseElongation (Steps& steps);
    void parseRange (Steps& steps);
    MutablePtr parseTightChoice();
    MutablePtr parseAtom();
    MutablePtr parsePostfix (MutablePtr node, int start);
    bool parseEuclid (MutablePtr& node, int start);
    MutablePtr parseBracketGroup();
    MutablePtr parseAlternation();
    MutablePtr parsePolymeter();
    MutablePtr parseFunctionCall();
    MutablePtr parseFunctionArgument();
    MutablePtr parseArgumentPattern();
    MutablePtr parseNestedPattern();
    juce::String parseTransformSpec();

    static PatternNode::List toList (const Steps& steps);
    MutablePtr buildLayers (const Layers& layers, Build build, int start);
    MutablePtr buildSteps (const Steps& steps, Build build, int start);

    /** Gives a new node its span (when unset) and checks its depth. */
    MutablePtr adopt (MutablePtr node, int start);
    void advance();
    void recordError (const juce::String& message, int position);
    bool hasError() const noexcept { return errorPosition >= 0; }
    bool startsStep (const Token& token) const noexcept;

    class NestingScope;

    Lexer::Text text;
    Lexer lexer;
    Token current, lookahead;
    int previousEnd = 0;
    int argumentDepth = 0;
    int nesting = 0;
    juce::String error;
    int errorPosition = -1;

    JUCE_DECLARE_NON_COPYABLE (Parser)
};

} // namespace kalvo::mininotation
