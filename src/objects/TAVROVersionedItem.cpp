#include "objects/TAVROVersionedItem.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROFields.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROObjectTypeCollection.h"
#include "objects/TAVROTriggerRules.h"
#include "core/TAVROVSSItems.h"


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

// ---- TAVROStoreAdds ----

TAVROStoreAdds::TAVROStoreAdds(const QList<std::shared_ptr<TAVROVersionedItem>>& items)
{
    QSet<const TAVROObjectType*> types;
    std::shared_ptr<TAVROSQL> sql;
    std::shared_ptr<TAVROVSS> vss;
    for (const auto& item : items) {
        if (const TAVROObjectType* type = TAVROObjectType::FromCollectionType(item->ParentObjectType()))
            types.insert(type);
        if (!sql)
            sql = item->ActiveDBConnection();
        if (!vss)
            vss = item->ActiveVSSConnection();
    }
    if (!sql || !vss || !sql->ConnectionOpen() || !vss->ConnectionOpen())
        return;
    try {
        for (const TAVROObjectType* type : types) {
            m_texts.insert(sql->GetObjectTexts(type->XTypes()));
            const auto deleted = vss->Items(QStringLiteral("*") + type->VSSExt(), true, true);
            for (const auto& file : *deleted)
                m_deletedFiles.insert(file->Name().toCaseFolded());
        }
    } catch (const std::exception&) {
        // Each item reads its own text, and reports what fails.
        m_texts.clear();
    }
}

std::vector<bool> TAVROStoreAdds::Add(const QList<std::shared_ptr<TAVROVersionedItem>>& items)
{
    std::vector<bool> added(std::size_t(items.size()), false);
    // A run of items that go in one transaction, by position.
    QList<qsizetype> batch;
    std::shared_ptr<TAVROVSS> batchStore;
    const auto alone = [&](qsizetype i) { added[std::size_t(i)] = items[i]->SyncAdd(SyncSideVSS); };
    const auto flush = [&] {
        if (batch.isEmpty())
            return;
        QStringList names, texts;
        for (const qsizetype i : batch) {
            names << items[i]->DBID() + items[i]->FileExtension();
            texts << m_texts.value(items[i]->DBID());
        }
        if (batchStore->AddItems(names, texts)) {
            for (const qsizetype i : batch) {
                items[i]->setInVSS(true);
                added[std::size_t(i)] = true;
            }
        } else {
            for (const qsizetype i : batch)
                alone(i);
        }
        batch.clear();
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto vss = item->ActiveVSSConnection();
        const bool bulk = vss && m_texts.contains(item->DBID()) && !item->IsNew()
                          && !m_deletedFiles.contains((item->DBID() + item->FileExtension()).toCaseFolded());
        if (!bulk || (batchStore && vss != batchStore))
            flush();
        if (!bulk) {
            alone(i);
            continue;
        }
        batchStore = vss;
        batch << i;
    }
    flush();
    return added;
}
