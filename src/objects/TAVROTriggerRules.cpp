#include "objects/TAVROTriggerRules.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "core/TAVROSQL.h"
#include "objects/TAVROObjectType.h"

std::shared_ptr<TAVRODBTItems> TAVROTriggerRules::GetItemInfo(TAVROSQL& sql, const TAVROIcons& icons,
                                                              const QString& DBID, const QString& Owner,
                                                              bool bDisplayOwner, bool bOnlyFields)
{
    auto items = std::make_shared<TAVRODBTItems>();
    if (bDisplayOwner && !bOnlyFields) {
        auto owner = items->Add(TreeKeyFormats::OwnerKey(DBID));
        owner->setText(Owner);
        owner->setImageName(QStringLiteral("OWNER"));
    }
    std::optional<dbclient::Recordset> rs = sql.OpenRecordset(ActionsQuery(DBID));
    if (!rs || rs->Eof())
        return items;
    for (const QString& action : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")}) {
        if (rs->Fields(QStringLiteral("IS") + action).toInt() != 1)
            continue;
        auto record = items->Add(action + DBID);
        record->setText(action);
        record->setImageName(icons.Item(QStringLiteral("TRIGGER:") + action)->Name());
    }
    return items;
}

QString TAVROTriggerRules::ActionsQuery(const QString& DBID)
{
    return QStringLiteral("select ObjectProperty( id, 'ExecIsInsertTrigger') AS 'ISINSERT', "
                          "ObjectProperty( id, 'ExecIsUpdateTrigger') AS 'ISUPDATE', "
                          "ObjectProperty( id, 'ExecIsDeleteTrigger') AS 'ISDELETE' from sysobjects where id = ")
           + TAVROObjectType::IdLiteral(DBID);
}

QString TAVROTriggerRules::ParentTableDBID(TAVROSQL& sql, const QString& triggerText)
{
    const modParser::ObjectKeywordPatterns patterns = TAVROObjectType::Get(VersionedObjectKind::Trigger).Parse();
    const QString table = TAVROSQL::ExtractTableNameFromTrigger(triggerText, patterns);
    if (table.isEmpty())
        return {};
    const QStringList ownerAndName = TAVROSQL::ExtractOwnerAndItemName(table);
    if (ownerAndName.value(1).isEmpty())
        return {};
    return sql.GetObjectID(ownerAndName.value(1), ownerAndName.value(0));
}
