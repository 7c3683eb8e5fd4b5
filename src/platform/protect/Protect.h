#pragma once

// Protection of secrets for the current user, as stored passwords need it:
// libsodium's secret box with a random key that only this user can read.
// The protected form is Base64 text (nonce followed by the sealed box).

#include <QString>

#include <optional>

namespace protect {

// $XDG_DATA_HOME/Kolmstead/protect.key (~/.local/share when unset).
QString defaultKeyPath();

// Seals the text. The key file is created (mode 0600) when it does not exist
// yet; an existing one is never replaced, so nullopt when it is unusable.
std::optional<QString> protectText(const QString& text, const QString& keyPath = defaultKeyPath());

// The text that protectText sealed; nullopt for a damaged text, a text sealed
// with another key, or a missing or unusable key file (which is not created).
std::optional<QString> unprotectText(const QString& protectedText, const QString& keyPath = defaultKeyPath());

} // namespace protect
