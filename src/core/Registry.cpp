#include "core/Registry.h"

#include "core/RegistryKeys.h"
#include "core/RegistryValues.h"
#include "platform/registry/RegistryFile.h"

namespace {

// Names are enumerated into buffers of 255 code units: a longer name ends the
// enumeration, as it does in the registry functions the layer was built on.
constexpr qsizetype kNameBuffer = 255;

bool fitsNameBuffer(const QString& name)
{
    return name.toUtf8().size() < kNameBuffer;
}

QString dataText(const registry::Value& v)
{
    switch (v.type) {
    case Registry::REG_SZ:
        return QString::fromUtf8(v.data.chopped(v.data.isEmpty() ? 0 : 1)); // less its terminating NUL
    case Registry::REG_BINARY:
        return QString::fromLatin1(v.data.toHex(' ').toUpper());
    default:
        return QString();
    }
}

QString shownName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("(Default)") : name;
}

} // namespace

Registry::Registry() : m_file(std::make_shared<registry::File>()) {}

Registry::Registry(std::shared_ptr<registry::File> file) : m_file(std::move(file)) {}

registry::Snapshot Registry::read(qint32 KeyNode) const
{
    // Only the current user's root exists; any other reads as an empty registry
    // whose keys, the root included, cannot be opened.
    return KeyNode == HKEY_CURRENT_USER ? m_file->read() : registry::Snapshot();
}

bool Registry::KeyExists(qint32 KeyNode, const QString& KeyName) const
{
    return KeyNode == HKEY_CURRENT_USER && read(KeyNode).keyExists(KeyName);
}

bool Registry::KeyValueExists(qint32 KeyNode, const QString& KeyName, const QString& KeyValueName) const
{
    return GetAllValues(KeyNode, KeyName)->IsValidItem(KeyValueName);
}

QString Registry::GetValue(qint32 KeyNode, const QString& KeyName, const QString& KeyValueName) const
{
    return GetAllValues(KeyNode, KeyName)->GetValueData(KeyValueName);
}

std::shared_ptr<RegistryValues> Registry::GetAllValues(qint32 KeyNode, const QString& KeyName) const
{
    if (KeyNode != HKEY_CURRENT_USER)
        return std::make_shared<RegistryValues>();
    return valuesFrom(read(KeyNode), KeyName);
}

std::shared_ptr<RegistryValues> Registry::valuesFrom(const registry::Snapshot& s, const QString& KeyName) const
{
    auto list = std::make_shared<RegistryValues>();
    const auto values = s.values(KeyName);
    if (!values)
        return list;
    for (const registry::Value& v : *values) {
        if (!fitsNameBuffer(v.name))
            break;
        auto value = list->Add(shownName(v.name));
        value->m_dataType = qint32(v.type);
        value->m_dataValue = dataText(v);
    }
    return list;
}

std::shared_ptr<RegistryKey> Registry::GetKeyData(qint32 KeyNode, const QString& KeyName, bool GetValues,
                                                  bool GetSubKeys) const
{
    auto key = std::make_shared<RegistryKey>(*this);
    key->setRoot(KeyNode);
    key->setPath(KeyName);
    key->BuildKey();
    if (!GetValues && !GetSubKeys)
        return key;
    const registry::Snapshot s = read(KeyNode);
    if (GetValues)
        key->LoadValues(s);
    if (GetSubKeys)
        key->LoadSubKeys(s, GetValues, GetSubKeys);
    return key;
}

std::shared_ptr<RegistryKeys> Registry::GetAllSubKeys(qint32 KeyNode, const QString& KeyName, bool GetValues,
                                                      bool GetSubKeys) const
{
    return subKeysFrom(read(KeyNode), KeyNode, KeyName, GetValues, GetSubKeys);
}

std::shared_ptr<RegistryKeys> Registry::subKeysFrom(const registry::Snapshot& s, qint32 KeyNode,
                                                    const QString& KeyName, bool GetValues, bool GetSubKeys) const
{
    auto list = std::make_shared<RegistryKeys>(*this);
    const auto names = KeyNode == HKEY_CURRENT_USER ? s.subKeys(KeyName) : std::nullopt;
    if (!names)
        return list;
    Q_UNUSED(GetValues); // it only ever reached the sub-keys' unused Name
    for (const QString& name : *names) {
        if (!fitsNameBuffer(name))
            break;
        // Each sub-key's values are read when GetSubKeys is set, and its own
        // sub-keys always, each of those with all its values.
        list->add(s, KeyNode, KeyName + QLatin1Char('\\') + name, GetSubKeys, true);
    }
    return list;
}

bool Registry::WriteValue(qint32 KeyNode, const QString& KeyName, const QString& ValueName,
                          const QString& ValueData) const
{
    if (KeyNode != HKEY_CURRENT_USER)
        return false;
    QString text = ValueData;
    if (!text.endsWith(QChar(u'\0')))
        text.append(QChar(u'\0'));
    // The whole encoded text, terminating NUL included: its bytes, not its characters.
    return m_file->setValue(KeyName, ValueName, REG_SZ, text.toUtf8());
}

bool Registry::DeleteKey(qint32 KeyNode, const QString& KeyName) const
{
    return KeyNode == HKEY_CURRENT_USER && m_file->deleteKey(KeyName);
}
