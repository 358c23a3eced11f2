#pragma once
#include "core/ReturnRecords.h"

#include <QString>

class TConexao;
class TControleAcesso;

// The supervisor release of a customer in debt (InfoGeral/SenhaCliente) or of a discount
// (InfoGeral/SenhaDesconto): the shop's current release password of the kind, or the login
// password of an active operator whose sector assignment holds that right.
class TSenha {
public:
    TSenha(TConexao &conetor, const TControleAcesso &acesso);
    TSenha(TConexao &conetor, const TControleAcesso &acesso, int chaveCifra);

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
    void gravarNova(const Tipo &tipo, const QString &atual);

    TConexao &m_con;
    const TControleAcesso &m_acesso;
    int m_chave;
};
