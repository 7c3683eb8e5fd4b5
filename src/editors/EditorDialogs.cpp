#include "editors/EditorDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace editorDialogs {

namespace {
ShowHistoryFn& historyHook()
{
    static ShowHistoryFn fn;
    return fn;
}
AskFileNameFn& fileHook()
{
    static AskFileNameFn fn;
    return fn;
}

// "A (*.a)|*.a|B (*.b)|*.b" -> "A (*.a);;B (*.b)": each text names its pattern.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(QStringLiteral(";;"));
}
} // namespace

void setShowHistory(ShowHistoryFn fn) { historyHook() = std::move(fn); }

bool ShowHistory(const std::shared_ptr<TAVROVersionedObject>& object)
{
    return historyHook() ? historyHook()(object) : false;
}

void setAskFileName(AskFileNameFn fn) { fileHook() = std::move(fn); }

QString AskFileName(QWidget* parent, const FileDialogRequest& request)
{
    if (fileHook())
        return fileHook()(parent, request);
    const QString filter = qtFilter(request.filter);
    if (request.save)
        return QFileDialog::getSaveFileName(parent, request.title, request.preset, filter);
    return QFileDialog::getOpenFileName(parent, request.title, request.preset, filter);
}

} // namespace editorDialogs
