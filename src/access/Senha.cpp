/*
 * Checks a supervisor release against the shop's stored password and, failing that, against the
 * passwords of operators holding the matching right. The public methods choose a kind and pass it
 * to liberar or resetar, which meet in conferir, where the stored value is compared and replaced
 * under its row's lock. liberar turns failures into a result with HasError, while resetar lets
 * them through as exceptions. The object carries state between calls: m_gastas remembers spent
 * values, and m_gravacao with the m_incerta fields remembers a renewal still to be settled, so
 * related questions must go to the same object.
 */
#include "access/Senha.h"

#include "access/ControleAcesso.h"
#include "access/EsperaRecusa.h"
#include "access/PasswordHash.h"
#include "core/ConfigTable.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/EsperaTrava.h"
#include "core/GravacaoMarcada.h"
#include "core/Mensagens.h"
#include "core/SettingsCipher.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Reading and writing must pass the same value here, or a renewed password would not decrypt to
// what was drawn.
constexpr int kAlfabeto = 2;
constexpr int kEsperaS = 10;   // another station spending the same value, at most
const char *kGrupo = "InfoGeral";
}

TSenha::TSenha(TConexao &conetor, const TControleAcesso &acesso) : TSenha(conetor, acesso, ChaveConfig()) {}

TSenha::TSenha(TConexao &conetor, const TControleAcesso &acesso, int chaveCifra)
    : m_con(conetor), m_acesso(acesso), m_chave(chaveCifra)
{
}

// Defined here because the header only forward-declares TGravacaoMarcada, and unique_ptr needs the
// complete type to delete it.
TSenha::~TSenha() = default;

// An unlocked read on the caller's connection, which liberar uses only to learn whether a password
// is set; the comparison that counts is made in conferir.
QString TSenha::lerSenha(const Tipo &tipo)
{
    const QString cifrada = ConfigTexto(GetConfig(QLatin1String(kGrupo), QLatin1String(tipo.chave), QString(), m_con));
    return cifrada.isEmpty() ? QString() : Descriptografar(cifrada, m_chave, kAlfabeto);
}

// The two results differ: with "4821" stored and "1111" typed it returns true, since a value
// exists, but sets *serve to false. Database failures and unsettled writes throw.
bool TSenha::conferir(const Tipo &tipo, const QString &digitada, bool renovar, bool *serve)
{
    *serve = false;
    TConexao &c = m_acesso.ConexaoPropria();
    // Created on first use and then kept, because an unsettled renewal must still be known to the
    // next call.
    if (!m_gravacao) m_gravacao = std::make_unique<TGravacaoMarcada>(c);
    const QString chave = QLatin1String(tipo.chave);
    // A renewal of this object whose answer was lost is settled first.
    if (m_gravacao->Incerta()) {
        const TGravacaoMarcada::TDesfecho d = m_gravacao->Conferir();
        if (d == TGravacaoMarcada::TDesfecho::Incerta) throw EMavoError(m_gravacao->Mensagem());
        // The pending renewal answers this call only for the same kind and the same typed value,
        // or for a reset, which passes a null text.
        const bool mesma = m_incertaChave == chave && (digitada.isNull() || digitada == m_incertaValor);
        const QString valor = m_incertaValor;
        m_incertaChave.clear();
        m_incertaValor.clear();
        if (d == TGravacaoMarcada::TDesfecho::Gravada && mesma) {
            // The row already holds the new value, so comparing the typed one with it again would
            // refuse a password that was rightly spent.
            m_gastas.insert(chave, valor);
            *serve = true;
            return true;
        }
    }
    bool guardada = false, confere = false;
    const TGravacaoMarcada::TDesfecho d = m_gravacao->Gravar([&] {
        // Cleared on entry so that a repeated run of the lambda cannot keep the answer of an
        // earlier one.
        guardada = confere = false;
        QSqlQuery q(c.database());
        q.prepare(EsperaTrava::Fatia() + QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = ? AND chave = ? FOR UPDATE"));
        q.addBindValue(QString::fromLatin1(kGrupo).toUpper());
        q.addBindValue(chave.toUpper());
        if (!EsperaTrava::Executar(q, kEsperaS)) {
            // 1205 is MySQL's lock wait timeout: another transaction still holds the row.
            if (q.lastError().nativeErrorCode() == QLatin1String("1205")) throw EMavoError(ErroBanco::outraEstacao());
            throw EMavoError(TextoErroBanco(q));
        }
        const QString cifrada = q.next() ? ConfigTexto(q.value(0)) : QString();
        const QString atual = cifrada.isEmpty() ? QString() : Descriptografar(cifrada, m_chave, kAlfabeto);
        guardada = !atual.isEmpty();
        // A null text, as resetar passes, accepts whatever is stored; an empty but non-null text
        // is still compared.
        confere = guardada && (digitada.isNull() || digitada == atual);
        // Nothing to write: the attempt ends here, rolled back, the row free again.
        if (!confere || !renovar) return false;
        QString nova;
        // Draws again on a repeat, since with four digits the spent value could come back and
        // would then serve twice.
        do {
            nova = PasswordHash::randomDigits(4);
        } while (nova == atual);
        QSqlQuery w(c.database());
        w.prepare(QStringLiteral("UPDATE configuracoes SET valor = ? WHERE grupo = ? AND chave = ?"));
        w.addBindValue(Criptografar(nova, m_chave, kAlfabeto));
        w.addBindValue(QString::fromLatin1(kGrupo).toUpper());
        w.addBindValue(chave.toUpper());
        if (!w.exec()) throw EMavoError(TextoErroBanco(w));
        return true;
    });
    // Tested before the outcome, because the lambda declined to write in these cases and that is
    // not a failed write.
    if (!confere || !renovar) {
        *serve = confere;
        return guardada;
    }
    switch (d) {
    case TGravacaoMarcada::TDesfecho::Gravada:
        *serve = true;
        return true;
    case TGravacaoMarcada::TDesfecho::Incerta:
        // Kept so that the next conferir can tell whether the settled renewal was for the same
        // question.
        m_incertaChave = chave;
        m_incertaValor = digitada;
        throw EMavoError(m_gravacao->Mensagem());
    case TGravacaoMarcada::TDesfecho::NaoGravada:
        break;
    }
    throw EMavoError(m_gravacao->Mensagem().isEmpty() ? ConflitoBanco::Texto() : m_gravacao->Mensagem());
}

TReturnBoolean TSenha::liberar(const Tipo &tipo, bool mudarSenha)
{
    TReturnBoolean r;
    r.HasError = false;
    r.Value = true;
    r.Mensage = QStringLiteral("Sem Senha");
    try {
        // With no password stored, the prepared result goes back at once: released, "Sem Senha",
        // and nothing is asked.
        if (lerSenha(tipo).isEmpty()) return r;
        const QString digitada = InputBoxSenha(Titulo, Texto, QString());
        // A further question of the same check that renews nothing (the customer's limit after its
        // debt) takes the value this object spent.
        bool serve = !mudarSenha && !digitada.isEmpty() && m_gastas.value(QLatin1String(tipo.chave)) == digitada;
        if (!serve && !digitada.isEmpty()) {
            conferir(tipo, digitada, mudarSenha, &serve);
            if (serve && mudarSenha) m_gastas.insert(QLatin1String(tipo.chave), digitada);
        }
        r.Value = serve;
        if (!serve) {
            // Only active operators count: a deactivated operator's password releases nothing.
            QSqlQuery q(m_con.database());
            // A column name cannot be a bound value, so the right is put into the text; it comes
            // from the literals in the Para methods.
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
        else if (!digitada.isEmpty())
            EsperaRecusa::Aguardar(Titulo, TControleAcesso::EsperaDaRecusa(m_acesso.RecusarLiberacao(QLatin1String(tipo.chave))));
        r.Mensage = r.Value ? QStringLiteral("Senha correta.") : QStringLiteral("Senha errada.");
    } catch (const EMavoError &e) {
        // A failure anywhere above ends as a refusal, even if r.Value had already been set to
        // true.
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
    // Renewed already when this object's release spent it.
    if (m_gastas.contains(QLatin1String(tipo.chave))) return true;
    bool serve = false;
    // The null text makes conferir renew whatever is stored; false therefore means there was
    // nothing to renew.
    return conferir(tipo, QString(), true, &serve);
}

namespace {
const char *kCliente = "SenhaCliente";
const char *kDesconto = "SenhaDesconto";
}

TReturnBoolean TSenha::ParaCliente(bool mudarSenha) { return liberar({kCliente, "liberaCliente"}, mudarSenha); }
TReturnBoolean TSenha::ParaDesconto(bool mudarSenha) { return liberar({kDesconto, "liberaDesconto"}, mudarSenha); }
bool TSenha::ResetarSenhaCliente() { return resetar({kCliente, "liberaCliente"}); }
bool TSenha::ResetarSenhaDesconto() { return resetar({kDesconto, "liberaDesconto"}); }
