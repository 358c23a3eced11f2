#include "access/Senha.h"

#include "access/ControleAcesso.h"
#include "access/PasswordHash.h"
#include "core/ConfigTable.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/Mensagens.h"
#include "core/SettingsCipher.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
constexpr int kAlfabeto = 2;
const char *kGrupo = "InfoGeral";
}

TSenha::TSenha(TConexao &conetor, const TControleAcesso &acesso) : TSenha(conetor, acesso, ChaveConfig()) {}

TSenha::TSenha(TConexao &conetor, const TControleAcesso &acesso, int chaveCifra)
    : m_con(conetor), m_acesso(acesso), m_chave(chaveCifra)
{
}

QString TSenha::lerSenha(const Tipo &tipo)
{
    const QString cifrada = ConfigTexto(GetConfig(QLatin1String(kGrupo), QLatin1String(tipo.chave), QString(), m_con));
    return cifrada.isEmpty() ? QString() : Descriptografar(cifrada, m_chave, kAlfabeto);
}

void TSenha::gravarNova(const Tipo &tipo, const QString &atual)
{
    QString nova;
    do {
        nova = PasswordHash::randomDigits(4);
    } while (nova == atual);
    // Committed with the caller's work.
    SetConfig(QLatin1String(kGrupo), QLatin1String(tipo.chave), Criptografar(nova, m_chave, kAlfabeto), m_con, false);
}

TReturnBoolean TSenha::liberar(const Tipo &tipo, bool mudarSenha)
{
    TReturnBoolean r;
    r.HasError = false;
    r.Value = true;
    r.Mensage = QStringLiteral("Sem Senha");
    try {
        const QString atual = lerSenha(tipo);
        if (atual.isEmpty()) return r;
        const QString digitada = InputBoxSenha(Titulo, Texto, QString());
        if (digitada == atual) {
            r.Value = true;
            if (mudarSenha) gravarNova(tipo, atual);
        } else {
            // Only active operators count: a deactivated operator's password releases nothing.
            QSqlQuery q(m_con.database());
            q.prepare(QStringLiteral("SELECT ao.idOperador FROM acesso_operadores ao "
                                     "JOIN setores_por_operador spo ON (spo.idOperador = ao.idOperador) "
                                     "WHERE spo.%1 = 1 AND ao.status = 0")
                          .arg(QLatin1String(tipo.direito)));
            if (!q.exec()) throw EMavoError(TextoErroBanco(q));
            QList<int> ids;
            while (q.next()) ids << q.value(0).toInt();
            r.Value = m_acesso.SenhaDeAlgum(ids, digitada);
        }
        // Each wrong try leaves its trace and, from the fourth in a row, is answered late; an
        // empty answer guesses nothing.
        if (r.Value) m_acesso.RegistrarLiberacao(QLatin1String(tipo.chave));
        else if (!digitada.isEmpty()) DeviceWait::sleep(TControleAcesso::EsperaDaRecusa(m_acesso.RecusarLiberacao(QLatin1String(tipo.chave))));
        r.Mensage = r.Value ? QStringLiteral("Senha correta.") : QStringLiteral("Senha errada.");
    } catch (const EMavoError &e) {
        r.HasError = true;
        r.Value = false;
        r.Mensage = e.message();
    } catch (const std::exception &e) {
        r.HasError = true;
        r.Value = false;
        r.Mensage = QString::fromUtf8(e.what());
    }
    return r;
}

bool TSenha::resetar(const Tipo &tipo)
{
    const QString atual = lerSenha(tipo);
    if (atual.isEmpty()) return false;
    gravarNova(tipo, atual);
    return true;
}

namespace {
const char *kCliente = "SenhaCliente";
const char *kDesconto = "SenhaDesconto";
}

TReturnBoolean TSenha::ParaCliente(bool mudarSenha) { return liberar({kCliente, "liberaCliente"}, mudarSenha); }
TReturnBoolean TSenha::ParaDesconto(bool mudarSenha) { return liberar({kDesconto, "liberaDesconto"}, mudarSenha); }
bool TSenha::ResetarSenhaCliente() { return resetar({kCliente, "liberaCliente"}); }
bool TSenha::ResetarSenhaDesconto() { return resetar({kDesconto, "liberaDesconto"}); }
