/*
 * Fakes one scriptable stored procedure. Every answer about presence, deletion, drop text, dates,
 * history and content comes from a public field that a test sets directly. Each content request is
 * recorded, so a test can check which side and version was read. setHistory fills the date summary
 * in the table form that DateSummary returns.
 */
#pragma once

#include "../docgen/FakeVersionedObject.h"

#include <QMap>

// An object to script: its texts per side and version, its place in the
// store and the server, and its history.
class ScriptFakeObject : public FakeVersionedObject {
public:
    ScriptFakeObject(QString name, QString owner = QStringLiteral("dbo"))
        : FakeVersionedObject(QStringLiteral("Stored Procedure"), std::move(name), std::move(owner), {}, {})
    {
    }

    bool inSQL = true;
    bool inVSS = true;
    bool deleted = false;
    QMap<qint32, QString> vssText; // by version; -1 the latest
    QString sqlText;
    QString drop;
    QString firstDate = QStringLiteral("2100.01.01");
    QString lastDate = QStringLiteral("1900.01.01");
    QList<QStringList> summary;
    // For example, location 1 with version 3 gives 1003, and location 1 with the latest version,
    // -1, gives 999.
    mutable QList<qint32> contentCalls; // location * 1000 + version

    bool InSQL() const override { return inSQL; }
    bool InVSS() const override { return inVSS; }
    bool IsDeleted() override { return deleted; }
    QString DropScript() const override { return drop; }
    QString FirstDate() override { return firstDate; }
    QString LastDate() override { return lastDate; }
    QList<QStringList> DateSummary(bool = true) override { return summary; }
    QString GetContent(qint32 location = SyncSideVSS, qint32 version = -1, bool alter = false) override
    {
        contentCalls << location * 1000 + version;
        // A VSS version missing from the map yields an empty text, and the SQL side ignores the
        // version.
        QString t = location == SyncSideVSS ? vssText.value(version) : location == SyncSideSQL ? sqlText : QString();
        if (alter)
            t.replace(t.indexOf(QStringLiteral("CREATE")), 6, QStringLiteral("ALTER"));
        return t;
    }

    // Versions (date, number) in the summary's form: rows 1 date, 3 number.
    void setHistory(const QList<QPair<QString, qint32>>& versions)
    {
        // Each row starts with one empty cell, so versions fill columns from 1. One version (d, 5)
        // gives the rows ["", ""], ["", d], ["", ""], ["", "5"].
        summary = {QStringList{QString()}, QStringList{QString()}, QStringList{QString()}, QStringList{QString()}};
        for (const auto& [date, number] : versions) {
            summary[0] << QString();
            summary[1] << date;
            summary[2] << QString();
            summary[3] << QString::number(number);
        }
    }
};
