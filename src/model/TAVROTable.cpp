/*
 * Sets up a TAVROObjectNonVSS engine for SQL Server user tables and forwards the table's members
 * to it. The constructor fills in the type texts, the column query split around the object id, and
 * the look-ups by id, by name and by owner. The getters and setters after it pass straight
 * through. GetItemInfo is the one member with work of its own: it appends a triggers node built
 * from the shared TAVROTriggersInfo, which must be set before that call.
 */
#include "model/TAVROTable.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROFields.h"
#include "model/TAVROObjectNonVSS.h"
#include "model/TAVROPermissions.h"
#include "model/TAVROTriggersInfo.h"

// The engine is made here and never reset in this file, so every forwarding member can dereference
// it.
TAVROTable::TAVROTable() : m_engine(std::make_unique<TAVROObjectNonVSS>())
{
    m_engine->setObjectType(QStringLiteral("Table"));
    m_engine->setObjectDisplayName(QStringLiteral("Table"));
    m_engine->setIconToUse(QStringLiteral("TABLE"));
    // The same column query as the versioned types'.
    m_engine->setParameterQuery1(
        QStringLiteral("SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS ColScale, "
                       "c.isnullable AS ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN systypes t ON "
                       "c.xusertype = t.xusertype WHERE t.status <> 1 AND c.id = "));
    // ParameterQuery1 ends at "c.id = ", so the object id goes between it and this clause, e.g.
    // "... AND c.id = 1234 ORDER BY c.colid", which gives the columns in their defined order.
    m_engine->setParameterQuery2(QStringLiteral(" ORDER BY c.colid"));
    // Ends at "so.id = " for the id to follow; the inner join to sysusers supplies the owner's
    // name as UserName.
    m_engine->setDBQuery(QStringLiteral("SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN "
                                        "sysusers su ON so.uid = su.uid WHERE so.id = "));
    // A table found again by name must still be a user table.
    m_engine->setDBQueryByName(
        QStringLiteral("SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON "
                       "so.uid = su.uid WHERE OBJECTPROPERTY(so.id, N'IsUserTable') = 1 AND so.name = "));
    // Follows the by-name query and its name to narrow the match to one owner: "... so.name =
    // <name> AND su.name = <owner>".
    m_engine->setDBQueryByOwner(QStringLiteral(" AND su.name = "));
}

TAVROTable::~TAVROTable() = default;

bool TAVROTable::HasPermissions() const { return m_engine->HasPermissions(); }
bool TAVROTable::IsEditable() const { return m_engine->IsEditable(); }
QString TAVROTable::ObjectType() const { return m_engine->ObjectType(); }
QString TAVROTable::ObjectDisplayName() const { return m_engine->ObjectDisplayName(); }
QString TAVROTable::Name() const { return m_engine->Name(); }
QString TAVROTable::Owner() const { return m_engine->Owner(); }
QString TAVROTable::DBID() const { return m_engine->DBID(); }
std::shared_ptr<TAVROSQL> TAVROTable::ActiveDBConnection() const { return m_engine->ActiveDBConnection(); }
std::shared_ptr<TAVROVSS> TAVROTable::ActiveVSSConnection() const { return m_engine->ActiveVSSConnection(); }
QString TAVROTable::IconToUse(bool /*bGetDefaultIcon*/) const { return m_engine->IconToUse(); }
std::shared_ptr<TAVROFields> TAVROTable::GetFields(bool /*bIncludeNullable*/) { return m_engine->GetFields(); }

std::shared_ptr<TAVRODBTItems> TAVROTable::GetItemInfo(bool bDisplayOwner, bool /*bOnlyFields*/,
                                                       bool /*bIncludeNullable*/)
{
    // Checked before the engine is asked for anything, so a table without triggers info raises
    // error 91 and no half-built list is returned.
    if (!m_triggersInfo)
        throw TAVROError(91, QStringLiteral("TAVROTable"),
                         QStringLiteral("Object variable or With block variable not set"));
    std::shared_ptr<TAVRODBTItems> items = m_engine->GetItemInfo(bDisplayOwner);
    // The triggers node is added after the engine's children and is keyed from the table's id. Its
    // text, tag and image come from the shared info.
    auto triggers = items->Add(TreeKeyFormats::TriggersKey(m_engine->DBID()));
    triggers->setText(m_triggersInfo->ObjectDisplayName());
    triggers->setTag(m_triggersInfo->ObjectType());
    triggers->setImageName(m_triggersInfo->Icon());
    TreeKeyFormats::AddPlaceholder(*triggers);
    return items;
}

std::shared_ptr<TAVRODBTItem> TAVROTable::Refresh(bool bShowOwnerInName) { return m_engine->Refresh(bShowOwnerInName); }

std::shared_ptr<TAVROContextMenu> TAVROTable::GetContextMenu(bool /*bShowOwnerInName*/)
{
    return m_engine->GetContextMenu();
}

std::shared_ptr<TAVROPermissions> TAVROTable::GetPermissions(bool bOnlyShowSetPermissions, qint32 ListFilter)
{
    return m_engine->GetPermissions(bOnlyShowSetPermissions, ListFilter);
}

void TAVROTable::setName(const QString& v) { m_engine->setName(v); }
void TAVROTable::setOwner(const QString& v) { m_engine->setOwner(v); }
void TAVROTable::setDBID(const QString& v) { m_engine->setDBID(v); }
void TAVROTable::setActiveDBConnection(std::shared_ptr<TAVROSQL> v) { m_engine->setActiveDBConnection(std::move(v)); }
void TAVROTable::setActiveVSSConnection(std::shared_ptr<TAVROVSS> v)
{
    m_engine->setActiveVSSConnection(std::move(v));
}
void TAVROTable::setIcons(std::shared_ptr<TAVROIcons> v) { m_engine->setIcons(std::move(v)); }
