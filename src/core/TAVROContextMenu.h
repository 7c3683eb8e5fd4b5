/*
 * Plain holder of a node's menu settings: thirteen independent flags and one display name. No
 * setter checks or changes another member, so each command's flag is whatever its builder last
 * set, and a fresh object allows nothing until flags are switched on.
 */
#pragma once

#include <QString>

// Which object commands apply to one tree node, and the name shown after the
// verb in the captions of Edit, Rename and Delete. Everything starts off.
class TAVROContextMenu {
public:
    bool Edit() const { return m_edit; }
    void setEdit(bool value) { m_edit = value; }
    bool Rename() const { return m_rename; }
    void setRename(bool value) { m_rename = value; }
    bool Delete() const { return m_delete; }
    void setDelete(bool value) { m_delete = value; }
    // An empty QString until set; nothing here joins it to a verb.
    QString DisplayName() const { return m_displayName; }
    void setDisplayName(const QString& value) { m_displayName = value; }
    // The version-store and SQL Server flags come in add and delete pairs, each set on its own, so
    // a node may allow one side only.
    bool AddToVSS() const { return m_addToVSS; }
    void setAddToVSS(bool value) { m_addToVSS = value; }
    bool AddToSQL() const { return m_addToSQL; }
    void setAddToSQL(bool value) { m_addToSQL = value; }
    bool DeleteFromVSS() const { return m_deleteFromVSS; }
    void setDeleteFromVSS(bool value) { m_deleteFromVSS = value; }
    bool DeleteFromSQL() const { return m_deleteFromSQL; }
    void setDeleteFromSQL(bool value) { m_deleteFromSQL = value; }
    bool EditPermissions() const { return m_editPermissions; }
    void setEditPermissions(bool value) { m_editPermissions = value; }
    bool GetLatestVersion() const { return m_getLatestVersion; }
    void setGetLatestVersion(bool value) { m_getLatestVersion = value; }
    bool CheckIn() const { return m_checkIn; }
    void setCheckIn(bool value) { m_checkIn = value; }
    bool CheckOut() const { return m_checkOut; }
    void setCheckOut(bool value) { m_checkOut = value; }
    bool UndoCheckout() const { return m_undoCheckout; }
    void setUndoCheckout(bool value) { m_undoCheckout = value; }

private:
    // Every flag starts false, so a builder sets only the commands that apply.
    bool m_edit = false;
    bool m_rename = false;
    bool m_delete = false;
    QString m_displayName;
    bool m_addToVSS = false;
    bool m_addToSQL = false;
    bool m_deleteFromVSS = false;
    bool m_deleteFromSQL = false;
    bool m_editPermissions = false;
    bool m_getLatestVersion = false;
    bool m_checkIn = false;
    bool m_checkOut = false;
    bool m_undoCheckout = false;
};
