#pragma once

#include "core/TAVROHistoryData.h"
#include "core/TAVROVSSItem.h"
#include "core/TAVROVSSItems.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace versionstore {
class Database;
class Item;
} // namespace versionstore

// The version-store side of one project: the store's srcsafe.ini, the log-in,
// the store project that holds the project's files and the local working folder
// through which every text moves. Properties are a getter Name() and a setter
// setName(value).
//
// Operations that take bSilent catch every failure, show it in a critical box
// unless bSilent, and return false (or ""). Listings, history and the look-ups
// marked "raises" pass the store's error on as a TAVROError (source "SourceSafe").
// A file name is one name inside the current project; a name with a path
// separator is refused before any local file is touched.
//
// Created through std::make_shared (listings hand the connection out by reference).
class TAVROVSS : public std::enable_shared_from_this<TAVROVSS> {
public:
    TAVROVSS();
    ~TAVROVSS();
    TAVROVSS(const TAVROVSS&) = delete;
    TAVROVSS& operator=(const TAVROVSS&) = delete;

    bool ConnectionOpen() const { return m_connectionOpen; }
    const QString& IniFile() const { return m_iniFile; }
    void setIniFile(const QString& v) { m_iniFile = v; }
    const QString& UserName() const { return m_userName; }
    void setUserName(const QString& v) { m_userName = v; }
    const QString& Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    bool StorePassword() const { return m_storePassword; }
    void setStorePassword(bool v) { m_storePassword = v; }
    const QString& Project() const { return m_project; }
    void setProject(const QString& v) { m_project = v; }
    const QString& GeneralWorkingFolder() const { return m_generalWorkingFolder; }
    // Appends "/" unless the value ends with one; "" stays "" (no working folder).
    void setGeneralWorkingFolder(const QString& v);

    // Empty arguments take the stored settings; "" when the store is open, else the error text.
    QString OpenConnection(const QString& strIniFile = {}, const QString& strUsername = {},
                           const QString& strPassword = {}, const QString& strProject = {},
                           const QString& strGeneralWorkingFolder = {}, bool bSilent = false,
                           bool bIgnorePasswordSetFlag = false);
    // Logs in on a separate store object; "" when the values work. Never raises, never shows a box.
    QString TestConnection(const QString& strIniFile, const QString& strUsername, const QString& strPassword,
                           const QString& strCheckProject) const;
    void CloseConnection();
    // Live subprojects in store order; entry 0 is empty. Raises.
    QStringList GetProjectSubFolders(const QString& strProject);
    // "" when created, else a text for the user. Never raises, never shows a box.
    QString CreateNewProject(const QString& ParentProject, const QString& newProject);

    // ---- Files of the current project ----
    // The working file: the working folder and the name. Raises without a working folder.
    QString GetItemFileName(const QString& ItemName) const;
    // VersionNumer -1 is the latest version; bDeleted reads the deleted file of the name.
    QString ItemContent(const QString& ItemName, bool IfCheckedOutUseIt = false, qint32 VersionNumer = -1,
                        bool bSilent = false, bool bDeleted = false);
    // "" when the file has no such version.
    QString ItemContentForVersion(const QString& ItemName, qint32 VersionNumber, bool bSilent = false,
                                  bool bDeleted = false);
    // Brings a deleted file of the name back with the new text, else adds a new file.
    bool AddItem(const QString& ItemName, const QString& strContent, bool bSilent = false,
                 const QString& strComment = {});
    // AddItem of new files, each text given in UTF-8 (the bytes of AddItem's
    // working file), in one store transaction, in the order given: all
    // of them or none (false, no box; a live file of one of the names fails
    // it). For a name with a deleted file AddItem is the call: it brings that
    // file back, where this adds another. The working files are written after
    // the store took the files. With workingFiles they are written on a thread
    // and AddItems returns once the store has the files: *workingFiles then
    // waits for them and says whether all were written.
    bool AddItems(const QStringList& ItemNames, const QList<QByteArray>& Utf8Contents, const QString& strComment = {},
                  std::function<bool()>* workingFiles = nullptr);
    // Around many AddItems in a row: the store's log is copied into its data
    // file once, after the last hold ends, not after every few of them.
    void HoldCheckpoints(bool hold) noexcept;
    bool ChangeItemContent(const QString& ItemName, const QString& strContent, const QString& strComment,
                           bool bSilent = false);
    // Marks the file deleted, then removes the working file.
    bool RemoveItem(const QString& ItemName, bool bSilent = false);
    // Acts only while nobody has the file checked out (false without a box otherwise).
    bool RenameItem(const QString& OldName, const QString& NewName, bool bSilent = false,
                    bool ItemMayNotExist = false, bool ItemIsDeleted = false);
    // Checks the new text in and renames; the new name is checked first, so a
    // refused rename stores nothing.
    bool RenameItemWithNewContent(const QString& OldName, const QString& NewName, const QString& NewContent,
                                  const QString& Comment, bool bSilent = false);
    bool ItemExists(const QString& ItemName, bool bCheckDeleted = false);
    bool ItemIsDeleted(const QString& ItemName);
    // Leaves the working file alone while the user has the file checked out.
    bool GetLatestVersion(const QString& ItemName, bool bSilent = false);
    // Only while the user holds the check-out; an empty strContent checks in the working file as it is.
    // When the store fails, beforeReport runs before the failure is shown.
    bool CheckIn(const QString& ItemName, const QString& strContent, const QString& Comment, bool bSilent = false,
                 const std::function<void()>& beforeReport = {});
    // Only while nobody holds a check-out.
    bool CheckOut(const QString& ItemName, bool bSilent = false);
    // Only while the user holds the check-out.
    bool UndoCheckout(const QString& ItemName, bool bSilent = false);
    // UserName when the user holds the check-out, else the holders joined by ", ". Raises.
    QString CheckedOutBy(const QString& ItemName);

    // ---- Listings and history (raise) ----
    // Filter "*.sp" keeps names ending with ".sp" exactly (letter case included);
    // an empty or one-character filter keeps every child. Of several deleted
    // files of one name the first in store order (the most recently deleted) is listed.
    std::shared_ptr<TAVROVSSItems> Items(const QString& Filter, bool bDeleted, bool bDeletedOnly);
    std::shared_ptr<TAVROVSSItem> Item(const QString& ItemName);
    // The live files of Items(Filter, false, false), in its order, into out
    // (emptied first, its memory kept): for a long listing gone through once.
    void ListFiles(const QString& Filter, TAVROVSSFileList& out);
    // The latest stored text of every live file the filter keeps (as Items),
    // by file name, read in one go and without touching the working folder.
    QHash<QString, QString> ItemContents(const QString& Filter);
    // The latest stored text of the live files among ItemNames (letter case
    // ignored), by file name as stored, read in bulk without touching the
    // working folder and decoded as ItemContent decodes; names of no live file
    // are left out. Errors as Items.
    QHash<QString, QString> LatestContents(const QStringList& ItemNames);
    // The same where the names end with Ending and few live files do (as
    // description files): only the live files with that ending are asked.
    QHash<QString, QString> LatestContents(const QStringList& ItemNames, const QString& Ending);
    // Newest first; entry 0 is an empty record.
    QList<TAVROHistoryData> GetItemHistory(const QString& ItemName, bool bDeleted = false);
    // Earliest and latest version date of every file of the project, deleted ones
    // included; "2100.01.01" and "1900.01.01" when there is none.
    void GetDate(QString& StartDate, QString& EndDate);

private:
    versionstore::Database& database() const;
    versionstore::Item lookup(const QString& ItemName, bool deleted) const;
    void requireFreeName(const QString& NewName, const versionstore::Item& self) const;
    QString tempVersionFileName() const;
    // Check out into the working file, write the text there, check in.
    void writeThrough(versionstore::Item& item, const QString& working, const QString& text,
                      const QString& comment) const;
    QString checkedOutText(const versionstore::Item& item) const;
    QString checkedOutText(int state, const QStringList& holders) const;

    QString m_iniFile;
    QString m_userName;
    QString m_password;
    bool m_storePassword = false;
    QString m_project;
    QString m_generalWorkingFolder;
    bool m_connectionOpen = false;
    std::unique_ptr<versionstore::Database> m_db;
    bool m_hasConnected = false;
};
