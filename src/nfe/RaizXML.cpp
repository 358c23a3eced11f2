/*
 * Builds the XML of one NF-e or NFC-e from a movement's database rows and leaves it in a temporary
 * folder of the user. Salvar calls montar, which runs the queries, checks that needed data exists
 * and hands the rows to TMontagem; that class fills the model group by group, later groups reading
 * what earlier ones wrote. The component then writes the XML, whose key names the file. The note
 * stays in the component's list, where ChaveNfe and Validar find it. Codes stored one above their
 * enum are lowered by one and checked against its range.
 */
#include "nfe/RaizXML.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DocumentChecks.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/NFeAccessKey.h"
#include "core/StringUtils.h"
#include "core/VersionInfo.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/Contas.h"
#include "nfe/FxNFe.h"
#include "nfe/ImpostosItem.h"
#include "nfe/RegrasNegocios.h"
#include "sale/Calculo.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace fis;

namespace {

// The software maker's contact, as the product ships it.
constexpr const char *kRespTecCNPJ = "11714406000100";
constexpr const char *kRespTecContato = "Suporte Mavo PDV";
constexpr const char *kRespTecEmail = "suporte@mavopdv.com.br";
constexpr const char *kRespTecFone = "1130000000";

// One row of a query, by column name as the table declares it.
TLinhaItem linhaDe(const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    TLinhaItem l;
    for (int i = 0; i < r.count(); ++i)
        l.insert(r.fieldName(i), q.value(i));
    return l;
}

// A NULL column comes out as empty text, which is why the checks below test for empty and not for
// null.
QString texto(const TLinhaItem &l, const char *coluna) { return l.value(QString::fromLatin1(coluna)).toString(); }

Currency dinheiro(const TLinhaItem &l, const char *coluna) { return DinheiroDaColuna(l.value(QString::fromLatin1(coluna))); }

qint64 numero(const TLinhaItem &l, const char *coluna, const QString &nome) { return ComoNumero(l.value(QString::fromLatin1(coluna)), nome); }

// "Digits of": the text without punctuation, blanks kept unless asked.
QString digitos(const QString &s, bool semBrancos = false) { return RemoverCaracteresEspeciais(s, semBrancos); }

QDate data(const TLinhaItem &l, const char *coluna) { return l.value(QString::fromLatin1(coluna)).toDate(); }
QTime hora(const TLinhaItem &l, const char *coluna) { return l.value(QString::fromLatin1(coluna)).toTime(); }

// The movement's dates are the shop's wall clock: they take the zone of the program's clock, so
// they compare with "now" as the authority will.
QDateTime dataHora(const QDate &d, const QTime &t)
{
    // A missing date gives a null moment, while a missing time counts as midnight.
    if (!d.isValid())
        return QDateTime();
    return QDateTime(d, t.isValid() ? t : QTime(0, 0), Qt::OffsetFromUTC, Clock::now().offsetFromUtc());
}

// Blank or non-numeric text gives the default, and blanks around a number are accepted: " 3 " is
// 3. Use it for optional columns; ComoNumero serves those whose name belongs in an error message.
int inteiroOu(const QVariant &v, int padrao)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : padrao;
}

// Binds the values in the order of the question marks. The result is forward-only, so it can be
// walked once, from first row to last. Prepare and execute failures raise with the database's
// text.
QSqlQuery consultar(TConexao &con, const QString &sql, const QVariantList &valores)
{
    QSqlQuery q(con.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw EMavoError(TextoErroBanco(q));
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec())
        throw EMavoError(TextoErroBanco(q));
    return q;
}

std::vector<TLinhaItem> linhas(TConexao &con, const QString &sql, const QVariantList &valores)
{
    QSqlQuery q = consultar(con, sql, valores);
    std::vector<TLinhaItem> r;
    while (q.next())
        r.push_back(linhaDe(q));
    return r;
}

// The joins are LEFT so that a movement with no carrier, country or AIDF row is still found;
// montar can then name the missing piece instead of reporting that the movement does not exist.
// The modelo column is 1 for species NFCE and 0 for anything else.
const QString kSqlMovimentacao = QStringLiteral(
    "SELECT m.*, m.codcidade AS codCidade, CASE UPPER(IFNULL(m.especie, '')) WHEN 'NFCE' THEN 1 ELSE 0 END AS modelo,"
    " a.AIDF AS aidfNumeracao, p.pais AS pais, n.descricao AS natOp,"
    " t.razaoSocial AS transportador, t.cpfCnpj AS cpfCnpjTransp, t.rgIe AS rgIeTransp"
    " FROM movimentacao m"
    " LEFT JOIN aidfs a ON a.idAidf = m.idAidf"
    " LEFT JOIN paises p ON p.codPais = m.codPais"
    " LEFT JOIN nat_op n ON n.idNatOp = m.idNatOp"
    " LEFT JOIN pessoas t ON t.idPessoa = m.IdTransportador"
    " WHERE m.idMovimentacao = ?");

// The approximate-tax rate of the item's NCM (international for imports, CFOP 3… and 7…), in percent.
const QString kSqlItens = QStringLiteral(
    "SELECT i.*, p.nome, p.un, p.ncm, p.cest, p.codBarras,"
    " p.comb_pGLP AS prodpGLP, p.comb_pGNn AS prodpGNn, p.comb_pGNi AS prodpGNi, p.pesoLiquido AS prodPesoLiquido,"
    " s.produto,"
    " CASE WHEN i.codCfop LIKE '3%' OR i.codCfop LIKE '7%' THEN IFNULL(n.pInternacional, 0) ELSE IFNULL(n.pNacional, 0) END"
    " + IFNULL(n.pEstadual, 0) + IFNULL(n.pMunicipal, 0) AS pIBPTax"
    " FROM itens i"
    " LEFT JOIN produtos p ON p.idProduto = i.idProduto"
    " LEFT JOIN simp s ON s.codigo = i.comb_cProdANP"
    " LEFT JOIN ncm n ON n.codNcm = p.ncm"
    " WHERE i.idMovimentacao = ? ORDER BY i.idItem");

// The server sums money as integers of ten-thousandths.
QString sqlContas(bool nfce)
{
    // An NFC-e merges the accounts that share payment type and control number, while an NF-e keeps
    // each account apart. AVista reads backwards: 0 means settled in full on the day of entry, and
    // MAX makes a group 0 only if each of its accounts is. A value of 12.50 arrives as 125000.
    // Accounts whose history holds "RST:" are left out, and the second parameter picks the account
    // type.
    return QStringLiteral(
               "SELECT MIN(c.idConta) AS idConta, MIN(c.dtVencimento) AS dtVencimento,"
               " SUM(CAST(ROUND(IFNULL(c.valor, 0) * 10000) AS SIGNED)) AS valor,"
               " MAX(CASE WHEN c.status = 'P' AND ABS(IFNULL(c.valBaixa, 0) - IFNULL(c.valor, 0)) < 0.00005"
               "  AND DATE(c.dtBaixa) = DATE(c.dtLancamento) THEN 0 ELSE 1 END) AS AVista,"
               " IFNULL(MIN(tp.tPag), 1) AS tPag, MIN(c.TipoIntegracao) AS TipoIntegracao,"
               " MIN(c.CNPJRedeAdquirente) AS CNPJRedeAdquirente, MIN(c.CodigoBandeira) AS CodigoBandeira,"
               " MIN(c.NumeroAutorizacaoRede) AS NumeroAutorizacaoRede"
               " FROM contas c LEFT JOIN tipo_pg tp ON tp.codTipoPg = c.codTipoPg"
               " WHERE c.tpOrigem = 'MOV' AND c.idOrigem = ? AND IFNULL(c.historico, '') NOT LIKE '%RST:%' AND c.tipo = ?")
           + (nfce ? QStringLiteral(" GROUP BY c.codTipoPg, c.NumeroControle") : QStringLiteral(" GROUP BY c.idConta"))
           + QStringLiteral(" ORDER BY idConta");
}

const QString kSqlReferenciadas = QStringLiteral(
    "SELECT tipo, refNFe, cUF, dtEmissao, CNPJ, modelo, serie, nNF, nECF, nCOO FROM notas_referenciadas"
    " WHERE idMovimentacao = ? ORDER BY idNotasReferenciadas");

// States where a recipient with a valid CNPJ and no registration is reported as a non-contributor
// and not as exempt; indIEDest reads the list.
const QStringList kUfsNaoContribuinteIsento{"AM", "BA", "CE", "GO", "MG", "MS", "MT", "PA", "PE", "RN", "SE", "SP"};
// Issuers in these states get the technical contact group in fechamento.
const QStringList kUfsRespTec{"PE", "TO", "SC", "PR", "MS", "AM"};

// The assembly of one note from the query rows.
class TMontagem {
public:
    // Keeps references and copies nothing: the note, the row, the product data, the connection and
    // the zone rule must outlive this object. In montar they do.
    TMontagem(TNFe &nfe, const TLinhaItem &mov, const TRaizXML::TProduto &produto, TConexao &con, const TTimeZoneConf &fuso)
        : n(nfe), m(mov), prod(produto), con(con), fuso(fuso)
    {
    }

    bool nfce() const { return numero(m, "modelo", QStringLiteral("Modelo")) == 1; }

    void identificacao(bool semContas)
    {
        const TEmpresa &e = DadosEmpresa;
        TIde &i = n.Ide;
        // The first two digits of the IBGE city code are the state: "3550308" gives 35.
        i.cUF = int(ComoNumero(e.CodCidade.left(2), QStringLiteral("Código da cidade do emitente")));
        // The movement's instants at the offset of the emitter's zone rule for the shop's state.
        const QString uf = UFDoCodigo(i.cUF);
        i.dEmi = DataHoraDoMovimento(fuso, uf, data(m, "dtEmissao"), hora(m, "hrEmissao"));
        // Must follow dEmi, because the stored code is kept only when the emission's year and
        // month match the stored key.
        i.cNF = codigoNumerico(i.dEmi);
        i.natOp = texto(m, "natOp");
        i.serie = int(numero(m, "serie", QStringLiteral("Série")));
        i.nNF = int(numero(m, "numNF", QStringLiteral("Número NF")));
        // An NFC-e has no exit date (the layout leaves it out and the authority refuses one).
        if (!nfce()) {
            i.dSaiEnt = DataHoraDoMovimento(fuso, uf, data(m, "dtMovimentacao"), hora(m, "hrMovimentacao"));
            i.hSaiEnt = i.dSaiEnt;
        }
        // A tolerance is used because 3.10 has no exact binary form. Only this layout gets the
        // payment indicator here: at sight when the movement has no accounts, otherwise on term.
        if (qAbs(n.infNFe.Versao() - 3.10) < 1e-9)
            i.indPag = semContas ? ipVista : ipPrazo;
        i.tpNF = texto(m, "modoMov") == QLatin1String("E") ? tnEntrada : tnSaida;
        const QString codCidadeDest = texto(m, "codCidade");
        // Compares the state digits of both city codes: 35 against 33 is an interstate sale. "EX"
        // is looked at only once those digits differ, and an NFC-e counts as internal whatever its
        // recipient.
        if (!nfce() && codCidadeDest.left(2) != e.CodCidade.left(2))
            i.idDest = texto(m, "uf").toUpper() == QLatin1String("EX") ? doExterior : doInterestadual;
        else
            i.idDest = doInterna;
        i.cMunFG = int(ComoNumero(e.CodCidade, QStringLiteral("Código da cidade do emitente")));
        i.tpImp = nfce() ? tiNFCe : tiRetrato;
        // The column counts from 1 and the enum from one less, so a stored 1 is the normal form.
        // The range is checked before the cast, which would accept any number.
        const qint64 tpEmis = numero(m, "tpEmissao", QStringLiteral("Tipo de emissão")) - 1;
        if (tpEmis < teNormal || tpEmis > teOffLine)
            throw EMavoError(QStringLiteral(" Tipo de emissão inválido"));
        i.tpEmis = TfisTipoEmissao(tpEmis);
        // Shifted by one like the emission form: a stored 1 is a normal note and the last valid
        // value is a return.
        const qint64 fin = numero(m, "finNFe", QStringLiteral("Finalidade")) - 1;
        if (fin < fnNormal || fin > fnDevolucao)
            throw EMavoError(QStringLiteral(" Finalidade inválido"));
        i.finNFe = TfisFinalidadeNFe(fin);
        i.indFinal = consumidorFinal() ? cfConsumidorFinal : cfNao;
        i.indPres = pcPresencial;
        i.procEmi = peAplicativoContribuinte;
        i.verProc = prod.verProc;
        // Outside normal emission the note also states when contingency began and why; both come
        // from the settings, with a default reason.
        if (i.tpEmis != teNormal) {
            i.dhCont = dataContingencia(uf);
            i.xJust = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("motivoContingencia"),
                                            QStringLiteral("SEFAZ indisponível"), con));
        }
    }

    void referenciadas(const std::vector<TLinhaItem> &refs)
    {
        for (const TLinhaItem &r : refs) {
            TNFrefCollectionItem &ref = *n.Ide.NFref.New();
            // Types 1, 4 and 5 point to a document by its access key, 2 to a paper note by its
            // printed data and 3 to a fiscal printer coupon. A blank type becomes -1 and raises
            // like any unknown one.
            switch (inteiroOu(r.value(QStringLiteral("tipo")), -1)) {
            case 1:
            case 4:
            case 5:
                ref.refNFe = texto(r, "refNFe");
                break;
            case 2:
                ref.RefNF.modelo = 1;
                ref.RefNF.cUF = int(numero(r, "cUF", QStringLiteral("UF da NF referenciada")));
                // Year and month of emission in two digits each: March 2019 is "1903".
                ref.RefNF.AAMM = data(r, "dtEmissao").toString(QStringLiteral("yyMM"));
                ref.RefNF.CNPJ = digitos(texto(r, "CNPJ"));
                ref.RefNF.serie = int(numero(r, "serie", QStringLiteral("Série da NF referenciada")));
                ref.RefNF.nNF = int(numero(r, "nNF", QStringLiteral("Número da NF referenciada")));
                break;
            case 3:
                ref.RefECF.modelo = ECFModRef2D;
                ref.RefECF.nECF = texto(r, "nECF");
                ref.RefECF.nCOO = texto(r, "nCOO");
                break;
            default:
                throw EMavoError(QStringLiteral(" Tipo da NF referenciada inválido"));
            }
        }
    }

    void emitente()
    {
        const TEmpresa &e = DadosEmpresa;
        TEmit &em = n.Emit;
        em.CNPJCPF = digitos(e.CNPJ);
        em.xNome = e.RazaoSocial;
        TenderEmit &a = em.EnderEmit;
        a.xLgr = e.Logradouro;
        a.nro = e.Numero;
        a.xCpl = e.Complemento;
        a.xBairro = e.Bairro;
        a.cMun = int(ComoNumero(e.CodCidade, QStringLiteral("Código da cidade do emitente")));
        a.xMun = e.Cidade;
        a.UF = e.UF;
        // Held as a number, so punctuation and blanks go first; a blank postcode becomes 0.
        a.CEP = inteiroOu(digitos(e.CEP, true), 0);
        a.cPais = 1058;
        a.xPais = QStringLiteral("BRASIL");
        a.fone = digitos(e.Tel, true);
        // The state registration is written only when the issuer's document is a valid CNPJ;
        // otherwise it stays empty.
        em.IE = CNPJValido(em.CNPJCPF) ? digitos(e.IE) : QString();
        em.IEST = texto(m, "iest");
        em.IM = digitos(e.IM);
        em.CNAE = digitos(e.CNAE);
        // The company record counts from 1 and the enum from one less, so the regime is checked as
        // 1 to 3 and then lowered.
        if (e.CRT < 1 || e.CRT > 3)
            throw EMavoError(QStringLiteral(" CRT inválido"));
        em.CRT = TfisCRT(e.CRT - 1);
    }

    void destinatario()
    {
        TDest &d = n.Dest;
        // Set first, because the registration further down is copied only for a contributor.
        d.indIEDest = indIEDest();
        d.CNPJCPF = digitos(texto(m, "cpfCnpj"));
        d.idEstrangeiro.clear();
        d.xNome = texto(m, "nomePessoa");
        const QString codCidade = texto(m, "codCidade");
        // An NF-e carries the recipient's address in any case. An NFC-e gets it only with a full
        // seven-digit city code, since its buyer may be unidentified.
        if (!nfce() || codCidade.size() == 7) {
            TenderDest &a = d.EnderDest;
            a.xLgr = texto(m, "logradouro");
            a.nro = texto(m, "numero");
            a.xCpl = texto(m, "complemento");
            a.xBairro = texto(m, "bairro");
            a.cMun = int(ComoNumero(codCidade, QStringLiteral("Código da cidade do destinatário")));
            a.xMun = texto(m, "cidade");
            a.UF = texto(m, "uf");
            a.CEP = inteiroOu(digitos(texto(m, "cep"), true), 0);
            const int cPais = inteiroOu(texto(m, "codPais"), 0);
            // A recipient in Brazil whose country is missing would read as abroad.
            if (nfce() || (cPais == 0 && a.UF.toUpper() != QLatin1String("EX"))) {
                a.cPais = 1058;
                a.xPais = QStringLiteral("BRASIL");
            } else {
                a.cPais = cPais;
                a.xPais = texto(m, "pais");
            }
            a.fone = digitos(texto(m, "telefone"), true);
        }
        // An exempt recipient or a non-contributor goes without a registration number, whatever
        // the row holds.
        d.IE = d.indIEDest == inContribuinte ? digitos(texto(m, "rgIe")) : QString();
        d.Email = texto(m, "emial");
    }

    // Needs identificacao, emitente and destinatario done: the tax context is read from the
    // destination, final-consumer and contributor marks and the addresses they wrote.
    void itens(const std::vector<TLinhaItem> &itens)
    {
        const bool v400 = n.infNFe.Versao() >= 4.0 - 1e-9;
        TContextoItem ctx;
        ctx.nfe55 = !nfce();
        // All three conditions must hold: another state, final consumer and non-contributor. The
        // ICMS and destination-state fillers below receive this through ctx.
        ctx.consumidorFinalInterestadual = n.Ide.idDest == doInterestadual && n.Ide.indFinal == cfConsumidorFinal
                                           && n.Dest.indIEDest == inNaoContribuinte;
        ctx.cPaisEmitente = n.Emit.EnderEmit.cPais;
        ctx.ufEmitente = n.Emit.EnderEmit.UF;
        ctx.ufDestinatario = texto(m, "uf").toUpper();
        for (const TLinhaItem &l : itens) {
            // Checked before the item is added, and the message carries the item's id so the user
            // can find the line.
            if (texto(l, "codCfop").trimmed().isEmpty())
                throw EMavoError(QStringLiteral("Informe CFOP do item ") + texto(l, "idItem"));
            TDetCollectionItem &det = *n.Det.New();
            TProd &p = det.Prod;
            // New has already added the item, so Count gives 1 for the first one and the numbers
            // run without gaps.
            p.nItem = n.Det.Count();
            p.cProd = texto(l, "idProduto");
            const QString codBarras = texto(l, "codBarras");
            // A code that fails the GTIN check is not sent. Layout 4.00 gets the literal "SEM
            // GTIN" in its place and 3.10 an empty field.
            p.cEAN = GTINValido(codBarras, false) ? codBarras : (v400 ? QStringLiteral("SEM GTIN") : QString());
            p.xProd = texto(l, "nome");
            p.NCM = texto(l, "ncm");
            p.CEST = texto(l, "cest");
            p.CFOP = texto(l, "codCfop");
            p.uCom = p.uTrib = texto(l, "un");
            // The quantity is held to three places: 1.23456 becomes 1.235. The taxable quantity
            // starts equal to it, and combustivel may replace it.
            p.qCom = p.qTrib = TCalculo::Arredondamento(-3, dinheiro(l, "qtde"));
            // As the item holds it (total / quantity at four places): three would move vUnCom × qCom
            // off vProd by more than a cent from some twenty units on (rule 629).
            p.vUnCom = p.vUnTrib = dinheiro(l, "valUn").toDouble();
            p.vProd = dinheiro(l, "subTotal");
            p.cEANTrib = p.cEAN;
            p.vFrete = dinheiro(l, "valFrete");
            p.vSeg = dinheiro(l, "valSeguro");
            p.vDesc = dinheiro(l, "valDesconto");
            p.vOutro = dinheiro(l, "valOutrasDespesas");
            p.IndTot = itSomaTotalNFe;
            det.infAdProd = texto(l, "infAdicionais");
            // The import declaration belongs to the movement, so when it has a number each item
            // receives it, with the addition data of its own row.
            if (!texto(m, "nDI").isEmpty())
                importacao(p, l);
            if (texto(l, "tipo") == QLatin1String("V"))
                veiculo(p.veicProd, l);
            // Types C and G both take the fuel group. It must be filled before PreencherICMSItem,
            // which receives the ANP code set there.
            if (texto(l, "tipo") == QLatin1String("C") || texto(l, "tipo") == QLatin1String("G"))
                combustivel(p, l);
            TImposto &im = det.Imposto;
            // The approximate tax is worked out for outgoing movements and is zero for incoming
            // ones. A rate of 18.5 on 200.00 gives 37.00.
            im.vTotTrib = texto(m, "modoMov") == QLatin1String("S")
                              ? TCalculo::Arredondamento(-2, TCalculo::PercentualDe(dinheiro(l, "pIBPTax"), p.vProd))
                              : Currency();
            PreencherICMSItem(im.ICMS, l, p.comb.cProdANP, ctx);
            PreencherICMSUFDestItem(im.ICMSUFDest, l, ctx);
            PreencherIPIIIPISCOFINSItem(im, l);
        }
    }

    // Adds up the values already in the items, so the totals agree with the lines printed above
    // them. An item of 100.00 with 10.00 of ST, 2.00 of FCP ST, 8.00 of freight and 5.00 of
    // discount brings 115.00 to vNF. Must run after itens and before pagamentos, which reads vDesc
    // and vNF.
    void totais()
    {
        TICMSTot t;
        for (const TDetCollectionItem &d : n.Det) {
            const TProd &p = d.Prod;
            const TImposto &im = d.Imposto;
            t.vBC += im.ICMS.vBC;
            // The ICMS value of a CSOSN 101 item is kept out of the note's ICMS total.
            if (im.ICMS.CSOSN != csosn101)
                t.vICMS += im.ICMS.vICMS;
            t.vBCST += im.ICMS.vBCST;
            t.vST += im.ICMS.vICMSST;
            t.vFCP += im.ICMS.vFCP;
            t.vFCPST += im.ICMS.vFCPST;
            t.vFCPSTRet += im.ICMS.vFCPSTRet;
            t.vFCPUFDest += im.ICMSUFDest.vFCPUFDest;
            t.vICMSUFDest += im.ICMSUFDest.vICMSUFDest;
            t.vICMSUFRemet += im.ICMSUFDest.vICMSUFRemet;
            t.vProd += p.vProd;
            t.vFrete += p.vFrete;
            t.vSeg += p.vSeg;
            t.vDesc += p.vDesc;
            t.vII += im.II.vII;
            t.vIPI += im.IPI.vIPI;
            t.vPIS += im.PIS.vPIS;
            t.vCOFINS += im.COFINS.vCOFINS;
            t.vOutro += p.vOutro;
            t.vTotTrib += im.vTotTrib;
            // The note's total as the layout and the authority's own check reckon it, FCP ST included.
            t.vNF += p.vProd + im.ICMS.vICMSST + im.ICMS.vFCPST - p.vDesc + p.vFrete + p.vSeg + p.vOutro + im.IPI.vIPI
                     + im.II.vII;
        }
        t.vICMSDeson = Currency();
        n.Total.ICMSTot = t;
    }

    void transporte()
    {
        TTransp &t = n.Transp;
        if (nfce()) {
            t.modFrete = mfSemFrete;
            return;
        }
        // A blank mode becomes 5, which is outside the accepted 0 to 4 and so ends as no freight.
        const int modo = inteiroOu(texto(m, "modFrete"), 5);
        t.modFrete = modo >= 0 && modo <= 4 ? TfisModalidadeFrete(modo) : mfSemFrete;
        // Relies on the enum's order: the modes up to mfContaTerceiros need a carrier with a
        // document. The modes after it pass without one.
        if (t.modFrete <= mfContaTerceiros && texto(m, "cpfCnpjTransp").trimmed().isEmpty())
            throw EMavoError(QStringLiteral("Informe os dados do Transportador"));
        if (t.modFrete == mfSemFrete)
            return;
        t.Transporta.CNPJCPF = digitos(texto(m, "cpfCnpjTransp"));
        t.Transporta.xNome = texto(m, "transportador");
        t.Transporta.IE = digitos(texto(m, "rgIeTransp"));
        t.Transporta.xEnder = texto(m, "enderecoTransp");
        t.Transporta.xMun = texto(m, "cidadeTransp");
        t.Transporta.UF = texto(m, "UfTransp");
        // One volume group is written for the whole movement.
        TVolCollectionItem &v = *t.Vol.New();
        v.qVol = int(numero(m, "qtdeVolumes", QStringLiteral("qtdeVolumes")));
        v.esp = texto(m, "especieVolumes");
        v.marca = texto(m, "marcaVolumes");
        v.nVol = texto(m, "numeracaoVolumes");
        v.pesoL = dinheiro(m, "pesoL");
        v.pesoB = dinheiro(m, "pesoB");
    }

    void exportacao()
    {
        // The group needs both the exit state and the place; with either one blank nothing is
        // written, as in an ordinary domestic sale.
        if (texto(m, "UFSaidaPais").trimmed().isEmpty() || texto(m, "xLocExporta").trimmed().isEmpty())
            return;
        n.exporta.UFSaidaPais = texto(m, "UFSaidaPais");
        n.exporta.xLocExporta = texto(m, "xLocExporta");
        n.exporta.xLocDespacho = texto(m, "xLocDespacho");
    }

    void pagamentos(const std::vector<TLinhaItem> &contas)
    {
        TLstContas lista;
        for (const TLinhaItem &r : contas) {
            TConta &c = *lista.New();
            c.DtVencimento = data(r, "dtVencimento");
            // The server's integer is already in ten-thousandths, so it is taken raw: 125000 is
            // 12.50. Reading it as an amount would multiply the payment by ten thousand.
            c.Valor = Currency::fromRaw(r.value(QStringLiteral("valor")).toLongLong());
            // Turns the query's reversed flag around: 0 means paid at once. A missing value counts
            // as not paid.
            c.AVista = inteiroOu(r.value(QStringLiteral("AVista")), 1) == 0;
            c.TipoPagamento = inteiroOu(r.value(QStringLiteral("tPag")), 1);
            c.TipoIntegracao = inteiroOu(r.value(QStringLiteral("TipoIntegracao")), 0);
            c.CNPJAdquirente = texto(r, "CNPJRedeAdquirente");
            c.CodigoBandeira = inteiroOu(r.value(QStringLiteral("CodigoBandeira")), 1);
            c.NumeroAutorizacao = texto(r, "NumeroAutorizacaoRede");
        }
        if (!lista.isEmpty()) {
            lista.TotalDesconto = n.Total.ICMSTot.vDesc;
            lista.TotalNota = n.Total.ICMSTot.vNF;
            // The accounts are apportioned only when their sum differs from the note's net value,
            // so matching instalments keep their amounts.
            if (lista.GetLiquidoNota() != lista.GetTotalConta())
                lista.RatiarContas();
        }
        // Called even with an empty list, so a note without accounts is handled there too. It
        // receives finNFe as the column stores it, counted from 1, and not the lowered enum.
        lista.PreencherNota(n, numero(m, "idMovimentacao", QStringLiteral("idMovimentacao")),
                            inteiroOu(texto(m, "finNFe"), 1));
    }

    void fechamento()
    {
        n.InfAdic.infAdFisco = texto(m, "infAdFisco");
        n.InfAdic.infCpl = texto(m, "infCpl");
        const TEmpresa &e = DadosEmpresa;
        // Issuers in other states leave the technical contact group empty.
        if (kUfsRespTec.contains(e.UF)) {
            n.infRespTec.CNPJ = prod.CNPJ;
            n.infRespTec.xContato = prod.xContato;
            n.infRespTec.email = prod.email;
            n.infRespTec.fone = prod.fone;
            n.infRespTec.idCSRT = 0;
            n.infRespTec.hashCSRT.clear();
        }
        const QString cnpjContador = SomenteNumeros(e.Contador.CNPJ);
        const QString cpfContador = SomenteNumeros(e.Contador.CPF);
        // One authorised reader at most: the accountant's CNPJ when valid, else the CPF when
        // valid, else none. The digits are stripped first because the note takes them without
        // punctuation.
        if (CNPJValido(cnpjContador))
            n.autXML.New()->CNPJCPF = cnpjContador;
        else if (CPFValido(cpfContador))
            n.autXML.New()->CNPJCPF = cpfContador;
    }

private:
    // The stored key is kept in the year and month of its first build (those of the emission
    // as the note writes it); otherwise a new numeric code.
    int codigoNumerico(const QDateTime &emissao) const
    {
        const QString chave = texto(m, "chaveNFe");
        const QString aamm = emissao.toString(QStringLiteral("yyMM"));
        bool ok = false;
        // In the 44-digit key the numeric code takes eight digits from index 35, before the check
        // digit, and the year and month take four from index 2. Keeping the code lets a rebuilt
        // note come out under the key already stored. A key of another length, another month or a
        // zero code leads to a new draw.
        const qint64 codigo = chave.mid(35, 8).toLongLong(&ok);
        if (chave.size() == 44 && chave.mid(2, 4) == aamm && ok && codigo != 0)
            return int(codigo);
        return SortearCodigoNumerico(int(numero(m, "numNF", QStringLiteral("Número NF"))));
    }

    // An NFC-e buyer and anyone without a registration are final consumers. Eleven digits mean a
    // CPF: that person is a final consumer unless the registration is valid for the state. Others
    // with a registration are not.
    bool consumidorFinal() const
    {
        if (nfce())
            return true;
        const QString ie = digitos(texto(m, "rgIe"), true);
        if (ie.isEmpty())
            return true;
        if (digitos(texto(m, "cpfCnpj"), true).size() == 11)
            return !IEValida(ie, texto(m, "uf").toUpper());
        return false;
    }

    // The order of the tests decides. A registration other than "ISENTO" makes a contributor, and
    // a recipient with no valid CNPJ is a non-contributor. Of the companies left, one with ST on
    // the movement is exempt; without ST the state decides, and the issuer's own state or a listed
    // one gives a non-contributor. An unregistered company in SP without ST is thus a
    // non-contributor.
    TfisindIEDest indIEDest() const
    {
        if (nfce())
            return inNaoContribuinte;
        const QString rgIe = texto(m, "rgIe").trimmed();
        if (!rgIe.isEmpty() && rgIe.toUpper() != QLatin1String("ISENTO"))
            return inContribuinte;
        if (!CNPJValido(digitos(texto(m, "cpfCnpj"), true)))
            return inNaoContribuinte;
        if (!dinheiro(m, "valICMSST").isZero())
            return inIsento;
        const QString uf = texto(m, "uf").toUpper();
        if (uf == DadosEmpresa.UF.toUpper() || kUfsNaoContribuinteIsento.contains(uf))
            return inNaoContribuinte;
        return inIsento;
    }

    // The setting holds the station's wall clock, as the program's clock wrote it.
    QDateTime dataContingencia(const QString &uf) const
    {
        const QVariant v = GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("dhEntradaContingencia"), QVariant(), con);
        const QString s = ConfigTexto(v).trimmed();
        // The formats are tried in turn and the first that reads the text wins. The parsed date
        // and time are then placed in the issuer's zone rule. Blank or unreadable text falls
        // through to the current moment.
        for (const char *formato : {"dd/MM/yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "dd/MM/yyyy HH:mm"}) {
            const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(formato));
            if (d.isValid())
                return DataHoraDoMovimento(fuso, uf, d.date(), d.time());
        }
        return DataHoraNaRegra(fuso, uf, Clock::now());
    }

    void importacao(TProd &p, const TLinhaItem &l)
    {
        TDICollectionItem &di = *p.DI.New();
        di.nDi = texto(m, "nDI");
        // The column has a date only, so the moment is midnight at the offset of the program's
        // clock.
        di.dDi = dataHora(data(m, "dDI"), QTime());
        di.xLocDesemb = texto(m, "xLocDesemb");
        di.UFDesemb = texto(m, "UFDesemb");
        di.dDesemb = dataHora(data(m, "dDesemb"), QTime());
        // Both codes of this group are stored one above their enum, and each is checked before its
        // cast.
        const qint64 via = numero(m, "tpViaTransp", QStringLiteral("tpViaTransp")) - 1;
        if (via < tvMaritima || via > tvHandcarry)
            throw EMavoError(QStringLiteral(" tpViaTransp inválido"));
        di.tpViaTransp = TfisTipoViaTransp(via);
        di.vAFRMM = dinheiro(m, "vAFRMM");
        const qint64 intermedio = numero(m, "tpIntermedio", QStringLiteral("tpIntermedio")) - 1;
        if (intermedio < tiContaPropria || intermedio > tiEncomenda)
            throw EMavoError(QStringLiteral(" tpIntermedio inválido"));
        di.tpIntermedio = TfisTipoIntermedio(intermedio);
        di.CNPJ = digitos(DadosEmpresa.CNPJ);
        di.UFTerceiro = DadosEmpresa.UF;
        di.cExportador = QStringLiteral("sem codigo");
        TAdiCollectionItem &a = *di.adi.New();
        // These come from the item's row and not from the movement's, since items of one
        // declaration can belong to different additions.
        a.nAdicao = int(numero(l, "nAdicao", QStringLiteral("nAdicao")));
        a.nSeqAdi = int(numero(l, "nSeqAdic", QStringLiteral("nSeqAdic")));
        a.cFabricante = texto(l, "cFabricante");
        a.vDescDI = Currency();
    }

    static void veiculo(TveicProd &v, const TLinhaItem &l)
    {
        // The operation is matched as text, so a blank or any code outside 0 to 3 raises instead
        // of ending as "others".
        const QString op = texto(l, "veic_tpOperacao").trimmed().toUpper();
        if (op == QLatin1String("1"))
            v.tpOP = toVendaConcessionaria;
        else if (op == QLatin1String("2"))
            v.tpOP = toFaturamentoDireto;
        else if (op == QLatin1String("3"))
            v.tpOP = toVendaDireta;
        else if (op == QLatin1String("0"))
            v.tpOP = toOutros;
        else
            throw EMavoError(QStringLiteral(" veic_tpOperacao inválido"));
        // Left-pads with zeros to the width given for the field: "123" at width 4 becomes "0123".
        const auto zeros = [&](const char *coluna, int largura) { return PadLeft(texto(l, coluna), QStringLiteral("0"), largura); };
        v.chassi = zeros("veic_chassi", 17);
        v.cCor = zeros("veic_codCor", 4);
        v.xCor = texto(l, "veic_descCor");
        v.pot = texto(l, "veic_potencia");
        v.Cilin = texto(l, "veic_cilindrada");
        v.pesoL = texto(l, "pesoLiquido");
        v.pesoB = texto(l, "pesoBruto");
        v.nSerie = zeros("veic_numSerie", 9);
        v.tpComb = zeros("veic_tpCombustivel", 2);
        v.nMotor = zeros("veic_numMotor", 21);
        v.CMT = texto(l, "veic_cmt");
        v.dist = texto(l, "veic_distEntreEixos");
        v.anoMod = int(numero(l, "veic_anoModelo", QStringLiteral("veic_anoModelo")));
        v.anoFab = int(numero(l, "veic_anoFabricacao", QStringLiteral("veic_anoFabricacao")));
        v.tpPint = texto(l, "veic_tpPintura");
        v.tpVeic = int(ComoNumero(zeros("veic_tpVeiculo", 2), QStringLiteral("veic_tpVeiculo")));
        v.espVeic = int(numero(l, "veic_especieVeiculo", QStringLiteral("veic_especieVeiculo")));
        v.VIN = QStringLiteral("N");
        v.condVeic = cvAcabado;
        v.cMod = zeros("veic_codMarcaModelo", 6);
        v.cCorDENATRAN = zeros("veic_corDENETRAN", 2);
        v.lota = int(numero(l, "veic_lotacao", QStringLiteral("veic_lotacao")));
        v.tpRest = 0;
    }

    // Needs p.qCom and p.vUnCom already set, since the conversion to kilograms starts from them.
    void combustivel(TProd &p, const TLinhaItem &l)
    {
        // The name comes from a LEFT JOIN on the ANP code, so it is empty when that code has no
        // row in the simp table.
        if (texto(l, "produto").isEmpty())
            throw EMavoError(QStringLiteral("Informe o nome do produto ANP do código ") + texto(l, "comb_cProdANP"));
        TComb &c = p.comb;
        if (texto(l, "comb_cProdANP").trimmed() == QLatin1String("210203001")) {
            const Currency peso = dinheiro(l, "pesoLiquido");
            // The weight divides the unit price below, so zero or less raises first.
            if (peso <= Currency())
                throw EMavoError(QStringLiteral("Informe o peso líquido do produto ") + p.cProd + QStringLiteral(" - ")
                                 + p.xProd);
            p.uTrib = QStringLiteral("KG");
            // The taxable unit becomes the kilogram with the line's value unchanged: 2 units of 13
            // kg at 130.00 give 26 kg at 10.00, and both come to 260.00.
            p.qTrib = TCalculo::Arredondamento(-4, TCalculo::Produto(p.qCom, peso));
            p.vUnTrib = p.vUnCom / peso.toDouble();
            c.vPart = Currency::fromDouble(p.vUnTrib);
            // An NFC-e takes the three percentages from the product's record and an NF-e from the
            // item's own columns; the query gives the product's other names so the two do not
            // clash.
            const char *glp = nfce() ? "prodpGLP" : "comb_pGLP";
            const char *gnn = nfce() ? "prodpGNn" : "comb_pGNn";
            const char *gni = nfce() ? "prodpGNi" : "comb_pGNi";
            c.pGLP = dinheiro(l, glp);
            c.pGNn = dinheiro(l, gnn);
            c.pGNi = dinheiro(l, gni);
        }
        c.cProdANP = int(numero(l, "comb_cProdANP", QStringLiteral("comb_cProdANP")));
        c.descANP = texto(l, "produto");
        c.CODIF = texto(l, "comb_CODIF");
        c.qTemp = dinheiro(l, "comb_qTemp");
        // An NFC-e is consumed in the shop's state; an NF-e in the recipient's.
        c.UFcons = nfce() ? DadosEmpresa.UF : texto(m, "uf");
        c.CIDE.qBCProd = dinheiro(l, "comb_qBCprod");
        c.CIDE.vAliqProd = dinheiro(l, "comb_vAliqProd");
        c.CIDE.vCIDE = dinheiro(l, "comb_vCIDE");
    }

    TNFe &n;
    const TLinhaItem &m;
    const TRaizXML::TProduto &prod;
    TConexao &con;
    const TTimeZoneConf &fuso;   // the emitter's zone rule for the notes' moments
};

} // namespace

TRaizXML::TProduto TRaizXML::ProdutoPadrao()
{
    return TProduto{QString::fromLatin1(kRespTecCNPJ), QString::fromLatin1(kRespTecContato),
                    QString::fromLatin1(kRespTecEmail), QString::fromLatin1(kRespTecFone),
                    GetFileVersion(ExecutavelPrograma())};
}

// Works on the component passed in, with that component's settings, or makes and configures one of
// its own. A component passed in is not owned and must outlive this object. A server id that is
// not a number becomes 1.
TRaizXML::TRaizXML(TConexao &conector, TFxNFe *fxNFe) : FConector(conector), fFxNFe(fxNFe)
{
    bool ok = false;
    const qint64 id = ConfigTexto(GetConfig(QStringLiteral("MYSQL"), QStringLiteral("IDSERV"), QStringLiteral("1"), conector))
                          .trimmed()
                          .toLongLong(&ok);
    m_idServidor = ok ? id : 1;
    if (!fFxNFe) {
        // The unique_ptr owns the component and fFxNFe only points to it, so the rest of the class
        // need not know which case applies.
        m_proprio = std::make_unique<TFxNFe>();
        fFxNFe = m_proprio.get();
        configurarProprio();
    }
}

// Defined here, where TFxNFe is a complete type, as deleting the owned component requires.
TRaizXML::~TRaizXML() = default;

// Turns the component's own filing and display off, because this class writes its one file itself.
// The remaining settings come from the configuration table and the company record.
void TRaizXML::configurarProprio()
{
    TConfiguracoesNFe &c = fFxNFe->Configuracoes();
    const auto config = [&](const char *grupo, const char *chave, const QVariant &padrao) {
        return ConfigTexto(GetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), padrao, FConector)).trimmed();
    };
    c.Arquivos().Salvar = false;
    c.Arquivos().EmissaoPathNFe = false;
    c.Arquivos().SalvarEvento = false;
    c.Arquivos().setPathSchemas(config("NFe", "pastaSchemas", QString()));
    c.Geral().setFormatoAlerta(QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    // The setting counts from 1, so "1" is the normal form. A value out of range leaves the
    // component's own default in place, and so does an unknown layout version below.
    const int forma = inteiroOu(config("InfoGeral", "tpEmissao", QStringLiteral("1")), 1) - 1;
    if (forma >= teNormal && forma <= teOffLine)
        c.Geral().FormaEmissao = TfisTipoEmissao(forma);
    c.Geral().setModeloDF(moNFe);
    // 0 selects layout 3.10 and 1 selects 4.00; blank or non-numeric text counts as 1.
    const int versao = inteiroOu(config("NFe", "VersaoNFe", 1), 1);
    if (versao == 0)
        c.Geral().VersaoDF = ve310;
    else if (versao == 1)
        c.Geral().VersaoDF = ve400;
    c.Geral().Salvar = false;
    c.Geral().ExibirErroSchema = true;
    c.Geral().RetirarAcentos = true;
    c.WebServices().setUF(DadosEmpresa.UF);
    // The company record holds 1 or 2 and the enum is one less; anything else leaves the
    // component's environment as it was.
    if (DadosEmpresa.Ambiente >= 1 && DadosEmpresa.Ambiente <= 2)
        c.WebServices().Ambiente = TfisTipoAmbiente(DadosEmpresa.Ambiente - 1);
    c.WebServices().Visualizar = false;
    c.WebServices().Salvar = false;
}

// Empty until a note has been built, and empty again after a failed Salvar, which clears the list.
QString TRaizXML::ChaveNfe() const
{
    TNotasFiscais &notas = fFxNFe->NotasFiscais();
    return notas.Count() == 0 ? QString() : notas[0].NumID();
}

QString TRaizXML::PastaTemporaria()
{
    // The effective user id is part of the name, so two users of one machine do not share a
    // folder.
    const QString pasta = QDir::tempPath() + QStringLiteral("/mavopdv-") + QString::number(geteuid());
    const QByteArray caminho = QFile::encodeName(pasta);
    // An existing folder is no error here: the owner and the type are looked at next, whoever made
    // it.
    if (::mkdir(caminho.constData(), 0700) != 0 && errno != EEXIST)
        throw EMavoError(QStringLiteral("Não foi possível criar a pasta temporária ") + pasta);
    // Filled by lstat, which describes a link itself and not its target, so a link fails the
    // directory test.
    struct stat st {};
    // Someone else's folder, or a link planted in its place, is refused rather than written into.
    if (::lstat(caminho.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        throw EMavoError(QStringLiteral("A pasta temporária ") + pasta + QStringLiteral(" não pertence a este usuário"));
    // An older folder of this user may be open to others; it is narrowed to the owner before any
    // note is written.
    if ((st.st_mode & 077) != 0 && ::chmod(caminho.constData(), 0700) != 0)
        throw EMavoError(QStringLiteral("Não foi possível proteger a pasta temporária ") + pasta);
    return pasta;
}

// Returns true or raises. On failure the list and the file name are emptied first, so a half-built
// note cannot be read through ChaveNfe or Validar. The error goes out as EMavoError, with this
// method's name given to the wrapper.
bool TRaizXML::Salvar()
{
    try {
        montar();
        return true;
    } catch (...) {
        fFxNFe->NotasFiscais().Clear();
        fFileName.clear();
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TRaizXML.Salvar"), ErrorReport::textOf(std::current_exception())));
    }
}

void TRaizXML::montar()
{
    // Emptied at the start so that a run that fails early does not leave the name of the previous
    // file.
    fFileName.clear();
    if (Movimentacao <= 0)
        throw EMavoError(QStringLiteral("Informe a ID da movimentação."));

    std::vector<TLinhaItem> movs = linhas(FConector, kSqlMovimentacao, {Movimentacao});
    if (movs.empty())
        throw EMavoError(QStringLiteral("Movimentação ") + QString::number(Movimentacao) + QStringLiteral(" não encontrada."));
    const TLinhaItem &mov = movs.front();
    const bool nfce = numero(mov, "modelo", QStringLiteral("Modelo")) == 1;
    const std::vector<TLinhaItem> itens = linhas(FConector, kSqlItens, {Movimentacao});
    // An outgoing movement is paid through accounts of type "C" and an incoming one through type
    // "D".
    const QString tipoConta = texto(mov, "modoMov") == QLatin1String("S") ? QStringLiteral("C") : QStringLiteral("D");
    const std::vector<TLinhaItem> contas = linhas(FConector, sqlContas(nfce), {Movimentacao, tipoConta});
    const std::vector<TLinhaItem> refs = linhas(FConector, kSqlReferenciadas, {Movimentacao});

    // A buyer's name is required on an NF-e only. These checks run before the note is added, so
    // the user gets a plain message instead of a rejected XML.
    if (!nfce && mov.value(QStringLiteral("nomePessoa")).isNull())
        throw EMavoError(QStringLiteral("Informe o destinatário/Remetente."));
    if (mov.value(QStringLiteral("idAidf")).isNull())
        throw EMavoError(QStringLiteral("Informe o AIDF."));
    if (DadosEmpresa.CodCidade.trimmed().isEmpty())
        throw EMavoError(QStringLiteral("Informe a cidade do emitente."));

    TNotasFiscais &notas = fFxNFe->NotasFiscais();
    // The list holds one note at a time, which is what lets ChaveNfe read index 0.
    notas.Clear();
    // A component set up for the other model takes this one's settings with it, as the emitter's
    // configuration would give them; one already on this model keeps its own.
    TGeralConfNFe &geral = fFxNFe->Configuracoes().Geral();
    const TfisModeloDF modelo = nfce ? moNFCe : moNFe;
    if (geral.ModeloDF() != modelo)
        geral.AplicarModelo(modelo, DadosEmpresa.UF,
                            inteiroOu(ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("VersaoNFe"), 1, FConector)), 1));
    NotaFiscal &nota = notas.Add();
    // Takes references to mov and to the component's settings, so movs must not change until the
    // last step is done.
    TMontagem montagem(nota.NFe(), mov, Produto, FConector, fFxNFe->Configuracoes().WebServices().TimeZoneConf);
    // The order matters: itens reads the marks set by identificacao and destinatario, totais adds
    // up the items, and pagamentos compares the accounts with those totals.
    montagem.identificacao(contas.empty());
    montagem.referenciadas(refs);
    montagem.emitente();
    montagem.destinatario();
    montagem.itens(itens);
    montagem.totais();
    montagem.transporte();
    montagem.exportacao();
    montagem.pagamentos(contas);
    montagem.fechamento();

    // Must come before the name is formed, because writing the XML settles the key that NumID
    // returns.
    nota.GerarXML();
    const QString nome = nota.NumID() + QStringLiteral("-nfe.xml");
    const QString pasta = PastaTemporaria();
    // Writes the XML just generated, unsigned at this point. The folder is given explicitly, so
    // the configured notes' folder is not used.
    nota.GravarXML(nome, pasta);
    fFileName = pasta + QLatin1Char('/') + nome;
}

// Runs the local rejection rules on the note Salvar left in the component and does not contact the
// authority. On failure the same text goes into both fields, one line break after each failing
// note's messages.
TReturnString TRaizXML::Validar()
{
    TReturnString r;
    TNotasFiscais &notas = fFxNFe->NotasFiscais();
    QString erros;
    if (notas.ValidarRegrasdeNegocios(erros)) {
        r.HasError = false;
    } else {
        r.Value = erros;
        r.Mensage = erros;
    }
    return r;
}
