#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvo
{
namespace
{

TEST (Utf8Text, AcceptsWellFormedTextAndRefusesMalformedSequences)
{
    const struct
    {
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "", true },
        { "plain ASCII", true },
        { "caf\xc3\xa9", true }, // U+00E9
        { "\xe2\x82\xac", true }, // U+20AC
        { "\xf0\x9f\x8e\xb5", true }, // U+1F3B5
        { "\xf4\x8f\xbf\xbf", true }, // U+10FFFF
        { "\xe9", false }, // Latin-1, as old files hold it
        { "\xc3", false }, // cut off
        { "\xe2\x82", false }, // cut off
        { "\x80", false }, // stray continuation byte
        { "\xc0\x80", false }, // overlong NUL
        { "\xc1\xbf", false }, // overlong
        { "\xe0\x80\xaf", false }, // overlong
        { "\xf0\x80\x80\xaf", false }, // overlong
        { "\xed\xa0\x80", false }, // surrogate U+D800
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xc3\x28", false }, // continuation byte missing
    };

    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << testing::PrintToString (c.bytes);
}

} // namespace
} // namespace kalvo
