#pragma once

#include <QString>

#include <optional>

// Where server passwords of account books are kept, under the book code, instead of in the clear
// in Config.ini. The desktop's secret service (through QtKeychain) when one is running; otherwise
// a per-user file in the user's configuration folder that only its owner may read or write.
//
// The file holds each entry base64-encoded so that a password never shows up as readable text in
// a listing or a grep; that encoding is no protection. What protects the file is its permissions:
// the file is 0600 and its folder 0700, so other accounts of the machine cannot read it.
class PasswordStore {
public:
    enum class Backend { Keychain, File };

    // The store of this session: the keychain when a secret service answers, else the file.
    PasswordStore();
    // A given backend; `filePath` is where the file backend keeps its entries.
    explicit PasswordStore(Backend backend, const QString &filePath = defaultFilePath());

    Backend backend() const { return backend_; }
    QString filePath() const { return filePath_; }

    bool write(const QString &key, const QString &password);
    // The stored password, or nothing when there is none (or it could not be read: errorString()).
    std::optional<QString> read(const QString &key) const;
    // Removing a key that is not there is not an error.
    bool remove(const QString &key);

    QString errorString() const { return error_; }

    // What the user is told, once, where no secret service runs: what holds the server passwords
    // instead, where, and who may read it. Empty for the keychain.
    QString fallbackNotice() const;

    // <config>/Invenza/bookpasswords, <config> being $XDG_CONFIG_HOME or ~/.config.
    static QString defaultFilePath();
    // Whether a secret service is running on the session bus; decided once per process with a
    // short probe, so a missing service never costs a long D-Bus time-out.
    static bool keychainAvailable();

private:
    bool fileWrite(const QString &key, const std::optional<QString> &password);
    std::optional<QString> fileRead(const QString &key) const;

    Backend backend_;
    QString filePath_;
    mutable QString error_;
};
