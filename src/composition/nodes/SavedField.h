#pragma once

#include "base/SavedValues.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>
#include <vector>

namespace kalvo
{

/** One saved property of a plain record: its key, the member that holds it, the
    range a read keeps a number in and, for a property that is only written when
    it matters, the test that says so. A record's save and load both walk one
    table of these, so the two cannot disagree about a key, a type or a range.

    How each member type is stored: a juce::String, bool or int as it is; a float
    or double as a double; a std::vector<float> as comma-separated text with three
    decimals. A read takes the fallback record's value where the property is
    missing or not a finite number and clamps numbers into the range. A list is
    read only from a non-empty text (otherwise the record keeps its list); each
    piece is clamped into the range, and a piece that is not finite reads as 0.

    Message thread, or wherever the record's tree is built or read.
*/
template <typename Record>
struct SavedField
{
    using Member = std::variant<juce::String Record::*, bool Record::*, int Record::*, float Record::*,
                                double Record::*, std::vector<float> Record::*>;
    using WrittenWhen = bool (*) (const Record&);

    /** A field without a range of its own: an int may take any int value. */
    SavedField (const char* keyName, Member fieldMember) : key (keyName), member (fieldMember) {}

    SavedField (const char* keyName, Member fieldMember, double lowest, double highest,
                WrittenWhen writtenWhen = nullptr)
        : key (keyName), member (fieldMember), minimum (lowest), maximum (highest), isWritten (writtenWhen)
    {
    }

    /** Sets the property from the record, unless the field says it does not matter. */
    void write (juce::ValueTree& tree, const Record& record) const
    {
        if (isWritten != nullptr && ! isWritten (record))
            return;

        std::visit (
            [&] (auto fieldMember)
            {
                const auto& value = record.*fieldMember;
                using Value = std::decay_t<decltype (value)>;

                if constexpr (std::is_same_v<Value, float>)
                    tree.setProperty (key, (double) value, nullptr);
                else if constexpr (std::is_same_v<Value, std::vector<float>>)
                    tree.setProperty (key, listToText (value), nullptr);
                else
                    tree.setProperty (key, value, nullptr);
            },
            member);
    }

    /** Reads the property into the record; see the class comment for what a bad value reads as. */
    void read (const juce::ValueTree& tree, Record& record, const Record& fallback) const
    {
        std::visit (
            [&] (auto fieldMember)
            {
                auto& value = record.*fieldMember;
                const auto& fallbackValue = fallback.*fieldMember;
                using Value = std::decay_t<decltype (value)>;

                if constexpr (std::is_same_v<Value, juce::String>)
                    value = tree.getProperty (key, fallbackValue).toString();
                else if constexpr (std::is_same_v<Value, bool>)
                    value = (bool) tree.getProperty (key, fallbackValue);
                else if constexpr (std::is_same_v<Value, int>)
                    value = SavedValues::readInt (tree, key, fallbackValue, toInt (minimum), toInt (maximum));
                else if constexpr (std::is_same_v<Value, float>)
                    value = (float) SavedValues::readDouble (tree, key, (double) fallbackValue, minimum, maximum);
                else if constexpr (std::is_same_v<Value, double>)
                    value = SavedValues::readDouble (tree, key, fallbackValue, minimum, maximum);
                else
                    readList (tree.getProperty (key).toString(), value);
            },
            member);
    }

    juce::Identifier key;
    Member member;
    double minimum = std::numeric_limits<double>::lowest();
    double maximum = std::numeric_limits<double>::max();
    WrittenWhen isWritten = nullptr; // null: always written

private:
    static int toInt (double limit) noexcept
    {
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                                   limit);
    }

    static juce::String listToText (const std::vector<float>& values)
    {
        juce::StringArray pieces;

        for (auto v : values)
            pieces.add (juce::String ((double) v, 3));

        return pieces.joinIntoString (",");
    }

    void readList (const juce::String& text, std::vector<float>& values) const
    {
        if (text.isEmpty())
            return;

        values.clear();

        for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
        {
            const auto v = piece.getFloatValue();
            values.push_back (std::isfinite (v) ? juce::jlimit ((float) minimum, (float) maximum, v) : 0.0f);
        }
    }
};

} // namespace kalvo
