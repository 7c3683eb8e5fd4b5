#pragma once

#include "platform/ui/UiService.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace ui {

// One scripted answer to a log-in prompt.
struct LoginAnswer {
    bool accept = false;
    QString userName;
    QString password;
};

// A prompt as it was asked: what it showed and the user name passed in. The
// password passed in is not kept; the real prompt never shows it either.
struct LoginPromptRecord {
    LoginRequest request;
    QString userNameIn;
};

// Records every box, prompt and link and answers from queues: the service of
// tests and of runs without a screen. An empty box queue answers with the box's
// default button; an empty prompt queue cancels the prompt.
class ScriptedService : public Service {
public:
    Answer message(const MessageBox& box) override;
    void beginBusy() override;
    void endBusy() override;
    void processEvents() override { ++eventPumps; }
    bool urlHandlerAvailable() override { return browserAvailable; }
    bool openUrl(const QString& url, QObject* owner) override;
    bool promptLogin(const LoginRequest& request, QString& userName, QString& password) override;
    bool clipboardHasText() override { return clipboardHoldsText; }
    QString clipboardText() override { return clipboardHoldsText ? clipboard : QString(); }
    void setClipboardText(const QString& text) override
    {
        clipboard = text;
        clipboardHoldsText = true;
    }

    ScreenSize screenSize() override { return screen; }

    void answer(Answer a) { m_answers.push_back(a); }
    std::size_t pendingAnswers() const { return m_answers.size(); }
    void answerLogin(LoginAnswer a) { m_loginAnswers.push_back(std::move(a)); }
    std::size_t pendingLoginAnswers() const { return m_loginAnswers.size(); }

    QList<MessageBox> boxes;
    QList<LoginPromptRecord> loginPrompts;
    QStringList openedUrls;
    bool browserAvailable = true;
    bool clipboardHoldsText = false;
    QString clipboard;
    ScreenSize screen;
    int busyDepth = 0;
    int busyPeak = 0;
    int eventPumps = 0;

private:
    std::deque<Answer> m_answers;
    std::deque<LoginAnswer> m_loginAnswers;
};

// Installs a fresh scripted service for one test and puts the previous one back.
class ScopedScriptedService {
public:
    ScopedScriptedService();
    ~ScopedScriptedService();
    ScopedScriptedService(const ScopedScriptedService&) = delete;
    ScopedScriptedService& operator=(const ScopedScriptedService&) = delete;
    ScriptedService* operator->() { return m_service.get(); }
    ScriptedService& operator*() { return *m_service; }

private:
    std::shared_ptr<ScriptedService> m_service;
    std::shared_ptr<Service> m_previous;
};

} // namespace ui
