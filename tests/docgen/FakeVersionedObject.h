/*
 * A versioned database object built from a display type, name, owner, description and field list,
 * for the documentation writers. GetItemInfo builds the fields into a fresh item list on each call
 * and counts the calls. ObjectType is the display type with spaces removed, and DocumentMiddleName
 * picks a column label from that display type. The description can be replaced through
 * setDescription. Version-control actions report failure, and the remaining queries return empty
 * values, false or null.
 */
#pragma once

#include "core/TAVRODBTItems.h"
#include "core/TAVROHistoryData.h"
#include "core/TAVROVersionedObject.h"

#include <QList>
#include <QString>

#include <memory>

// A versioned object with a type, a description and fields; everything else
// answers neutrally.
class FakeVersionedObject : public TAVROVersionedObject {
public:
    struct Field {
        QString name;
        QString type; // "" for none
    };
    // type: "Stored Procedure", "User Defined Function", "View" or "Trigger".
    FakeVersionedObject(QString type, QString name, QString owner, QString description, QList<Field> fields)
        : m_type(std::move(type)), m_name(std::move(name)), m_owner(std::move(owner)),
          m_description(std::move(description)), m_fields(std::move(fields))
    {
    }

    // Raised by one on each GetItemInfo call, so a test can see how many times fields were
    // requested.
    int itemInfoCalls = 0;

    bool IsEditable() const override { return true; }
    bool HasPermissions() const override { return false; }
    // For example, "Stored Procedure" becomes "StoredProcedure" and "User Defined Function"
    // becomes "UserDefinedFunction".
    QString ObjectType() const override { return QString(m_type).remove(' '); }
    QString ObjectDisplayName() const override { return m_type; }
    QString Name() const override { return m_name; }
    QString Owner() const override { return m_owner; }
    QString DBID() const override { return {}; }
    QString IconToUse(bool = false) const override { return {}; }
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override { return nullptr; }
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override { return nullptr; }
    std::shared_ptr<TAVROFields> GetFields(bool = true) override { return nullptr; }
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool = false, bool = false, bool = true) override
    {
        ++itemInfoCalls;
        // A new list is built on every call, so changes a caller makes to one result do not carry
        // over to the next call.
        auto items = std::make_shared<TAVRODBTItems>();
        for (const Field& f : m_fields) {
            // Each field becomes one top-level item keyed and labelled with its name, and a
            // non-empty type becomes its only child. For example, {"@Note", "varchar(50)"} gives
            // item @Note with one child, varchar(50).
            auto item = items->Add(f.name);
            item->setText(f.name);
            if (!f.type.isEmpty())
                item->Children()->Add(f.type)->setText(f.type);
        }
        return items;
    }
    std::shared_ptr<TAVROContextMenu> GetContextMenu(bool = false) override { return nullptr; }
    std::shared_ptr<TAVRODBTItem> Refresh(bool = false) override { return nullptr; }
    std::shared_ptr<TAVROPermissions> GetPermissions(bool = true, qint32 = 0) override { return nullptr; }

    QString ParentObjectType() const override { return {}; }
    QString DocumentMiddleName() const override
    {
        // Triggers get "Type" and views get "Fields". Any other type string, including one outside
        // the four listed, gets "Parameters".
        return m_type == "Trigger" ? "Type" : m_type == "View" ? "Fields" : "Parameters";
    }
    bool InSQL() const override { return true; }
    // Reports the object as present in both SQL and version control.
    bool InVSS() const override { return true; }
    bool IsCheckedOut() const override { return false; }
    bool IsCheckedOutByMe() const override { return false; }
    QString CheckedOutBy() const override { return {}; }
    bool RemovalRequest() const override { return false; }
    QString FirstDate() override { return {}; }
    QString LastDate() override { return {}; }
    QList<QStringList> DateSummary(bool = true) override { return {}; }
    bool IsDeleted() override { return false; }
    QString FileName() override { return {}; }
    void setFileName(const QString&) override {}
    QString FileExtension() const override { return {}; }
    bool SQLAndVSSDiffer() override { return false; }
    QString Description() override { return m_description; }
    // Stores any value and returns true, so a description change never fails on this object.
    bool setDescription(const QString& value) override
    {
        m_description = value;
        return true;
    }
    bool IsNew() const override { return false; }
    QString DropScript() const override { return {}; }
    bool SyncRemove(qint32) override { return false; }
    bool SyncAdd(qint32) override { return false; }
    bool SyncChange(qint32) override { return false; }
    QString GetContent(qint32 = SyncSideVSS, qint32 = -1, bool = false) override { return {}; }
    bool GetLatestVersion() override { return false; }
    // Check-out, undo, check-in, rename, delete, rollback and undelete all do nothing and return
    // false.
    bool CheckOut() override { return false; }
    bool UndoCheckout() override { return false; }
    bool CheckIn(const QString&, const QString& = QString()) override { return false; }
    bool TestItem(const QString&) override { return false; }
    bool RenameItem(const QString&, bool = false) override { return false; }
    bool DeleteItem() override { return false; }
    QList<TAVROHistoryData> History() override { return {}; }
    bool Rollback(qint32, bool = false) override { return false; }
    bool UnDelete(bool = false) override { return false; }
    void NewItemCreated_Event() override {}
    bool Recompile(bool = true) override { return false; }

private:
    QString m_type, m_name, m_owner, m_description;
    QList<Field> m_fields;
};
