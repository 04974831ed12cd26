/*
 * Shares one static Identifier as the property key, so its name is looked up only once.
 */
#include "ui/look/ButtonRole.h"

namespace kalvo
{

const juce::Identifier& getButtonRoleId()
{
    static const juce::Identifier id ("kalvoButtonRole");
    return id;
}

void setButtonRole (juce::Component& button, int role)
{
    button.getProperties().set (getButtonRoleId(), role);
    button.repaint();
}

} // namespace kalvo
