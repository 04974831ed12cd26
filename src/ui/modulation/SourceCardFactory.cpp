/*
 * Picks the card class for a modulation source by its type code and hands it the source as its
 * concrete class. Some cards also need the project context: four receive it whole, the automation
 * card only the project taken from it, and the rest work from source and matrix alone. The caller
 * owns the card returned, while source and matrix are passed on as plain pointers.
 */
#include "ui/modulation/SourceCardFactory.h"

#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"
#include "ui/modulation/AudioSidechainSourceCard.h"
#include "ui/modulation/AutomationSourceCardImpl.h"
#include "ui/modulation/EnvelopeFollowerSourceCard.h"
#include "ui/modulation/EnvelopeSourceCard.h"
#include "ui/modulation/LfoSourceCard.h"
#include "ui/modulation/MacroKnobSourceCard.h"
#include "ui/modulation/MidiSourceCard.h"
#include "ui/modulation/MiniNotationSourceCard.h"
#include "ui/modulation/OscSourceCard.h"
#include "ui/modulation/RandomSourceCard.h"
#include "ui/modulation/StepSeqSourceCard.h"

namespace kalvo
{

std::unique_ptr<SourceCardBase> createSourceCard (ModSource* source, ModulationMatrix* matrix,
                                                  const SourceCardContext& context)
{
    if (source == nullptr)
        return nullptr;

    // The casts below are unchecked, so each code must belong to exactly the class it is cast to.
    // A source that reports another kind's code would be used as the wrong type. A new kind needs
    // its case here, otherwise it ends in the null return.
    switch (source->getType())
    {
        case ModSource::lfo: return std::make_unique<LfoSourceCard> (static_cast<LFOSource*> (source), matrix);
        case ModSource::random: return std::make_unique<RandomSourceCard> (static_cast<RandomSource*> (source), matrix);
        case ModSource::envelope:
            return std::make_unique<EnvelopeSourceCard> (static_cast<EnvelopeSource*> (source), matrix, context);
        case ModSource::stepSequencer:
            return std::make_unique<StepSeqSourceCard> (static_cast<StepSequencerSource*> (source), matrix);
        case ModSource::miniNotation:
            return std::make_unique<MiniNotationSourceCard> (static_cast<MiniNotationSource*> (source), matrix);
        case ModSource::envelopeFollower:
            return std::make_unique<EnvelopeFollowerSourceCard> (static_cast<EnvelopeFollowerSource*> (source), matrix,
                                                                 context);
        case ModSource::audioSidechain:
            return std::make_unique<AudioSidechainSourceCard> (static_cast<AudioSidechainSource*> (source), matrix,
                                                               context);
        case ModSource::midi: return std::make_unique<MidiSourceCard> (static_cast<MidiSource*> (source), matrix);
        case ModSource::osc: return std::make_unique<OscSourceCard> (static_cast<OscSource*> (source), matrix);
        case ModSource::macroKnob:
            return std::make_unique<MacroKnobSourceCard> (static_cast<MacroKnobSource*> (source), matrix, context);
        case ModSource::automation:
            // The project is asked for once, when the card is created. The test is needed because
            // the context may leave the function empty, and calling an empty std::function throws.
            return std::make_unique<AutomationSourceCardImpl> (static_cast<AutomationSource*> (source), matrix,
                                                               context.getProject ? context.getProject() : nullptr);
        default: break;
    }
    // Reached for a code without a case, so callers have to check for null before they add the
    // card.
    return nullptr;
}

} // namespace kalvo
