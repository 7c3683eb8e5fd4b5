#pragma once

#include "core/TAVROKeyedList.h"

#include <QString>

#include <memory>

// One registered icon name, held in upper case.
class TAVROIcon {
public:
    QString Name() const { return m_name; }

private:
    friend class TAVROIcons;
    void setName(const QString& value) { m_name = value; }

    QString m_name;
};

// The icon names that tree records may carry ("STOREDPROCEDURE:CHECKEDOUT",
// "VSS:CHECKIN"); the main window maps each to an image. Names are matched
// ignoring case, in registration order.
class TAVROIcons {
public:
    TAVROIcons();

    // The entry registered under Name in any case; otherwise a new entry named
    // "-", which is not registered. Never fails.
    std::shared_ptr<TAVROIcon> Item(const QString& Name) const;
    // Registers Name (held in upper case); a name already registered raises.
    std::shared_ptr<TAVROIcon> Add(const QString& Name);
    qint32 Count() const { return m_icons.count(); }

    const QList<std::shared_ptr<TAVROIcon>>& NewEnum() const { return m_icons.items(); }
    auto begin() const { return m_icons.items().cbegin(); }
    auto end() const { return m_icons.items().cend(); }

private:
    TAVROKeyedList<TAVROIcon> m_icons;
};
