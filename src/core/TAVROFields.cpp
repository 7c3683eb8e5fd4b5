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
