#pragma once

#include <QList>
#include <QString>

// The main window's shortcut keys: a key with its exact modifier state runs a
// command, on the press or on the release. Records are numbered from 1.
class ShortcutTable {
public:
    struct Record {
        qint32 CommandId = 0;
        qint32 KeyCode = 0; // virtual-key code
        qint32 Shift = 0;   // 1 Shift, 2 Ctrl, 4 Alt added up
        bool OnKeyUp = false;
    };

    void Clear() { m_records.clear(); }
    void AddShortcut(qint32 CommandId, qint32 KeyCode, qint32 Shift, bool OnKeyUp);
    // Empties the table and adds the program's records.
    void Fill();
    qint32 Count() const { return qint32(m_records.size()); }
    // Record 1 to Count.
    const Record& Item(qint32 Number) const { return m_records.at(Number - 1); }
    // The number of the first record of that key and modifier state, or -1.
    qint32 FindShortcut(qint32 KeyCode, qint32 Shift) const;
    // Caption, a tab and the key text of the command's first record; Caption
    // alone when the command has no key.
    QString CaptionWithShortcut(qint32 CommandId, const QString& Caption) const;

private:
    QList<Record> m_records;
};
