#pragma once
#include "core/ReturnRecords.h"

#include <QHash>
#include <QString>
#include <memory>

class TConexao;
class TControleAcesso;
class TGravacaoMarcada;

// The supervisor release of a customer in debt (InfoGeral/SenhaCliente) or of a discount
// (InfoGeral/SenhaDesconto): the shop's current release password of the kind, or the login
// password of an active operator whose sector assignment holds that right.
// Once typed, the shop's password is compared with its row locked and, when renewed, the new one
// is written and committed at once on the access module's own connection, a marked write
// (core/GravacaoMarcada.h): a value serves once across stations, and the window's transaction is
// left as it was. A renewal whose outcome cannot be known releases nothing; the same object asks
// the server about it first. A row another station holds
// is waited for in a device wait; still held, "Outra estação está gravando no banco de dados.
// Tente novamente." (HasError). The value this object spent still answers its further questions
// that renew nothing (the customer's debt, then its limit), and a reset after it writes nothing more.
class TSenha {
public:
    TSenha(TConexao &conetor, const TControleAcesso &acesso);
    TSenha(TConexao &conetor, const TControleAcesso &acesso, int chaveCifra);
    ~TSenha();
    TSenha(const TSenha &) = delete;
    TSenha &operator=(const TSenha &) = delete;

    QString Titulo;
    QString Texto;

    TReturnBoolean ParaCliente(bool mudarSenha);
    TReturnBoolean ParaDesconto(bool mudarSenha);
    bool ResetarSenhaCliente();
    bool ResetarSenhaDesconto();

private:
    struct Tipo { const char *chave; const char *direito; };
    TReturnBoolean liberar(const Tipo &tipo, bool mudarSenha);
    bool resetar(const Tipo &tipo);
    QString lerSenha(const Tipo &tipo);
    // The stored value under its row's lock: whether `digitada` is it (any value when empty), and,
    // when it is and `renovar`, a new one written and committed. False: no value is stored.
    bool conferir(const Tipo &tipo, const QString &digitada, bool renovar, bool *serve);

    TConexao &m_con;
    const TControleAcesso &m_acesso;
    int m_chave;
    QHash<QString, QString> m_gastas;   // kind -> the value this object spent
    std::unique_ptr<TGravacaoMarcada> m_gravacao;   // the renewals, on the access module's own connection
    QString m_incertaChave, m_incertaValor;         // the renewal whose outcome is not known: kind, value typed
};
