#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kalvo::test
{

/** Whether Debian's mda-lv2 package has put its plug-ins on this machine (the
    install script installs it). */
inline bool mdaLv2Installed() { return juce::File ("/usr/lib/lv2/mda.lv2/manifest.ttl").existsAsFile(); }

} // namespace kalvo::test

/** Ends the test unless found: skipped where mda-lv2 is not installed, failed
    where it is, since then Kalvo's own LV2 lookup is what broke. */
#define KALVO_REQUIRE_MDA_LV2(found)                                                    \
    do                                                                                  \
    {                                                                                   \
        if (! (found))                                                                  \
        {                                                                               \
            if (! kalvo::test::mdaLv2Installed())                                       \
                GTEST_SKIP() << "mda-lv2 is not installed";                             \
            FAIL() << "mda-lv2 is installed, but looking its plug-in up found nothing"; \
        }                                                                               \
    } while (false)
