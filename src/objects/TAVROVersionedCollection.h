#pragma once

#include "core/TAVROError.h"
#include "core/TAVROObjectTypeCollection.h"
#include "objects/TAVROObjectType.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TAVROVersionedItem;

// What the four versioned collections share; they differ only in their row of
// the type table. Three lists: the live items keyed by object id, the items of
// the store's deleted files, and new items that have no id yet.
//
// Keys: a lookup tries the key as given and then without its first character,
// the latter only when that character is not a digit, so a tree key ("I42")
// finds the item of 42 while the id 142 never does.
//
// Whole lists are read in a few queries: the catalogue list with one joined
// query for every owner, one store listing of the files and, for the tree, one
// listing of the description files (only the descriptions that exist are read).
class TAVROVersionedCollection : public TAVROObjectTypeCollection {
public:
    ~TAVROVersionedCollection() override;
    TAVROVersionedCollection(const TAVROVersionedCollection&) = delete;
    TAVROVersionedCollection& operator=(const TAVROVersionedCollection&) = delete;

    const TAVROObjectType& Type() const { return m_type; }

    bool IsRootNode() const override { return m_type.IsRootNode(); }
    bool CheckSQLOnly() const override { return m_checkSQLOnly; }
    void setCheckSQLOnly(bool Value) override { m_checkSQLOnly = Value; }
    QString ObjectType() const override { return m_type.ParentObjectType(); }
    QString ObjectDisplayName() const override { return m_type.CollectionDisplayName(); }
    bool IsEditable() const override { return true; }
    QString SubObjectType() const override { return m_type.ObjectType(); }
    QString SubObjectDisplayName() const override { return m_type.ObjectDisplayName(); }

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
    void setIcons(std::shared_ptr<TAVROIcons> value) override { m_icons = std::move(value); }
    void setStatusChangeEvents(StatusChangeEvents* listener) override { m_events = listener; }
    QString IconToUse() const override { return m_type.CollectionIconToUse(); }

    void RefreshList(bool& bCancel) override;
    void RemoveItem(const QString& ObjectID, bool bDeleted = false) override;
    void ChangeKey(const QString& OldObjectID, qint32 lOldIndex = 0) override;
    bool ObjectIsOfThisType(const QString& ObjectID) override;
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bShowOwnerInName = false,
                                               const std::shared_ptr<TAVRODBObject>& ParentTable = {}) override;
    std::shared_ptr<TAVROContextMenu> GetContextMenu() override;
    std::shared_ptr<TAVROVersionedObject> newItem() override;
    void ItemAdded_Event(TAVROVersionedObject& objAdded) override;
    void LoadIcons() override;
    bool RenameItem(const QString& ObjectID, const QString& NewName) override;
    bool DeleteItem(const QString& ObjectID) override;
    std::shared_ptr<TAVRODBTItems> GetDeletedItems(bool bShowOwnerInName = false) override;
    bool UnDeleteObject(const QString& ObjectID) override;

    // 1-based position of the item object in the live list; 0 when absent.
    qint32 IndexOfItem(const TAVRODBObject& item) const;
    // The pending new items, oldest first.
    // New items still held by somebody (an editor) and not yet checked in.
    qint32 PendingCount() const;

protected:
    explicit TAVROVersionedCollection(VersionedObjectKind kind);

private:
    // A list of items in order under keys unique ignoring case.
    class KeyedItems {
    public:
        struct Entry {
            Entry() = default;
            Entry(QString k, std::shared_ptr<TAVROVersionedItem> i);
            QString key;
            std::shared_ptr<TAVROVersionedItem> item;
            // The number whose decimal text the key is, kNoNumber for other keys:
            // a row's id is matched without reading the key's text.
            qint64 number = kNoNumber;
        };
        static constexpr qint64 kNoNumber = std::numeric_limits<qint64>::min();
        std::shared_ptr<TAVROVersionedItem> find(const QString& key) const;
        // 0-based position of the key's entry; -1 when absent.
        qsizetype position(const QString& key) const;
        bool contains(const QString& key) const { return m_index.contains(key.toCaseFolded()); }
        // Before position (0-based) when it lies in the list, else at the end; raises on a held key.
        void insert(qsizetype position, const QString& key, std::shared_ptr<TAVROVersionedItem> item);
        void append(const QString& key, std::shared_ptr<TAVROVersionedItem> item) { insert(-1, key, std::move(item)); }
        // Raises for an absent key.
        void remove(const QString& key);
        qsizetype indexOf(const TAVRODBObject* item) const;
        // Drops every entry pred(position, item) selects, in one pass.
        template <class Pred>
        void removeIfAt(Pred pred);
        void clear();
        const QList<Entry>& entries() const { return m_entries; }
        QList<Entry>& entries() { return m_entries; }
        qsizetype size() const { return m_entries.size(); }
        void reindex();
        // Counts the changes that move or drop entries (appending does neither).
        quint64 reorders() const { return m_reorders; }
        // Before entries move or go: counts the change and calls beforeReorder,
        // through which a running refresh applies what it put off.
        void aboutToReorder();
        std::function<void()> beforeReorder;

    private:
        QList<Entry> m_entries;
        QHash<QString, qsizetype> m_index;
        quint64 m_reorders = 0;
    };

    std::shared_ptr<TAVROVersionedItem> makeItem() const;
    // The lookup of Item, without raising.
    static std::shared_ptr<TAVROVersionedItem> findItem(const KeyedItems& list, const QString& ObjectID);
    // The position of the entry findItem finds; -1 when none.
    static qsizetype findPosition(const KeyedItems& list, const QString& ObjectID);
    // The lookup of Item; raises the list's error when neither key is held.
    std::shared_ptr<TAVROVersionedItem> itemOrRaise(bool bDeleted, const QString& ObjectID);
    void wire(TAVROVersionedItem& item);
    TAVROError notFound() const;
    // Files every live item whose id changed since it was filed under its id
    // now; the old key keeps finding it until the change is reported (ChangeKey).
    void reKeyMoved();
    // The order a first refresh gives: the rows' items in the rows' order, then the others as they stand.
    void putInRowOrder(const std::vector<const TAVROVersionedItem*>& rowItems);
    // The live item an earlier key of a re-filed item stands for; null when none.
    std::shared_ptr<TAVROVersionedItem> findMoved(const QString& ObjectID) const;
    void raiseRetrieve(qint32 current, qint32 total, bool& cancel);
    void raiseAdding(qint32 current, qint32 total, bool& cancel);
    void raiseCompleted();
    // The texts of the live description files of the type ("<id><ext>.desc") as
    // shown, by file name folded, read in one store call; empty when the store is not open.
    QHash<QString, QString> descriptions();
    // The written object name of a text, "" when none is found or it is not valid.
    QString WrittenName(const QString& text) const;

    const TAVROObjectType& m_type;
    bool m_checkSQLOnly = false;
    std::shared_ptr<TAVROSQL> m_sql;
    std::shared_ptr<TAVROVSS> m_vss;
    std::shared_ptr<TAVROIcons> m_icons;
    TAVRODatabase* m_database = nullptr;
    StatusChangeEvents* m_events = nullptr;
    KeyedItems m_live;
    KeyedItems m_deleted;
    // Not owned: a new item nobody holds any more is gone, with its temporary file.
    QList<std::weak_ptr<TAVROVersionedItem>> m_pending;
    // Earlier keys of items re-filed under a new id, by key folded.
    QHash<QString, std::weak_ptr<TAVROVersionedItem>> m_moved;
    // What a refresh builds and drops, kept for the next one with its memory.
    struct RefreshScratch;
    std::unique_ptr<RefreshScratch> m_scratch;
};

class TAVROStoredProcedures : public TAVROVersionedCollection {
public:
    TAVROStoredProcedures() : TAVROVersionedCollection(VersionedObjectKind::StoredProcedure) {}
    bool IsStoredProcedure(const QString& ObjectID) { return ObjectIsOfThisType(ObjectID); }
};

class TAVROViews : public TAVROVersionedCollection {
public:
    TAVROViews() : TAVROVersionedCollection(VersionedObjectKind::View) {}
    bool IsView(const QString& ObjectID) { return ObjectIsOfThisType(ObjectID); }
};

class TAVROUserDefinedFunctions : public TAVROVersionedCollection {
public:
    TAVROUserDefinedFunctions() : TAVROVersionedCollection(VersionedObjectKind::UserDefinedFunction) {}
    bool IsUserDefinedFunction(const QString& ObjectID) { return ObjectIsOfThisType(ObjectID); }
};

// Its items know their table; the tree listing can be limited to one table.
class TAVROTriggers : public TAVROVersionedCollection {
public:
    TAVROTriggers() : TAVROVersionedCollection(VersionedObjectKind::Trigger) {}
    bool IsTrigger(const QString& ObjectID) { return ObjectIsOfThisType(ObjectID); }
};
