/*
 * Puts up the windows and prints the vouchers that the shift control asks for through
 * ICaixaServicos. The cash count turns each difference into a cash-book row and hands the rows
 * back without storing them; the caller then passes them to the withdrawal window or posts them
 * with the closing. The print methods let CaixaRelatorio build the lines over the shift control's
 * own connection and send them straight to the receipt printer.
 */
#include "cash/CaixaServicos.h"
#include "cash/CaixaRelatorio.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"

#include <QSqlError>
#include <QSqlQuery>

TCaixaServicos &TCaixaServicos::instance()
{
    static TCaixaServicos s;
    return s;
}

// Fetched at each call rather than kept, because DeleteInstance can destroy the control and a
// later GetInstance builds another one.
TControleCaixa &TCaixaServicos::controle() { return *TControleCaixa::GetInstance(); }

bool TCaixaServicos::BatimentoCaixa(int caixa, int operador, const QDateTime &inicio, const QDateTime &fim,
                                    TLinhasBatimento &contagem)
{
    Q_UNUSED(inicio);
    TControleCaixa &cc = controle();
    TConexao &con = *cc.Conexao();
    const auto conta = [&](const QString &chave) {
        return ConfigTexto(GetConfig(QStringLiteral("INFOGERAL"), chave, QString(), con));
    };
    try {
        // Both accounts are checked before the window opens, since the count alone decides which
        // of them is needed.
        if (conta(QStringLiteral("codContasCaixaBatEntrada")).isEmpty()) {
            MsgBox(QStringLiteral("Selecione o Cod. de Conta do Caixa para Batimento do Caixa - Entrada."),
                   QStringLiteral("Aviso"), 16);
            return false;
        }
        if (conta(QStringLiteral("codContasCaixaBatSaida")).isEmpty()) {
            MsgBox(QStringLiteral("Selecione o Cod. de Conta do Caixa para Batimento do Caixa - Saída."),
                   QStringLiteral("Aviso"), 16);
            return false;
        }
        const bool resumido =
            !ConfigBool(GetConfig(QStringLiteral("INFOGERAL"), QStringLiteral("InformarMotivoDiferenca"), true, con), true);
        TfrmBatimentoCaixa frm(resumido, fJanela);
        {
            QSqlQuery q(con.database());
            // Grouping gives one row per code, even where tipo_pg holds a code twice.
            q.prepare(QStringLiteral("SELECT codTipoPg, MAX(descricao) FROM tipo_pg GROUP BY codTipoPg ORDER BY codTipoPg"));
            if (!q.exec()) throw EMavoError(TextoErroBanco(q));
            while (q.next())
                frm.Model()->Append(q.value(0).toString(), q.value(1).toString(),
                                    cc.LimiteSangriaDespesa(q.value(0).toString(), caixa));
        }
        if (frm.exec() != QDialog::Accepted) return false;
        TLinhasBatimento linhas;
        for (const TBatimentoLinha &l : frm.Model()->Linhas()) {
            const int b = l.batimento();
            if (b == 0) continue;
            // A type left without an entry counts as zero. With 100.00 in the system and 80.00
            // counted, a b of 1 gives a debit of 20.00; for 120.00 counted, the other branch gives
            // a credit of 20.00.
            const Currency informado = l.informado ? l.ValorInformado : Currency();
            TLivroCaixaLinha r;
            r.tipo = b == 1 ? QStringLiteral("D") : QStringLiteral("C");
            r.valor = b == 1 ? l.ValorSistema - informado : informado - l.ValorSistema;
            r.codContasCaixa = conta(b == 1 ? QStringLiteral("codContasCaixaBatSaida") : QStringLiteral("codContasCaixaBatEntrada"));
            // `fim` was taken before the count began, so the rows fall inside the period that
            // LimiteSangriaDespesa computes afterwards.
            r.dtLancamento = fim;
            r.dtCadastro = fim;
            r.codTipoPg = l.codTipopg;
            r.historico = QStringLiteral("Batimento Caixa: ") + l.motivo.toUpper();
            r.caixa = operador;
            r.idCaixa = caixa;
            linhas << r;
        }
        // Assigned only once the list is complete, so a cancelled or failed count leaves the
        // caller's list as it was.
        contagem = linhas;
        return true;
    } catch (const std::exception &) {
        con.Rollback();
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TControleCaixa.BatimentoCaixa"),
                                         ErrorReport::textOf(std::current_exception())));
    }
}

int TCaixaServicos::SangriaFechamento(const Currency &valorTotal, const TLinhasBatimento &contagem)
{
    TControleCaixa &cc = controle();
    TfrmSangria frm(*cc.Conexao(), cc, fJanela);
    frm.ValorTotal = valorTotal;
    frm.fFechamentoCaixa = true;
    // The window receives the count because FecharCaixa drops its own copy after a successful
    // withdrawal and does not post it again.
    frm.fBatimento = contagem;
    return frm.exec();
}

void TCaixaServicos::ImprimirAbertura(int idEntrada)
{
    CaixaRelatorio::Imprimir(CaixaRelatorio::Abertura(*controle().Conexao(), idEntrada));
}

void TCaixaServicos::ImprimirFechamento(int idEntrada)
{
    // The invalid date would only matter for an open shift; FecharCaixa and the owed vouchers call
    // this after the closing is stored.
    CaixaRelatorio::Imprimir(CaixaRelatorio::Turno(*controle().Conexao(), idEntrada, CaixaRelatorio::TOpcoes{}, QDateTime()));
}

void TCaixaServicos::ImprimirSuprimentoSangria(TSuprimentoSangria tipo, const QDateTime &dataHora, const Currency &valor,
                                               int caixaOrigem, int caixaDestino, int operador, const QString &login,
                                               const QString &descricaoPG)
{
    CaixaRelatorio::Imprimir(CaixaRelatorio::SuprimentoSangria(*controle().Conexao(), tipo, dataHora, valor, caixaOrigem,
                                                               caixaDestino, operador, login, descricaoPG));
}

void TCaixaServicos::ImprimirDespesa(const QString &descricao, int caixaOrigem, const QString &descricaoPG,
                                     const QString &login, int operador, const Currency &valor, const QDateTime &dataHora)
{
    CaixaRelatorio::Imprimir(
        CaixaRelatorio::Despesa(*controle().Conexao(), descricao, caixaOrigem, descricaoPG, login, operador, valor, dataHora));
}
