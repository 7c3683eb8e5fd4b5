/*
 * Builds a trigger's extra tree nodes: the actions (INSERT, UPDATE, DELETE) it fires on, read from
 * sysobjects with ObjectProperty. It also finds the id of the table a trigger's text names.
 * GetItemInfo queries one trigger and turns its row through ActionsOf into nodes via addActions.
 * ActionItems builds the same nodes from actions already read, such as rows of the many-id
 * ActionsQuery.
 */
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
    // The owner node is added only when owners are shown and fields are not the only thing wanted,
    // so it always comes before the action nodes.
    if (bDisplayOwner && !bOnlyFields) {
        auto owner = items->Add(TreeKeyFormats::OwnerKey(DBID));
        owner->setText(Owner);
        owner->setImageName(QStringLiteral("OWNER"));
    }
    std::optional<dbclient::Recordset> rs = sql.OpenRecordset(ActionsQuery(DBID));
    // With no row set or no row, the list holds at most the owner node.
    if (!rs || rs->Eof())
        return items;
    addActions(*items, icons, DBID, ActionsOf(*rs));
    return items;
}

TAVROTriggerRules::Actions TAVROTriggerRules::ActionsOf(const dbclient::Recordset& rs)
{
    // Index 0, 1 and 2 stand for insert, update and delete, the order addActions walks. Only a
    // value of 1 counts as set.
    Actions a{};
    const char* const names[] = {"ISINSERT", "ISUPDATE", "ISDELETE"};
    for (int i = 0; i < 3; ++i)
        a[std::size_t(i)] = rs.Fields(QLatin1String(names[i])).toInt() == 1;
    return a;
}

std::shared_ptr<TAVRODBTItems> TAVROTriggerRules::ActionItems(const TAVROIcons& icons, const QString& DBID,
                                                              const std::optional<Actions>& actions)
{
    auto items = std::make_shared<TAVRODBTItems>();
    // With no actions the list is empty.
    if (actions)
        addActions(*items, icons, DBID, *actions);
    return items;
}

void TAVROTriggerRules::addActions(TAVRODBTItems& items, const TAVROIcons& icons, const QString& DBID,
                                   const Actions& actions)
{
    int i = 0;
    // i runs beside the action words, so actions[0] pairs with INSERT. For DBID "123" and UPDATE
    // set, the node key is "UPDATE123" and its icon is the one filed under "TRIGGER:UPDATE".
    for (const QString& action : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")}) {
        if (!actions[std::size_t(i++)])
            continue;
        auto record = items.Add(action + DBID);
        record->setText(action);
        record->setImageName(icons.Item(QStringLiteral("TRIGGER:") + action)->Name());
    }
}

QString TAVROTriggerRules::ActionsQuery(const QString& DBID)
{
    return QStringLiteral("select ObjectProperty( id, 'ExecIsInsertTrigger') AS 'ISINSERT', "
                          "ObjectProperty( id, 'ExecIsUpdateTrigger') AS 'ISUPDATE', "
                          "ObjectProperty( id, 'ExecIsDeleteTrigger') AS 'ISDELETE' from sysobjects where id = ")
           + TAVROObjectType::IdLiteral(DBID);
}

QString TAVROTriggerRules::ActionsQuery(const QStringList& DBIDs)
{
    QStringList literals;
    for (const QString& id : DBIDs)
        literals << TAVROObjectType::IdLiteral(id);
    // The ID column lets each row be matched to its trigger.
    return QStringLiteral("select id AS 'ID', ObjectProperty( id, 'ExecIsInsertTrigger') AS 'ISINSERT', "
                          "ObjectProperty( id, 'ExecIsUpdateTrigger') AS 'ISUPDATE', "
                          "ObjectProperty( id, 'ExecIsDeleteTrigger') AS 'ISDELETE' from sysobjects where id IN (")
           + literals.join(QStringLiteral(", ")) + u')';
}

QString TAVROTriggerRules::ParentTableDBID(TAVROSQL& sql, const QString& triggerText)
{
    const modParser::ObjectKeywordPatterns patterns = TAVROObjectType::Get(VersionedObjectKind::Trigger).Parse();
    const QString table = TAVROSQL::ExtractTableNameFromTrigger(triggerText, patterns);
    if (table.isEmpty())
        return {};
    const QStringList ownerAndName = TAVROSQL::ExtractOwnerAndItemName(table);
    // Without a name part there is no id to look up; the owner may be empty.
    if (ownerAndName.value(1).isEmpty())
        return {};
    return sql.GetObjectID(ownerAndName.value(1), ownerAndName.value(0));
}
