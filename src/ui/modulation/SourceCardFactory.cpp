#include "ui/modulation/SourceCardFactory.h"

#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/RandomSource.h"
#include "ui/modulation/EnvelopeSourceCard.h"
#include "ui/modulation/LfoSourceCard.h"
#include "ui/modulation/RandomSourceCard.h"

namespace kalvo
{

std::unique_ptr<SourceCardBase> createSourceCard (ModSource* source, ModulationMatrix* matrix,
                                                  const SourceCardContext& context)
{
    if (source == nullptr)
        return nullptr;

    switch (source->getType())
    {
        case ModSource::lfo: return std::make_unique<LfoSourceCard> (static_cast<LFOSource*> (source), matrix);
        case ModSource::random: return std::make_unique<RandomSourceCard> (static_cast<RandomSource*> (source), matrix);
        case ModSource::envelope:
            return std::make_unique<EnvelopeSourceCard> (static_cast<EnvelopeSource*> (source), matrix, context);
        default: break;
    }
    return nullptr;
}

} // namespace kalvo
