/*
 * Turns a password into its stored protected form and checks a typed password against a stored
 * value. protect draws a random salt from the system generator and derives a key with PBKDF2.
 * matches splits a stored value back into salt and key, derives again with the typed password and
 * compares byte by byte. Stored values without the marker are compared as typed text, and an empty
 * stored value matches only an empty password.
 */
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// Both sizes are multiples of 3, so base64 adds no padding: 3 + 16 + 1 + 24 gives the 44
// characters of a stored value.
constexpr int kSaltBytes = 12; // 16 base64 characters
constexpr int kKeyBytes = 18;  // 24 base64 characters

QByteArray derive(const QString &password, const QByteArray &salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              PasswordHash::iterations(), kKeyBytes);
}

// Equal length and content without an early exit, so timing says nothing about the key.
bool sameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

QString PasswordHash::protect(const QString &password) {
    if (password.isEmpty())
        return QString(u""_s);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // 12 bytes are exactly three 32-bit words, so the word-wise fill covers the whole buffer and
    // nothing more.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    return marker() + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(derive(password, salt).toBase64());
}

bool PasswordHash::isProtected(const QString &stored) {
    return stored.startsWith(marker());
}

bool PasswordHash::matches(const QString &typed, const QString &stored) {
    if (stored.isEmpty())
        return typed.isEmpty();
    if (!isProtected(stored))
        return typed == stored;
    const QStringView rest = QStringView(stored).mid(marker().size());
    const qsizetype dollar = rest.indexOf(u'$');
    // -1 means no separator and 0 an empty salt; both refuse.
    if (dollar <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(rest.left(dollar).toLatin1());
    const QByteArray key = QByteArray::fromBase64(rest.mid(dollar + 1).toLatin1());
    if (salt.isEmpty() || key.isEmpty())
        return false;
    return sameBytes(derive(typed, salt).left(key.size()), key);
}
