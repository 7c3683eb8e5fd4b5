#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class QWidget;

// What the documentation windows share: the help key, and the file dialogs,
// which go through one replaceable service so that tests can answer them.
namespace DocGenUi {

// The description of the error being handled (a TAVROError's, a database
// client error's, or the text of any other exception).
QString ErrorDescription(std::exception_ptr error);

// F1 without Shift, Ctrl or Alt anywhere in the window opens the help topic.
void InstallHelpKey(QWidget* window, int topic);

// A filter written "Text|*.a;*.b|Text|*.*" in the form the Qt dialogs take.
QString QtFilter(const QString& pipeFilter);

// Every call returns "" (or an empty list) when the user cancels.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // A file to write; the folder must exist. Asks nothing about overwriting
    // and adds no extension.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& start) = 0;
    // An existing file.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& start) = 0;
    // Several existing files, each with its full name.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& startFolder) = 0;
    // An existing folder.
    virtual QString folder(QWidget* parent, const QString& title, const QString& start) = 0;
};

// The installed service; the Qt dialogs unless another was set.
FileDialogs& fileDialogs();
// Installs s (nullptr: the Qt dialogs again) and returns the one it replaces.
std::shared_ptr<FileDialogs> setFileDialogs(std::shared_ptr<FileDialogs> s);

} // namespace DocGenUi
