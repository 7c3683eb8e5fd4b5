/*
 * Reads entries by 1-based position, shifting by one into the 0-based list, and finds keys
 * regardless of case.
 */
#include "widgets/KeyedImageList.h"

QString KeyedImageList::Key(int Position) const
{
    return Position >= 1 && Position <= Count() ? m_entries.at(Position - 1).key : QString();
}

QIcon KeyedImageList::Picture(int Position) const
{
    return Position >= 1 && Position <= Count() ? m_entries.at(Position - 1).picture : QIcon();
}

int KeyedImageList::IndexOf(const QString& Key) const
{
    // Upper-casing both sides makes "abc" and "ABC" match; the scan returns the first match's
    // index plus one.
    const QString wanted = Key.toUpper();
    for (int i = 0; i < Count(); ++i)
        if (m_entries.at(i).key.toUpper() == wanted)
            return i + 1;
    return -1;
}
