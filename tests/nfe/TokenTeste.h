#pragma once
// The test PKI's SoftHSM2 token for the tests of the token back-end and of whoever configures it:
// the module, the certificates' serial numbers, a private copy of the token and scripted dialogs.
#include "DFeTestSupport.h"
#include "nfe/dfe/DFePKCS11.h"
#include "nfe/dfe/InteracaoToken.h"
#include "nfe/dfe/ModuloPKCS11.h"
#include <QDir>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <optional>

namespace dfetest {

inline const QString kModulo = "/usr/lib/softhsm/libsofthsm2.so";
// The test PKI draws its serial numbers at random each time it is made: read them from its files.
inline QString serieDe(const QString &nome)
{
    const QList<QSslCertificate> l = QSslCertificate::fromPath(pki(nome + ".pem"));
    return l.isEmpty() ? QString() : QString::fromLatin1(l.first().serialNumber()).remove(':').toUpper();
}
inline const QString kSerieClient = serieDe("client"), kSerieBranch = serieDe("client-branch"), kSerieOther = serieDe("client-other");
inline const QString kPinErrado = "O cartão não pode ser acessado porque o PIN errado foi apresentado.";

// The token copied once per test program, so wrong PINs never touch the fixture itself.
inline void prepararToken()
{
    static QTemporaryDir dir;
    static bool pronto = false;
    if (pronto)
        return;
    pronto = true;
    QDir().mkpath(dir.filePath("tokens"));
    ASSERT_EQ(simtest::executar("cp", {"-a", pki("softhsm/tokens") + "/.", dir.filePath("tokens")}).rc, 0);
    gravarArquivo(dir.filePath("softhsm2.conf"), "directories.tokendir = " + dir.filePath("tokens").toUtf8() +
                                                      "\nobjectstore.backend = file\nlog.level = ERROR\n");
    qputenv("SOFTHSM2_CONF", dir.filePath("softhsm2.conf").toLocal8Bit());
}

// Answers the PIN and selection dialogs by script and counts what was asked.
class TInteracaoRoteirizada : public IInteracaoToken {
public:
    QList<std::optional<QByteArray>> pins;   // nullopt: cancel
    int escolha = -1;
    int pedidosPIN = 0;
    QList<TLinhaCertificado> linhas;

    bool PedirPIN(const QString &, QByteArray &pin) override
    {
        ++pedidosPIN;
        const std::optional<QByteArray> p = pins.isEmpty() ? std::nullopt : pins.takeFirst();
        if (p)
            pin = *p;
        return p.has_value();
    }
    int EscolherCertificado(const QList<TLinhaCertificado> &l) override
    {
        linhas = l;
        return escolha;
    }
};

// Every token logged out, as at the start of a run.
inline void sairDosTokens()
{
    auto m = dfe::TModuloPKCS11::Carregar(kModulo);
    for (const dfe::TObjetoCertificado &c : m->Certificados()) {
        dfe::TSessaoToken &s = m->Sessao(c.Slot);
        m->F().C_Logout(s.Handle);
        s.Login = dfe::TLogin::Nenhum;
    }
}

} // namespace dfetest
