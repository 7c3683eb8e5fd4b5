#pragma once

#include "core/TAVROObjectTypeCollection.h"

#include <QHash>
#include <QList>

#include <memory>

class TAVROTable;
class TAVROTriggersInfo;

// The user tables of the project database, one TAVROTable per table id, in the
// order in which they were first found. Tables are never created, renamed,
// deleted or undeleted through the program, so the collection answers only
// the reading part of the interface; the editing members raise error 438.
//
// Keys: a table's id, or a tree key of it ("I", "T" or "P" and the id). The
// prefix is dropped only when it is not a digit, so a bare id never finds the
// table whose id is the same digits without the first one.
//
// Progress: RefreshList raises RetrieveStatusChange, GetItemInfo (after its own
// RefreshList) AddingStatusChange, each from 0 to the total, and
// CompletedCurrentStatus unless a listener cancelled.
class TAVROTables : public TAVROObjectTypeCollection {
public:
    TAVROTables();
    ~TAVROTables() override;
    TAVROTables(const TAVROTables&) = delete;
    TAVROTables& operator=(const TAVROTables&) = delete;

    // True.
    bool IsRootNode() const override { return true; }
    // Kept and returned; tables do not consult it.
    bool CheckSQLOnly() const override { return m_checkSQLOnly; }
    void setCheckSQLOnly(bool Value) override { m_checkSQLOnly = Value; }
    // "Tables".
    QString ObjectType() const override;
    QString ObjectDisplayName() const override;
    // False.
    bool IsEditable() const override;
    // "Table".
    QString SubObjectType() const override;
    QString SubObjectDisplayName() const override;
    // "TABLES".
    QString IconToUse() const override;

    // bDeleted is ignored: tables have no deleted list.
    std::shared_ptr<TAVRODBObject> Item(const QString& ObjectID, bool bDeleted = false,
                                        bool bHideError = false) override;
    qint32 Count(bool bDeleted = false) const override;
    QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override;

    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override { return m_sql; }
    void setActiveDBConnection(std::shared_ptr<TAVROSQL> value) override { m_sql = std::move(value); }
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override { return m_vss; }
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS> value) override { m_vss = std::move(value); }
    TAVRODatabase* Database() const override { return m_database; }
    void setDatabase(TAVRODatabase* value) override { m_database = value; }
    std::shared_ptr<TAVROTriggersInfo> TriggersInfo() const { return m_triggersInfo; }
    void setTriggersInfo(std::shared_ptr<TAVROTriggersInfo> value) { m_triggersInfo = std::move(value); }
    void setIcons(std::shared_ptr<TAVROIcons> value) override { m_icons = std::move(value); }
    void setStatusChangeEvents(StatusChangeEvents* listener) override { m_events = listener; }

    // Adds the tables the catalogue lists for the first time (at the end) and
    // updates the name and owner of the others; a table gone from the catalogue
    // stays until its own Refresh reports it. Nothing happens on a closed
    // connection or an empty list, and then no event is raised.
    void RefreshList(bool& bCancel) override;
    // bDeleted is ignored.
    void RemoveItem(const QString& ObjectID, bool bDeleted = false) override;
    // Moves the table held under OldObjectID to the end, under its current id;
    // lOldIndex is ignored. When another table already holds the new id, the
    // moved one is dropped and the listed one stays.
    void ChangeKey(const QString& OldObjectID, qint32 lOldIndex = 0) override;
    bool IsTable(const QString& ObjectID) const;
    bool ObjectIsOfThisType(const QString& ObjectID) override { return IsTable(ObjectID); }
    // The nodes of all tables after a list refresh; ParentTable is ignored.
    // Cancelled: an empty list.
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bShowOwnerInName = false,
                                               const std::shared_ptr<TAVRODBObject>& ParentTable = {}) override;
    // No command applies.
    std::shared_ptr<TAVROContextMenu> GetContextMenu() override;
    // Registers "TABLES" and "TABLE".
    void LoadIcons() override;

    // Not offered for tables (IsEditable is False): each raises error 438.
    std::shared_ptr<TAVROVersionedObject> newItem() override;
    void ItemAdded_Event(TAVROVersionedObject& objAdded) override;
    bool RenameItem(const QString& ObjectID, const QString& NewName) override;
    bool DeleteItem(const QString& ObjectID) override;
    std::shared_ptr<TAVRODBTItems> GetDeletedItems(bool bShowOwnerInName = false) override;
    bool UnDeleteObject(const QString& ObjectID) override;

private:
    // The key under which ObjectID is listed ("" when none): the key itself, or
    // the key without a first character that is not a digit.
    QString listedKey(const QString& ObjectID) const;
    std::shared_ptr<TAVROTable> find(const QString& key) const;
    void add(const QString& key, std::shared_ptr<TAVROTable> table);
    void removeKey(const QString& key);

    // Keys compare ignoring case, like every keyed list of the system. A key
    // may differ from its table's DBID between a Refresh that found the table
    // under a new id and the ChangeKey that follows.
    struct Entry {
        QString key;
        std::shared_ptr<TAVROTable> table;
    };
    QList<Entry> m_entries;
    QHash<QString, std::shared_ptr<TAVROTable>> m_index;
    TAVRODatabase* m_database = nullptr;
    std::shared_ptr<TAVROSQL> m_sql;
    std::shared_ptr<TAVROVSS> m_vss;
    std::shared_ptr<TAVROIcons> m_icons;
    std::shared_ptr<TAVROTriggersInfo> m_triggersInfo;
    bool m_checkSQLOnly = true;
    StatusChangeEvents* m_events = nullptr;
};
