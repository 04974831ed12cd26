/*
 * Trims the glibc heap with a top padding of 0 bytes.
 */
#include "platform/FreedMemory.h"

#include <malloc.h>

namespace kalvo
{

void releaseFreedMemory() { ::malloc_trim (0); }

} // namespace kalvo
