/*
 * Turns a sale into a movement with its taxes, number and access key, and stores it. SetVenda
 * fills the header and passes the sale's valid items to AddItem, which computes the taxes and
 * refreshes the totals; Gravar then numbers the document and writes header, lines, grid rows and
 * referenced notes. When numbering is deferred, the number stays provisional until
 * ConfirmarNumeracao, which has to run after Gravar and before the caller's commit. Nothing here
 * commits, so a failure part way relies on the caller's rollback.
 */
#include "sale/MovimentacaoBlo.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/CstFields.h"
#include "core/ErroBanco.h"
#include "core/EsperaTrava.h"
#include "core/NFeAccessKey.h"
#include "core/SqlLiteral.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "sale/CalcularImpostos.h"
#include "sale/FinanceiroTipos.h"
#include "sale/ItemVendaDto.h"
#include "sale/MovimentacaoGrade.h"
#include "sale/PessoaDto.h"
#include "sale/SqlValues.h"
#include "sale/VendaDto.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <optional>

namespace {

// Shared by all instances of the process: a change also affects movements already being built. The
// company and the operator have to be set before SetVenda, which refuses an operator that isn't a
// number, an empty one included.
TEmpresaFiscal gEmpresa;
QString gOperador;
std::function<void(TConexao &)> gAoTravar;

const QDate kDiaZero(1899, 12, 30);  // day 0 of the back office's date scale

// Derives from EMavoError, so Gravar turns it into an error result like the others, while
// ConfirmarNumeracao lets it reach its caller.
class ENumeracaoEmUso : public EMavoError {
public:
    using EMavoError::EMavoError;
};

// std::visit picks one of these overloads by the member's type. A new member type in the column
// lists needs an overload here and one in lerCampo, or saving and loading stop matching.
QVariant bindCampo(const QString &v) { return v; }
QVariant bindCampo(Currency v) { return SqlValues::money(v); }
QVariant bindCampo(int v) { return v; }
QVariant bindCampo(qint64 v) { return v; }
// A missing date is stored as day zero, not as NULL; lerCampo turns that day back into an invalid
// date, so the round trip keeps "no date".
QVariant bindCampo(const QDate &d) { return (d.isValid() ? d : kDiaZero).toString(QStringLiteral("yyyy-MM-dd")); }
// A missing time is stored as midnight, so in the table it looks the same as a real 00:00:00.
QVariant bindCampo(const QTime &t) { return (t.isValid() ? t : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss")); }

void lerCampo(const QSqlQuery &q, const char *col, QString &v) { v = SqlValues::text(q, col); }
void lerCampo(const QSqlQuery &q, const char *col, Currency &v) { v = SqlValues::money(q, col); }
void lerCampo(const QSqlQuery &q, const char *col, int &v) { v = SqlValues::integer(q, col); }
void lerCampo(const QSqlQuery &q, const char *col, qint64 &v) { v = SqlValues::int64(q, col); }
void lerCampo(const QSqlQuery &q, const char *col, QDate &v)
{
    v = SqlValues::date(q, col);
    if (v == kDiaZero) v = QDate();
}
void lerCampo(const QSqlQuery &q, const char *col, QTime &v) { v = SqlValues::time(q, col); }

// The INSERT of a record's stored columns: one record by a statement prepared at its first use
// (a wide statement is prepared once per save, not once per line), several by multi-row INSERTs.
template <class R>
class TInsercao {
public:
    // corte names the one column whose text is cut to tamanho characters; without it the values go
    // in at full length.
    TInsercao(TConexao &c, const char *tabela, const std::vector<TColunaMov<R>> &cols, const char *corte = nullptr, int tamanho = 0)
        : fDb(c.database()), fTabela(QString::fromLatin1(tabela)), fCols(cols), fCorte(corte), fTamanho(tamanho)
    {
    }
    void exec(const R &r)
    {
        if (!q) {
            QString sql = QStringLiteral("INSERT INTO %1\nSET\n").arg(fTabela);
            // Placeholders are created in the order of fCols, and the binding loop below relies on
            // that order because it binds by position.
            for (size_t i = 0; i < fCols.size(); ++i)
                sql += (i ? QStringLiteral(",\n  ") : QStringLiteral("  ")) + QString::fromLatin1(fCols[i].coluna) + QStringLiteral(" = ?");
            q.emplace(SqlValues::preparado(fDb, sql));
        }
        for (size_t i = 0; i < fCols.size(); ++i) (*q)->bindValue(int(i), valor(r, i));
        SqlValues::exec(**q);
    }
    // The records in multi-row INSERTs of the same columns.
    void execVarios(const std::vector<const R *> &registros)
    {
        // Values come from the same valor() as in exec(), so conversions and the cut are identical
        // whichever way a record is written.
        std::vector<SqlValues::Colunas> linhas;
        for (const R *r : registros) {
            SqlValues::Colunas l;
            for (size_t i = 0; i < fCols.size(); ++i) l.emplace_back(QString::fromLatin1(fCols[i].coluna), valor(*r, i));
            linhas.push_back(std::move(l));
        }
        SqlValues::insertRows(fDb, fTabela, linhas);
    }

private:
    QVariant valor(const R &r, size_t i) const
    {
        // The member pointer held in the column entry selects the field, and its type selects the
        // bindCampo overload.
        QVariant v = std::visit([&](auto m) { return bindCampo(r.*m); }, fCols[i].campo);
        // The cut is made on the bound value, so the record in memory keeps the full text.
        if (fCorte && qstrcmp(fCols[i].coluna, fCorte) == 0) v = v.toString().left(fTamanho);
        return v;
    }

    // Empty until the first exec(), so an object used just for execVarios prepares no single-row
    // statement.
    std::optional<TComandoPreparado> q;
    QSqlDatabase fDb;
    QString fTabela;
    // A reference, not a copy: the column list has to live as long as this object.
    const std::vector<TColunaMov<R>> &fCols;
    const char *fCorte;
    int fTamanho;
};

// Loads a record through the same column list that TInsercao writes with, so a column added to the
// list is both saved and read. Each listed column has to be present in the query's result.
template <class R>
void ler(const QSqlQuery &q, R &r, const std::vector<TColunaMov<R>> &cols)
{
    for (const auto &col : cols) std::visit([&](auto m) { lerCampo(q, col.coluna, r.*m); }, col.campo);
}

// A product's tax columns that a movement line takes.
const QString kColunasImposto = QStringLiteral(
    "  codCFOP AS `Cod. CFOP`,\n  cstCOFINS,\n  cstICMS,\n  cstIPI,\n  cstPIS,\n  exIPI,\n  idNatReceitaCOFINS,\n"
    "  idNatReceitaPIS,\n  natComtribuicaoEstCOFINS,\n  natComtribuicaoEstPIS,\n  natCreditoEstCOFINS,\n  natCreditoEstPIS,\n"
    "  natReceitaCOFINS,\n  natReceitaPIS,\n  pAgrICMSST,\n  pCOFINS,\n  pICMS,\n  pICMSST,\n  pIPI,\n  pPIS,\n  pRedICMS,\n"
    "  pRedICMSST,\n  pSN,\n  comb_cProdANP,\n  comb_CODIF");

bool somenteDigitos(const QString &s)
{
    if (s.isEmpty()) return false;
    // Compared with the ASCII range because QChar::isDigit also accepts the digits of other
    // scripts.
    for (QChar ch : s)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return true;
}

} // namespace

void TMovimentacaoBlo::SetEmpresa(const TEmpresaFiscal &empresa) { gEmpresa = empresa; }
TEmpresaFiscal TMovimentacaoBlo::Empresa() { return gEmpresa; }
void TMovimentacaoBlo::SetOperadorLogado(const QString &idOperador) { gOperador = idOperador; }

TMovimentacaoBlo::TMovimentacaoBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
    dtoMovi = std::make_unique<TMovimentacao>();
}

TMovimentacaoBlo::~TMovimentacaoBlo() = default;

TMovimentacaoBlo::TMovimentacaoBlo(TConexao *conector, TVendaDto *dtoVenda, TTipoNota Tipo) : TMovimentacaoBlo(conector)
{
    // A constructor can't return a result, so a refusal by SetVenda becomes an exception here.
    const TReturnBoolean r = SetVenda(dtoVenda, Tipo);
    if (r.HasError) throw EMavoError(r.Mensage);
}

// Rebuilds the movement from the sale: header first, then the lines. A null sale throws, whereas a
// refused item ends the loop and comes back as an error result carrying AddItem's message.
TReturnBoolean TMovimentacaoBlo::SetVenda(TVendaDto *dtoVenda, TTipoNota Tipo)
{
    TReturnBoolean r;
    if (!dtoVenda) throw EParamError(QStringLiteral("Informe a venda"));
    bool ok = false;
    // Parsed before the movement is touched, so a bad operator leaves the earlier contents as they
    // were.
    const int operador = gOperador.trimmed().toInt(&ok);
    if (!ok) {
        r.Mensage = QStringLiteral("O operador logado \"%1\" não é um número válido.").arg(gOperador);
        return r;
    }
    TMovimentacao &m = *dtoMovi;
    SetTipo(Tipo);
    // A sale finished again is a new document: nothing of an earlier one's numbering stays
    // (a non-fiscal movement must not carry the NFC-e's range, number and key).
    m.NumNf = 0;
    m.IdAidf = 0;
    m.Aidf.clear();
    m.Especie.clear();
    m.Serie.clear();
    m.ChaveNfe.clear();
    m.IdOperador = operador;
    m.IdVenda = dtoVenda->IdVenda;
    m.DocProprio = QStringLiteral("S");
    const QDateTime agora = Clock::now();
    m.DtEmissao = agora.date();
    // Milliseconds are dropped so that the time in memory equals the one stored as HH:mm:ss.
    m.HrEmissao = QTime(agora.time().hour(), agora.time().minute(), agora.time().second());
    const QString padraoInfCpl = gEmpresa.CRT == 1
        ? QStringLiteral("EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS.")
        : QString();
    // The sale's own note wins; without one the setting infCplNFe is used, with the text above as
    // its default.
    m.InfCpl = !dtoVenda->Obs.isEmpty()
        ? dtoVenda->Obs
        : FinanceiroSql::LerConfig(*fConector, QStringLiteral("InfoGeral"), QStringLiteral("infCplNFe"), padraoInfCpl).toString();
    m.ModFrete = 0;
    {
        QSqlQuery q(fConector->database());
        SqlValues::execText(q, QStringLiteral("SELECT UUID()"));
        // Falls back to a locally created UUID when the server returns no row; without braces it
        // has the same hyphenated form as UUID().
        m.Uuid = q.next() ? q.value(0).toString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    if (const TPessoaDto *p = dtoVenda->Cliente) {
        m.IdPessoa = p->Idpessoa();
        m.CpfCnpj = p->Cpfcnpj;
        // The registration is carried over just for a person of type "J"; for other types the
        // field is emptied.
        m.Rgie = p->Tipo == QLatin1String("J") ? p->Rgie : QString();
        m.NomePessoa = p->Razaosocial;
        m.Emial = p->Email;
        m.Telefone = p->Tel;
        m.CodPais = p->Codpais;
        m.Uf = p->Uf;
        m.Codcidade = p->Codcidade;
        m.Cidade = p->Cidade;
        m.Bairro = p->Bairro;
        m.Logradouro = p->Logradouro;
        m.Numero = p->Numero;
        m.Complemento = p->Complemento;
        m.Cep = p->Cep;
    }
    m.IdNatOp = FinanceiroSql::LerConfig(*fConector, QStringLiteral("NFCe"), QStringLiteral("natOp"), 0).toInt();
    const QString cfop = FinanceiroSql::LerConfig(*fConector, QStringLiteral("NFCe"), QStringLiteral("cfop"), QStringLiteral("5102")).toString();

    // Starting from an empty list keeps a second SetVenda on the same object from adding the items
    // twice.
    m.Itens.Clear();
    TReturnInteger ultimo;
    // Preset to success, because the loop may add nothing: a sale whose items are all skipped
    // yields a movement without lines and no error.
    ultimo.HasError = false;
    // Read once for the whole sale, so that AddItem doesn't query the setting for each line. The
    // value -1 means "not read", and AddItem then asks for itself.
    fObrigadoSped = obrigadoSped() ? 1 : 0;
    // Drops the per-sale caches on every way out, exceptions included. Otherwise a later AddItem
    // outside SetVenda would work with the product rows and the setting of this sale.
    struct Esquecer {
        TMovimentacaoBlo &b;
        ~Esquecer()
        {
            b.fObrigadoSped = -1;
            b.fImpostos.reset();
            b.fLinhaImposto.clear();
        }
    } esquecer{*this};
    lerImpostos(*dtoVenda);
    for (const auto &iv : dtoVenda->Itens) {
        // lerImpostos applies the same filter. Both have to change together: an item let through
        // here but left out there would find no tax row and be treated as an unknown product.
        if (iv->Cancelado == QLatin1String("S") || iv->Tipo == QLatin1String("S")) continue;
        auto item = std::make_unique<TItemMovimentacaoDto>();
        item->Cancelado = iv->Cancelado;
        item->IdEstoque = iv->IdEstoque;
        item->IdItem = iv->IdItem;
        item->IdProduto = iv->IdProduto;
        item->Nome = iv->Nome;
        item->PesoBruto = iv->PesoBruto;
        item->PesoLiquido = iv->PesoLiquido;
        item->Qtde = iv->Qtde;
        item->Tipo = iv->Tipo;
        item->Orig = 0;
        item->MedNLote = iv->Lote;
        item->CodCfop = cfop;
        // With true, the unit price includes VComissao3: 10.00 plus 0.50 is billed as 10.50.
        // AddItem later replaces this subtotal by the tax calculator's.
        item->Subtotal = iv->GetSubTotal(true);
        item->ValUn = iv->GetValUn(true);
        item->ValDesconto = iv->GetVDescontoTotal();
        // Interest has no field of its own on the line and travels with the surcharges: a
        // surcharge of 2 and interest of 1 give 3.
        item->ValOutrasDespesas = iv->GetVAcrescimoTotal() + iv->VJuros;
        if (iv->IdGrade > 0) {
            auto g = std::make_unique<TItensGradeDto>();
            g->IdGrade.SetValue(iv->IdGrade);
            g->Grade.SetValue(iv->Grade);
            // raw() is the scaled integer, so the integer division drops the fraction: a quantity
            // of 2.5 becomes 2.
            g->Qtde.SetValue(int(iv->Qtde.raw() / Currency::Scale));  // the whole units
            item->ItensGrade.push_back(std::move(g));
        }
        ultimo = AddItem(std::move(item));
        if (ultimo.HasError) break;
    }
    r.HasError = ultimo.HasError;
    r.Mensage = ultimo.Mensage;
    r.Value = !r.HasError;
    // Lines added before the refused one are discarded as well, so no half-built movement stays
    // behind to be saved.
    if (r.HasError) dtoMovi->Clear();
    return r;
}

// Takes ownership of the line, checks the product's tax data, computes the taxes and appends the
// line, returning its index. A refused line is destroyed on return and the list stays as it was.
TReturnInteger TMovimentacaoBlo::AddItem(std::unique_ptr<TItemMovimentacaoDto> item)
{
    TReturnInteger r;
    r.HasError = false;
    r.Value = -1;
    if (!item) {
        r.HasError = true;
        r.Mensage = QStringLiteral("Informe a venda");
        return r;
    }
    const int tipo = Tipo();
    const bool nfceCfe = tipo == int(TTipoNota::tnNFCe) || tipo == int(TTipoNota::tnCFe);
    QSqlQuery proprio(fConector->database());
    bool achou = false;
    // Within SetVenda the rows are already in fImpostos, and fLinhaImposto gives a product's row
    // number, to which the cursor is moved. Called on its own, the method queries the one product.
    if (fImpostos) {
        // The sale's rows, read by SetVenda: a product without one has none.
        const auto linha = fLinhaImposto.constFind(item->IdProduto);
        achou = linha != fLinhaImposto.cend() && fImpostos->seek(*linha);
    } else {
        SqlValues::prepare(proprio, QStringLiteral("SELECT\n") + kColunasImposto + QStringLiteral("\nFROM produtos p\nWHERE idProduto = ?"));
        proprio.addBindValue(item->IdProduto);
        SqlValues::exec(proprio);
        achou = proprio.next();
    }
    // Refers to the shared cursor or to the local query, so it's valid for this line only; the
    // next AddItem moves the shared cursor.
    const QSqlQuery &p = fImpostos ? *fImpostos : proprio;
    // A product without a row counts as null in every column, so the checks below refuse it
    // instead of computing with zero rates.
    auto nulo = [&](const char *col) { return !achou || p.value(QString::fromLatin1(col)).isNull(); };
    auto recusa = [&](const QString &texto) {
        r.HasError = true;
        r.Mensage = texto + QString::number(item->IdProduto) + QStringLiteral(" - ") + item->Nome;
        return r;
    };
    // Kind tnVB passes without these codes, and a product without a row then goes in with zero
    // rates. The IPI check further down doesn't look at the kind, so it can still refuse such a
    // line.
    if (tipo != int(TTipoNota::tnVB)) {
        if (nulo("cstICMS")) return recusa(QStringLiteral("Informe o CST ICMS do produto "));
        if (nulo("cstPIS")) return recusa(QStringLiteral("Informe o CST PIS do produto "));
        if (nulo("cstCOFINS")) return recusa(QStringLiteral("Informe o CST COFINS do produto "));
    }
    const bool sped = fObrigadoSped >= 0 ? fObrigadoSped == 1 : obrigadoSped();
    if (sped && nulo("cstIPI")) return recusa(QStringLiteral("Informe o CST IPI do produto "));
    // NFC-e and CF-e lines take the product's CFOP; the other kinds (the coupon "CF"
    // included) keep the CFOP of the settings.
    if (nfceCfe) {
        if (nulo("Cod. CFOP")) return recusa(QStringLiteral("Informe o CFOP para NFC-e/CF-e do produto "));
        item->CodCfop = p.value(QStringLiteral("Cod. CFOP")).toString();
    }
    item->Comb_cProdANP = achou ? SqlValues::text(p, "comb_cProdANP") : QString();
    item->Comb_CODIF = achou ? SqlValues::text(p, "comb_CODIF") : QString();
    auto taxa = [&](const char *col) { return achou ? SqlValues::money(p, col) : Currency(); };

    TcalcularImpostos calc;
    calc.SetQtde(item->Qtde);
    calc.SetValorUnit(item->ValUn);
    calc.SetValorDesconto(item->ValDesconto);
    calc.SetValorSeguro(Currency());
    calc.SetValorOutrasDespesas(item->ValOutrasDespesas);
    calc.SetFrete(0, Currency());
    calc.ICMS().PercentRed = taxa("pRedICMS");
    calc.ICMS().Aliquota = taxa("pICMS");
    calc.ICMSST().PercentAgr = taxa("pAgrICMSST");
    calc.ICMSST().PercentRed = taxa("pRedICMSST");
    calc.ICMSST().Aliquota = taxa("pICMSST");
    calc.PIS().Aliquota = taxa("pPIS");
    calc.COMFINS().Aliquota = taxa("pCOFINS");
    calc.IPI().Aliquota = taxa("pIPI");
    // Has to run after the inputs above are set and before the results below are read.
    calc.Calcular();

    const QString saida = QStringLiteral("S");
    // Leading zeros don't matter, "060" becomes 60; an empty or non-numeric code becomes 0.
    auto cstNum = [](const QString &s) { bool ok = false; const int v = s.toInt(&ok); return ok ? v : 0; };
    // From here the line carries the calculator's figures, so its subtotal and its taxes come from
    // one computation.
    item->Subtotal = calc.GetSubTotal();
    item->PRedicms = calc.ICMS().PercentRed;
    item->CstIcms = achou ? SqlValues::text(p, "cstICMS") : QString();
    const int cstIcms = cstNum(item->CstIcms);
    // The CST decides only whether the base is stored; when it isn't allowed the base is zero,
    // while rate and value are copied as computed. ICMS-ST, PIS, COFINS and IPI below follow the
    // same pattern.
    item->BcIcms = CSTPermiteCampo(cstIcms, 1, saida, false) ? calc.ICMS().BC : Currency();
    item->PIcms = calc.ICMS().Aliquota;
    item->VIcms = calc.ICMS().Valor;
    item->PRedicmsSt = calc.ICMSST().PercentRed;
    item->PAgrIcmsSt = calc.ICMSST().PercentAgr;
    item->BcIcmsSt = CSTPermiteCampo(cstIcms, 6, saida, false) ? calc.ICMSST().BC : Currency();
    item->PIcmsSt = calc.ICMSST().Aliquota;
    item->VIcmsSt = calc.ICMSST().Valor;
    item->CstPis = achou ? SqlValues::text(p, "cstPIS") : QString();
    item->BcPis = CSTPermiteCampo(cstNum(item->CstPis), 21, saida, false) ? calc.PIS().BC : Currency();
    item->PPis = calc.PIS().Aliquota;
    item->VPis = calc.PIS().Valor;
    item->CstCofins = achou ? SqlValues::text(p, "cstCOFINS") : QString();
    item->BcCofins = CSTPermiteCampo(cstNum(item->CstCofins), 25, saida, false) ? calc.COMFINS().BC : Currency();
    item->PCofins = calc.COMFINS().Aliquota;
    item->VCofins = calc.COMFINS().Valor;
    item->CstIpi = achou ? SqlValues::text(p, "cstIPI") : QString();
    item->BcIpi = CSTPermiteCampo(cstNum(item->CstIpi), 18, saida, false) ? calc.IPI().BC : Currency();
    item->PIpi = calc.IPI().Aliquota;
    item->VIpi = calc.IPI().Valor;

    r.HasError = false;
    r.Mensage.clear();
    r.Value = dtoMovi->Itens.Add(std::move(item));
    // Recomputed after each line, so the header totals match the list whenever this method returns
    // successfully.
    CalcularTotais();
    return r;
}

// Reads the tax columns of the sale's products in one query instead of one per line. The result
// stays open in fImpostos, and AddItem jumps to a product's row through fLinhaImposto.
void TMovimentacaoBlo::lerImpostos(const TVendaDto &venda)
{
    QVariantList ids;
    QStringList marcas;
    for (const auto &iv : venda.Itens) {
        // A product sold on several lines is asked for once; the lines share its row.
        if (iv->Cancelado == QLatin1String("S") || iv->Tipo == QLatin1String("S") || ids.contains(iv->IdProduto)) continue;
        ids << iv->IdProduto;
        marcas << QStringLiteral("?");
    }
    // An empty IN () is invalid SQL. fImpostos then stays null, which is harmless because the sale
    // has no line to add.
    if (ids.isEmpty()) return;
    auto q = std::make_unique<QSqlQuery>(fConector->database());
    SqlValues::prepare(*q, QStringLiteral("SELECT\n  idProduto AS idImposto,\n") + kColunasImposto + QStringLiteral("\nFROM produtos p\nWHERE idProduto IN (")
                               + marcas.join(QStringLiteral(", ")) + QLatin1Char(')'));
    for (const QVariant &id : ids) q->addBindValue(id);
    SqlValues::exec(*q);
    // Row numbers follow the result's order, as seek() expects: if products 7 and 9 arrive in that
    // order, they map to 0 and 1.
    for (int linha = 0; q->next(); ++linha) fLinhaImposto.insert(q->value(0).toLongLong(), linha);
    fImpostos = std::move(q);
}

bool TMovimentacaoBlo::obrigadoSped() const
{
    const QVariant spedA = FinanceiroSql::LerConfig(*fConector, QStringLiteral("InfoGeral"), QStringLiteral("ObrigadoSPEDA"), true);
    const QString sped = spedA.toString().trimmed().toLower();
    // Obligation is the default: just "false", "0" and "n" switch it off, after trimming and
    // lowercasing. An empty value or any other word counts as obliged.
    return !(sped == QLatin1String("false") || sped == QLatin1String("0") || sped == QLatin1String("n"));
}

void TMovimentacaoBlo::CalcularTotais()
{
    TMovimentacao &m = *dtoMovi;
    // Cleared first because the method runs after every added line; without it the earlier lines
    // would be summed again.
    m.PesoBruto = m.PesoLiquido = m.BcIcms = m.BcIcmsSt = m.ValIcms = m.ValIcmsSt = m.ValIpi = m.ValPis = m.ValCofins =
        m.ValOutrasDespesas = m.ValDesconto = m.TotalBruto = m.TotalLiquido = Currency();
    for (int i = 0; i < m.Itens.Count(); ++i) {
        const TItemMovimentacaoDto &l = m.Itens.Items(i);
        if (l.Cancelado == QLatin1String("S")) continue;
        m.PesoBruto += l.Qtde * l.PesoBruto;
        m.PesoLiquido += l.Qtde * l.PesoLiquido;
        m.BcIcms += l.BcIcms;
        m.BcIcmsSt += l.BcIcmsSt;
        m.ValIcms += l.VIcms;
        m.ValIcmsSt += l.VIcmsSt;
        m.ValIpi += l.VIpi;
        m.ValPis += l.VPis;
        m.ValCofins += l.VCofins;
        m.ValOutrasDespesas += l.ValOutrasDespesas;
        m.ValDesconto += l.ValDesconto;
        m.TotalBruto += l.Subtotal;
        // Subtotal 100, discount 10, other expenses 5, ICMS-ST 3 and IPI 4 give 102. ICMS, PIS and
        // COFINS have header totals of their own but don't raise the amount.
        m.TotalLiquido += l.Subtotal - l.ValDesconto + l.ValOutrasDespesas + l.VIcmsSt + l.VIpi;
    }
}

int TMovimentacaoBlo::idServ() const
{
    const QString texto = FinanceiroSql::LerConfig(*fConector, QStringLiteral("MYSQL"), QStringLiteral("IDSERV"), 1).toString().trimmed();
    bool ok = false;
    const qlonglong v = texto.toLongLong(&ok);
    // Text that isn't a number falls back to server 1, while a number outside the range is refused
    // below.
    if (!ok) return 1;
    // The numeric code holds the server id in two digits and the time in six.
    if (v < 0 || v > 99)
        throw EPropertyError(QStringLiteral("A configuração MYSQL/IDSERV (%1) deve ter no máximo dois dígitos.").arg(texto));
    return int(v);
}

// Builds the access key from the company data and the movement's series, number and emission time,
// so the range has to be applied first. Values that don't fit their fixed-width place in the key
// are refused before it is built.
QString TMovimentacaoBlo::gerarChave(int modelo, [[maybe_unused]] int servidor) const
{
    const TMovimentacao &m = *dtoMovi;
    bool ok = false;
    const int serie = m.Serie.toInt(&ok);
    if (!ok || serie < 0 || serie > 999)
        throw EPropertyError(QStringLiteral("A série %1 da AIDF %2 não cabe na chave de acesso (0 a 999).").arg(m.Serie, m.Aidf));
    if (m.NumNf < 1 || m.NumNf > 999999999)
        throw EPropertyError(QStringLiteral("O número %1 da AIDF %2 não cabe na chave de acesso (1 a 999999999).").arg(m.NumNf).arg(m.Aidf));
    TGeraChaveNFe g(modelo, gEmpresa.Ambiente);
    // The first two digits of the municipality code are the state's code: 3550308 gives 35.
    g.cUF = gEmpresa.CodCidade.left(2).toInt();
    // The key's year and month are those of the emission as the note writes it, at the state's
    // offset under the notes' zone rule: a sale at 02:30 UTC on the 1st is São Paulo's last month.
    g.dhEmi = DataHoraDoMovimento(FusoDasNotas(*fConector), UFDoCodigo(g.cUF), m.DtEmissao, m.HrEmissao);
    QString cnpj;
    // The stored CNPJ may carry punctuation; the key takes digits alone.
    for (QChar ch : gEmpresa.CNPJ)
        if (ch.isDigit()) cnpj += ch;
    g.CnpjCpf = cnpj;
    g.modelo = QString::number(modelo);
    g.serie = serie;
    g.nNF = m.NumNf;
    g.tpEmis = 1;
    // Drawn: the station and the time of sale would give it away (and station 11 at 11:11:11 a
    // code the authority refuses).
    g.cNF = QString::number(SortearCodigoNumerico(m.NumNf));
    g.GeraID();
    // The generated id starts with the three letters "NFe", which aren't part of the key.
    const QString chave = g.getID().mid(3);
    // Catches what the range checks above don't cover, such as a company record with an empty CNPJ
    // or city code.
    if (chave.size() != 44 || !somenteDigitos(chave))
        throw EPropertyError(QStringLiteral("Chave de acesso inválida (%1): confira o código do município e o CNPJ da empresa.").arg(chave));
    return chave;
}

void TMovimentacaoBlo::executarNumeracao(QSqlQuery &q, const QString &texto) const
{
    // Another station holds the range for a few round trips: its commit is waited for in the
    // server's queue (10 s at most), the window painting between slices. A conflict (a deadlock, or on a
    // cluster another node's commit) is repeated by the operation like any other.
    if (texto.isEmpty() ? EsperaTrava::Executar(q, 10) : EsperaTrava::Executar(q, texto, 10)) return;
    // 1205 is MySQL's lock wait timeout: another station kept the range too long, and the user
    // gets a message about the numbering instead of the raw database error.
    if (q.lastError().nativeErrorCode() == QLatin1String("1205"))
        throw ENumeracaoEmUso(ErroBanco::numeracaoEmUso(dtoMovi->TpNota));
    throw EMavoError(TextoErroBanco(q));
}

// Builds the query for the first range, by series, that still has numbers: with numFinal 100, a
// last number of 99 qualifies and offers 100, while 100 means used up. Both callers fill the two
// placeholders by position, so their order must not change.
QString TMovimentacaoBlo::sqlFaixa(bool travar)
{
    // The next number's movements (but the movement's own, which may already carry it) are
    // counted by the same statement: a station that commits that number between two reads would
    // otherwise be taken for a number used twice. Locked, it waits for the row in the server's
    // queue (core/EsperaTrava.h); on a cluster node it first waits until the node has applied
    // what the cluster committed, so it locks the range as it is, not a number another node has
    // already taken (whose arrival would abort this transaction). Values: the movement's key (0
    // before it has one), the kind.
    return (travar ? EsperaTrava::Fatia(QStringLiteral("wsrep_sync_wait = 1")) : QString()) +
           QStringLiteral("SELECT\n  AIDF,\n  especie,\n  idAIDF,\n  serie,\n  ultimoNumero,\n"
                          "  (SELECT COUNT(*) FROM movimentacao AS m WHERE m.idAidf = aidfs.idAIDF"
                          " AND m.numNf = COALESCE(aidfs.ultimoNumero, 0) + 1 AND m.idMovimentacao <> ?) AS usados\nFROM aidfs\nWHERE\n"
                          "  especie = ?\n  AND COALESCE(ultimoNumero, 0) < numFinal\nORDER BY\n  serie\nLIMIT 1") +
           (travar ? QStringLiteral("\nFOR UPDATE") : QString());
}

void TMovimentacaoBlo::aplicarFaixa(QSqlQuery &q)
{
    TMovimentacao &m = *dtoMovi;
    const int modelo = ModeloTipoNota(TTipoNota(Tipo()));
    // No row means either that no range of this kind exists or that those registered are used up.
    if (!q.next()) throw EPropertyError(QStringLiteral("Cadastre a AIDF ") + m.TpNota);
    m.Aidf = SqlValues::text(q, "AIDF");
    m.Especie = SqlValues::text(q, "especie");
    m.IdAidf = SqlValues::integer(q, "idAIDF");
    m.Serie = SqlValues::text(q, "serie");
    // For model 59 the range gives its name and series but no number, so the duplicate check is
    // skipped too.
    if (modelo != 59) {
        // A last number of 41 makes this document 42; the range itself is advanced later, by
        // Gravar or ConfirmarNumeracao.
        m.NumNf = SqlValues::integer(q, "ultimoNumero") + 1;
        if (SqlValues::integer(q, "usados") != 0) {
            const bool nomeada = !q.value(QStringLiteral("AIDF")).isNull() && !q.value(QStringLiteral("serie")).isNull();
            throw EMavoError(QStringLiteral("Já existe uma movimentação com o número %1 no AIDF %2")
                                 .arg(m.NumNf)
                                 .arg(nomeada ? m.Aidf + QStringLiteral(" série ") + m.Serie : QString()));
        }
    }
}

void TMovimentacaoBlo::lerFaixa(bool travar)
{
    // c owns the prepared statement and has to outlive q, which merely refers to it.
    TComandoPreparado c = SqlValues::preparado(fConector->database(), sqlFaixa(travar));
    QSqlQuery &q = *c;
    q.addBindValue(dtoMovi->IdMovimentacao);
    q.addBindValue(dtoMovi->TpNota);
    executarNumeracao(q);
    aplicarFaixa(q);
}

// Gives the movement its range, number and key. In deferred mode the number is a forecast that
// another station may still take, which is why fNumeroPendente is set and the row isn't locked.
void TMovimentacaoBlo::gerarNumeracao()
{
    TMovimentacao &m = *dtoMovi;
    const int tipo = Tipo();
    const int modelo = ModeloTipoNota(TTipoNota(tipo));
    const int servidor = modelo == 59 ? 0 : idServ();  // checked before anything is locked
    fServidor = servidor;
    fNumeroPendente = false;
    // A number is kept only with a range of the movement's own kind.
    const bool numerada = m.NumNf > 0 && m.IdAidf > 0 && m.Especie == m.TpNota;
    // Model 59 reads its range even when the movement already looks numbered.
    if (!numerada || modelo == 59) {
        // Taken at the end (ConfirmarNumeracao) the number is only read here, without a lock.
        const bool adiar = fNumeracaoAoFim && modelo != 59;
        lerFaixa(!adiar);
        fNumeroPendente = adiar;
    }
    // Made anew for a kept number as well, since the emission time is part of the key.
    if (modelo != 59) m.ChaveNfe = gerarChave(modelo, servidor);
}

void TMovimentacaoBlo::SetAoTravarNumeracao(std::function<void(TConexao &)> aoTravar) { gAoTravar = std::move(aoTravar); }

namespace {
// A text of the range as its bound value would be: NULL when the range has none.
QString literalOuNulo(const QString &texto) { return texto.isNull() ? QStringLiteral("NULL") : SqlLiteral::quoted(texto); }
}

void TMovimentacaoBlo::ConfirmarNumeracao()
{
    // Makes the call harmless when Gravar has already settled the number or the document has none.
    if (!fNumeroPendente) return;
    TMovimentacao &m = *dtoMovi;
    const int idAidf = m.IdAidf;
    const int numero = m.NumNf;
    // From the range row's lock to the caller's commit only the lock, one update and the commit,
    // one round trip each: on a cluster another node's commit of the row aborts this transaction
    // until its own commit is out, and the whole sale is repeated, so the stretch is as short as
    // it goes. The statements go as text (a prepared one pays a reset before each run), their
    // values are the movement's own and the range's, and the transaction's watch is checked
    // before the lock: each of the three reports an abort itself.
    if (!fConector->ConferirVigiaAgora()) throw EMavoError(ConflitoBanco::Texto());
    const QString movimento = QString::number(m.IdMovimentacao);
    // The texts are put in one after the other: once the first question mark is replaced by the
    // movement's id, the next search finds the one for the kind.
    QString trava = sqlFaixa(true);
    trava.replace(trava.indexOf(QLatin1Char('?')), 1, movimento);
    trava.replace(trava.indexOf(QLatin1Char('?')), 1, SqlLiteral::quoted(m.TpNota));
    QSqlQuery q(fConector->database());
    // Runs before the range is locked, so time spent in the hook doesn't hold up other stations at
    // this row.
    if (gAoTravar) gAoTravar(*fConector);
    executarNumeracao(q, trava);
    // Overwrites the movement's range and number with what was read under the lock; the copies
    // taken above tell whether the forecast held.
    aplicarFaixa(q);
    const QString nf = QString::number(m.NumNf);
    // The usual case: if 42 was forecast and is still free, the stored movement and its key are
    // already right and just the range moves on. If another station took 42, the other branch
    // stores 43, for example, with a new key.
    if (m.IdAidf == idAidf && m.NumNf == numero) {
        // The last condition keeps the range from ever moving backwards.
        SqlValues::execText(q, QStringLiteral("UPDATE aidfs SET ultimoNumero = %1 WHERE idAidf = %2 AND %1 > COALESCE(ultimoNumero, 0)")
                                   .arg(nf)
                                   .arg(m.IdAidf));
    } else {
        // Another station took the number meanwhile: the next free number of a usable range, read
        // under its lock, and the key anew; the movement and the range in one statement.
        m.ChaveNfe = gerarChave(ModeloTipoNota(TTipoNota(Tipo())), fServidor);
        // The multi-argument arg() replaces the markers in one pass, so a percent sign within a
        // series or range name isn't taken for a marker.
        SqlValues::execText(q, QStringLiteral("UPDATE movimentacao AS m JOIN aidfs AS a ON a.idAidf = %1\n"
                                              "SET m.numNF = %2, m.chaveNFe = %3, m.idAidf = %1, m.especie = %4, m.serie = %5,"
                                              " m.aidf = %6, a.ultimoNumero = %2\n"
                                              "WHERE m.idMovimentacao = %7 AND %2 > COALESCE(a.ultimoNumero, 0)")
                                   .arg(QString::number(m.IdAidf), nf, SqlLiteral::quoted(m.ChaveNfe),
                                        literalOuNulo(m.Especie), literalOuNulo(m.Serie), literalOuNulo(m.Aidf), movimento));
    }
    // Reached after the update succeeded; an exception before it leaves the number pending.
    fNumeroPendente = false;
}

// Writes the movement in the caller's transaction. The order matters: check for an issued
// document, numbering, cancelling the sale's earlier movements, keys, header, range, lines, grid
// rows and referenced notes.
TReturnBoolean TMovimentacaoBlo::Gravar()
{
    TReturnBoolean r;
    TMovimentacao &m = *dtoMovi;
    TConexao &c = *fConector;
    // Read and reset at once, so the flag holds for this call alone, even if it fails. When set,
    // the search for an issued document and the cancelling of earlier movements are skipped.
    const bool semMovimento = fVendaSemMovimento;
    fVendaSemMovimento = false;
    try {
        if (m.TpNota == QLatin1String("-")) throw EPropertyError(QStringLiteral("Informe o tipo da nota"));
        const int tipo = Tipo();

        fNumeroPendente = false;
        if (!semMovimento) ExigirSemDocumentoEmitido(m.IdVenda);

        if (tipo == int(TTipoNota::tnNFe) || tipo == int(TTipoNota::tnNFCe) || tipo == int(TTipoNota::tnCFe)) gerarNumeracao();

        // Earlier movements of the sale are cancelled and lose their number and key. This has to
        // precede the INSERT, because the condition is the sale's id and would match the new row
        // too.
        if (m.IdVenda > 0 && !semMovimento) {
            QSqlQuery q(c.database());
            SqlValues::prepare(q, QStringLiteral("UPDATE movimentacao SET stMov = ?, tpNota = 'VB', numNF = NULL, chaveNFe = NULL, "
                                                 "idAidf = NULL, especie = NULL, serie = NULL, aidf = NULL WHERE idVenda = ?"));
            q.addBindValue(QStringLiteral("C"));
            q.addBindValue(m.IdVenda);
            SqlValues::exec(q);
        }

        // The movement's key and its lines' come from one statement.
        const QList<QList<qint64>> chaves = SqlValues::nextKeys(
            c.database(), {{QStringLiteral("movimentacao"), 1}, {QStringLiteral("itens"), m.Itens.Count()}});
        if (chaves[0].size() != 1) throw EMavoError(QStringLiteral("Não foi possível obter a id de movimentacao."));
        // The lines take their keys by position further down, so a short list must stop the save
        // here.
        if (chaves[1].size() != m.Itens.Count()) throw EMavoError(QStringLiteral("Não foi possível obter a id de itens."));
        m.IdMovimentacao = chaves[0].first();
        // A date set beforehand is respected, and the time is then left alone as well.
        if (!m.DtMovimentacao.isValid()) {
            const QDateTime agora = Clock::now();
            const QTime hora(agora.time().hour(), agora.time().minute(), agora.time().second());
            m.DtMovimentacao = agora.date();
            if (tipo == int(TTipoNota::tnCF)) {
                // For a coupon the movement happens at the moment of emission.
                m.DtMovimentacao = m.DtEmissao;
                m.HrMovimentacao = m.HrEmissao;
            } else if (tipo == int(TTipoNota::tnNFe) || tipo == int(TTipoNota::tnNFCe)) {
                // An hour after emission; past midnight the date follows.
                const QDateTime saida = QDateTime(agora.date(), hora).addSecs(3600);
                m.DtMovimentacao = saida.date();
                m.HrMovimentacao = saida.time();
            } else {
                m.HrMovimentacao = hora;
            }
        }
        TInsercao<TMovimentacao>(c, "movimentacao", ColunasMovimentacao(), "nomePessoa", 45).exec(m);

        // A pending number is left to ConfirmarNumeracao, so that the range row isn't locked
        // during the rest of the save. An unnumbered movement carries 0 here, which is never
        // greater than the stored number, so no range changes.
        if (!fNumeroPendente) {
            QSqlQuery q(c.database());
            SqlValues::prepare(q, QStringLiteral("UPDATE aidfs\nSET ultimoNumero = ?\nWHERE\n  idAidf = ?\n  AND ? > COALESCE(ultimoNumero, 0)"));
            q.addBindValue(m.NumNf);
            q.addBindValue(m.IdAidf);
            q.addBindValue(m.NumNf);
            SqlValues::exec(q);
        }

        // The lines take their keys in one statement and go in by multi-row INSERTs; their grid
        // rows follow, each under its line's key.
        TItensGradeBlo grade(fConector);
        std::vector<const TItemMovimentacaoDto *> linhas;
        for (int i = 0; i < m.Itens.Count(); ++i) {
            TItemMovimentacaoDto &l = m.Itens.Items(i);
            // Assigned before the insert, since the grid rows below refer to their line through
            // this key.
            l.IdMovimentacaoItem = chaves[1].at(i);
            l.IdMovimentacao = m.IdMovimentacao;
            linhas.push_back(&l);
        }
        if (!linhas.empty()) TInsercao<TItemMovimentacaoDto>(c, "itens", ColunasItemMovimentacao()).execVarios(linhas);
        for (int i = 0; i < m.Itens.Count(); ++i) {
            TItemMovimentacaoDto &l = m.Itens.Items(i);
            for (auto &g : l.ItensGrade) {
                g->IdMovimentacaoItem.SetValue(l.IdMovimentacaoItem);
                grade.SetDto(g.get());
                const TReturnBoolean pr = grade.Post();
                // Returned as it is, past the catch below. Header and lines are already written by
                // then, so the caller has to roll back.
                if (pr.HasError) return pr;
            }
        }

        for (int i = 0; i < m.LstNFRef.Count(); ++i) {
            TNotasReferenciadas &n = m.LstNFRef.Items(i);
            n.IdMovimentacao = int(m.IdMovimentacao);
            QSqlQuery q(c.database());
            SqlValues::prepare(q, QStringLiteral("INSERT INTO notas_referenciadas\nSET\nidNotasReferenciadas = ?\n,idMovimentacao       = ?\n"
                                                 ",tipo                 = ?\n,refNFe               = ?\n,cUF                  = ?\n"
                                                 ",dtEmissao            = ?\n,CNPJ                 = ?\n,modelo               = ?\n"
                                                 ",serie                = ?\n,nNF                  = ?\n,nECF                 = ?\n"
                                                 ",nCOO                 = ?"));
            q.addBindValue(n.IdNotasReferenciadas);
            q.addBindValue(m.IdMovimentacao);
            q.addBindValue(int(n.Tipo));
            q.addBindValue(n.RefNFe);
            q.addBindValue(n.CUF);
            // A missing date goes in as null here, unlike bindCampo, which would write day zero.
            q.addBindValue(n.DtEmissao.isValid() && n.DtEmissao > kDiaZero ? SqlValues::date(n.DtEmissao) : SqlValues::nullText());
            q.addBindValue(n.CNPJ);
            q.addBindValue(n.Modelo);
            q.addBindValue(n.Serie);
            q.addBindValue(n.NNF);
            q.addBindValue(n.NECF);
            q.addBindValue(n.NCOO);
            SqlValues::exec(q);
        }
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        // Errors of this family become a result for the caller; other exception types pass
        // through.
        r.HasError = true;
        r.Value = false;
        r.Mensage = ErroBanco::wrapColon(QStringLiteral("TMovimentacaoBlo"), e.message());
    }
    return r;
}

void TMovimentacaoBlo::ExigirSemDocumentoEmitido(qint64 idVenda) const
{
    // A movement without a sale has no earlier document to look for.
    if (idVenda <= 0) return;
    // Whatever the type and status the row now has: a key is what makes it a document that may
    // stand at the authority (authorised, or pending with an outcome not known), until it is cancelled.
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("SELECT chaveNFe FROM movimentacao WHERE idVenda = ? AND COALESCE(stMov, '') <> 'C' "
                                         "AND COALESCE(chaveNFe, '') <> '' LIMIT 1"));
    q.addBindValue(idVenda);
    SqlValues::exec(q);
    if (q.next())
        throw EMavoError(QStringLiteral("A venda já possui documento fiscal emitido (chave %1). Cancele-o antes de finalizar a venda novamente.")
                             .arg(q.value(0).toString()));
}

void TMovimentacaoBlo::ExigirNumeracao(TTipoNota tipo) const
{
    const QString codigo = CodigoTipoNota(tipo);
    QSqlQuery q(fConector->database());
    // The same condition as in sqlFaixa, but without a lock: it tells early that a range is
    // missing and reserves nothing, so numbering can still fail later.
    SqlValues::prepare(q, QStringLiteral("SELECT COUNT(*) FROM aidfs WHERE especie = ? AND COALESCE(ultimoNumero, 0) < numFinal"));
    q.addBindValue(codigo);
    SqlValues::exec(q);
    if (!q.next() || q.value(0).toLongLong() == 0) throw EPropertyError(QStringLiteral("Cadastre a AIDF ") + codigo);
}

void TMovimentacaoBlo::Finalizar(qint64 IdMovimentacao)
{
    if (IdMovimentacao <= 0) return;
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("UPDATE movimentacao\nSET\n  stMov = ?\nWHERE idMovimentacao = ?"));
    q.addBindValue(QStringLiteral("E"));
    q.addBindValue(IdMovimentacao);
    SqlValues::exec(q);
    // Updating a row that doesn't exist is no SQL error, so the movement's presence is demanded
    // separately.
    SqlValues::exigirLinha(q, fConector->database(), QStringLiteral("movimentacao"), QStringLiteral("idMovimentacao"),
                           IdMovimentacao, QStringLiteral("A movimentação %1 não está gravada no banco de dados.").arg(IdMovimentacao));
}

void TMovimentacaoBlo::Cancelar()
{
    // Works from the movement in memory, whose number and range remain set; the stored row loses
    // them first, and the range is then corrected from the values in memory.
    const TMovimentacao &m = *dtoMovi;
    if (m.IdMovimentacao <= 0) return;
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("UPDATE movimentacao\nSET\n  stMov    = ?,\n  tpNota = 'VB',\n  numNF = NULL,\n  chaveNFe = NULL,\n"
                                         "  idAidf = NULL,\n  especie = NULL,\n  serie = NULL,\n  aidf = NULL\nWHERE idMovimentacao = ?"));
    q.addBindValue(QStringLiteral("C"));
    q.addBindValue(m.IdMovimentacao);
    SqlValues::exec(q);
    if (m.IdAidf > 0 && m.NumNf > 0) {
        // Given back only while it is still the range's last number, in one statement, so a
        // number another station has just taken is never lowered.
        QSqlQuery g(fConector->database());
        SqlValues::prepare(g, QStringLiteral("UPDATE aidfs SET ultimoNumero = ? WHERE idAidf = ? AND ultimoNumero = ?"));
        // Cancelling 42 while the range stands at 42 sets it to 41, so 42 is offered again. If the
        // range is already at 43, no row matches and 42 stays unused.
        g.addBindValue(m.NumNf - 1);
        g.addBindValue(m.IdAidf);
        g.addBindValue(m.NumNf);
        SqlValues::exec(g);
    }
}

TReturnInt64 TMovimentacaoBlo::Cancelar(const QString &Chave, int COO)
{
    TReturnInt64 r;
    const bool porChave = !Chave.trimmed().isEmpty();
    // Without a key or a counter the condition below would match every coupon in the table.
    if (!porChave && COO <= 0) return r;
    QString where = QStringLiteral("WHERE (1=1)");
    if (porChave) where += QStringLiteral("\n  AND chaveNFe= ?");
    if (COO > 0) where += QStringLiteral("\n  AND numNF= ?");
    // A number alone is a coupon counter (COO): only coupons match it, never the NF-e or
    // NFC-e of any range that happens to carry the same number.
    if (!porChave) where += QStringLiteral("\n  AND tpNota = 'CF'");
    // Used for both statements, so the placeholders keep one order; the UPDATE binds its status
    // before calling it.
    auto bind = [&](QSqlQuery &q) {
        if (porChave) q.addBindValue(Chave);
        if (COO > 0) q.addBindValue(COO);
    };
    QSqlQuery up(fConector->database());
    // Changes the status alone. Number and key stay, and therefore the SELECT below still finds
    // the rows by the same condition.
    SqlValues::prepare(up, QStringLiteral("UPDATE movimentacao\nSET\n  stMov = ?\n") + where);
    up.addBindValue(QStringLiteral("C"));
    bind(up);
    SqlValues::exec(up);
    QSqlQuery sel(fConector->database());
    SqlValues::prepare(sel, QStringLiteral("SELECT idMovimentacao\nFROM movimentacao\n") + where + QStringLiteral("\nORDER BY idMovimentacao"));
    bind(sel);
    SqlValues::exec(sel);
    // Of several matching movements the one with the lowest id is returned.
    if (sel.next()) {
        r.HasError = false;
        r.Value = sel.value(0).toLongLong();
    }
    return r;
}

void TMovimentacaoBlo::SalvarXML(qint64 IdMovimentacao, const QString &XML)
{
    if (IdMovimentacao <= 0) return;
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("UPDATE movimentacao\nSET\n  xml = ?\nWHERE idMovimentacao = ?"));
    q.addBindValue(XML);
    q.addBindValue(IdMovimentacao);
    SqlValues::exec(q);
}

TReturnBoolean TMovimentacaoBlo::CanInsertInvoice()
{
    TReturnBoolean r;
    r.HasError = false;
    r.Value = false;
    QSqlQuery q(fConector->database());
    // COUNT without GROUP BY yields one row even when nothing matches, so the result of next()
    // needs no check.
    SqlValues::prepare(q, QStringLiteral("SELECT\n  COUNT(*) AS qtde,\n  CONCAT(\n    a.aidf,\n    ' série ',\n    a.serie\n  ) AS aidf\n"
                                         "FROM movimentacao AS m\n  LEFT JOIN aidfs AS a ON (a.idAidf = ?)\nWHERE\n  m.idAidf = ?\n  AND m.numNf = ?"));
    q.addBindValue(dtoMovi->IdAidf);
    q.addBindValue(dtoMovi->IdAidf);
    q.addBindValue(dtoMovi->NumNf);
    SqlValues::exec(q);
    q.next();
    if (SqlValues::integer(q, "qtde") != 0) {
        r.HasError = true;
        r.Mensage = QStringLiteral("Já existe uma movimentação com o número %1 no AIDF %2").arg(dtoMovi->NumNf).arg(SqlValues::text(q, "aidf"));
    } else {
        r.Value = true;
    }
    return r;
}

// Loads a movement into the object's own record and returns a reference to it, which is valid
// until SetRegistro puts another record in its place. An unknown id gives a cleared movement, not
// an error.
TMovimentacao &TMovimentacaoBlo::Select(qint64 id)
{
    if (id < 0) throw EParamError(QStringLiteral("A ID da movimentacao deve ser maior ou igual a zero."));
    TMovimentacao &m = *dtoMovi;
    m.Clear();
    QSqlQuery h(fConector->database());
    SqlValues::prepare(h, QStringLiteral("SELECT *\nFROM movimentacao\nWHERE idMovimentacao = ?"));
    h.addBindValue(id);
    SqlValues::exec(h);
    if (h.next()) ler(h, m, ColunasMovimentacao());

    QSqlQuery i(fConector->database());
    // Name and unit come from the product table, and the inner join returns a line only if its
    // product is there.
    SqlValues::prepare(i, QStringLiteral("SELECT i.*, p.nome, p.un\nFROM itens AS i\n  JOIN produtos AS p ON (p.idProduto = i.idProduto)\n"
                                         "WHERE idMovimentacao = ?\nORDER BY i.idMovimentacaoItem"));
    i.addBindValue(id);
    SqlValues::exec(i);
    TItensGradeBlo grade(fConector);
    grade.SetObjectsOwnInList(false);   // the lines go to the movement line, which owns them
    while (i.next()) {
        auto l = std::make_unique<TItemMovimentacaoDto>();
        ler(i, *l, ColunasItemMovimentacao());
        l->bcII = l->vDespAdu = l->vII = l->vIOF = Currency();
        l->Nome = SqlValues::text(i, "nome");
        l->Un = SqlValues::text(i, "un");
        const auto g = grade.SelectByIdMovimentacaoItem(l->IdMovimentacaoItem);
        // The line takes the grid rows over before the error check, so they are freed with it if
        // the next statement throws.
        for (TItensGradeDto *x : *g.Value) l->ItensGrade.emplace_back(x);
        if (g.HasError) throw EMavoError(g.Mensage);
        m.Itens.Add(std::move(l));
    }
    return m;
}

void TMovimentacaoBlo::SetRegistro(std::unique_ptr<TMovimentacao> Value)
{
    // Passing null leaves an empty movement in place, so dtoMovi never becomes null here.
    dtoMovi->Clear();
    if (Value) dtoMovi = std::move(Value);
}
