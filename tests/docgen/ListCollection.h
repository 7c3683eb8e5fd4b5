#pragma once

#include "objects/NullCollection.h"

// A collection holding given objects under a display name.
class ListCollection : public NullCollection {
public:
    ListCollection(QString name, QList<std::shared_ptr<TAVRODBObject>> objects)
        : m_name(std::move(name)), m_objects(std::move(objects))
    {
    }
    QString ObjectDisplayName() const override { return m_name; }
    qint32 Count(bool = false) const override { return static_cast<qint32>(m_objects.size()); }
    QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override { return m_objects; }

private:
    QString m_name;
    QList<std::shared_ptr<TAVRODBObject>> m_objects;
};
