#pragma once

#include "docgen/DocGenFiles.h"

#include <QList>
#include <QString>

#include <memory>

// One documentation module: a named group of client source files.
class DocGenModule {
public:
    // 1-based position in its module list; 0 until placed in one.
    qint32 Index() const { return m_index; }
    void setIndex(qint32 value) { m_index = value; }
    QString Name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    QString CreatedOn() const { return m_createdOn; }
    void setCreatedOn(const QString& value) { m_createdOn = value; }
    QString DevelopedBy() const { return m_developedBy; }
    void setDevelopedBy(const QString& value) { m_developedBy = value; }
    QString Project() const { return m_project; }
    void setProject(const QString& value) { m_project = value; }
    QString Description() const { return m_description; }
    void setDescription(const QString& value) { m_description = value; }
    QString CreatedBy() const { return m_createdBy; }
    void setCreatedBy(const QString& value) { m_createdBy = value; }
    // The primary module folder, ending with "/".
    QString Path() const { return m_path; }
    void setPath(const QString& value) { m_path = value; }
    // Created with the module and never replaced.
    DocGenFiles& Files() { return m_files; }
    const DocGenFiles& Files() const { return m_files; }

private:
    qint32 m_index = 0;
    QString m_name;
    QString m_createdOn;
    QString m_developedBy;
    QString m_project;
    QString m_description;
    QString m_createdBy;
    QString m_path;
    DocGenFiles m_files;
};

// The ordered module list of one project; names need not be unique. The module
// at position i always has Index i.
class DocGenModules {
public:
    // 1-based; an index out of range raises.
    std::shared_ptr<DocGenModule> Item(qint32 index) const;
    // Appends an empty module and returns it.
    std::shared_ptr<DocGenModule> Add();
    qint32 Count() const { return static_cast<qint32>(m_modules.size()); }
    void Clear() { m_modules.clear(); }
    // 1-based; an index out of range raises and changes nothing.
    void Remove(qint32 index);
    const QList<std::shared_ptr<DocGenModule>>& NewEnum() const { return m_modules; }
    auto begin() const { return m_modules.cbegin(); }
    auto end() const { return m_modules.cend(); }

private:
    void Reindex();

    QList<std::shared_ptr<DocGenModule>> m_modules;
};
