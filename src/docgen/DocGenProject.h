#pragma once

#include "docgen/DocGenModules.h"

#include <QString>

// What the documentation generator remembers for one project and user: the
// last choices of the start dialog and the module catalogue, kept in
// "<user folder>/<project>_documents.xml".
//
// A settings file that exists but cannot be used (not well-formed, another
// root element, unreadable) loads as the defaults and is marked: the next save
// first moves it aside (SetAsideName) instead of overwriting it, so a damaged
// catalogue can still be recovered by hand.
class DocGenProject {
public:
    DocGenModules& Modules() { return m_modules; }
    const DocGenModules& Modules() const { return m_modules; }

    QString CurrentModule() const { return m_currentModule; }
    void setCurrentModule(const QString& v) { m_currentModule = v; }
    QString TemplateName() const { return m_templateName; }
    void setTemplateName(const QString& v) { m_templateName = v; }
    // "HTML" or "WORD".
    QString DocumentType() const { return m_documentType; }
    void setDocumentType(const QString& v) { m_documentType = v; }
    QString GenerateName() const { return m_generateName; }
    void setGenerateName(const QString& v) { m_generateName = v; }
    // The output file name kept for the type not selected.
    QString GenerateNameAlt() const { return m_generateNameAlt; }
    void setGenerateNameAlt(const QString& v) { m_generateNameAlt = v; }
    // 1 one module, 2 all database objects.
    qint32 OptionSelected() const { return m_optionSelected; }
    void setOptionSelected(qint32 v) { m_optionSelected = v; }
    bool IncludeModuleSummay() const { return m_includeModuleSummary; }
    void setIncludeModuleSummay(bool v) { m_includeModuleSummary = v; }
    bool IncludeModuleSummayPerFile() const { return m_includeModuleSummaryPerFile; }
    void setIncludeModuleSummayPerFile(bool v) { m_includeModuleSummaryPerFile = v; }
    bool EncapsOwnerNames() const { return m_encapsOwnerNames; }
    void setEncapsOwnerNames(bool v) { m_encapsOwnerNames = v; }
    bool EncapsObjects() const { return m_encapsObjects; }
    void setEncapsObjects(bool v) { m_encapsObjects = v; }
    bool OwnerInOwnCol() const { return m_ownerInOwnCol; }
    void setOwnerInOwnCol(bool v) { m_ownerInOwnCol = v; }
    bool IncludeOwnerNames() const { return m_includeOwnerNames; }
    void setIncludeOwnerNames(bool v) { m_includeOwnerNames = v; }

    // A missing file changes nothing; a file that is not usable changes
    // nothing and is marked damaged. A file that exists but cannot be read is
    // marked too, then its error is raised.
    void LoadDocumentSettings(const QString& path);
    // Writes the whole project, moving a file marked damaged aside first.
    // Errors of the file system are raised; the project keeps its state.
    void SaveDocumentSettings(const QString& path);

    // The settings text exactly as SaveDocumentSettings writes it.
    QString SettingsText() const;

    // Whether the last load found an unusable file at the path, and the name
    // under which the next save keeps it: "<path>.damaged", or with a number
    // when that name is taken. Empty when nothing is to be kept.
    bool DamagedFile() const { return !m_damagedPath.isEmpty(); }
    QString SetAsideName() const;

    // <user folder>/<project name>_documents.xml. The project name is used as
    // a file name only: a "/" or "\" in it becomes "_".
    static QString DocumentSettingsPath(const QString& userFolder, const QString& projectName);

private:
    DocGenModules m_modules;
    QString m_currentModule;
    QString m_templateName;
    QString m_documentType;
    QString m_generateName;
    QString m_generateNameAlt;
    qint32 m_optionSelected = 2;
    bool m_includeModuleSummary = false;
    bool m_includeModuleSummaryPerFile = false;
    bool m_encapsOwnerNames = false;
    bool m_encapsObjects = false;
    bool m_ownerInOwnCol = false;
    bool m_includeOwnerNames = false;
    QString m_damagedPath;
};
