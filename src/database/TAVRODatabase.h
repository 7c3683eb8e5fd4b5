#pragma once

#include "core/Registry.h"
#include "core/StatusChangeEvents.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class MainWindowServices;
class RegistryKey;
class TAVROContextMenu;
class TAVRODBObject;
class TAVRODBTItem;
class TAVRODBTItems;
class TAVROFields;
class TAVROIcons;
class TAVROObjectTypeCollection;
class TAVROProject;
class TAVROProjects;
class TAVROSQL;
class TAVROStoredProcedures;
class TAVROTables;
class TAVROTriggers;
class TAVROUserDefinedFunctions;
class TAVROVersionedObject;
class TAVROViews;

// The progress of the database object's collections, each event with the
// collection's type code and display name in front. Every listener sees the
// collection's own cancel flag; the collection stops once the last listener
// has returned with it set.
class TAVRODatabaseEvents {
public:
    virtual ~TAVRODatabaseEvents() = default;
    virtual void RetrieveStatusChange(const QString& ObjectType, const QString& ObjectDisplayName,
                                      qint32 CurrentItemNumber, qint32 TotalItems, bool& Cancel) = 0;
    virtual void AddingStatusChange(const QString& ObjectType, const QString& ObjectDisplayName,
                                    qint32 CurrentItemNumber, qint32 TotalItems, bool& Cancel) = 0;
    virtual void CompletedCurrentStatus(const QString& ObjectType, const QString& ObjectDisplayName) = 0;

protected:
    TAVRODatabaseEvents() = default;
    TAVRODatabaseEvents(const TAVRODatabaseEvents&) = default;
    TAVRODatabaseEvents& operator=(const TAVRODatabaseEvents&) = default;
};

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

    // ---- Project and collections ----
    // A new, empty project until the first set; setting one builds five new
    // collections on its connections.
    std::shared_ptr<TAVROProject> Project() const { return mProject; }
    void setProject(std::shared_ptr<TAVROProject> Value);
    std::shared_ptr<TAVROIcons> Icons() const { return mIcons; }
    std::shared_ptr<TAVROStoredProcedures> StoredProcedures() const;
    std::shared_ptr<TAVROTables> Tables() const;
    std::shared_ptr<TAVROUserDefinedFunctions> UserDefinedFunctions() const;
    std::shared_ptr<TAVROViews> Views() const;
    std::shared_ptr<TAVROTriggers> Triggers() const;
    // The five in list order: stored procedures, tables, user-defined
    // functions, views, triggers. Every search goes in this order.
    QList<std::shared_ptr<TAVROObjectTypeCollection>> Collections() const;

    // Makes the project current and sets the main window up for it; the
    // connections are opened by the caller. When a step fails the window is
    // left taking input again with Loading cleared, and the error reaches the
    // caller. True when it completes.
    bool OpenProject(std::shared_ptr<TAVROProject> prjToOpen);
    // The fields of the object of that id or tree key; empty when no
    // collection claims it.
    std::shared_ptr<TAVROFields> GetObjectFields(const QString& ObjectID);
    // Name and owner of the table of that key ("I" or "T" and the id, or the
    // id); False with two empty texts for a key that is no table's.
    bool GetTableName(const QString& strObjectTag, const QString& strObjectKey, QString& strTableName,
                      QString& strTableOwner);

    // ---- Tree requests and object dispatch ----
    // Types are compared case-sensitively; the first collection in list order
    // that fits answers. A type nobody answers gives the neutral result (an
    // empty list, nullptr, "", False or a menu with every command off); an
    // object key the collection does not hold raises its error.

    // The children of the node of that tag and key: "Start" the root nodes,
    // "Permission" an object's principals with their privileges, a collection
    // type code its objects (a table's triggers for the trigger code with a
    // "T" key), an item type code the object's own children.
    std::shared_ptr<TAVRODBTItems> GetItemInfo(const QString& strTag, const QString& strKey = {},
                                               bool bOnlyFields = false, bool bIncludeNullable = true);
    // One node per root type, each with its placeholder child; user-defined
    // functions only when the server allows them (asked on every call).
    std::shared_ptr<TAVRODBTItems> AvailableDBTObjects();
    // One item per editable type, without children. bOnlyForThisProject is not consulted.
    std::shared_ptr<TAVRODBTItems> AvailableEditableObjects(bool bOnlyForThisProject = false);
    // The collection of that type code after a refresh, also a cancelled one.
    std::shared_ptr<TAVROObjectTypeCollection> GetObjectObjects(const QString& ObjectKey);
    std::shared_ptr<TAVRODBObject> GetObject(const QString& ObjectTag, const QString& ObjectKey,
                                             bool bDeletedObject = false);
    QString GetObjectType(const QString& ObjectKey);
    // Re-reads one node. An object that asks for its removal leaves its
    // collection; one found under a new id is re-keyed there.
    std::shared_ptr<TAVRODBTItem> RefreshItem(const QString& ObjectTag, const QString& ObjectKey);
    std::shared_ptr<TAVROContextMenu> GetContextMenu(const QString& ObjectTag, const QString& ObjectKey);
    QString GetObjectSubDisplayName(const QString& SubObjectTag) const;
    std::shared_ptr<TAVROVersionedObject> NewItemOfType(const QString& ObjectType);
    bool CanOpenObject(const QString& ObjectTag, const QString& ObjectKey);
    bool RenameItem(const QString& ObjectTag, const QString& ObjectKey, const QString& NewName);
    bool DeleteItem(const QString& ObjectTag, const QString& ObjectKey);
    bool UnDeleteItem(const QString& ObjectTag, const QString& ObjectKey);
    // Element 0 empty, then the deleted objects of each editable type (of the
    // one type code, or of all for "").
    QList<std::shared_ptr<TAVRODBTItems>> GetObjectsForUndeleteing(const QString& ObjectKey = {});
    // Editable types: key item type code, text its display name.
    std::shared_ptr<TAVRODBTItems> GetItemsForNewMenu() const;
    // Editable types: key type code, text its display name.
    std::shared_ptr<TAVRODBTItems> GetItemsForSyncronisation() const;
    std::shared_ptr<TAVRODBTItems> GetItemsForDocGen() const { return GetItemsForSyncronisation(); }
    std::shared_ptr<TAVRODBTItems> GetItemsForScriptGen() const { return GetItemsForSyncronisation(); }

    // ---- Progress events ----
    // Listeners are not owned and are called in the order they were added.
    void addEventListener(TAVRODatabaseEvents* listener);
    void removeEventListener(TAVRODatabaseEvents* listener);

    // Collections reading another database (no version store): element 0
    // empty, then those of stored procedures, triggers, user-defined functions
    // (when the project's server allows them) and views. Their events are
    // relayed like the project's until the next call replaces them.
    QList<std::shared_ptr<TAVROObjectTypeCollection>>
    SetupAvailableEditableObjectsForAnotherDB(std::shared_ptr<TAVROSQL> SQLConn);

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
    // Makes the project of that number number 1; the ones before it move down one.
    void MoveProjectToTop(qint32 Number);

private:
    class Relay;

    void InitCollections();
    std::shared_ptr<TAVRODBTItems> typeNodes(bool editable, bool placeholders);
    // One item per editable collection, keyed by item type or by type code.
    std::shared_ptr<TAVRODBTItems> editableTypes(bool itemTypes) const;
    std::shared_ptr<TAVRODBTItems> PermissionItems(TAVRODBObject& object);
    std::shared_ptr<TAVROObjectTypeCollection> byType(const QString& code) const;
    std::shared_ptr<TAVROObjectTypeCollection> bySubType(const QString& code) const;
    std::shared_ptr<TAVROObjectTypeCollection> claiming(const QString& key) const;
    // The collection filed under that type code, ignoring case.
    std::shared_ptr<TAVROObjectTypeCollection> collection(const QString& code) const;
    // Binds a collection into a relayed field, detaching what the field held.
    template <class C>
    void bind(std::shared_ptr<C>& field, std::shared_ptr<C> value, Relay& relay);
    // Raises one event of c's to every listener, with c's type code and display name.
    void relay(const TAVROObjectTypeCollection* c,
               const std::function<void(TAVRODatabaseEvents&, const QString&, const QString&)>& event);

    // A sound project as stored, with its password values as they are stored.
    struct StoredProject {
        std::shared_ptr<TAVROProject> project;
        QString sqlPasswordText;
        QString vssPasswordText;
    };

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

    std::shared_ptr<TAVROProject> mProject;
    std::shared_ptr<TAVROIcons> mIcons;
    Registry mRegistry;
    std::shared_ptr<MainWindowServices> mMainWindow;

    std::shared_ptr<TAVROStoredProcedures> mStoredProcedures;
    std::shared_ptr<TAVROTables> mTables;
    std::shared_ptr<TAVROTriggers> mTriggers;
    std::shared_ptr<TAVROViews> mViews;
    std::shared_ptr<TAVROUserDefinedFunctions> mUserDefinedFunctions;
    // Keys compared ignoring case.
    QList<std::pair<QString, std::shared_ptr<TAVROObjectTypeCollection>>> mCollections;
    QString mStoredProceduresCode;
    QString mTablesCode;
    QString mViewsCode;
    QString mUserDefinedFunctionsCode;
    QString mTriggersCode;

    std::shared_ptr<TAVROStoredProcedures> mExtraObjInstSPs;
    std::shared_ptr<TAVROTables> mExtraObjInstTBLs;
    std::shared_ptr<TAVROTriggers> mExtraObjInstTRGs;
    std::shared_ptr<TAVROUserDefinedFunctions> mExtraObjInstUDFs;
    std::shared_ptr<TAVROViews> mExtraObjInstVWs;

    // One relay per field: it names the collection its field holds now.
    std::vector<std::unique_ptr<Relay>> mRelays;
    QList<TAVRODatabaseEvents*> mListeners;
};
