#include "core/RegistryValues.h"

RegistryValues::RegistryValues() : m_values(QStringLiteral("RegistryValues")) {}

// The keyed list matches names ignoring case; the exact comparison then rejects, say, "path" when
// "Path" is held.
std::shared_ptr<RegistryValue> RegistryValues::Item(const QString& Name) const
{
    // Names are unique ignoring case, so the one candidate decides.
    auto value = m_values.find(Name);
    return value && value->Name() == Name ? value : nullptr;
}

QString RegistryValues::GetValueData(const QString& Name) const
{
    const auto value = Item(Name);
    return value ? value->DataValue() : QString();
}

std::shared_ptr<RegistryValue> RegistryValues::Add(const QString& Name)
{
    auto value = std::make_shared<RegistryValue>();
    value->m_name = Name;
    m_values.add(Name, value);
    return value;
}
