#pragma once

#include "core/TAVRODBObject.h"

#include <memory>

class TAVROIcons;
class TAVROObjectNonVSS;
class TAVROTriggersInfo;

// A user table: an object that lives only in SQL Server, shown in the tree with
// its owner, columns, permissions and a node for its triggers. It configures
// its engine once and forwards every member to it; the triggers node is all it
// adds. Name, owner, id, connections and icons are given by its collection.
//
// Of the interface's optional arguments a table takes only bDisplayOwner
// (GetItemInfo), bShowOwnerInName (Refresh) and those of GetPermissions; it
// ignores the others.
class TAVROTable : public TAVRODBObject {
public:
    TAVROTable();
    ~TAVROTable() override;
    TAVROTable(const TAVROTable&) = delete;
    TAVROTable& operator=(const TAVROTable&) = delete;

    bool HasPermissions() const override;
    // Always False.
    bool IsEditable() const override;
    // "Table".
    QString ObjectType() const override;
    QString ObjectDisplayName() const override;
    QString Name() const override;
    QString Owner() const override;
    QString DBID() const override;
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override;
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override;
    std::shared_ptr<TAVROTriggersInfo> TriggersInfo() const { return m_triggersInfo; }
    // "TABLE".
    QString IconToUse(bool bGetDefaultIcon = false) const override;
    std::shared_ptr<TAVROFields> GetFields(bool bIncludeNullable = true) override;
    // The engine's children followed by the triggers node "T" + id.
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false, bool bOnlyFields = false,
                                               bool bIncludeNullable = true) override;
    std::shared_ptr<TAVRODBTItem> Refresh(bool bShowOwnerInName = false) override;
    std::shared_ptr<TAVROContextMenu> GetContextMenu(bool bShowOwnerInName = false) override;
    std::shared_ptr<TAVROPermissions> GetPermissions(bool bOnlyShowSetPermissions = true,
                                                     qint32 ListFilter = 0) override;

    // Set by the table collection.
    void setName(const QString& v);
    void setOwner(const QString& v);
    void setDBID(const QString& v);
    void setActiveDBConnection(std::shared_ptr<TAVROSQL> v);
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS> v);
    void setTriggersInfo(std::shared_ptr<TAVROTriggersInfo> v) { m_triggersInfo = std::move(v); }
    void setIcons(std::shared_ptr<TAVROIcons> v);

private:
    std::unique_ptr<TAVROObjectNonVSS> m_engine;
    std::shared_ptr<TAVROTriggersInfo> m_triggersInfo;
};
