/*
 * Keeps one ScriptCreator's document settings at a single path, built in the constructor from the
 * user folder and the project name. Load creates the user folder first and then lets the creator
 * read the file; Save lets it write the file. Every failure goes through report, which sets
 * m_reported on its first call and never clears it, so each object shows at most one message box.
 * The two static helpers turn a picker's value into stored date text and choose the dates a wizard
 * opens with.
 */
#include "scripts/ScriptSettingsFile.h"

#include "core/modDateText.h"
#include "platform/base/FileWrite.h"
#include "platform/ui/UiService.h"
#include "scripts/ScriptCreator.h"

#include <QDir>

#include <exception>

ScriptSettingsFile::ScriptSettingsFile(QString userFolder, const QString& projectName)
    : m_folder(std::move(userFolder)), m_path(ScriptCreator::ScriptSettingsPath(m_folder, projectName))
{
}

void ScriptSettingsFile::report(const QString& what, const QString& error)
{
    // Only this object's first failure shows a box; later failures stay silent, but Load and Save
    // still return false for them.
    if (m_reported)
        return;
    m_reported = true;
    ui::msgBox(what + QStringLiteral("\r\n") + error +
                   QStringLiteral("\r\nThe script generator goes on without its saved settings."),
               ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Script Generation Settings"));
}

bool ScriptSettingsFile::Load(ScriptCreator& creator)
{
    if (!platform::makePrivateFolder(m_folder)) {
        // With no error text the message shows the folder line, an empty line and the closing
        // sentence.
        report(QStringLiteral("The folder '") + m_folder + QStringLiteral("' could not be created."), {});
        return false;
    }
    // Only exceptions derived from std::exception become a report; any other kind leaves this
    // method.
    try {
        creator.LoadDocumentSettings(m_path);
    } catch (const std::exception& e) {
        report(QStringLiteral("The settings file '") + m_path + QStringLiteral("' could not be read:"),
               QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool ScriptSettingsFile::Save(const ScriptCreator& creator)
{
    try {
        creator.SaveDocumentSettings(m_path);
    } catch (const std::exception& e) {
        report(QStringLiteral("The settings file '") + m_path + QStringLiteral("' could not be written:"),
               QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

QString ScriptSettingsFile::DateText(const QDateTime& value)
{
    // A value at exactly 00:00:00 keeps only day.month.year; any other time of day goes through
    // GeneralDate.
    if (value.time() == QTime(0, 0))
        return value.date().toString(QStringLiteral("dd.MM.yyyy"));
    return modDateText::GeneralDate(value);
}

void ScriptSettingsFile::InitialTimeFrame(const ScriptCreator& creator,
                                          const std::function<void(QString& first, QString& last)>& getDate,
                                          QDateTime& from, QDateTime& until)
{
    QString first, last;
    // getDate runs at most once, and only when a callback is given and one stored end is empty;
    // otherwise first and last stay empty.
    if ((creator.VSSStart().isEmpty() || creator.VSSEnd().isEmpty()) && getDate)
        getDate(first, last);
    // Each end is chosen on its own: the stored text when there is one, else the callback's value.
    from = modDateText::ParseGeneralDate(creator.VSSStart().isEmpty() ? first : creator.VSSStart());
    until = modDateText::ParseGeneralDate(creator.VSSEnd().isEmpty() ? last : creator.VSSEnd());
}
