#include "platform/ui/UiService.h"

#include "platform/ui/ScriptedUiService.h"

#include <mutex>

namespace ui {

namespace {
std::mutex g_lock;
std::shared_ptr<Service> g_service;
} // namespace

QList<Answer> answersOf(Buttons b)
{
    switch (b) {
    case Buttons::OK: return {Answer::OK};
    case Buttons::OKCancel: return {Answer::OK, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
    }
    return {Answer::OK};
}

QString answerName(Answer a)
{
    switch (a) {
    case Answer::OK: return QStringLiteral("OK");
    case Answer::Cancel: return QStringLiteral("Cancel");
    case Answer::Abort: return QStringLiteral("Abort");
    case Answer::Retry: return QStringLiteral("Retry");
    case Answer::Ignore: return QStringLiteral("Ignore");
    case Answer::Yes: return QStringLiteral("Yes");
    case Answer::No: return QStringLiteral("No");
    }
    return {};
}

QString iconName(Icon i)
{
    switch (i) {
    case Icon::None: return QStringLiteral("none");
    case Icon::Critical: return QStringLiteral("critical");
    case Icon::Question: return QStringLiteral("question");
    case Icon::Exclamation: return QStringLiteral("exclamation");
    case Icon::Information: return QStringLiteral("information");
    }
    return {};
}

Service& service()
{
    std::lock_guard lock(g_lock);
    if (!g_service)
        g_service = std::make_shared<ScriptedService>();
    return *g_service;
}

std::shared_ptr<Service> setService(std::shared_ptr<Service> s)
{
    std::lock_guard lock(g_lock);
    auto old = std::move(g_service);
    g_service = std::move(s);
    return old;
}

Answer msgBox(const QString& text, Icon icon, Buttons buttons, const QString& title, int defaultButton)
{
    return service().message(MessageBox{icon, title, text, buttons, defaultButton});
}

bool promptSqlLogin(const QString& server, const QString& database, QString& userName, QString& password)
{
    LoginRequest r;
    r.prompt = LoginPrompt::SqlServer;
    r.server = server;
    r.database = database;
    return service().promptLogin(r, userName, password);
}

bool promptVersionStoreLogin(const QString& iniFile, QString& userName, QString& password)
{
    LoginRequest r;
    r.prompt = LoginPrompt::VersionStore;
    r.iniFile = iniFile;
    return service().promptLogin(r, userName, password);
}

} // namespace ui
