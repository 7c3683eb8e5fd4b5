#pragma once

#include <QString>

// One version record of a version-store file. Only the connection fills it.
class TAVROHistoryData {
public:
    qint32 VersionNumber() const { return m_versionNumber; }
    const QString& UserName() const { return m_userName; }
    const QString& Action() const { return m_action; }
    // The version's date as general date text (modDateText).
    const QString& VersionDate() const { return m_versionDate; }
    const QString& Comment() const { return m_comment; }
    bool IsLabel() const { return m_isLabel; }
    // "" unless the record is a label.
    const QString& LabelComment() const { return m_labelComment; }

private:
    friend class TAVROVSS;
    qint32 m_versionNumber = 0;
    QString m_userName;
    QString m_action;
    QString m_versionDate;
    QString m_comment;
    bool m_isLabel = false;
    QString m_labelComment;
};
