#pragma once
#include <QByteArray>
#include <QString>

// Login passwords are stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in
// base64): a salted slow hash, so a leaked table gives no password and no two rows look alike.
namespace PasswordHash {
// The cost of new hashes; one check takes a few tens of milliseconds.
constexpr int kDefaultIterations = 30000;
QString hash(const QString &password, int iterations = kDefaultIterations);
// False for a wrong password and for any stored value not in our format.
bool verify(const QString &password, const QString &stored);
// As verify, but a stored value not in our format (an unknown login gives the empty text) still
// costs one derivation at the default cost, so a login's time tells nothing about its row.
bool verifyUniform(const QString &password, const QString &stored);
// Key derivations run by this process so far (tests compare before and after).
int derivations();
// Cryptographically random decimal digits.
QString randomDigits(int count);
// A random password for a forgotten one: letters and digits.
QString randomPassword(int length);
// HMAC-SHA256 of data under secret, in lower-case hex.
QString hmacHex(const QByteArray &secret, const QString &data);
}
