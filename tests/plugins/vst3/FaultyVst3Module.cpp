// VST3 modules that misbehave while they are scanned, for the scan tests.
// KALVO_FAULT: 1 aborts as the module is entered, 2 hangs there, 3 enters
// normally but has no usable plug-in factory.

#include <cstdlib>
#include <unistd.h>

#ifndef KALVO_FAULT
#define KALVO_FAULT 3
#endif

extern "C"
{
    __attribute__ ((visibility ("default"))) bool ModuleEntry (void*)
    {
#if KALVO_FAULT == 1
        std::abort();
#elif KALVO_FAULT == 2
        for (;;)
            ::sleep (1000);
#endif
        return true;
    }

    __attribute__ ((visibility ("default"))) bool ModuleExit() { return true; }

    __attribute__ ((visibility ("default"))) void* GetPluginFactory() { return nullptr; }
}
