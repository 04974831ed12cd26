#pragma once

#include "ui/modulation/SourceCardBase.h"
#include "ui/modulation/SourceCardContext.h"

#include <memory>

namespace kalvo
{

/** The card of the source's kind, or null for a null source or a kind without a card. Message thread. */
std::unique_ptr<SourceCardBase> createSourceCard (ModSource* source, ModulationMatrix* matrix,
                                                  const SourceCardContext& context);

} // namespace kalvo
