#pragma once

#include <QString>

#include <memory>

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
    // The id of the table that a trigger's text names after ON, looked up by name
    // and, when the text gives one, owner; "" when no single object matches.
    static QString ParentTableDBID(TAVROSQL& sql, const QString& triggerText);
};
