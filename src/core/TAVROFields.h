#pragma once

#include "core/TAVROKeyedList.h"

#include <QString>

#include <memory>

class TAVROFields;
class TAVROIcon;

// One field of an object (a parameter or column) or one of its detail lines.
class TAVROField {
public:
    TAVROField();

    // Left empty by every producer: the tree chooses the icons of field records.
    std::shared_ptr<TAVROIcon> Icon() const { return m_icon; }
    void setIcon(std::shared_ptr<TAVROIcon> value) { m_icon = std::move(value); }
    // The detail lines; the same list for the whole life of the field.
    std::shared_ptr<TAVROFields> Children() const { return m_children; }
    QString Name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    QString ExtraFunction() const { return m_extraFunction; }
    void setExtraFunction(const QString& value) { m_extraFunction = value; }

private:
    std::shared_ptr<TAVROIcon> m_icon;
    std::shared_ptr<TAVROFields> m_children;
    QString m_name;
    QString m_extraFunction;
};

// An object's fields, keyed by name ignoring case, in insertion order.
class TAVROFields {
public:
    TAVROFields();

    // Raises the keyed list's not-found error for an absent key.
    std::shared_ptr<TAVROField> Item(const QString& Key) const { return m_fields.item(Key); }
    // A new field named and filed under Name (a name already present raises).
    std::shared_ptr<TAVROField> Add(const QString& Name);
    qint32 Count() const { return m_fields.count(); }

    const QList<std::shared_ptr<TAVROField>>& NewEnum() const { return m_fields.items(); }
    auto begin() const { return m_fields.items().cbegin(); }
    auto end() const { return m_fields.items().cend(); }

private:
    TAVROKeyedList<TAVROField> m_fields;
};

// The type text of a column or parameter from the catalogue: "numeric(p, s)"
// and "decimal(p, s)", "char(n)" and "varchar(n)", or the type name alone.
// Length is the stored length in bytes; nchar and nvarchar store two bytes a
// character and show their declared number of characters.
QString FieldTypeText(const QString& Type, qint64 Length, const QString& Precision, const QString& Scale);
