#pragma once

#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "platform/dbclient/Results.h"
#include "platform/ui/UiService.h"

#include <QString>

#include <exception>

// The application title, which titles the boxes of errors no window catches.
inline const QString kAppTitle = QStringLiteral("Drevix");

// Runs an event handler's body; an error that leaves it is shown in a critical
// box (titled with the application title unless another is given) instead of
// ending the program. True when the body ran to its end.
template <class Body>
bool guarded(Body&& body, const QString& title = kAppTitle) noexcept
{
    QString text;
    try {
        body();
        return true;
    } catch (const TAVROError& e) {
        text = e.description();
    } catch (const dbclient::Error& e) {
        text = TAVROSQL::FormatSQLError(e.description());
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error occurred.");
    }
    try {
        ui::msgBox(text, ui::Icon::Critical, ui::Buttons::OK, title);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
    return false;
}
