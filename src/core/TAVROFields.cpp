/*
 * Makes field records, each with its own empty detail list, files them by name, and turns
 * catalogue types into display text.
 */
#include "core/TAVROFields.h"

TAVROField::TAVROField() : m_children(std::make_shared<TAVROFields>()) {}

TAVROFields::TAVROFields() : m_fields(QStringLiteral("TAVROFields")) {}

std::shared_ptr<TAVROField> TAVROFields::Add(const QString& Name)
{
    auto field = std::make_shared<TAVROField>();
    field->setName(Name);
    m_fields.add(Name, field);
    return field;
}

QString FieldTypeText(const QString& Type, qint64 Length, const QString& Precision, const QString& Scale)
{
    if (Type == u"numeric" || Type == u"decimal")
        return Type + u'(' + Precision + QStringLiteral(", ") + Scale + u')';
    if (Type == u"varchar" || Type == u"char")
        return Type + u'(' + QString::number(Length) + u')';
    // Halves a positive byte length: nvarchar of 20 bytes shows "nvarchar(10)"; zero or -1 passes
    // through unchanged.
    if (Type == u"nchar" || Type == u"nvarchar")
        return Type + u'(' + QString::number(Length > 0 ? Length / 2 : Length) + u')';
    return Type;
}
