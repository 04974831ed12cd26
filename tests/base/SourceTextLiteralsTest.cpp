#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{

/** A narrow string literal holding a byte above 0x7f, raw or escaped, where it stands. */
struct NonAsciiLiteral
{
    int line;
    std::string text;
};

/** Where the escape at text[i] (just past the backslash) ends, and whether it writes a
    byte above 0x7f into a narrow literal. */
size_t skipEscape (const std::string& text, size_t i, bool& nonAscii)
{
    const auto isOctal = [] (char c) { return c >= '0' && c <= '7'; };

    if (i >= text.size())
        return i;

    if (text[i] == 'x')
    {
        unsigned value = 0;
        size_t j = i + 1;
        while (j < text.size() && std::isxdigit ((unsigned char) text[j]))
            value = value * 16 + (unsigned) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[j++]);
        nonAscii = nonAscii || value > 0x7f;
        return j;
    }

    if (text[i] == 'u' || text[i] == 'U')
    {
        nonAscii = true; // a universal character name: always written as UTF-8 bytes here
        return i + 1;
    }

    if (isOctal (text[i]))
    {
        unsigned value = 0;
        size_t j = i;
        while (j < text.size() && j < i + 3 && isOctal (text[j]))
            value = value * 8 + (unsigned) (text[j++] - '0');
        nonAscii = nonAscii || value > 0x7f;
        return j;
    }

    return i + 1;
}

/** Is the code before this point handing the literal to a UTF-8 reader (a literal
    concatenated to the one before counts as that one's)? */
bool isReadAsUtf8 (const std::string& code)
{
    const auto before = juce::String (code).trimEnd();
    return before.endsWith ("fromUTF8 (") || before.endsWith ("fromUTF8(") || before.endsWith ("CharPointer_UTF8 (")
           || before.endsWith ("CharPointer_UTF8(");
}

/** The narrow string literals of a C++ source that hold non-ASCII bytes and are not
    read as UTF-8; comments, character literals and prefixed literals are passed over. */
std::vector<NonAsciiLiteral> unwrappedNonAsciiLiterals (const std::string& text)
{
    std::vector<NonAsciiLiteral> found;
    std::string code; // the text outside comments and literals since the last literal
    int line = 1;

    for (size_t i = 0; i < text.size();)
    {
        const auto c = text[i];

        if (c == '\n')
        {
            ++line;
            code += c;
            ++i;
        }
        else if (text.compare (i, 2, "//") == 0)
        {
            i = std::min (text.find ('\n', i), text.size());
        }
        else if (text.compare (i, 2, "/*") == 0)
        {
            const auto end = std::min (text.find ("*/", i + 2), text.size());
            line += (int) std::count (text.begin() + (long) i, text.begin() + (long) end, '\n');
            i = std::min (end + 2, text.size());
        }
        else if (c == '\'' && (i == 0 || ! std::isxdigit ((unsigned char) text[i - 1])))
        {
            auto ignored = false;
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\')
                    i = skipEscape (text, i + 1, ignored) - 1;
            ++i;
        }
        else if (c == '"')
        {
            const auto prefixed = ! code.empty() && (std::isalnum ((unsigned char) code.back()) || code.back() == '_');
            const auto raw = prefixed && code.back() == 'R';
            const auto startLine = line;
            const auto start = i;
            auto nonAscii = false;

            if (raw)
            {
                const auto open = text.find ('(', i);
                const auto closing = ")" + text.substr (i + 1, open - i - 1) + "\"";
                const auto end = std::min (text.find (closing, open), text.size());
                for (auto j = i; j < end; ++j)
                    nonAscii = nonAscii || (unsigned char) text[j] > 0x7f;
                line += (int) std::count (text.begin() + (long) i, text.begin() + (long) end, '\n');
                i = std::min (end + closing.size(), text.size());
            }
            else
            {
                for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i)
                {
                    if (text[i] == '\\')
                        i = skipEscape (text, i + 1, nonAscii) - 1;
                    else
                        nonAscii = nonAscii || (unsigned char) text[i] > 0x7f;
                }
                ++i;
            }

            // u8"...", u"...", U"..." and L"..." are read as Unicode by the compiler.
            const auto encodingPrefix = prefixed && ! raw;
            if (nonAscii && ! encodingPrefix && ! isReadAsUtf8 (code))
                found.push_back ({ startLine, text.substr (start, i - start) });

            // A literal right after this one continues it: keep what came before.
            if (! juce::String (text.substr (i, 64)).trimStart().startsWithChar ('"'))
                code.clear();
        }
        else
        {
            code += c;
            ++i;
        }
    }

    return found;
}

TEST (SourceTextLiterals, TheScanFindsOnlyLiteralsThatAreNotReadAsUtf8)
{
    const struct
    {
        const char* source;
        int found;
    } cases[] = {
        { "button.setButtonText (\"\\xc3\\x98 L\");", 1 },
        { "button.setButtonText (\"caf\xc3\xa9\");", 1 },
        { "label.setText (\"\\u00d8\", n);", 1 },
        { "auto s = \"\\303\\230\";", 1 },
        { "auto s = juce::String::fromUTF8 (\"\\xc3\\x98 L\");", 0 },
        { "auto s = juce::String (juce::CharPointer_UTF8 (\" \\xc3\\x97\"));", 0 },
        { "auto s = juce::String::fromUTF8 (\"a\"\n    \"\\xc3\\x98\");", 0 },
        { "auto w = L\"\\u00d8\"; auto e = u8\"\\xc3\\x98\";", 0 },
        { "// \"\xc3\x98\" in a comment\n/* \"\\xc3\" */ char c = '\\xef';", 0 },
        { "auto s = \"plain \\x41 \\n \\\\ \\\" text\";", 0 },
        { "auto r = R\"x(\xc3\x98)x\";", 1 },
        { "auto n = 0x1'000; auto s = \"\\xe2\\x86\\x91\";", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) unwrappedNonAsciiLiterals (c.source).size(), c.found) << c.source;
}

// juce::String (const char*) reads its bytes as ASCII: a UTF-8 literal handed to it shows
// as mojibake (and asserts in a debug build), so every one is read through fromUTF8.
TEST (SourceTextLiterals, EveryNonAsciiLiteralInTheSourcesIsReadAsUtf8)
{
    const auto src = juce::File (KALVO_TEST_SOURCE_DIR).getChildFile ("src");
    ASSERT_TRUE (src.isDirectory());

    for (const auto& entry : juce::RangedDirectoryIterator (src, true, "*.h;*.cpp", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto text = file.loadFileAsString().toStdString();

        for (const auto& literal : unwrappedNonAsciiLiterals (text))
            ADD_FAILURE() << file.getRelativePathFrom (src) << ":" << literal.line << ": " << literal.text;
    }
}

} // namespace
