/*
 * Copies the trigger collection's type code, display name and icon key into the shared info.
 */
#include "model/TAVROTriggersInfo.h"

#include "core/TAVROObjectTypeCollection.h"

void TAVROTriggersInfo::Fill(const TAVROObjectTypeCollection& triggers)
{
    m_objectType = triggers.ObjectType();
    m_objectDisplayName = triggers.ObjectDisplayName();
    m_icon = triggers.IconToUse();
}
