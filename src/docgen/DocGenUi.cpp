/*
 * Turns a caught exception into a message text, opens a help topic on F1, converts pipe-separated
 * filters into Qt's form and holds the replaceable file-dialog service. The service is a single
 * shared_ptr in a function-local static: fileDialogs() hands out a reference to the object
 * installed at that moment, and setFileDialogs swaps it and returns the one replaced. A reference
 * taken earlier stays valid only while some shared_ptr still owns that object, such as the one
 * setFileDialogs returns.
 */
#include "docgen/DocGenUi.h"

#include "core/HelpIntegration.h"
#include "core/widgets/EventGuard.h"

#include <QFileDialog>
#include <QShortcut>

namespace DocGenUi {

QString ErrorDescription(std::exception_ptr error)
{
    // Rethrowing lets the catch clauses pick the error by type, tried in order, so the two
    // specific error types are matched before the general std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const TAVROError& e) {
        return e.description();
    } catch (const dbclient::Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

void InstallHelpKey(QWidget* window, int topic)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    // A window shortcut fires while the window or any of its children has focus.
    key->setContext(Qt::WindowShortcut);
    // The window is also the connection's context, so the connection ends when the window is
    // destroyed and the captured pointer is never used afterwards.
    QObject::connect(key, &QShortcut::activated, window, [window, topic] {
        guarded([&] {
            // With no help integration installed, F1 does nothing.
            if (gHelp)
                gHelp->ShowHelp(static_cast<quintptr>(window->winId()), topic);
        }, window->windowTitle());
    });
}

QString QtFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs. "All|*.a;*.b|Text|*.txt" gives "All (*.a *.b);;Text (*.txt)"; an
    // odd last part without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The text often names the patterns already; Qt reads the last parenthesis.
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

class QtFileDialogs : public FileDialogs {
public:
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& start) override
    {
        return QFileDialog::getSaveFileName(parent, title, start, QtFilter(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& start) override
    {
        return QFileDialog::getOpenFileName(parent, title, start, QtFilter(filter));
    }
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                          const QString& startFolder) override
    {
        return QFileDialog::getOpenFileNames(parent, title, startFolder, QtFilter(filter));
    }
    QString folder(QWidget* parent, const QString& title, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, title, start);
    }
};

std::shared_ptr<FileDialogs>& installed()
{
    static std::shared_ptr<FileDialogs> s = std::make_shared<QtFileDialogs>();
    return s;
}

} // namespace

FileDialogs& fileDialogs()
{
    return *installed();
}

std::shared_ptr<FileDialogs> setFileDialogs(std::shared_ptr<FileDialogs> s)
{
    // The old service is copied before the slot is overwritten, so the returned pointer keeps it
    // alive.
    auto old = installed();
    installed() = s ? std::move(s) : std::make_shared<QtFileDialogs>();
    return old;
}

} // namespace DocGenUi
