#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>

namespace kalvo
{

/** A class's place in a single-inheritance family whose members are asked for
    their concrete kind (the node classes, the engine's plug-ins).

    Each class that callers ask for declares KALVO_CLASS_TAG (Class, Base) in its
    body; its tag points at the tag of the nearest tagged base. kindCast<T> then
    answers whether an object is a T (or derives from one) by walking that short
    chain, and static_casts. A class that does not declare the tag answers as
    its nearest tagged base, so a test double or a subclass made elsewhere is
    never taken for a sibling. */
struct ClassTag
{
    const ClassTag* base = nullptr;

    bool isOrDerivesFrom (const ClassTag& other) const noexcept
    {
        for (auto* tag = this; tag != nullptr; tag = tag->base)
            if (tag == &other)
                return true;

        return false;
    }
};

/** The root of a family: a static tag and the virtual that reports it. */
#define KALVO_CLASS_TAG_ROOT(ClassName)             \
public:                                             \
    using TaggedClass = ClassName;                  \
    static constexpr ::kalvo::ClassTag classTag {}; \
    virtual const ::kalvo::ClassTag& getClassTag() const noexcept { return classTag; }

/** A member of a family: its tag points at its base's. */
#define KALVO_CLASS_TAG(ClassName, BaseName)                             \
public:                                                                  \
    using TaggedClass = ClassName;                                       \
    static constexpr ::kalvo::ClassTag classTag { &BaseName::classTag }; \
    const ::kalvo::ClassTag& getClassTag() const noexcept override { return classTag; }

/** The object as a Target when it is one (or derives from one), else null. */
template <typename Target, typename Source>
auto* kindCast (Source* object) noexcept
{
    static_assert (std::is_same_v<typename Target::TaggedClass, Target>,
                   "the target class must declare its own KALVO_CLASS_TAG");
    static_assert (std::is_base_of_v<Source, Target>, "the target must derive from the source");

    using Result = std::conditional_t<std::is_const_v<Source>, const Target, Target>;
    auto* result = object != nullptr && object->getClassTag().isOrDerivesFrom (Target::classTag)
                       ? static_cast<Result*> (object)
                       : nullptr;
    // The tag and the language's own answer agree; a class whose tag names the wrong base fails here.
    jassert (result == dynamic_cast<Result*> (object));
    return result;
}

/** Whether the object is a Target (or derives from one). */
template <typename Target, typename Source>
bool isKind (const Source* object) noexcept
{
    return kindCast<Target> (object) != nullptr;
}

} // namespace kalvo
