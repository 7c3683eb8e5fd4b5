/*
 * Icon registry over a case-insensitive keyed list: Add stores upper-cased names and raises on a
 * duplicate, while Item never raises and answers an unknown name with a fresh, unregistered "-"
 * entry.
 */
#include "core/TAVROIcons.h"

TAVROIcons::TAVROIcons() : m_icons(QStringLiteral("TAVROIcons")) {}

std::shared_ptr<TAVROIcon> TAVROIcons::Item(const QString& Name) const
{
    if (auto icon = m_icons.find(Name))
        return icon;
    auto unknown = std::make_shared<TAVROIcon>();
    unknown->setName(QStringLiteral("-"));
    return unknown;
}

std::shared_ptr<TAVROIcon> TAVROIcons::Add(const QString& Name)
{
    auto icon = std::make_shared<TAVROIcon>();
    icon->setName(Name.toUpper());
    m_icons.add(Name, icon);
    return icon;
}
