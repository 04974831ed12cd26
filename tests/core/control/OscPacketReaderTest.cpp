#include "core/control/OscPacketReader.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvo
{
namespace
{

using Result = OscPacketReader::Result;

Result readBytes (const std::string& bytes, std::optional<juce::OSCMessage>& message)
{
    juce::String whyNot;
    const auto result = OscPacketReader::read (bytes.data(), bytes.size(), message, whyNot);
    EXPECT_EQ (result == Result::malformed, whyNot.isNotEmpty()) << whyNot;
    return result;
}

TEST (OscPacketReader, ReadsEveryArgumentTypeOfAMessage)
{
    using namespace std::string_literals;
    const auto packet = "/synth/1\0\0\0\0,ifsbr\0\0"s // address, type tags
                        "\0\0\0\x2a"s // 42
                        "\x3f\x40\0\0"s // 0.75
                        "caf\xc3\xa9\0\0\0"s // "café"
                        "\0\0\0\x03\x01\x02\x03\0"s // a blob of 3 bytes
                        "\xff\x80\x40\x20"s; // a colour

    std::optional<juce::OSCMessage> message;
    ASSERT_EQ (readBytes (packet, message), Result::message);
    ASSERT_EQ (message->size(), 5);
    EXPECT_EQ (message->getAddressPattern().toString(), "/synth/1");
    EXPECT_EQ (message->begin()[0].getInt32(), 42);
    EXPECT_FLOAT_EQ (message->begin()[1].getFloat32(), 0.75f);
    EXPECT_EQ (message->begin()[2].getString(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    EXPECT_EQ (message->begin()[3].getBlob(), juce::MemoryBlock ("\x01\x02\x03", 3));
    EXPECT_EQ (message->begin()[4].getColour().toInt32(), 0xff804020u);
}

TEST (OscPacketReader, RefusesWhatDoesNotFitItsTypesAndLeavesBundlesUnread)
{
    using namespace std::string_literals;
    const struct
    {
        std::string bytes;
        Result expected;
    } cases[] = {
        { "/a\0\0,\0\0\0"s, Result::message }, // no arguments
        { "/a\0\0"s, Result::malformed }, // no type tags
        { "/a\0\0,i\0\0\0\0\0"s, Result::malformed }, // int cut off, size not a multiple of four
        { "/a\0\0,i\0\0\0\0\0\x01\0\0\0\0"s, Result::malformed }, // bytes left over
        { "/a\0\x01,\0\0\0"s, Result::malformed }, // padding not zero
        { "/a b\0,\0\0\0"s, Result::malformed }, // a blank in the address
        { "a\0\0\0,\0\0\0"s, Result::malformed }, // no leading slash
        { "/a\0\0,s\0\0\xc0\x80\0\0"s, Result::malformed }, // an overlong form is not UTF-8
        { "/a\0\0,b\0\0\0\0\0\x05\x01\x02\x03\x04"s, Result::malformed }, // blob longer than the packet
        { "/a\0\0,d\0\0\0\0\0\0\0\0\0\0"s, Result::malformed }, // a type JUCE does not know
        { "#bundle\0\0\0\0\0\0\0\0\x01"s, Result::bundle },
    };

    for (const auto& c : cases)
    {
        std::optional<juce::OSCMessage> message;
        EXPECT_EQ (readBytes (c.bytes, message), c.expected) << testing::PrintToString (c.bytes);
        EXPECT_EQ (message.has_value(), c.expected == Result::message);
    }
}

} // namespace
} // namespace kalvo
