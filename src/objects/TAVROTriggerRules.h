#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace dbclient {
class Recordset;
}
class TAVRODBTItems;
class TAVROIcons;
class TAVROSQL;

// What the trigger item adds to the shared object engine: its node's children
// are its firing actions, and a new trigger learns its table from its text.
class TAVROTriggerRules {
public:
    // The children of a trigger's node: the owner record (when bDisplayOwner and
    // not bOnlyFields), then one record per firing action in the order INSERT,
    // UPDATE, DELETE, keyed with the action and the id. A trigger the server does
    // not know has no action records. Query errors reach the caller.
    static std::shared_ptr<TAVRODBTItems> GetItemInfo(TAVROSQL& sql, const TAVROIcons& icons, const QString& DBID,
                                                      const QString& Owner, bool bDisplayOwner, bool bOnlyFields);
    // The firing-action query of the trigger with this id.
    static QString ActionsQuery(const QString& DBID);
    // The same for several triggers, with their ids in a column "ID".
    static QString ActionsQuery(const QStringList& DBIDs);
    // Whether the trigger fires on INSERT, UPDATE and DELETE.
    using Actions = std::array<bool, 3>;
    static Actions ActionsOf(const dbclient::Recordset& rs);
    // GetItemInfo(.., false, true) with the trigger's row of the action query
    // already read (none: the server does not know the trigger).
    static std::shared_ptr<TAVRODBTItems> ActionItems(const TAVROIcons& icons, const QString& DBID,
                                                      const std::optional<Actions>& actions);
    // The id of the table that a trigger's text names after ON, looked up by name
    // and, when the text gives one, owner; "" when no single object matches.
    static QString ParentTableDBID(TAVROSQL& sql, const QString& triggerText);

private:
    static void addActions(TAVRODBTItems& items, const TAVROIcons& icons, const QString& DBID, const Actions& actions);
};
