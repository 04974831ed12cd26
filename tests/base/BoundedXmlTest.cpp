/*
 * Checks the guard in front of JUCE's XML parser: which texts and files it refuses, with what
 * reason, and that harmless ones still get through. Most tests walk a table of inputs with the
 * expected refusal, where an empty string means that the input is accepted. The same limits are
 * tried from the reading side, from the writing side through checkWritable(), and on files,
 * including one that is moved aside and one of which only the outer element is read. The last test
 * cuts a valid document at each possible length.
 */
#include "base/BoundedXml.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <memory>
#include <vector>

namespace kalvo
{
namespace
{

TEST (BoundedXml, RefusesWhatCouldExhaustTheParserAndReadsTheRest)
{
    BoundedXml::Limits limits;
    limits.maxDepth = 8;
    limits.maxElements = 50;

    struct Case
    {
        const char* name;
        juce::String text;
        const char* refusal; // empty: parsed
    };
    // The limits are inclusive: eight levels pass and nine do not. The fifty b elements are
    // refused because the a around them makes fifty-one. Brackets within quotes, comments and
    // CDATA do not count as markup.
    const Case cases[] = {
        { "plain", "<?xml version=\"1.0\"?>\n<a x=\"1\"><b/><c>text</c></a>", "" },
        { "markup inside quotes, comments and CDATA", "<a x=\"<b><c>\"><!-- <d><e> --><![CDATA[<f><g>]]></a>", "" },
        { "nested to the limit", juce::String::repeatedString ("<n>", 8) + juce::String::repeatedString ("</n>", 8),
          "" },
        { "nested too deeply", juce::String::repeatedString ("<n>", 9) + juce::String::repeatedString ("</n>", 9),
          "nested deeper than 8" },
        { "too many elements", "<a>" + juce::String::repeatedString ("<b/>", 50) + "</a>", "more than 50 elements" },
        { "entities", "<!DOCTYPE a [<!ENTITY e \"eeee\">]><a>&e;</a>", "DOCTYPE" },
        // JUCE's parser would never return from this one.
        { "processing instruction before text", "<a><?pi x?>text</a>", "processing instruction" },
        { "second declaration", "<?xml version=\"1.0\"?><a/><?xml version=\"1.0\"?>", "processing instruction" },
        { "behind an unclosed quote", "<a x=\"1><b>te<?pi?>xt</b></a>", "processing instruction" },
        { "not XML", "just words", "not XML" },
        // JUCE's parser steps over the character after a bad one: at the end, past the text.
        { "character references", "<a x=\"&#x41;&#X42;&#65;&amp;\">&#x1F3B5;</a>", "" },
        { "hex reference cut short at the end", "<a x=\"99&#x", "character reference cut short" },
        { "hex reference without digits", "<a>&#x;</a>", "character reference cut short" },
        { "hex reference in a value without its end", "<a x=\"&#x41\"/>", "character reference cut short" },
    };

    for (const auto& c : cases)
    {
        juce::String reason;
        const auto xml = BoundedXml::parse (c.text, limits, reason);

        // An accepted input is judged by its result alone, and the reason is printed only to
        // explain a failure.
        if (juce::String (c.refusal).isEmpty())
        {
            EXPECT_NE (xml, nullptr) << c.name << ": " << reason;
        }
        else
        {
            EXPECT_EQ (xml, nullptr) << c.name;
            // The table holds fragments, so the wording around them may change without breaking
            // the test.
            EXPECT_TRUE (reason.contains (c.refusal)) << c.name << ": " << reason;
        }
    }
}

TEST (BoundedXml, AWriterIsToldWhatTheReaderWouldRefuse)
{
    BoundedXml::Limits limits;
    limits.maxFileBytes = 200;
    limits.maxDepth = 3;
    limits.maxElements = 5;

    // The second text is 6 + 200 + 3 = 209 bytes, and the third holds six elements. The last two
    // differ only in how d is written: a self-closing element opens no further level, so it passes
    // below three open ones, while the pair of tags makes a fourth.
    const std::pair<juce::String, juce::String> cases[] = {
        { "<a><b/><b/></a>", "" },
        { "<a x=\"" + juce::String::repeatedString ("y", 200) + "\"/>",
          "it would be 209 bytes, larger than the 200 bytes Kalvo opens" },
        { "<a>" + juce::String::repeatedString ("<b/>", 5) + "</a>", "it holds more than 5 elements" },
        { "<a><b><c><d/></c></b></a>", "" },
        { "<a><b><c><d></d></c></b></a>", "its elements are nested deeper than 3 levels" },
    };

    for (const auto& [text, refusal] : cases)
    {
        EXPECT_EQ (BoundedXml::checkWritable (text, limits), refusal) << text;

        // What the writer is told matches what the reader does.
        juce::String reason;
        // The size is compared here, in UTF-8 bytes as on disk, since parse() is given a text and
        // not a file; a text that is too large is not parsed at all.
        const auto readerRefuses = (juce::int64) text.getNumBytesAsUTF8() > limits.maxFileBytes
                                   || BoundedXml::parse (text, limits, reason) == nullptr;
        EXPECT_EQ (readerRefuses, refusal.isNotEmpty()) << text;
    }
}

TEST (BoundedXml, FilesAreReadWithTheirByteOrderMarkAndOnlyBelowTheSizeLimit)
{
    juce::TemporaryFile marked (".xml");
    const char bom[] = "\xef\xbb\xbf<?xml version=\"1.0\"?><a/>";
    // The size leaves out the terminating zero of the literal, which would otherwise end up in the
    // file.
    marked.getFile().replaceWithData (bom, sizeof (bom) - 1);
    juce::String why;
    EXPECT_NE (BoundedXml::parseFile (marked.getFile(), {}, why), nullptr) << why;

    juce::TemporaryFile temp (".xml");
    // 407 bytes, well above the 64 allowed below; further down the same file is read with the
    // default limits, so the size alone caused the refusal.
    temp.getFile().replaceWithText ("<a>" + juce::String::repeatedString ("<b/>", 100) + "</a>");

    BoundedXml::Limits limits;
    limits.maxFileBytes = 64;
    juce::String reason;
    EXPECT_EQ (BoundedXml::parseFile (temp.getFile(), limits, reason), nullptr);
    EXPECT_TRUE (reason.contains ("larger than")) << reason;

    EXPECT_NE (BoundedXml::parseFile (temp.getFile(), {}, reason), nullptr);
    EXPECT_EQ (BoundedXml::parseFile (temp.getFile().getSiblingFile ("none.xml"), {}, reason), nullptr);
    EXPECT_TRUE (reason.contains ("does not exist"));
}

TEST (BoundedXml, AFileAJuceClassWouldReadItselfIsSetAsideOnlyWhenRefused)
{
    // Used only for its unused name, which becomes a folder, so that the file and its set-aside
    // copy have a place of their own.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("Settings.xml");
    const auto aside = folder.getFile().getChildFile ("Settings.xml.unreadable");

    // True means that nothing was refused, which includes the case of no file at all.
    EXPECT_TRUE (BoundedXml::setAsideIfRefused (file)) << "no file";

    const juce::String good ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>");
    ASSERT_TRUE (file.replaceWithText (good));
    EXPECT_TRUE (BoundedXml::setAsideIfRefused (file));
    EXPECT_EQ (file.loadFileAsString(), good);
    EXPECT_FALSE (aside.exists());

    for (const auto& document : test::hostileXmlDocuments ("PROPERTIES"))
    {
        SCOPED_TRACE (document.name);
        ASSERT_TRUE (file.replaceWithText (document.text));
        // A refused file is moved, not deleted: its old name becomes free and its text stays
        // readable under the other one.
        EXPECT_FALSE (BoundedXml::setAsideIfRefused (file));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (aside.loadFileAsString(), document.text) << "kept, replacing the one before";
    }

    // The TemporaryFile does not remove a folder that still has files in it, so the folder is
    // emptied and deleted here.
    folder.getFile().deleteRecursively();
}

TEST (BoundedXml, BytesBecomeTextWithoutTheirMarkAndNothingIsReadPastTheEnd)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        juce::String text;
    };
    // The lone mark shows that nothing is read after it. In the last case 0xe9 has no continuation
    // bytes and so is not valid UTF-8; it is then read as Windows-1252, where it is an e with an
    // acute accent.
    const Case cases[] = {
        { "nothing", {}, {} },
        { "a lone UTF-8 mark", { 0xef, 0xbb, 0xbf }, {} },
        { "a mark and text", { 0xef, 0xbb, 0xbf, '<', 'a', '/', '>' }, "<a/>" },
        { "UTF-8", { 'c', 'a', 'f', 0xc3, 0xa9 }, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "UTF-16 with its mark", { 0xff, 0xfe, '<', 0, 'a', 0 }, "<a" },
        { "not UTF-8: Windows-1252", { 'c', 'a', 'f', 0xe9 }, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
    };

    for (const auto& c : cases)
    {
        // A buffer of exactly the bytes, so that a sanitized build sees any read past it.
        const auto exact = std::make_unique<unsigned char[]> (c.bytes.size());
        std::copy (c.bytes.begin(), c.bytes.end(), exact.get());
        // For no bytes a null pointer is passed on purpose: a zero-length array still has a
        // non-null address, which would leave the null case untested.
        EXPECT_EQ (BoundedXml::textOf (c.bytes.empty() ? nullptr : exact.get(), c.bytes.size()), c.text) << c.what;
    }

    juce::TemporaryFile markOnly (".xml");
    // Takes the lone UTF-8 mark by its place in the table, so the order of the first two cases
    // matters. A file that holds nothing else has no XML in it and must be refused with a reason.
    markOnly.getFile().replaceWithData (cases[1].bytes.data(), cases[1].bytes.size());
    juce::String reason;
    EXPECT_EQ (BoundedXml::parseFile (markOnly.getFile(), {}, reason), nullptr);
    EXPECT_FALSE (reason.isEmpty());
}

TEST (BoundedXml, TheOuterElementIsReadFromTheStartOfAFileAlone)
{
    struct Case
    {
        const char* name;
        juce::String text;
        const char* tag; // empty: refused
        int version;
    };
    // 100000 levels, far more than a full parse is meant to take; the outer element must still be
    // readable.
    const auto deep = juce::String::repeatedString ("<n>", 100000) + juce::String::repeatedString ("</n>", 100000);
    // Only the opening tag counts, so a document cut off after it is accepted. A > inside a
    // comment or a quoted value does not end the tag. The 70000-character attribute shows that the
    // search for the end of the tag gives up at some point before that.
    const Case cases[] = {
        { "too deep for the parser",
          "<?xml version=\"1.0\"?>\n<KalvoProject schemaVersion=\"5\">" + deep + "</KalvoProject>", "KalvoProject", 5 },
        { "cut short", "<KalvoProject schemaVersion=\"7\"><Nodes><CompositionNode type=", "KalvoProject", 7 },
        { "self-closing after a mark and a comment",
          juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf <!-- a > b --> <KalvoProject schemaVersion=\"4\"/>")),
          "KalvoProject", 4 },
        { "a quoted > in an attribute", "<Root name=\"a > b\" schemaVersion=\"9\">", "Root", 9 },
        { "external DTD", "<?xml version=\"1.0\"?><!DOCTYPE KalvoProject SYSTEM \"/dev/zero\"><KalvoProject/>", "", 0 },
        { "a tag that never ends", "<KalvoProject name=\"" + juce::String::repeatedString ("x", 70000) + "\">", "", 0 },
        { "text", "no markup here", "", 0 },
        { "empty", "", "", 0 },
    };

    juce::TemporaryFile temp (".klv");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (temp.getFile().replaceWithData (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()));
        juce::String reason;
        const auto outer = BoundedXml::parseOuterElement (temp.getFile(), reason);

        if (juce::String (c.tag).isEmpty())
        {
            EXPECT_EQ (outer, nullptr);
            EXPECT_TRUE (reason.isNotEmpty());
            // There is no element to look at after a refusal, so the checks below must be skipped.
            continue;
        }

        ASSERT_NE (outer, nullptr) << reason;
        EXPECT_EQ (outer->getTagName(), c.tag);
        EXPECT_EQ (outer->getIntAttribute ("schemaVersion"), c.version);
        // The element comes back without children even when the document has them, as in the
        // deeply nested case.
        EXPECT_EQ (outer->getNumChildElements(), 0);
    }
}

} // namespace
} // namespace kalvo

TEST (BoundedXml, ADocumentCutShortAnywhereIsRefused)
{
    const juce::String whole ("<?xml version=\"1.0\"?>\n<Project a=\"1 &gt; 0\"><Nodes><Node id=\"x\"><Params>"
                              "<P v=\"2\"/></Params></Node><Node/></Nodes><!-- end --><Song>t</Song></Project>\n");
    juce::String reason;
    // The whole text has to parse first; otherwise the refusals below would prove nothing about
    // the cuts.
    ASSERT_NE (kalvo::BoundedXml::parse (whole, {}, reason), nullptr) << reason;

    // Every cut that leaves the root open, a closing tag above all: JUCE alone
    // takes "</Par" as the end of every open element.
    const auto lastTag = whole.lastIndexOf ("</Project>");
    // The longest cut lacks just the final > of the closing root tag. Cutting off only the newline
    // after it is left out, as that document is complete.
    for (int length = 1; length < lastTag + (int) std::strlen ("</Project>"); ++length)
    {
        SCOPED_TRACE (whole.substring (0, length));
        EXPECT_EQ (kalvo::BoundedXml::parse (whole.substring (0, length), {}, reason), nullptr);
    }
}
