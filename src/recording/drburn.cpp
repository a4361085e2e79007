/*
 * Gives each burn an empty property dictionary until SetProperties stores a copy of one.
 */
#include "recording/drburn.h"

DRBurn::DRBurn()
    : m_properties(std::make_shared<CFDictionary>())
{
}

DRBurn::~DRBurn() = default;

void DRBurn::SetProperties(const CFDictionaryRef& properties)
{
    // A null dictionary resets the burn to an empty one, so Properties never returns null.
    m_properties = properties ? properties->copy() : std::make_shared<CFDictionary>();
}
