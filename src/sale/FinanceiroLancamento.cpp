/*
 * Writes a payment, described by the public fields of one TLancamento object, into the receivables
 * table and the tables that follow from it. LancarParcelas sets the due date, number and amount of
 * each instalment and calls Lancar, which puts the error prefix on whatever lancar raises. lancar
 * works out the card fee first, then takes the keys, inserts the rows, and posts to the cash book
 * when the row is settled. The fields are shared state: callers fill them before a call, and the
 * call writes IdConta and any defaulted date back into them. Payment types and card fees are
 * loaded once, in the constructor, and serve all later postings.
 */
#include "sale/FinanceiroLancamento.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "sale/Calculo.h"
#include "sale/FinanceiroDiferenca.h"
#include "sale/LivroCaixa.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

namespace {

// Ids and codes use 0 for "none"; such a value, or a negative one, is stored as NULL.
QVariant intOuNulo(qint64 v) { return v > 0 ? QVariant(v) : SqlValues::nullInt(); }
QVariant textoOuNulo(const QString &s) { return s.isEmpty() ? SqlValues::nullText() : QVariant(s); }

// One row of `contas`, as the poster writes it.
struct TLinhaConta {
    // Must hold a key already taken from nextKeys before the row reaches inserirContas.
    qint64 idConta = 0;
    QString tpOrigem, tipo, status;
    int caixaLancamento = 0, caixaBaixa = 0, idCaixa = 0;
    qint64 idOrigem = 0;
    int idPessoa = 0, idMaquineta = 0, idCentroCusto = 0, parcela = 0, qtdeParcelas = 0;
    QString historico, codContasCaixa, codTipoPg;
    QDateTime dtLancamento, dtBaixa;
    QDate dtVencimento;
    Currency valor, valTaxa, valBaixa, valDesconto, valMulta, valJuros;
    // Decides whether the settlement columns get values. A settled row without discount stores 0
    // there, an open row stores NULL.
    bool baixada = false;
    int tipoIntegracao = 0, codigoBandeira = 0;
    QString numeroControle, cnpjRede, numeroAutorizacao, idFila, binCartao, donoCartao, dataExpiracao,
        instituicao, ultimosDigitos;
};

// Rows of `contas` whose keys are taken, in one INSERT.
void inserirContas(TConexao &c, const std::vector<const TLinhaConta *> &linhas)
{
    // Without rows the statement would end at VALUES, which is not valid SQL.
    if (linhas.empty()) return;
    // One mark per column. The marks, the column list and the addBindValue calls below must keep
    // the same number and order, because binding is by position.
    const QString marcas = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    TComandoPreparado comando = SqlValues::preparado(c.database(), QStringLiteral(
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, caixaLancamento, caixaBaixa, idCaixa, idPessoa, "
        "idMaquineta, idCentroCusto, parcela, qtdeParcelas, historico, codContasCaixa, codTipoPg, dtLancamento, "
        "dtVencimento, dtPrevisao, valor, valTaxa, dtBaixa, valBaixa, valDesconto, valMulta, valJuros, TipoIntegracao, "
        "NumeroControle, CNPJRedeAdquirente, CodigoBandeira, NumeroAutorizacaoRede, IdFila, BinCartao, DonoCartao, "
        "DataExpiracao, InstituicaoFinanceira, UltimosQuatroDigitos, dtUltimaAlteracao) "
        "VALUES ") + QStringList(int(linhas.size()), marcas).join(QStringLiteral(", ")));
    QSqlQuery &q = *comando;
    // The binds of the second row simply continue after those of the first, matching the repeated
    // groups of marks.
    for (const TLinhaConta *linha : linhas) {
        const TLinhaConta &l = *linha;
        q.addBindValue(l.idConta);
        q.addBindValue(l.tpOrigem);
        q.addBindValue(l.idOrigem);
        q.addBindValue(l.tipo);
        q.addBindValue(l.status);
        q.addBindValue(l.caixaLancamento);
        q.addBindValue(l.baixada ? QVariant(l.caixaBaixa) : SqlValues::nullInt());
        q.addBindValue(l.idCaixa);
        q.addBindValue(l.idPessoa);
        q.addBindValue(intOuNulo(l.idMaquineta));
        q.addBindValue(intOuNulo(l.idCentroCusto));
        q.addBindValue(l.parcela);
        q.addBindValue(l.qtdeParcelas);
        q.addBindValue(l.historico);
        q.addBindValue(textoOuNulo(l.codContasCaixa));
        q.addBindValue(l.codTipoPg);
        q.addBindValue(FinanceiroSql::dataHora(l.dtLancamento));
        q.addBindValue(SqlValues::date(l.dtVencimento));
        // The due date is bound twice: this one fills dtPrevisao, so the expected date starts out
        // equal to the due date.
        q.addBindValue(SqlValues::date(l.dtVencimento));
        q.addBindValue(SqlValues::money(l.valor));
        q.addBindValue(SqlValues::money(l.valTaxa));
        q.addBindValue(l.baixada ? FinanceiroSql::dataHora(l.dtBaixa) : SqlValues::nullText());
        q.addBindValue(l.baixada ? SqlValues::money(l.valBaixa) : SqlValues::nullText());
        q.addBindValue(l.baixada ? SqlValues::money(l.valDesconto) : SqlValues::nullText());
        q.addBindValue(l.baixada ? SqlValues::money(l.valMulta) : SqlValues::nullText());
        q.addBindValue(l.baixada ? SqlValues::money(l.valJuros) : SqlValues::nullText());
        q.addBindValue(intOuNulo(l.tipoIntegracao));
        q.addBindValue(textoOuNulo(l.numeroControle));
        q.addBindValue(textoOuNulo(l.cnpjRede));
        q.addBindValue(intOuNulo(l.codigoBandeira));
        q.addBindValue(textoOuNulo(l.numeroAutorizacao));
        q.addBindValue(textoOuNulo(l.idFila));
        q.addBindValue(textoOuNulo(l.binCartao));
        q.addBindValue(textoOuNulo(l.donoCartao));
        q.addBindValue(textoOuNulo(l.dataExpiracao));
        q.addBindValue(textoOuNulo(l.instituicao));
        q.addBindValue(textoOuNulo(l.ultimosDigitos));
        q.addBindValue(FinanceiroSql::dataHora(Clock::now()));
    }
    SqlValues::exec(q);
}

// Posts one cash-book line. docGerador is the id of the `contas` row behind it, kept as text, so
// the line can be traced to its row. The posting date is the caller's, while dtCadastro is the
// moment of writing.
void postarCaixa(TConexao &c, const QDateTime &dtLancamento, const QString &tipo, Currency valor, const QString &codTipoPg,
                 qint64 docGerador, const QString &historico, const QString &codContasCaixa, int caixa, int idCaixa)
{
    TLivroCaixaLinha l;
    l.dtLancamento = dtLancamento;
    l.dtCadastro = Clock::now();
    l.tipo = tipo;
    l.valor = valor;
    l.codTipoPg = codTipoPg;
    l.docGerador = QString::number(docGerador);
    l.historico = historico.left(100);
    l.codContasCaixa = codContasCaixa;
    l.caixa = caixa;
    l.idCaixa = idCaixa;
    LivroCaixa::Postar(c, l);
}

} // namespace

QString FormaPgtoNaoCadastrada(const QString &codTipoPg)
{
    return QStringLiteral("Forma de pagamento %1 não cadastrada.").arg(codTipoPg);
}

QDate VencimentoComDia(const QDate &base, int diaVencimento)
{
    // An invalid base has no month to take a last day from, so it is returned as it came.
    if (diaVencimento <= 0 || !base.isValid()) return base;
    // Day 31 in April or 30 in February: the month's last day, so the posting never fails.
    const int dia = std::min(diaVencimento, base.daysInMonth());
    // Month and year stay, so the date can also move back: 20 May with day 10 gives 10 May.
    return QDate(base.year(), base.month(), dia);
}

QDate AvancarIntervalo(const QDate &data, int intervalo)
{
    // 45 from 10 January: one month gives 10 February, 15 days more give 25 February. addMonths
    // stops at the last day of a shorter month, so 30 from 31 January lands on the end of
    // February.
    return data.addMonths(intervalo / 30).addDays(intervalo % 30);
}

TLancamento::TLancamento(TConexao *conector) : fConector(conector)
{
    // The three reads below need the connection, so a null one is refused first.
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
    const TReturnListaTipoPg tipos = TTipoPgBlo(conector).SelectAll();
    if (tipos.HasError) throw EMavoError(tipos.Mensage);
    fListaTipoPg = tipos.Value;
    const TReturnListaBanTax taxas = TBandeirasTaxasBlo(conector).SelectAll();
    if (taxas.HasError) throw EMavoError(taxas.Mensage);
    fListaBanTax = taxas.Value;
    // A setting that is not a number leaves ok false, and commissions then follow each instalment.
    bool ok = false;
    const int tipoComissao = FinanceiroSql::LerConfig(*conector, QStringLiteral("InfoGeral"), QStringLiteral("TipoComissao"), 0).toInt(&ok);
    bComissaoParcelaUnica = ok && tipoComissao == int(TTipoComissao::ParcelaUnica);
}

// Returns true or throws, never false. Only EMavoError gets the prefix; other exception types pass
// through unchanged.
bool TLancamento::Lancar(TStatusConta status, bool credito)
{
    try {
        lancar(status, credito);
        return true;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TContas.Lancar"), e.message()));
    }
}

void TLancamento::lancar(TStatusConta status, bool credito)
{
    TConexao &c = *fConector;
    // The defaults are stored in the fields, so a further call on the same object finds these
    // dates already set.
    if (!DtLancamento.isValid()) DtLancamento = Clock::now();
    if (!DtVencimento.isValid()) DtVencimento = Clock::today();

    // May be null. That matters only when a fee has to be computed, and is checked there.
    const TTipoPgDto *tipoPg = fListaTipoPg->Find(CodTipoPg);
    const TBandeirasTaxasDto *taxa = fListaBanTax->Exigir(IdMaquineta, IdBandeira);
    // Without a fee record this is 0: no fee is computed and the row stays in the name of
    // IdPessoa.
    const int financeira = taxa ? taxa->IdFinanceira.Value() : 0;
    const bool credita = Tipo == TTipoConta::Credito;

    // The fee needs the payment type's kind: check before anything is written.
    Currency taxaValor;
    if (credita && financeira > 0) {
        if (!tipoPg) throw EMavoError(FormaPgtoNaoCadastrada(CodTipoPg));
        // The percentage depends on both the payment kind and the number of instalments, so
        // QtdeParcelas must be set before posting.
        const Currency pct = taxa->GetTaxa(tipoPg->TPag.Value(), QtdeParcelas);
        taxaValor = TCalculo::Arredondamento(-2, TCalculo::PercentualDe(pct, Valor));
    }

    TLinhaConta l;
    l.tpOrigem = CodigoOrigem(Origem);
    l.tipo = LetraTipoConta(Tipo);
    l.status = LetraStatusConta(status);
    l.caixaLancamento = IdOperador;
    l.idCaixa = IdCaixa;
    l.idOrigem = IdOrigem;
    l.idMaquineta = IdMaquineta;
    l.idCentroCusto = IdCentroCusto;
    // A card receivable is owed by the card's financial company, not by the customer, so the row
    // goes to that company. IdPessoa keeps the customer, who is needed for the balance difference
    // below.
    l.idPessoa = financeira >= 1 && credita ? financeira : IdPessoa;
    l.parcela = Parcela;
    l.qtdeParcelas = QtdeParcelas;
    // The prefix counts towards the 1000 characters, so a long text loses its end, not the mark.
    l.historico = credito ? (QStringLiteral("[PgCred] ") + Historico).left(1000) : Historico;
    l.codContasCaixa = CodContasCaixa;
    l.dtLancamento = DtLancamento;
    // Only the row gets the fixed day; the DtVencimento field keeps the date it had.
    l.dtVencimento = VencimentoComDia(DtVencimento, DiaVencimento);
    // The caller's own figure, independent of taxaValor, which becomes a separate row.
    l.valTaxa = ValTaxa;
    l.valor = Valor;
    l.codTipoPg = CodTipoPg;
    l.tipoIntegracao = TipoIntegracao;
    l.numeroControle = NumeroControle;
    l.cnpjRede = CNPJRedeAdquirente;
    l.codigoBandeira = IdBandeira;
    l.numeroAutorizacao = NumeroAutorizacaoRede;
    l.idFila = IdFila;
    l.binCartao = BinCartao;
    l.donoCartao = DonoCartao;
    l.dataExpiracao = DataExpiracao;
    l.instituicao = InstituicaoFinanceira;
    l.ultimosDigitos = UltimosQuatroDigitos;

    const bool paga = status == TStatusConta::Paga;
    if (paga) {
        l.baixada = true;
        l.caixaBaixa = IdOperador;
        l.valDesconto = ValDesconto;
        l.valMulta = ValMulta;
        l.valJuros = ValJuros;
        l.dtBaixa = DtLancamento;
        // The row is settled for the full Valor; discount, fine and interest are recorded beside
        // it and do not change this amount.
        l.valBaixa = Valor;
    }
    // The card fee's row goes with the payment's: both keys and both rows in one statement each.
    const bool comTaxa = taxaValor > Currency() && !CodContasCaixaTaxa.isEmpty();
    // The first key is the payment's, the second the fee's. IdConta must be set before the fee row
    // is built, since its text quotes that id.
    const QList<qint64> chaves = SqlValues::nextKeys(c.database(), QStringLiteral("contas"), comTaxa ? 2 : 1);
    l.idConta = chaves.at(0);
    IdConta = l.idConta;
    TLinhaConta f;
    if (comTaxa) {
        f.idConta = chaves.at(1);
        f.tpOrigem = l.tpOrigem;
        f.idOrigem = l.idOrigem;
        // The fee is a payable to the financial company, in a single instalment even when the
        // payment has several, with the payment's status and due date.
        f.tipo = QStringLiteral("D");
        f.status = l.status;
        f.caixaLancamento = IdOperador;
        f.idCaixa = IdCaixa;
        f.idPessoa = financeira;
        f.parcela = 1;
        f.qtdeParcelas = 1;
        f.historico = QStringLiteral("Taxa Cartão: %1 ID:%2").arg(Historico).arg(IdConta).left(1000);
        f.codContasCaixa = CodContasCaixaTaxa;
        f.dtLancamento = DtLancamento;
        f.dtVencimento = l.dtVencimento;
        f.valor = taxaValor;
        f.codTipoPg = CodTipoPg;
        if (paga) {
            f.baixada = true;
            f.caixaBaixa = IdOperador;
            f.dtBaixa = DtLancamento;
            f.valBaixa = taxaValor;
        }
    }
    // The vector holds pointers to the locals l and f, which outlive the call. Without a fee f
    // stays blank and is left out.
    inserirContas(c, comTaxa ? std::vector<const TLinhaConta *>{&l, &f} : std::vector<const TLinhaConta *>{&l});
    // Open rows do not touch the cash book, and for them credito only adds the text prefix.
    if (paga) {
        postarCaixa(c, DtLancamento, l.tipo, Valor, CodTipoPg, IdConta, l.historico, CodContasCaixa, IdOperador, IdCaixa);
        if (credito) {
            // Paying from the customer's balance brings in no new money. For a receivable of 50,00
            // the book gets "C" 50,00 above and "D" 50,00 here, which cancel out, and the
            // customer's balance is then debited through the difference row.
            postarCaixa(c, DtLancamento, QStringLiteral("D"), Valor, CodTipoPg, IdConta,
                        QStringLiteral("Pagamento C/Saldo Conta: %1 valor: R$%2")
                            .arg(IdConta)
                            .arg(Valor.toString(2).replace(QLatin1Char('.'), QLatin1Char(','))),
                        CodContasCaixa, IdOperador, IdCaixa);
            TDiferencaBlo dif(fConector);
            TDiferencaDto &d = *dif.Registro();
            d.IdPessoa.SetValue(IdPessoa);
            d.DtBase.SetValue(Clock::today());
            d.Tipo.SetValue(QStringLiteral("D"));
            d.VValor.SetValue(Valor);
            const TReturnBoolean r = dif.Insert();
            // Insert reports failure in its result, so it has to be turned into an exception here
            // or the posting would go on without the debit.
            if (r.HasError) throw EMavoError(r.Mensage);
        }
    }

    if (IdConta <= 0) throw EMavoError(QStringLiteral("A id de conta inválida"));
    // Only the main row is counted; the fee's id is not added. The list grows over calls until
    // LimparContador.
    slIdContas << QString::number(IdConta);

    if (ValorComissao > Currency()) {
        QSqlQuery q(c.database());
        SqlValues::prepare(q, QStringLiteral("INSERT INTO comissoes (idComissao, idConta, idVendedor, dtBase, historico, vValor, tipo) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(SqlValues::nextKeys(c.database(), QStringLiteral("comissoes"), 1).first());
        q.addBindValue(IdConta);
        q.addBindValue(IdVendedor);
        // With the single-instalment setting the commission is dated on the posting day, otherwise
        // on the due date of its instalment.
        q.addBindValue(SqlValues::date(bComissaoParcelaUnica ? DtLancamento.date() : DtVencimento));
        q.addBindValue(l.historico.left(100));
        q.addBindValue(SqlValues::money(ValorComissao));
        q.addBindValue(l.tipo);
        SqlValues::exec(q);
    }

    // The fee leaves the cash book under its own row's id and account, and only when the payment
    // is settled.
    if (comTaxa && paga)
        postarCaixa(c, DtLancamento, QStringLiteral("D"), taxaValor, CodTipoPg, f.idConta, f.historico, CodContasCaixaTaxa, IdOperador,
                    IdCaixa);
}

bool TLancamento::LancarParcelas(const QDateTime &DataBase, int intervalo, bool IncrementarPrimeiro)
{
    // Three instalments at 30 become {30, 30, 30}. A negative quantity is raised to 0, since a
    // vector cannot have a negative size.
    return LancarParcelas(DataBase, QVector<int>(std::max(QtdeParcelas, 0), intervalo), IncrementarPrimeiro);
}

bool TLancamento::LancarParcelas(const QDateTime &DataBase, QVector<int> intervalos, bool IncrementarPrimeiro)
{
    // Checked before the loop, so a short list posts nothing. Surplus intervals are ignored.
    if (QtdeParcelas > 0 && intervalos.size() < QtdeParcelas)
        throw EMavoError(QStringLiteral("TContas.Lancar\rInforme um intervalo para cada parcela."));
    QDate data = DataBase.date();
    // Lancar reads Valor and ValorComissao from the fields, which the loop overwrites, so the
    // regular amounts are kept here.
    const Currency valorParcela = Valor;
    const Currency comissaoParcela = ValorComissao;
    for (int i = 1; i <= QtdeParcelas; ++i) {
        int &intervalo = intervalos[i - 1];
        if (intervalo == 0) intervalo = 30;
        // Each date builds on the previous one. From 10 January with {0, 45}, the dues are 10
        // January and 25 February, or 10 February and 25 March when the first is also moved.
        if (i > 1 || IncrementarPrimeiro) data = AvancarIntervalo(data, intervalo);
        DtVencimento = data;
        Parcela = i;
        // 100,00 in three: ValorPrimeiraParcela 33,34 and Valor 33,33 add up exactly.
        Valor = (i == 1 && ValorPrimeiraParcela) ? *ValorPrimeiraParcela : valorParcela;
        // Without a special first value, a commission of 10,00 over three instalments gives 10,00,
        // 0 and 0 under the single-instalment setting, else 10,00 on each.
        if (i == 1 && ComissaoPrimeiraParcela) ValorComissao = *ComissaoPrimeiraParcela;
        else if (i > 1) ValorComissao = bComissaoParcelaUnica ? Currency() : comissaoParcela;
        // An error leaves the loop with the earlier instalments already written in the open
        // transaction; undoing them is up to whoever owns it.
        Lancar(TStatusConta::Aberta, false);
    }
    // DtVencimento and Parcela keep the last instalment's values.
    Valor = valorParcela;
    return true;
}
