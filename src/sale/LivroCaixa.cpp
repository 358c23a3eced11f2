/*
 * Inserts a cash-book row under a freshly taken key and returns that key. A failed insert is
 * written to the post-error file before the code decides whether to try again, so retried attempts
 * leave a line too. Commit and rollback stay with the caller.
 */
#include "sale/LivroCaixa.h"
#include "core/ChavesEstacao.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Counts the retries after the first attempt: tentativa runs from 0 to 4, so up to five inserts
// are tried.
constexpr int MaxRetries = 4;

// A null string is bound as a typed NULL, while an empty but non-null one is stored as empty text.
QVariant texto(const QString &s) { return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

void logPostError(const QString &erro, const TLivroCaixaLinha &l, qint64 id)
{
    // The day's post-error file of the data module, in its line layout.
    const auto dt = [](const QDateTime &d) { return d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); };
    // Same order as the INSERT's columns, so a logged line can be matched to the row; keep both in
    // step.
    const QStringList campos = {QString::number(id), dt(l.dtLancamento), dt(l.dtCadastro), l.tipo,
                                l.valor.toPlainString(), l.codTipoPg, l.historico, l.codContasCaixa,
                                QString::number(l.caixa), QString::number(l.idCaixa), l.docGerador};
    QString linha = QStringLiteral("livro_caixa: ") + erro + QStringLiteral(": ");
    for (const QString &c : campos) linha += c + QLatin1Char(',');
    AnexarLinhaLog(TDM1::ArquivoPostError(), linha);
}

} // namespace

namespace LivroCaixa {

qint64 Postar(TConexao &conexao, const TLivroCaixaLinha &l)
{
    for (int tentativa = 0;; ++tentativa) {
        // Taken inside the loop, because repeating the insert with the same key would meet the
        // same duplicate.
        const qint64 id = ChavesEstacao::Tomar(conexao.database(), {{QStringLiteral("livro_caixa"), 1}}).first().value(0);
        if (id <= 0) throw EMavoError(QStringLiteral("Não foi possível obter a id de livro_caixa."));
        QSqlQuery q(conexao.database());
        q.prepare(QStringLiteral(
            "INSERT INTO livro_caixa (idLivroCaixa, dtLancamento, dtCadastro, tipo, valor, codTipoPg, historico, "
            "codContasCaixa, caixa, idCaixa, docGerador) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(l.dtLancamento);
        q.addBindValue(l.dtCadastro);
        q.addBindValue(l.tipo);
        q.addBindValue(l.valor.toPlainString());   // the exact decimal, converted by the server
        q.addBindValue(texto(l.codTipoPg));
        q.addBindValue(texto(l.historico.left(100)));
        q.addBindValue(texto(l.codContasCaixa));
        q.addBindValue(l.caixa);
        q.addBindValue(l.idCaixa);
        q.addBindValue(l.docGerador.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(l.docGerador));
        if (q.exec()) return id;
        const QString erro = q.lastError().text();
        logPostError(erro, l, id);
        // 1062 is MySQL's duplicate-entry error. Other errors would fail again with a new key, so
        // they are thrown at once.
        const bool duplicada = q.lastError().nativeErrorCode() == QLatin1String("1062");
        if (!duplicada || tentativa >= MaxRetries) throw EMavoError(TextoErroBanco(q));
    }
}

} // namespace LivroCaixa
