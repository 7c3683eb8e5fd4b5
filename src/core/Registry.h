#pragma once

#include <QString>

#include <memory>

namespace registry {
class File;
class Snapshot;
} // namespace registry

class RegistryKey;
class RegistryKeys;
class RegistryValues;

// Reads keys and values of the user's registry into objects, writes text
// values and deletes keys. It caches nothing: every call reads the file anew.
// Failures are results (false, "", empty lists), never errors.
//
// Names asked for are compared exactly, case included, although the registry
// itself ignores case when it opens keys and writes values.
class Registry {
public:
    // The predefined root keys as 32-bit numbers; only the current user's exists.
    static constexpr qint32 HKEY_CURRENT_USER = static_cast<qint32>(0x80000001u);

    enum : qint32 { REG_SZ = 1, REG_BINARY = 3 };

    // The user's registry file.
    Registry();
    explicit Registry(std::shared_ptr<registry::File> file);

    bool KeyExists(qint32 KeyNode, const QString& KeyName) const;
    bool KeyValueExists(qint32 KeyNode, const QString& KeyName, const QString& KeyValueName) const;
    // The data text of the value, "" when the key or the value is missing.
    QString GetValue(qint32 KeyNode, const QString& KeyName, const QString& KeyValueName) const;
    // Every value of the key; empty when the key cannot be opened.
    std::shared_ptr<RegistryValues> GetAllValues(qint32 KeyNode, const QString& KeyName) const;
    // A missing key gives a key object without values and sub-keys.
    std::shared_ptr<RegistryKey> GetKeyData(qint32 KeyNode, const QString& KeyName, bool GetValues = true,
                                            bool GetSubKeys = true) const;
    // The keys directly below. Each of them brings its whole sub-tree with all
    // values; GetSubKeys tells whether their own values are read too.
    std::shared_ptr<RegistryKeys> GetAllSubKeys(qint32 KeyNode, const QString& KeyName, bool GetValues = false,
                                                bool GetSubKeys = false) const;
    // Writes a text value, creating missing keys on the way.
    bool WriteValue(qint32 KeyNode, const QString& KeyName, const QString& ValueName,
                    const QString& ValueData) const;
    // Fails for a key that is missing or still has sub-keys.
    bool DeleteKey(qint32 KeyNode, const QString& KeyName) const;

private:
    friend class RegistryKey;
    friend class RegistryKeys;

    registry::Snapshot read(qint32 KeyNode) const;
    std::shared_ptr<RegistryValues> valuesFrom(const registry::Snapshot& s, const QString& KeyName) const;
    std::shared_ptr<RegistryKeys> subKeysFrom(const registry::Snapshot& s, qint32 KeyNode, const QString& KeyName,
                                              bool GetValues, bool GetSubKeys) const;

    std::shared_ptr<registry::File> m_file;
};
