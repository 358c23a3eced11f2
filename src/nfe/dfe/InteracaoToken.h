#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What the token back-end asks of the user: the PIN and the choice of a certificate. The program
// uses the Qt dialogs below; tests install a scripted one.
struct TLinhaCertificado {
    QString Titular;
    QDateTime Validade;
    QString NumeroSerie;
};

class IInteracaoToken {
public:
    virtual ~IInteracaoToken() = default;
    // The PIN typed for the token; false when the user cancelled.
    virtual bool PedirPIN(const QString &rotuloToken, QByteArray &pin) = 0;
    // The chosen row, -1 when the user cancelled.
    virtual int EscolherCertificado(const QList<TLinhaCertificado> &linhas) = 0;
};

// The Qt dialogs: a masked PIN field and a table of certificates.
class TInteracaoTokenQt : public IInteracaoToken {
public:
    bool PedirPIN(const QString &rotuloToken, QByteArray &pin) override;
    int EscolherCertificado(const QList<TLinhaCertificado> &linhas) override;
};

namespace dfe {
// The one in use; nullptr puts the Qt dialogs back.
void RegistrarInteracaoToken(IInteracaoToken *interacao);
IInteracaoToken &InteracaoToken();
}
