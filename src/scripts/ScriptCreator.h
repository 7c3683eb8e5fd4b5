#pragma once

#include <QList>
#include <QString>

#include <memory>

class TAVROSQL;
class TAVROVersionedObject;

// The kind of script the generator writes.
enum ScriptType : qint32 {
    ScriptTypeNone = 0,
    ScriptTypeTimeFrame = 1, // objects changed in the store within a time frame
    ScriptTypeCompare = 2,   // differences from another database
    ScriptTypeAll = 3,       // every supported object present in SQL Server
    ScriptTypeCustom = 4,    // objects picked from a list
};

// What the script does with one object.
enum ScriptAction : qint32 {
    ScriptActionCreate = 1,
    ScriptActionAlter = 2,
    ScriptActionDrop = 3,
    ScriptActionNone = 4, // created and deleted again inside the time frame
};

// One object to script.
class ScriptCreatorObject {
public:
    qint32 Index() const { return m_index; }
    void setIndex(qint32 v) { m_index = v; }
    std::shared_ptr<TAVROVersionedObject> ScriptObject() const { return m_object; }
    void setScriptObject(std::shared_ptr<TAVROVersionedObject> v) { m_object = std::move(v); }
    qint32 Action() const { return m_action; }
    void setAction(qint32 v) { m_action = v; }
    // -1 is the latest stored version.
    qint32 VersionNumber() const { return m_version; }
    void setVersionNumber(qint32 v) { m_version = v; }

private:
    qint32 m_index = 0;
    std::shared_ptr<TAVROVersionedObject> m_object;
    qint32 m_action = 0;
    qint32 m_version = -1;
};

// An unkeyed list; Index is 1..Count in list order after every change.
class ScriptCreatorObjects {
public:
    std::shared_ptr<ScriptCreatorObject> Add();
    // 1-based; an index outside 1..Count raises TAVROError.
    std::shared_ptr<ScriptCreatorObject> Item(qint32 index) const;
    qint32 Count() const { return static_cast<qint32>(m_items.size()); }
    void Clear() { m_items.clear(); }
    void Remove(qint32 index);
    const QList<std::shared_ptr<ScriptCreatorObject>>& NewEnum() const { return m_items; }

private:
    void Reindex();
    void checkIndex(qint32 index) const;
    QList<std::shared_ptr<ScriptCreatorObject>> m_items;
};

// Everything one script run needs, and the per-project settings file.
class ScriptCreator {
public:
    ScriptCreator();
    ~ScriptCreator();
    ScriptCreator(const ScriptCreator&) = delete;
    ScriptCreator& operator=(const ScriptCreator&) = delete;

    qint32 OptionSelected() const { return m_option; }
    void setOptionSelected(qint32 v) { m_option = v; }
    // The other database's connection data; never the project's connection.
    std::shared_ptr<TAVROSQL> SQLConnection() const { return m_sql; }
    ScriptCreatorObjects& ObjectsToScript() { return m_objects; }
    const ScriptCreatorObjects& ObjectsToScript() const { return m_objects; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& v) { m_fileName = v; }
    QString VSSStart() const { return m_vssStart; }
    void setVSSStart(const QString& v) { m_vssStart = v; }
    QString VSSEnd() const { return m_vssEnd; }
    void setVSSEnd(const QString& v) { m_vssEnd = v; }
    bool VSSIsToday() const { return m_vssIsToday; }
    void setVSSIsToday(bool v) { m_vssIsToday = v; }
    bool DropObjects() const { return m_dropObjects; }
    void setDropObjects(bool v) { m_dropObjects = v; }
    bool CreatePermission() const { return m_createPermission; }
    void setCreatePermission(bool v) { m_createPermission = v; }

    // A missing, malformed or foreign file changes nothing; values that cannot
    // be used are skipped. A file that cannot be read raises TAVROError.
    void LoadDocumentSettings(const QString& path);
    // Replaces the file with SettingsText(); failures raise TAVROError.
    void SaveDocumentSettings(const QString& path) const;
    // The file's text: one line, no declaration, never a password.
    QString SettingsText() const;
    // Reads a settings text as LoadDocumentSettings reads the file.
    void ReadSettingsText(const QString& text);

    // <user folder>/<project>_scripts.xml. The project name is a file name
    // only: "/", "\" and NUL become "_", so the file stays in the folder.
    static QString ScriptSettingsPath(const QString& userFolder, const QString& projectName);

private:
    qint32 m_option = 0;
    std::shared_ptr<TAVROSQL> m_sql;
    ScriptCreatorObjects m_objects;
    QString m_fileName;
    QString m_vssStart;
    QString m_vssEnd;
    bool m_vssIsToday = false;
    bool m_dropObjects = false;
    bool m_createPermission = false;
};
