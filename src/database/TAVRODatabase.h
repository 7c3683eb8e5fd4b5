#pragma once

#include "core/Registry.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class RegistryKey;
class TAVROProject;
class TAVROProjects;

// The one object through which every window reaches the open project. It keeps
// no settings in memory: every option is read from the user's registry when it
// is asked for, checked, and replaced by its default when it is missing or out
// of range; every setter writes at once. The stored projects live in numbered
// sub-keys of the same key (1 is the project opened last), the templates of new
// objects in the user's own folder.
class TAVRODatabase {
public:
    explicit TAVRODatabase(Registry registry = Registry());
    ~TAVRODatabase();
    TAVRODatabase(const TAVRODatabase&) = delete;
    TAVRODatabase& operator=(const TAVRODatabase&) = delete;

    // ---- User options and window layout ----
    // Window sizes of the main window, the tree and the child windows are in
    // twips, the extra panel's height and the comparison window in pixels.
    // Bounds that depend on the screen use the screen of the moment.

    // Also the number of the project that start-up opens: "1" or "0".
    bool OpenMostRecent() const;
    void setOpenMostRecent(bool v);
    qint32 WindowHeight() const;
    void setWindowHeight(qint32 v);
    qint32 WindowWidth() const;
    void setWindowWidth(qint32 v);
    // 0 normal or 2 maximised; setting 1 (minimised) keeps the stored state.
    qint32 WindowState() const;
    void setWindowState(qint32 v);
    qint32 DBTWidth() const;
    void setDBTWidth(qint32 v);
    bool DBTVisible() const;
    void setDBTVisible(bool v);
    bool ExtraPanelVisible() const;
    void setExtraPanelVisible(bool v);
    // -1 while not set.
    qint32 ExtraPanelHeight() const;
    void setExtraPanelHeight(qint32 v);
    // "left, top, right, bottom". The setter stores each of the first four parts
    // that is a number and leaves the values of the other parts as they are.
    QString diffRect() const;
    void setDiffRect(const QString& v);
    qint32 diffLeft() const;
    void setDiffLeft(qint32 v);
    qint32 diffTop() const;
    void setDiffTop(qint32 v);
    // Must lie beyond the left and top that the getters give.
    qint32 diffRight() const;
    void setDiffRight(qint32 v);
    qint32 diffBottom() const;
    void setDiffBottom(qint32 v);
    bool diffMaximized() const;
    void setDiffMaximized(bool v);
    bool ShowMainStatusBar() const;
    void setShowMainStatusBar(bool v);
    bool ShowDescriptionPrompt() const;
    void setShowDescriptionPrompt(bool v);
    bool ShowDescriptionInDBT() const;
    void setShowDescriptionInDBT(bool v);
    bool ShowOwnerNameInName() const;
    void setShowOwnerNameInName(bool v);
    bool ShowOwnerNameInProp() const;
    void setShowOwnerNameInProp(bool v);
    // -1 for the stored text "1", else 0.
    qint16 DocGenType() const;
    void setDocGenType(qint16 v);
    QString DocGenFileName() const;
    void setDocGenFileName(const QString& v);
    QString DocGenTempalte() const;
    void setDocGenTempalte(const QString& v);
    bool ShowSaveChangesNew() const;
    void setShowSaveChangesNew(bool v);
    bool ShowSaveChangesEdit() const;
    void setShowSaveChangesEdit(bool v);
    // 0 ask, 1 discard without asking, 2 save without asking.
    qint16 ShowSaveChangesPermission() const;
    void setShowSaveChangesPermission(qint16 v);
    qint32 SaveChangesEditDefault() const;
    void setSaveChangesEditDefault(qint32 v);
    qint32 SaveChangesNewDefault() const;
    void setSaveChangesNewDefault(qint32 v);
    bool ShowPermissionsOnNewObjectCreate() const;
    void setShowPermissionsOnNewObjectCreate(bool v);
    bool ShowCommentPrompt() const;
    void setShowCommentPrompt(bool v);
    // 0 or 2; every value is written, 1 included (it then reads as 0).
    qint32 ChildWindowState() const;
    void setChildWindowState(qint32 v);
    qint32 ChildWindowWidth() const;
    void setChildWindowWidth(qint32 v);
    qint32 ChildWindowHeight() const;
    void setChildWindowHeight(qint32 v);
    // 0 roles and users, 1 roles only, 2 users only.
    qint16 ShowPermissionsInDBT() const;
    void setShowPermissionsInDBT(qint16 v);
    qint16 ShowPermissionsInEditor() const;
    void setShowPermissionsInEditor(qint16 v);

    // ---- Templates of new objects ----
    // One file per collection type code ("StoredProcedures.default") in the
    // user's folder. A missing or empty file is no template. A code holding "/"
    // would name a file elsewhere: it reads as no template and is refused when set.
    QString GetDefaultText(const QString& ObjectTag) const;
    void SetDefaultText(const QString& ObjectTag, const QString& DefaultText);

    // $XDG_DATA_HOME/Kolmstead/<user name>/ (~/.local/share when unset): the
    // user's own files of templates and generator settings.
    static QString UserFolder();

    // ---- Project store ----
    // The project that start-up opens, with Default set, or nullptr.
    std::shared_ptr<TAVROProject> GetDefaultProject() const;
    std::shared_ptr<TAVROProject> FindProjectByID(qint32 SequenceID) const;
    // In number order. Sub-keys whose names are not plain numbers from 1 up, or
    // that hold no name, are passed over; of two projects whose names differ
    // only in case the lower number is listed.
    std::shared_ptr<TAVROProjects> FindAllProjects(bool bGetProjectValues = true,
                                                   bool bGetAllSubProjects = true) const;
    // Whether another stored project has that name, ignoring case. The project
    // being renamed (the one named strOldName exactly) does not count.
    bool ProjectNameExists(const QString& strNewName, const QString& strOldName) const;
    // Stores the project under its number; one not stored yet (a number below 1)
    // first gets the number after the highest one.
    void SaveProject(TAVROProject& spToSave);
    // The highest number of a stored project, 0 without one.
    qint32 GetRegistryProjectCount() const;
    // Removes the project stored under its number; the ones after it move up.
    void RemoveProject(const TAVROProject& spToRemove);
    // Element 0 empty, then the names of the projects numbered 1 to 4.
    QStringList GetMostRecentProject() const;

private:
    friend struct TAVRODatabaseAccess;

    // A sound project as stored, with its password values as they are stored.
    struct StoredProject {
        std::shared_ptr<TAVROProject> project;
        QString sqlPasswordText;
        QString vssPasswordText;
    };

    // Makes the project of that number number 1; the ones before it move down one.
    void MoveProjectToTop(qint32 Number);
    std::shared_ptr<TAVROProject> ReadProjectFromKey(const RegistryKey& Key) const;

    QString option(const QString& name) const;
    void writeOption(const QString& name, const QString& text) const;
    bool flag(const QString& name, bool defaultValue) const;
    void writeFlag(const QString& name, bool v) const;
    void writeNumber(const QString& name, qint32 v) const;
    qint32 positiveWhole(const QString& name, qint32 defaultValue) const;
    qint32 bounded(const QString& name, qint32 defaultValue, double low, double high) const;

    std::shared_ptr<StoredProject> readStored(const RegistryKey& Key) const;
    // Every sound project of the store in number order, name duplicates included.
    std::vector<StoredProject> readStore() const;
    // The thirteen values into the sub-key of the project's number.
    void writeProject(const TAVROProject& p, const QString& sqlPasswordText,
                      const QString& vssPasswordText) const;
    // Gives stored projects new numbers, moving their stored texts unchanged,
    // and deletes the sub-keys that are left behind.
    void renumber(const std::vector<std::pair<StoredProject, qint32>>& moves, QList<qint32> vacated) const;

    Registry mRegistry;
};
