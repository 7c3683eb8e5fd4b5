#include "core/TAVRODescription.h"

#include "core/TAVROVSS.h"

#include <algorithm>

namespace {

// Only spaces count as blank: tabs and line ends are part of a description.
bool onlySpaces(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' '; });
}

} // namespace

QString TAVRODescription::Description() const
{
    if (m_vssItemName.isEmpty() || !m_connection || !m_connection->ItemExists(descName(), false))
        return {};
    return Shown(m_connection->ItemContent(descName(), false, -1, true, false));
}

QString TAVRODescription::Shown(const QString& stored)
{
    return onlySpaces(stored) ? QString() : stored;
}

bool TAVRODescription::setDescription(const QString& v)
{
    const QString text = v.isEmpty() ? QStringLiteral(" ") : v;
    if (m_vssItemName.isEmpty() || !m_connection)
        return true;
    if (m_connection->ItemExists(descName(), false)) {
        // CheckIn acts only on the user's own check-out (say, one left by a failed
        // check-in); without this the text would be dropped without a word.
        if (m_connection->CheckIn(descName(), text, QString(), false))
            return true;
        return m_connection->CheckOut(descName(), true) && m_connection->CheckIn(descName(), text, QString(), false);
    }
    if (onlySpaces(text))
        return true;
    return m_connection->AddItem(descName(), text, true, QString());
}

bool TAVRODescription::Rename(const QString& NewItemName)
{
    if (!m_connection
        || !m_connection->RenameItem(descName(), NewItemName + QStringLiteral(".desc"), false, true, false))
        return false;
    m_vssItemName = NewItemName;
    return true;
}
