#include "platform/ui/ScriptedUiService.h"

#include "platform/ui/MailHandler.h"

namespace ui {

Answer ScriptedService::message(const MessageBox& box)
{
    boxes.append(box);
    if (!m_answers.empty()) {
        const Answer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    const QList<Answer> answers = answersOf(box.buttons);
    const int index = box.defaultButton - 1;
    return (index >= 0 && index < answers.size()) ? answers[index] : answers.first();
}

void ScriptedService::beginBusy()
{
    ++busyDepth;
    busyPeak = std::max(busyPeak, busyDepth);
}

void ScriptedService::endBusy()
{
    if (busyDepth > 0)
        --busyDepth;
}

bool ScriptedService::openUrl(const QString& url, QObject*)
{
    openedUrls.append(url);
    return browserAvailable;
}

bool ScriptedService::promptLogin(const LoginRequest& request, QString& userName, QString& password)
{
    loginPrompts.append({request, userName});
    if (m_loginAnswers.empty())
        return false;
    LoginAnswer a = std::move(m_loginAnswers.front());
    m_loginAnswers.pop_front();
    if (!a.accept)
        return false;
    userName = a.userName;
    password = a.password;
    return true;
}

ScopedScriptedService::ScopedScriptedService()
    : m_service(std::make_shared<ScriptedService>())
{
    m_previous = setService(m_service);
    // A scripted run has a mail program unless the test takes it away.
    setMailHandlerProbe([] { return true; });
}

ScopedScriptedService::~ScopedScriptedService()
{
    setMailHandlerProbe({});
    setService(m_previous);
}

} // namespace ui
