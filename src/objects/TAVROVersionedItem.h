#pragma once

#include "objects/TAVROObjectType.h"
#include "objects/TAVROObjectVSS.h"
#include "core/TAVROVersionedObject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TAVRODBTItems;
class TAVROIcons;
struct TAVRODocumentDetails;
class TAVRODocumentReads;
class TAVROObjectTypeCollection;

// What the four item classes share: each holds one engine, configured from its
// type's row of the type table, and forwards every member to it. The
// collection wires the item through the internal setters below.
class TAVROVersionedItem : public TAVROVersionedObject {
public:
    ~TAVROVersionedItem() override;
    TAVROVersionedItem(const TAVROVersionedItem&) = delete;
    friend QHash<const TAVRODBObject*, TAVRODocumentDetails>
    ReadDocumentDetails(const QList<std::shared_ptr<TAVRODBObject>>& objects, TAVRODocumentReads* reads);
    TAVROVersionedItem& operator=(const TAVROVersionedItem&) = delete;

    // ---- TAVRODBObject ----
    bool IsEditable() const override { return m_engine.IsEditable(); }
    bool HasPermissions() const override { return m_engine.HasPermissions(); }
    QString ObjectType() const override { return m_engine.ObjectType(); }
    QString ObjectDisplayName() const override { return m_engine.ObjectDisplayName(); }
    QString Name() const override { return m_engine.Name(); }
    QString Owner() const override { return m_engine.Owner(); }
    QString DBID() const override { return m_engine.DBID(); }
    QString IconToUse(bool bGetDefaultIcon = false) const override { return m_engine.IconToUse(bGetDefaultIcon); }
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override { return m_engine.ActiveDBConnection(); }
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override { return m_engine.ActiveVSSConnection(); }
    std::shared_ptr<TAVROFields> GetFields(bool bIncludeNullable = true) override
    {
        return m_engine.GetFields(bIncludeNullable);
    }
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false, bool bOnlyFields = false,
                                               bool bIncludeNullable = true) override
    {
        return m_engine.GetItemInfo(bDisplayOwner, QString(), bOnlyFields, bIncludeNullable);
    }
    std::shared_ptr<TAVROContextMenu> GetContextMenu(bool bShowOwnerInName = false) override
    {
        return m_engine.GetContextMenu(bShowOwnerInName);
    }
    std::shared_ptr<TAVRODBTItem> Refresh(bool bShowOwnerInName = false) override
    {
        return m_engine.Refresh(bShowOwnerInName);
    }
    std::shared_ptr<TAVROPermissions> GetPermissions(bool bOnlyShowSetPermissions = true,
                                                     qint32 ListFilter = 0) override
    {
        return m_engine.GetPermissions(bOnlyShowSetPermissions, ListFilter);
    }

    // ---- TAVROVersionedObject ----
    QString ParentObjectType() const override { return m_engine.ParentObjectType(); }
    QString DocumentMiddleName() const override { return m_engine.DocumentMiddleName(); }
    bool InSQL() const override { return m_engine.InSQL(); }
    bool InVSS() const override { return m_engine.InVSS(); }
    bool IsCheckedOut() const override { return m_engine.IsCheckedOut(); }
    bool IsCheckedOutByMe() const override { return m_engine.IsCheckedOutByMe(); }
    QString CheckedOutBy() const override { return m_engine.CheckedOutBy(); }
    bool RemovalRequest() const override { return m_engine.RemovalRequest(); }
    QString FirstDate() override { return m_engine.FirstDate(); }
    QString LastDate() override { return m_engine.LastDate(); }
    QList<QStringList> DateSummary(bool OrderByDateAsc = true) override
    {
        return m_engine.DateSummary(OrderByDateAsc);
    }
    bool IsDeleted() override { return m_engine.IsDeleted(); }
    QString FileName() override { return m_engine.FileName(); }
    void setFileName(const QString& value) override { m_engine.setFileName(value); }
    QString FileExtension() const override { return m_engine.FileExtension(); }
    bool SQLAndVSSDiffer() override { return m_engine.SQLAndVSSDiffer(); }
    QString Description() override { return m_engine.Description(); }
    bool setDescription(const QString& value) override { return m_engine.setDescription(value); }
    bool IsNew() const override { return m_engine.IsNew(); }
    QString DropScript() const override { return m_engine.DropScript(); }
    bool SyncRemove(qint32 removeLocation) override { return m_engine.SyncRemove(removeLocation); }
    bool SyncAdd(qint32 addLocation) override { return m_engine.SyncAdd(addLocation); }
    bool SyncChange(qint32 chngLocation) override { return m_engine.SyncChange(chngLocation); }
    QString GetContent(qint32 getContentLocation = SyncSideVSS, qint32 VersionNumber = -1,
                       bool GetAlterContent = false) override
    {
        return m_engine.GetContent(getContentLocation, VersionNumber, GetAlterContent);
    }
    bool GetLatestVersion() override { return m_engine.GetLatestVersion(); }
    bool CheckOut() override { return m_engine.CheckOut(); }
    bool UndoCheckout() override { return m_engine.UndoCheckout(); }
    bool CheckIn(const QString& strContent, const QString& strComment = QString()) override
    {
        return m_engine.CheckIn(strContent, strComment);
    }
    // Started through the interface, a syntax test always shows its failures.
    bool TestItem(const QString& strContent) override { return m_engine.TestItem(strContent, false); }
    bool TestItemOn(const QString& strContent, const ServerWorkRunner& Run) override
    {
        return m_engine.TestItem(strContent, false, Run);
    }
    bool RenameItem(const QString& NewName, bool bSilent = false) override
    {
        return m_engine.RenameItem(NewName, bSilent);
    }
    bool DeleteItem() override { return m_engine.DeleteItem(); }
    QList<TAVROHistoryData> History() override { return m_engine.History(); }
    bool Rollback(qint32 RollbackToVersion, bool bSilent = false) override
    {
        return m_engine.Rollback(RollbackToVersion, bSilent);
    }
    bool UnDelete(bool bSilent = false) override { return m_engine.UnDelete(bSilent); }
    void NewItemCreated_Event() override;
    bool Recompile(bool bSilent = true) override { return m_engine.Recompile(bSilent); }

    // ---- Internal setters, for the type's collection ----
    void setName(const QString& v) { m_engine.setName(v); }
    void setOwner(const QString& v) { m_engine.setOwner(v); }
    void setDBID(const QString& v) { m_engine.setDBID(v); }
    // The id the collection filed the item under, until a change is reported.
    QString CollectionKey() const { return m_engine.CollectionKey(); }
    void setInSQL(bool v) { m_engine.setInSQL(v); }
    void setInVSS(bool v) { m_engine.setInVSS(v); }
    void setCheckedOutBy(const QString& v) { m_engine.setCheckedOutBy(v); }
    void setIcons(std::shared_ptr<TAVROIcons> v) { m_engine.setIcons(std::move(v)); }
    void setActiveDBConnection(std::shared_ptr<TAVROSQL> v) { m_engine.setActiveDBConnection(std::move(v)); }
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS> v) { m_engine.setActiveVSSConnection(std::move(v)); }
    // Not owned: the collection outlives its items.
    TAVROObjectTypeCollection* ParentCollection() const { return m_engine.ParentCollection(); }
    void setParentCollection(TAVROObjectTypeCollection* v) { m_engine.setParentCollection(v); }
    void setIsNew(bool v) { m_engine.setIsNew(v); }

protected:
    explicit TAVROVersionedItem(VersionedObjectKind kind);
    TAVROObjectVSS& engine() { return m_engine; }
    const TAVROObjectVSS& engine() const { return m_engine; }

private:
    // In the item's own allocation: one heap block per item.
    TAVROObjectVSS m_engine;
};

// What the documentation shows of an item beside its name.
struct TAVRODocumentDetails {
    // The nodes of GetItemInfo(any, true, false): each one's text and its first child's.
    QList<std::pair<QString, QString>> fields;
    QString description; // Description()
};

// The text of each node and of its first child (empty without one), as the
// documentation lists an object's fields; none for null.
QList<std::pair<QString, QString>> DocumentFields(const TAVRODBTItems* items);

// What many calls of ReadDocumentDetails over parts of the same objects read
// once: the descriptions of all the objects (on the first call that needs a
// store's), and each server's type names.
class TAVRODocumentReads {
public:
    // The objects of every call made with it.
    explicit TAVRODocumentReads(QList<std::shared_ptr<TAVRODBObject>> objects) : m_objects(std::move(objects)) {}

private:
    friend QHash<const TAVRODBObject*, TAVRODocumentDetails>
    ReadDocumentDetails(const QList<std::shared_ptr<TAVRODBObject>>& objects, TAVRODocumentReads* reads);
    QList<std::shared_ptr<TAVRODBObject>> m_objects;
    bool m_descriptionsRead = false;
    // The stores read, and by item the description shown where it has one.
    QSet<const TAVROVSS*> m_storesRead;
    QHash<const TAVROVersionedItem*, QString> m_descriptionOf;
    // By server: by user type, the name; none where the rows are joined by the server.
    std::map<const TAVROSQL*, std::optional<QHash<QString, QString>>> m_types;
};

// The documentation details of many objects, each as its own calls give
// them, read per type in a few statements and one store read (with reads,
// shared with its other calls). Objects that are no versioned items are left
// out.
QHash<const TAVRODBObject*, TAVRODocumentDetails>
ReadDocumentDetails(const QList<std::shared_ptr<TAVRODBObject>>& objects, TAVRODocumentReads* reads = nullptr);

// SyncAdd(SyncSideVSS) of many items, as the first synchronisation makes every
// object in the store: the server's texts read per type in one query and the
// files added in one store transaction per call, with the result and the
// store's history each item's own SyncAdd gives, in the same order.
class TAVROStoreAdds {
public:
    // Reads the texts of the items' types and the names of the types' deleted
    // files; a failing read leaves every item to its own SyncAdd.
    explicit TAVROStoreAdds(const QList<std::shared_ptr<TAVROVersionedItem>>& items);
    ~TAVROStoreAdds();
    TAVROStoreAdds(const TAVROStoreAdds&) = delete;
    TAVROStoreAdds& operator=(const TAVROStoreAdds&) = delete;
    // Adds the items (some of those given, in order); per item whether it was
    // added. An item whose text was not read (an encrypted or missing one) or
    // that has a deleted file of its name (SyncAdd brings that back), and all
    // of a transaction the store refused, go through their own SyncAdd, which
    // reports its failures.
    std::vector<bool> Add(const QList<std::shared_ptr<TAVROVersionedItem>>& items);

    // Add in two steps: Start returns once the store has the files, their
    // working files written meanwhile; Finish waits for those and gives what
    // Add gives (a transaction whose working files failed goes through each
    // item's own SyncAdd, as one the store refused).
    struct Started {
        QList<std::shared_ptr<TAVROVersionedItem>> items;
        std::vector<bool> added;
        std::vector<std::pair<QList<qsizetype>, std::function<bool()>>> writing; // positions, their files
    };
    Started Start(const QList<std::shared_ptr<TAVROVersionedItem>>& items);
    std::vector<bool> Finish(Started& started);

private:
    QHash<QString, QByteArray> m_texts; // UTF-8, by object id
    QSet<QString> m_deletedFiles;      // file names folded
    QList<std::shared_ptr<TAVROVSS>> m_held; // stores whose checkpoints wait for the end
};

class TAVROStoredProcedure : public TAVROVersionedItem {
public:
    TAVROStoredProcedure() : TAVROVersionedItem(VersionedObjectKind::StoredProcedure) {}
};

class TAVROView : public TAVROVersionedItem {
public:
    TAVROView() : TAVROVersionedItem(VersionedObjectKind::View) {}
};

class TAVROUserDefinedFunction : public TAVROVersionedItem {
public:
    TAVROUserDefinedFunction() : TAVROVersionedItem(VersionedObjectKind::UserDefinedFunction) {}
};

// A trigger lists its firing actions instead of fields and learns its table
// from its text at its first check-in.
class TAVROTrigger : public TAVROVersionedItem {
public:
    TAVROTrigger() : TAVROVersionedItem(VersionedObjectKind::Trigger) {}

    QString ParentTableDBID() const { return m_parentTableDBID; }
    void setParentTableDBID(const QString& v) { m_parentTableDBID = v; }

    std::shared_ptr<TAVROFields> GetFields(bool bIncludeNullable = true) override;
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false, bool bOnlyFields = false,
                                               bool bIncludeNullable = true) override;
    bool CheckIn(const QString& strContent, const QString& strComment = QString()) override;

private:
    QString m_parentTableDBID;
};
