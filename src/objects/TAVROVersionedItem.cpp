#include "objects/TAVROVersionedItem.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROFields.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROObjectTypeCollection.h"
#include "objects/TAVROTriggerRules.h"

TAVROVersionedItem::TAVROVersionedItem(VersionedObjectKind kind)
{
    m_engine.setParentObject(this);
    m_engine.Configure(TAVROObjectType::Get(kind));
}

TAVROVersionedItem::~TAVROVersionedItem() = default;

void TAVROVersionedItem::NewItemCreated_Event()
{
    if (TAVROObjectTypeCollection* collection = m_engine.ParentCollection())
        collection->ItemAdded_Event(*this);
}

std::shared_ptr<TAVROFields> TAVROTrigger::GetFields(bool)
{
    return std::make_shared<TAVROFields>();
}

std::shared_ptr<TAVRODBTItems> TAVROTrigger::GetItemInfo(bool bDisplayOwner, bool bOnlyFields, bool)
{
    return TAVROTriggerRules::GetItemInfo(*engine().ActiveDBConnection(), *engine().Icons(), DBID(), Owner(),
                                          bDisplayOwner, bOnlyFields);
}

bool TAVROTrigger::CheckIn(const QString& strContent, const QString& strComment)
{
    const bool wasNew = IsNew();
    const bool result = engine().CheckIn(strContent, strComment);
    // Only a trigger that now exists names its table; the store holds its text
    // unless it refused it.
    if (wasNew && !IsNew()) {
        const QString text = result ? engine().ActiveVSSConnection()->ItemContent(engine().VSSFileName()) : strContent;
        m_parentTableDBID = TAVROTriggerRules::ParentTableDBID(*engine().ActiveDBConnection(), text);
    }
    return result;
}
