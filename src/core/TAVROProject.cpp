/*
 * Holds one project's two connections, both made fresh at construction, and keeps the project's
 * synchronisation log in the version store. The log is read whole and rewritten whole with the new
 * line on top. When the file exists the write goes through check-in, with a check-out first if
 * needed; otherwise the file is added. A write that fails ends in a warning that names whoever
 * holds the check-out, when that can be found.
 */
#include "core/TAVROProject.h"

#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "platform/base/Clock.h"
#include "platform/ui/UiService.h"

TAVROProject::TAVROProject() : m_vss(std::make_shared<TAVROVSS>()), m_sql(std::make_shared<TAVROSQL>()) {}

TAVROProject::~TAVROProject() = default;

bool TAVROProject::IsFirstUserToConnect()
{
    if (!m_vss->ConnectionOpen() || !m_vss->ItemExists(SyncHistoryFile(), false))
        return true;
    // An existing log whose text is empty still counts as no one having connected.
    return m_vss->ItemContent(SyncHistoryFile(), true, -1, false, false).isEmpty();
}

void TAVROProject::ProjectWasSyncronized(const QString& strComment)
{
    const QString file = SyncHistoryFile();
    const QString previous = m_vss->ItemExists(file, false) ? m_vss->ItemContent(file, true, -1, false, false) : QString();
    const QString line = strComment + QStringLiteral(": ")
                         + platform::clock().now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                         + QStringLiteral(" - ") + m_vss->UserName();
    // Newest first: the new line, then a line break, then every earlier line as it was read.
    const QString text = line + QStringLiteral("\r\n") + previous;

    bool written = false;
    QString holders;
    if (m_vss->ItemExists(file, false)) {
        // CheckIn acts only on the user's own check-out, which a failed check-in
        // leaves behind; otherwise check out first.
        written = m_vss->CheckIn(file, text, QString(), true)
                  || (m_vss->CheckOut(file, true) && m_vss->CheckIn(file, text, QString(), true));
        // Knowing who holds the file only adds to the warning, so an error while asking is
        // ignored.
        if (!written) {
            try {
                holders = m_vss->CheckedOutBy(file);
            } catch (const TAVROError&) {
            }
        }
    } else {
        written = m_vss->AddItem(file, text, true, QString());
    }
    if (written)
        return;

    QString message = QStringLiteral("The line '") + line + QStringLiteral("' could not be written to the log '")
                      + file + QStringLiteral("'.");
    if (!holders.isEmpty())
        message += QStringLiteral("\r\n(It is checked out by ") + holders + QStringLiteral(".)");
    ui::msgBox(message, ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Synchronization History"));
}
