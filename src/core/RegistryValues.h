#pragma once

#include "core/TAVROKeyedList.h"

#include <QString>

#include <memory>

// One value of a key as the registry layer read it.
class RegistryValue {
public:
    // "(Default)" for the key's unnamed value.
    QString Name() const { return m_name; }
    // The registry's type number as decimal text: "1" text, "3" bytes, ...
    QString DataType() const { return QString::number(m_dataType); }
    // Text values as their text, byte values as "0A FF", other types as "".
    QString DataValue() const { return m_dataValue; }

private:
    friend class Registry;
    friend class RegistryValues;

    QString m_name;
    qint32 m_dataType = 0;
    QString m_dataValue;
};

// The values of one key in the registry's order. Lookups by name are exact.
class RegistryValues {
public:
    RegistryValues();

    // The value of exactly that name, or nullptr.
    std::shared_ptr<RegistryValue> Item(const QString& Name) const;
    qint32 Count() const { return m_values.count(); }
    bool IsValidItem(const QString& Name) const { return Item(Name) != nullptr; }
    // The data of the value of exactly that name, "" when there is none.
    QString GetValueData(const QString& Name) const;

    const QList<std::shared_ptr<RegistryValue>>& NewEnum() const { return m_values.items(); }
    auto begin() const { return m_values.items().cbegin(); }
    auto end() const { return m_values.items().cend(); }

private:
    friend class Registry;
    std::shared_ptr<RegistryValue> Add(const QString& Name);

    TAVROKeyedList<RegistryValue> m_values;
};
