#pragma once

#include <QString>

namespace platform {

// The read-only attribute of a file: on Linux, a file whose owner may not write it.
bool isReadOnly(const QString& path);
// Read-only takes every write bit away; writable gives the owner the write bit back.
// False when the file does not exist or its mode cannot be changed.
bool setReadOnly(const QString& path, bool readOnly);

} // namespace platform
