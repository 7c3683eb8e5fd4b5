#pragma once

#include "core/Registry.h"
#include "core/TAVROKeyedList.h"

#include <QString>

#include <memory>

class RegistryValues;
struct RegistryKeyAccess;

// One key with the values and sub-keys read on request.
class RegistryKey {
public:
    explicit RegistryKey(Registry registry = Registry());

    // The root's decimal text, "\" and the path: "-2147483647\Software\Kolmstead\3".
    QString Key() const { return m_key; }
    // The last part of Path; the whole of a path without "\"; "" for a blank path.
    QString Name() const { return m_name; }
    QString Path() const { return m_path; }
    qint32 Root() const { return m_root; }
    std::shared_ptr<RegistryValues> Values() const { return m_values; }
    std::shared_ptr<RegistryKeys> SubKeys() const { return m_subKeys; }
    // The data of the value of exactly that name, "" when the key has none.
    QString GetValueData(const QString& ValueName) const;

private:
    friend class Registry;
    friend class RegistryKeys;
    friend struct RegistryKeyAccess;

    void setPath(const QString& value);
    void setRoot(qint32 value) { m_root = value; }
    void BuildKey();
    void LoadValues(const registry::Snapshot& s);
    void LoadSubKeys(const registry::Snapshot& s, bool GetValues, bool GetSubKeys);
    // Writes the text values back (nothing in the system calls it).
    void SaveValues(bool Recursive) const;

    Registry m_registry;
    QString m_path;
    QString m_name;
    qint32 m_root = 0;
    QString m_key;
    std::shared_ptr<RegistryValues> m_values;
    std::shared_ptr<RegistryKeys> m_subKeys;
};

// Keys in the registry's order, filed under their Key text.
class RegistryKeys {
public:
    explicit RegistryKeys(Registry registry = Registry());

    // Raises the keyed list's not-found error for a Key text it does not hold.
    std::shared_ptr<RegistryKey> Item(const QString& Key) const { return m_keys.item(Key); }
    // Reads the key of Root and Path as GetKeyData does and files it; Name is not used.
    std::shared_ptr<RegistryKey> Add(qint32 Root, const QString& Path, const QString& Name, bool GetValues = true,
                                     bool GetSubKeys = true);
    qint32 Count() const { return m_keys.count(); }

    const QList<std::shared_ptr<RegistryKey>>& NewEnum() const { return m_keys.items(); }
    auto begin() const { return m_keys.items().cbegin(); }
    auto end() const { return m_keys.items().cend(); }

private:
    friend class Registry;
    std::shared_ptr<RegistryKey> add(const registry::Snapshot& s, qint32 Root, const QString& Path, bool GetValues,
                                     bool GetSubKeys);

    Registry m_registry;
    TAVROKeyedList<RegistryKey> m_keys;
};
