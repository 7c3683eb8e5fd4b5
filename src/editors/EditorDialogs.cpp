#include "editors/EditorDialogs.h"

#include "platform/ui/UiService.h"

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

bool ConfirmEncoding(const QString& text, platform::TextEncoding& encoding)
{
    if (platform::canEncode(text, encoding))
        return true;
    if (ui::msgBox(QStringLiteral("The text holds characters that the file's code page (Windows-1252) cannot "
                                  "hold.\n\nSave the file as UTF-8 instead? No leaves the file unsaved."),
                   ui::Icon::Exclamation, ui::Buttons::YesNo, QStringLiteral("Save as UTF-8?"))
        != ui::Answer::Yes)
        return false;
    encoding = platform::TextEncoding::Utf8;
    return true;
}

} // namespace editorDialogs
