/*
 * Maps the read-only attribute onto write bits: a missing file is never read-only, setting
 * read-only clears all four write bits, and clearing it adds back only the owner and user bits.
 */
#include "platform/base/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

bool isReadOnly(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner);
}

bool setReadOnly(const QString& path, bool readOnly)
{
    if (!QFileInfo::exists(path))
        return false;
    QFileDevice::Permissions p = QFile::permissions(path);
    if (readOnly)
        p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    else
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return QFile::setPermissions(path, p);
}

} // namespace platform
