/*
 * Keeps the user tables of one connection in two structures that must agree: m_entries holds list
 * order, and m_index maps each case-folded key to its table for look-ups. RefreshList reads the
 * catalogue in one query and adds or updates TAVROTable objects. GetItemInfo refreshes and then
 * builds one tree node per entry. Lookups by key go through listedKey, which accepts a listed id
 * or a tree key with a non-digit prefix.
 */
#include "model/TAVROTables.h"

#include "core/StatusChangeEvents.h"
#include "core/TAVROContextMenu.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROIcons.h"
#include "core/TAVROKeyedList.h"
#include "core/TAVROSQL.h"
#include "model/TAVROTable.h"

#include <algorithm>

namespace {

const QString kSource = QStringLiteral("TAVROTables");

// The user tables with their owners, by name. One query for the whole list: a
// table whose owner has no row in sysusers gets an empty owner, as a look-up
// of its owner alone would give.
const QString kListQuery = QStringLiteral(
    "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so LEFT OUTER JOIN sysusers su ON so.uid = su.uid "
    "WHERE OBJECTPROPERTY(so.id, N'IsUserTable') = 1 ORDER BY so.name");

// Keys are compared case-folded, so "t57" and "T57" name the same entry in m_index.
QString fold(const QString& key) { return key.toCaseFolded(); }

} // namespace

TAVROTables::TAVROTables() = default;

TAVROTables::~TAVROTables() = default;

QString TAVROTables::ObjectType() const { return QStringLiteral("Tables"); }
QString TAVROTables::ObjectDisplayName() const { return QStringLiteral("Tables"); }
bool TAVROTables::IsEditable() const { return false; }
QString TAVROTables::SubObjectType() const { return QStringLiteral("Table"); }
QString TAVROTables::SubObjectDisplayName() const { return QStringLiteral("Table"); }
QString TAVROTables::IconToUse() const { return QStringLiteral("TABLES"); }

std::shared_ptr<TAVROTable> TAVROTables::find(const QString& key) const { return m_index.value(fold(key)); }

void TAVROTables::add(const QString& key, std::shared_ptr<TAVROTable> table)
{
    // No duplicate check here: callers make sure the key is free first (RefreshList through find,
    // ChangeKey through contains), since list and index must hold each key once.
    m_index.insert(fold(key), table);
    m_entries.append({key, std::move(table)});
}

void TAVROTables::removeKey(const QString& key)
{
    const QString folded = fold(key);
    m_index.remove(folded);
    m_entries.removeIf([&](const Entry& e) { return fold(e.key) == folded; });
}

QString TAVROTables::listedKey(const QString& ObjectID) const
{
    // The key as given is tried first. E.g. for "I57", which is not listed, WithoutPrefix drops
    // the non-digit "I" and "57" is returned if a table is filed under it; otherwise the result is
    // "".
    if (m_index.contains(fold(ObjectID)))
        return ObjectID;
    const QString bare = TreeKeyFormats::WithoutPrefix(ObjectID);
    return !bare.isEmpty() && m_index.contains(fold(bare)) ? bare : QString();
}

std::shared_ptr<TAVRODBObject> TAVROTables::Item(const QString& ObjectID, bool /*bDeleted*/, bool bHideError)
{
    const QString key = listedKey(ObjectID);
    if (!key.isEmpty())
        return find(key);
    // With bHideError a miss gives null instead of raising the keyed list's not-found error.
    if (!bHideError)
        throw TAVROError(TAVROKeyedList<TAVROTable>::NotFoundError, kSource,
                         QStringLiteral("Invalid procedure call or argument"));
    return nullptr;
}

qint32 TAVROTables::Count(bool /*bDeleted*/) const { return qint32(m_entries.size()); }

QList<std::shared_ptr<TAVRODBObject>> TAVROTables::NewEnum() const
{
    QList<std::shared_ptr<TAVRODBObject>> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.append(e.table);
    return out;
}

void TAVROTables::RemoveItem(const QString& ObjectID, bool /*bDeleted*/)
{
    Item(ObjectID); // raises for a key that finds no table
    // The entry found goes, also when its table took a new id since it was filed.
    removeKey(listedKey(ObjectID));
}

void TAVROTables::ChangeKey(const QString& OldObjectID, qint32 /*lOldIndex*/)
{
    Item(OldObjectID);
    const QString oldKey = listedKey(OldObjectID);
    // Held in a local so the table lives on after removeKey drops it from both structures.
    std::shared_ptr<TAVROTable> table = find(oldKey);
    removeKey(oldKey);
    // E.g. a table filed under "57" whose DBID is now "91" is re-filed last under "91". If "91" is
    // already taken, the table is not added back and leaves the collection.
    if (!m_index.contains(fold(table->DBID())))
        add(table->DBID(), table);
}

bool TAVROTables::IsTable(const QString& ObjectID) const
{
    // A table answers to its current id, whatever key it is filed under.
    const QString bare = TreeKeyFormats::WithoutPrefix(ObjectID);
    // A linear scan of DBIDs rather than an index look-up. The id as given and its unprefixed form
    // are both tried, so "I57" and "57" both match DBID "57"; the comparison is case-sensitive,
    // unlike key look-ups.
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) {
        const QString id = e.table->DBID();
        return id == ObjectID || (!bare.isEmpty() && id == bare);
    });
}

void TAVROTables::RefreshList(bool& bCancel)
{
    // Reset first, so an early return below never hands back a cancel left over in the caller's
    // variable.
    bCancel = false;
    if (!m_sql || !m_sql->ConnectionOpen())
        return;
    std::optional<dbclient::Recordset> rs = m_sql->OpenRecordset(kListQuery);
    if (!rs || rs->Eof())
        return;
    // current counts the rows handled, so three rows raise 0/3, 1/3, 2/3 and 3/3. A cancel at any
    // step stops without CompletedCurrentStatus.
    const qint32 total = rs->RecordCount();
    qint32 current = 0;
    if (m_events) {
        m_events->RetrieveStatusChange(0, total, bCancel);
        if (bCancel)
            return;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString id = rs->Fields(QStringLiteral("id")).toString();
        std::shared_ptr<TAVROTable> table = find(id);
        // Only a new table receives the collection's connections, icons and triggers info, so
        // setting these on the collection later does not change tables already made.
        if (!table) {
            table = std::make_shared<TAVROTable>();
            table->setDBID(id);
            table->setActiveDBConnection(m_sql);
            table->setActiveVSSConnection(m_vss);
            table->setIcons(m_icons);
            table->setTriggersInfo(m_triggersInfo);
            add(id, table);
        }
        table->setName(rs->Fields(QStringLiteral("name")).toString());
        table->setOwner(rs->Fields(QStringLiteral("UserName")).toString());
        ++current;
        if (m_events) {
            m_events->RetrieveStatusChange(current, total, bCancel);
            if (bCancel)
                return;
        }
    }
    if (m_events)
        m_events->CompletedCurrentStatus();
}

std::shared_ptr<TAVRODBTItems> TAVROTables::GetItemInfo(bool bShowOwnerInName,
                                                        const std::shared_ptr<TAVRODBObject>& /*ParentTable*/)
{
    // Returned on any cancel, so the caller gets an empty list rather than a partial one.
    const auto cancelled = std::make_shared<TAVRODBTItems>();
    bool cancel = false;
    RefreshList(cancel);
    if (cancel)
        return cancelled;
    const qint32 total = Count();
    qint32 current = 0;
    if (m_events) {
        m_events->AddingStatusChange(0, total, cancel);
        if (cancel)
            return cancelled;
    }
    // With no registry set, an empty shared TAVROIcons is consulted for the lookup below.
    static const TAVROIcons noIcons;
    const TAVROIcons& icons = m_icons ? *m_icons : noIcons;
    auto items = std::make_shared<TAVRODBTItems>();
    for (const Entry& e : m_entries) {
        const TAVROTable& table = *e.table;
        auto node = items->Add(TreeKeyFormats::ObjectKey(table.DBID()));
        // With owners shown the text is "dbo.Orders"; a table with an empty owner shows just
        // "Orders", never ".Orders".
        node->setText(bShowOwnerInName && !table.Owner().isEmpty() ? table.Owner() + u'.' + table.Name()
                                                                   : table.Name());
        node->setImageName(icons.Item(table.IconToUse())->Name());
        node->setTag(table.ObjectType());
        TreeKeyFormats::AddPlaceholder(*node);
        ++current;
        if (m_events) {
            m_events->AddingStatusChange(current, total, cancel);
            if (cancel)
                return cancelled;
        }
    }
    if (m_events)
        m_events->CompletedCurrentStatus();
    return items;
}

std::shared_ptr<TAVROContextMenu> TAVROTables::GetContextMenu() { return std::make_shared<TAVROContextMenu>(); }

void TAVROTables::LoadIcons()
{
    if (!m_icons)
        return;
    // The second key must match the icon key TAVROTable gives its engine, since each table node's
    // image is looked up by that key.
    m_icons->Add(IconToUse());
    m_icons->Add(QStringLiteral("TABLE"));
}

namespace {

[[noreturn]] void notSupported()
{
    throw TAVROError(438, kSource, QStringLiteral("Object doesn't support this property or method"));
}

} // namespace

// notSupported is [[noreturn]], so these members need no return statement.
std::shared_ptr<TAVROVersionedObject> TAVROTables::newItem() { notSupported(); }
void TAVROTables::ItemAdded_Event(TAVROVersionedObject& /*objAdded*/) { notSupported(); }
bool TAVROTables::RenameItem(const QString& /*ObjectID*/, const QString& /*NewName*/) { notSupported(); }
bool TAVROTables::DeleteItem(const QString& /*ObjectID*/) { notSupported(); }
std::shared_ptr<TAVRODBTItems> TAVROTables::GetDeletedItems(bool /*bShowOwnerInName*/) { notSupported(); }
bool TAVROTables::UnDeleteObject(const QString& /*ObjectID*/) { notSupported(); }
