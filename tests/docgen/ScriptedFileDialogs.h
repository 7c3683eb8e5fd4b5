#pragma once

#include "docgen/DocGenUi.h"

#include <QStringList>

// Answers the file dialogs from lists and records what each was asked.
class ScriptedFileDialogs : public DocGenUi::FileDialogs {
public:
    QString saveFile(QWidget*, const QString& title, const QString& filter, const QString& start) override
    {
        asked << title + "|" + filter + "|" + start;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString openFile(QWidget*, const QString& title, const QString& filter, const QString& start) override
    {
        return saveFile(nullptr, title, filter, start);
    }
    QStringList openFiles(QWidget*, const QString& title, const QString&, const QString&) override
    {
        asked << title;
        return fileLists.isEmpty() ? QStringList() : fileLists.takeFirst();
    }
    QString folder(QWidget*, const QString& title, const QString& start) override
    {
        return saveFile(nullptr, title, {}, start);
    }

    QStringList asked;
    QStringList answers;
    QList<QStringList> fileLists;
};

// Installs scripted dialogs for the life of the object.
class ScopedFileDialogs {
public:
    ScopedFileDialogs() : m_previous(DocGenUi::setFileDialogs(m_dialogs)) {}
    ~ScopedFileDialogs() { DocGenUi::setFileDialogs(m_previous); }
    ScriptedFileDialogs* operator->() { return m_dialogs.get(); }

private:
    std::shared_ptr<ScriptedFileDialogs> m_dialogs = std::make_shared<ScriptedFileDialogs>();
    std::shared_ptr<DocGenUi::FileDialogs> m_previous;
};
