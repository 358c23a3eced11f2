/*
 * Encrypts texts for storage and opens them again, using AES-256-GCM through OpenSSL's EVP calls.
 * ProtegerSegredo and AbrirSegredo derive their key through the same helper, so a value must be
 * opened with the scope it was protected with. AbrirSegredo reports failure by a flag, and
 * AbrirSegredoConfig builds on it, turning that failure into a log entry and an exception. The
 * only state that changes between calls is the set of names already logged, which the mutex
 * guards.
 */
#include "core/SecretStore.h"

#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/MachineId.h"

#include "BuildInfo.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QSet>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {
// Both the prefix written and the test for protected text: with another marker, values already
// stored would be taken for clear text.
const QString kMarcador = QStringLiteral("{prot1}");
QMutex g_mutex;
QSet<QString> g_registrados;   // unreadable secrets already written to the log in this run

QByteArray chave(TEscopoSegredo escopo)
{
    QByteArray base = QByteArrayLiteral("MavoPDV/segredos/v1|") + BuildInfo::COD + '|' +
                      InstallSettings::chaveSegredos().toUtf8() + '|';
    // Only the machine scope mixes in the serial, so a Loja key is the same wherever COD and
    // ChaveSegredos agree.
    if (escopo == TEscopoSegredo::Maquina) base += GetSerialMaquina().toUtf8();
    // SHA-256 gives 32 bytes, exactly the key length AES-256 takes.
    return QCryptographicHash::hash(base, QCryptographicHash::Sha256);
}
}

bool SegredoProtegido(const QString &armazenado) { return armazenado.startsWith(kMarcador); }

QString ProtegerSegredo(const QString &valor, TEscopoSegredo escopo)
{
    // An empty value is stored without marker, so AbrirSegredo later returns it as it is, with ok
    // true.
    if (valor.isEmpty()) return QString();
    const QByteArray k = chave(escopo);
    const QByteArray claro = valor.toUtf8();
    // GCM must not see the same nonce twice under one key, so each call draws 12 new random bytes.
    // Protecting the same text twice therefore gives different results, and stored texts cannot be
    // compared for equality.
    QByteArray nonce(12, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), int(nonce.size())) != 1)
        throw EMavoError(QStringLiteral("Não foi possível proteger o valor: gerador aleatório indisponível."));
    QByteArray cifrado(claro.size(), '\0');
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, fim = 0;
    // The chain stops at the first call that fails. The nonce length is set between the two inits
    // because the second one reads the nonce, and the tag exists only after the final call.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()),
                                       reinterpret_cast<const unsigned char *>(nonce.constData())) == 1 &&
                    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cifrado.data()), &n,
                                      reinterpret_cast<const unsigned char *>(claro.constData()), int(claro.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(cifrado.data()) + n, &fim) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(tag.size()), tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw EMavoError(QStringLiteral("Não foi possível proteger o valor."));
    // A clear text of 3 bytes gives 12 + 3 + 16 = 31 bytes, or 44 base64 characters after the
    // marker.
    return kMarcador + QString::fromLatin1((nonce + cifrado + tag).toBase64());
}

QString AbrirSegredo(const QString &armazenado, TEscopoSegredo escopo, bool *okOut)
{
    if (okOut) *okOut = true;
    if (!SegredoProtegido(armazenado)) return armazenado;
    const auto dec = QByteArray::fromBase64Encoding(armazenado.mid(kMarcador.size()).toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // 28 is nonce plus tag, 12 + 16. Anything shorter would give a negative ciphertext length
    // below.
    if (!dec || dec.decoded.size() < 28) {
        if (okOut) *okOut = false;
        return QString();
    }
    const QByteArray &b = dec.decoded;
    const QByteArray nonce = b.left(12), tag = b.right(16), cifrado = b.mid(12, b.size() - 28);
    const QByteArray k = chave(escopo);
    QByteArray claro(cifrado.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, fim = 0;
    // The final call checks the tag, so the tag must be set before it. Update has already filled
    // claro by then, which is why that text is used only when the whole chain succeeds.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()),
                                       reinterpret_cast<const unsigned char *>(nonce.constData())) == 1 &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(claro.data()), &n,
                                      reinterpret_cast<const unsigned char *>(cifrado.constData()), int(cifrado.size())) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char *>(tag.constData())) == 1 &&
                    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(claro.data()) + n, &fim) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        if (okOut) *okOut = false;
        return QString();
    }
    return QString::fromUtf8(claro);
}

QString AbrirSegredoConfig(const QString &armazenado, TEscopoSegredo escopo, const QString &nomeConfig)
{
    bool ok = true;
    const QString valor = AbrirSegredo(armazenado, escopo, &ok);
    if (ok) return valor;
    const QString texto = QStringLiteral("O valor de %1 não pôde ser lido nesta máquina e precisa ser informado novamente.").arg(nomeConfig);
    bool primeiro = false;
    {
        // Test and insertion share one lock, so of two threads failing on the same name only one
        // logs it. The log is written after the lock is released.
        QMutexLocker lock(&g_mutex);
        primeiro = !g_registrados.contains(nomeConfig);
        g_registrados.insert(nomeConfig);
    }
    if (primeiro) {
        try {
            GravarLogErro(texto, false);
        } catch (const EMavoError &) {
            // The log is a help, not a condition.
        }
    }
    throw ESegredoIlegivel(texto);
}
