#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class ScriptCreator;

// The settings file of one opening of the script generator. A folder or file
// that cannot be created, read or written is reported once per opening; the
// generator then goes on with the defaults, or without saving.
class ScriptSettingsFile {
public:
    // <userFolder>/<project>_scripts.xml (see ScriptCreator::ScriptSettingsPath).
    ScriptSettingsFile(QString userFolder, const QString& projectName);

    QString Path() const { return m_path; }

    // Creates the user folder when missing, then reads the file. False (after
    // the one report) when that failed; the creator keeps its values.
    bool Load(ScriptCreator& creator);
    // Writes the file. False (reported once) when that failed.
    bool Save(const ScriptCreator& creator);
    bool FailureReported() const { return m_reported; }

    // A picker's value as the settings keep it: date and time, the date alone
    // at exactly midnight.
    static QString DateText(const QDateTime& value);

    // The time frame a wizard opens with: the stored ends, the earliest and
    // latest version dates (asked once, only when an end is missing) for
    // the others.
    static void InitialTimeFrame(const ScriptCreator& creator,
                                 const std::function<void(QString& first, QString& last)>& getDate,
                                 QDateTime& from, QDateTime& until);

private:
    void report(const QString& what, const QString& error);

    QString m_folder;
    QString m_path;
    bool m_reported = false;
};
