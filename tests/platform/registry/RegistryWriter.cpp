// Writes <count> values named <prefix>0, <prefix>1, ... under a shared key and
// one key of its own, one change at a time, as a second program would.
#include "platform/registry/RegistryFile.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    registry::File file(args[1]);
    const QString prefix = args[2];
    const int count = args[3].toInt();
    for (int i = 0; i < count; ++i) {
        const QByteArray data = QByteArray::number(i) + '\0';
        const QString name = prefix + QString::number(i);
        if (!file.setValue(QStringLiteral("Software\\Kolmstead"), name, registry::TypeString, data))
            return 1;
        if (!file.setValue(QStringLiteral("Software\\Kolmstead\\") + prefix, name, registry::TypeString, data))
            return 1;
    }
    return 0;
}
