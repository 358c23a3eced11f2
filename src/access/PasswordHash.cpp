/*
 * Derives, stores and checks password hashes with PBKDF2, and produces random codes and keyed
 * digests through OpenSSL. hash() writes the iteration count and salt beside the result, so
 * verify() can repeat the same derivation from the text alone. A failing OpenSSL call throws
 * EMavoError instead of returning unfilled bytes.
 */
#include "access/PasswordHash.h"

#include "core/ClassErrors.h"

#include <QStringList>
#include <atomic>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace PasswordHash {

namespace {
// Counts calls to derive, including ones that then fail; atomic, so calls on several threads are
// all counted.
std::atomic<int> g_derivations{0};

QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations)
{
    ++g_derivations;
    QByteArray out(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw EMavoError(QStringLiteral("Falha ao calcular o resumo da senha."));
    return out;
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1)
        throw EMavoError(QStringLiteral("Falha ao gerar números aleatórios."));
    return b;
}

// A uniform random index below n (rejection sampling, no modulo bias).
int randomBelow(int n)
{
    // Bytes from limit upwards are redrawn. For n = 10 the limit is 250, so each digit comes from
    // exactly 25 byte values. n must be from 1 to 256; above that the limit is 0 and the loop
    // would not end.
    const int limit = 256 - (256 % n);
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(randomBytes(1).at(0));
        if (c < limit) return c % n;
    }
}
}

QString hash(const QString &password, int iterations)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray h = derive(password.toUtf8(), salt, iterations);
    // Four fields split by '$', a character base64 does not use, so parse can cut them apart
    // again.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(h.toBase64()));
}

namespace {
struct Stored {
    int iterations = 0;
    QByteArray salt, expected;
};

bool parse(const QString &stored, Stored &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    out.iterations = parts.at(1).toInt(&ok);
    // The time derive takes grows with this count, so the upper bound limits what one stored
    // record can cost.
    if (!ok || out.iterations < 1 || out.iterations > 10000000) return false;
    out.salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    out.expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    // fromBase64 skips invalid characters instead of failing, so these sizes are what reject empty
    // or cut data. matches relies on the 32 bytes.
    return !out.salt.isEmpty() && out.expected.size() == 32;
}

bool matches(const QString &password, const Stored &s)
{
    const QByteArray h = derive(password.toUtf8(), s.salt, s.iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(h.constData(), s.expected.constData(), 32) == 0;
}
}

bool verify(const QString &password, const QString &stored)
{
    Stored s;
    return parse(stored, s) && matches(password, s);
}

bool verifyUniform(const QString &password, const QString &stored)
{
    Stored s;
    if (parse(stored, s)) return matches(password, s);
    // An unreadable record still costs one derivation, whose result is dropped, so the answer does
    // not come back at once as it does from verify.
    derive(password.toUtf8(), QByteArrayLiteral("sem-login-valido"), kDefaultIterations);
    return false;
}

int derivations() { return g_derivations.load(); }

QString randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i) out += QChar(u'0' + randomBelow(10));
    return out;
}

QString randomPassword(int length)
{
    // Leaves out the look-alikes I, O, l, o, 0 and 1. That makes 24 + 24 + 8 = 56 characters;
    // sizeof also counts the closing null, hence the - 1.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    const int n = int(sizeof(alphabet) - 1);
    QString out;
    for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet[randomBelow(n)]);
    return out;
}

QString hmacHex(const QByteArray &secret, const QString &data)
{
    const QByteArray d = data.toUtf8();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(d.constData()),
              size_t(d.size()), out, &len))
        throw EMavoError(QStringLiteral("Falha ao calcular a chave de verificação."));
    // SHA-256 gives 32 bytes, so the text is 64 lower-case hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(len)).toHex());
}

}
