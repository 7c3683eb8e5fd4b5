#include "app/ShortcutTable.h"

#include "core/modShortcutKeys.h"

void ShortcutTable::AddShortcut(qint32 CommandId, qint32 KeyCode, qint32 Shift, bool OnKeyUp)
{
    m_records.append({CommandId, KeyCode, Shift, OnKeyUp});
}

void ShortcutTable::Fill()
{
    constexpr qint32 Shift = modShortcutKeys::ShiftMask;
    constexpr qint32 Ctrl = modShortcutKeys::CtrlMask;
    constexpr qint32 Alt = modShortcutKeys::AltMask;
    constexpr qint32 F1 = 112, F3 = 114, F4 = 115, F6 = 117;
    static const Record records[] = {
        {1, 'N', Ctrl, false},          {10, 'Z', Ctrl, false},       {11, 'Z', Shift | Ctrl, false},
        {12, 'X', Ctrl, false},         {13, 'C', Ctrl, false},       {14, 'V', Ctrl, false},
        {6, 'G', Ctrl, false},          {8, 'O', Ctrl, false},        {7, 'I', Ctrl, false},
        {9, 'U', Ctrl, false},          {33, 'M', Ctrl, false},       {34, 'D', Ctrl, false},
        {16, 'R', Ctrl, false},         {29, F6, Ctrl, false},        {30, F6, Shift | Ctrl, false},
        {32, F4, Alt, false},           {4, 'L', Ctrl, false},        {5, 'S', Ctrl, false},
        {52, 'T', Ctrl, false},         {55, 'F', Ctrl, false},       {56, F3, 0, false},
        {57, F3, Shift, false},         {58, 'H', Ctrl, false},       {60, F1, 0, true},
        {53, 'Q', Ctrl, true},          {69, 'D', Ctrl | Alt, true},
    };
    Clear();
    for (const Record& r : records)
        AddShortcut(r.CommandId, r.KeyCode, r.Shift, r.OnKeyUp);
}

qint32 ShortcutTable::FindShortcut(qint32 KeyCode, qint32 Shift) const
{
    for (qint32 i = 0; i < Count(); ++i)
        if (m_records.at(i).Shift == Shift && m_records.at(i).KeyCode == KeyCode)
            return i + 1;
    return -1;
}

QString ShortcutTable::CaptionWithShortcut(qint32 CommandId, const QString& Caption) const
{
    for (const Record& r : m_records)
        if (r.CommandId == CommandId)
            return Caption + QLatin1Char('\t') + modShortcutKeys::ShortcutText(r.KeyCode, r.Shift);
    return Caption;
}
