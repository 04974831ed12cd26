/*
 * Return and focus loss share one commit path: onCommit judges the text, and a refusal puts back
 * what currentValue returns.
 */
#include "ui/editors/io/OscAddressField.h"

#include "composition/io/OscNoteMessage.h"
#include "ui/editors/io/IoPanelLook.h"

namespace kalvo
{

OscAddressField::OscAddressField()
{
    setMultiLine (false);
    iopanel::styleField (*this);
    onReturnKey = [this] { commit(); };
    onFocusLost = [this] { commit(); };
}

void OscAddressField::commit()
{
    if (onCommit == nullptr || onCommit (getText()))
        return;

    // setText bypasses commit, so restoring can't loop.
    if (currentValue != nullptr)
        setText (currentValue(), juce::dontSendNotification);
}

juce::String OscAddressField::addressProblem (const juce::String& address)
{
    if (OscNoteMessage::isValidAddress (address))
        return {};

    // Quoting 40 characters at most keeps a long paste from filling the status line.
    return "Not an OSC address: \"" + address.substring (0, 40)
           + "\" (it starts with /, has no spaces or #, and is under 128 characters)";
}

} // namespace kalvo
