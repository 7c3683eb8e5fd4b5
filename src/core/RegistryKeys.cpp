/*
 * Builds registry key records from one read of the registry. RegistryKeys::Add reads a snapshot of
 * the root once and hands it to add, which sets the root and path, builds the Key text, and loads
 * values and sub-keys from that same snapshot before filing the key under its Key text. Sub-keys
 * come back through Registry::subKeysFrom, so a whole tree reflects a single read. SaveValues
 * walks the loaded records and writes their text values back.
 */
#include "core/RegistryKeys.h"

#include "core/RegistryValues.h"
#include "platform/registry/RegistryFile.h"

// Starts with an empty value list and an empty sub-key list, so an unloaded key never hands out
// null lists; m_subKeys can use m_registry because that member is declared first.
RegistryKey::RegistryKey(Registry registry)
    : m_registry(std::move(registry)), m_values(std::make_shared<RegistryValues>()),
      m_subKeys(std::make_shared<RegistryKeys>(m_registry))
{
}

QString RegistryKey::GetValueData(const QString& ValueName) const
{
    return m_values->GetValueData(ValueName);
}

void RegistryKey::setPath(const QString& value)
{
    m_path = value;
    // lastIndexOf gives -1 when there is no "\", so mid(0) keeps the whole path;
    // "Software\Kolmstead\3" gives "3".
    if (value.trimmed().isEmpty())
        m_name.clear();
    else
        m_name = value.mid(value.lastIndexOf(QLatin1Char('\\')) + 1);
}

void RegistryKey::BuildKey()
{
    m_key = QString::number(m_root) + QLatin1Char('\\') + m_path;
}

void RegistryKey::LoadValues(const registry::Snapshot& s)
{
    // Any other root yields an empty list, as only the current user's root exists.
    m_values = m_root == Registry::HKEY_CURRENT_USER ? m_registry.valuesFrom(s, m_path)
                                                     : std::make_shared<RegistryValues>();
}

void RegistryKey::LoadSubKeys(const registry::Snapshot& s, bool GetValues, bool GetSubKeys)
{
    m_subKeys = m_registry.subKeysFrom(s, m_root, m_path, GetValues, GetSubKeys);
}

void RegistryKey::SaveValues(bool Recursive) const
{
    for (const auto& value : *m_values) {
        // Only text values go back: the others were read as lossy text (a
        // number as ""), and writing that text would destroy them.
        if (value->DataType() != QString::number(Registry::REG_SZ))
            continue;
        // The unnamed value, listed as "(Default)", is written back under the empty name.
        const QString name = value->Name() == QLatin1String("(Default)") ? QString() : value->Name();
        m_registry.WriteValue(m_root, m_path, name, value->DataValue());
    }
    if (Recursive)
        for (const auto& key : *m_subKeys)
            key->SaveValues(true);
}

RegistryKeys::RegistryKeys(Registry registry)
    : m_registry(std::move(registry)), m_keys(QStringLiteral("RegistryKeys"))
{
}

std::shared_ptr<RegistryKey> RegistryKeys::Add(qint32 Root, const QString& Path, const QString& Name,
                                               bool GetValues, bool GetSubKeys)
{
    Q_UNUSED(Name);
    return add(m_registry.read(Root), Root, Path, GetValues, GetSubKeys);
}

std::shared_ptr<RegistryKey> RegistryKeys::add(const registry::Snapshot& s, qint32 Root, const QString& Path,
                                               bool GetValues, bool GetSubKeys)
{
    // setRoot and setPath must come before BuildKey and the loads, which read m_root and m_path.
    auto key = std::make_shared<RegistryKey>(m_registry);
    key->setRoot(Root);
    key->setPath(Path);
    key->BuildKey();
    if (GetValues)
        key->LoadValues(s);
    if (GetSubKeys)
        key->LoadSubKeys(s, GetValues, GetSubKeys);
    m_keys.add(key->Key(), key);
    return key;
}
