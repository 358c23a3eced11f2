#include "fiscal_print/FxSATExtratoESCPOS.h"

#include "core/ClassErrors.h"
#include "fiscal_print/ExtratoTextos.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_xml/Conversao.h"
#include "printers/BlocoDeLinhas.h"
#include "printers/FxPosPrinter.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QVarLengthArray>

namespace fimp {

using namespace extrato;

namespace {

const QString kQuebra = QStringLiteral("\r\n");

int linhasDe(const QString &texto)
{
    int n = 1;
    for (qsizetype k = 1; k < texto.size(); ++k)
        if (texto[k] == QLatin1Char('\n') && texto[k - 1] == QLatin1Char('\r'))
            ++n;
    return n;
}

QString tagsQRCode(const QString &conteudo)
{
    return QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>") + conteudo + QStringLiteral("</qrcode>");
}

const Currency kZero;
constexpr qint64 kLimiteQtd = 1000000000000000;   // raw units of 10^-4

// The emission's date and time as the document gives them: a UTC stamp is never moved by the
// machine's zone (nor looks it up).
QDateTime emissao(const QDate &d, const QTime &t) { return QDateTime(d, t, Qt::UTC); }

// What digitosInteiro writes for the other numbers, kept out of the item loop.
[[gnu::noinline]] int digitosLongos(char *d, qint64 v, int largura)
{
    if (v < 0) {
        // as the digits of a sign and a number: zeros, if any, go before the sign
        char t[24];
        const int n = int(std::to_chars(t, t + sizeof t, v).ptr - t);
        const int zeros = std::max(0, std::min(largura, 24) - n);
        std::fill_n(d, zeros, '0');
        std::copy(t, t + n, d + zeros);
        return zeros + n;
    }
    std::uint64_t u = std::uint64_t(v);
    int n = 1;
    for (std::uint64_t t = u / 10; t > 0; t /= 10)
        ++n;
    n = std::max(n, std::min(largura, 20));
    for (int k = n - 1; k >= 0; --k, u /= 10)
        d[k] = char('0' + u % 10);
    return n;
}

// The number's digits into `d` (room for 24), zeros added on the left up to `largura`; answers
// how many. An item's number and quantity, nearly always short, are written in place.
inline int digitosInteiro(char *d, qint64 v, int largura)
{
    if (largura == 3 && v >= 0 && v < 1000) {
        const unsigned u = unsigned(v);
        d[0] = char('0' + u / 100);
        d[1] = char('0' + u / 10 % 10);
        d[2] = char('0' + u % 10);
        return 3;
    }
    if (largura <= 1 && v >= 0 && v < 10) {
        d[0] = char('0' + v);
        return 1;
    }
    return digitosLongos(d, v, largura);
}

QChar *escreverInteiro(QChar *o, qint64 v, int largura)
{
    char d[24];
    const int n = digitosInteiro(d, v, largura);
    return std::copy(d, d + n, o);
}

} // namespace

TFxSATExtratoESCPOS::TFxSATExtratoESCPOS() : fimp::TFxSATExtratoClass(static_cast<::TFxSATExtratoClass &>(*this)) {}

int TFxSATExtratoESCPOS::N() const { return PosPrinter->ColunasFonteNormal(); }
int TFxSATExtratoESCPOS::C() const { return PosPrinter->ColunasFonteCondensada(); }
int TFxSATExtratoESCPOS::E() const { return PosPrinter->ColunasFonteExpandida(); }

void TFxSATExtratoESCPOS::adicionar(const QString &linha) { PosPrinter->BufferAdd(linha); }
void TFxSATExtratoESCPOS::adicionar(QString &&linha) { PosPrinter->BufferAdd(std::move(linha)); }

void TFxSATExtratoESCPOS::ImprimirExtrato(fiscfe::TCFe *cfe)
{
    TomarExtrato(cfe);
    PrepararImpressora();
    MontarCabecalho(false);
    MontarItens();
    MontarTotais(false);
    MontarPagamentos();
    MontarObsFisco();
    MontarEntrega();
    MontarObsContribuinte();
    MontarRodape(false);
    MontarFechamento();
    EnviarParaImpressora();
}

void TFxSATExtratoESCPOS::ImprimirExtratoCancelamento(fiscfe::TCFe *cfe, fiscfecanc::TCFeCanc *cfeCanc)
{
    TomarCancelamento(cfe, cfeCanc);
    PrepararImpressora();
    MontarCabecalho(true);
    MontarTotais(true);
    MontarRodape(true);
    MontarCancelamento();
    MontarFechamento();
    EnviarParaImpressora();
}

void TFxSATExtratoESCPOS::PrepararImpressora()
{
    if (!PosPrinter)
        throw EMavoError(QStringLiteral("Componente PosPrinter não associado"));
    PosPrinter->Ativar();
}

bool TFxSATExtratoESCPOS::PodeQRCodeLateral() const
{
    return ImprimeQRCode && ImprimeQRCodeLateral && !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<mp>"));
}

bool TFxSATExtratoESCPOS::PodeLogoLateral() const
{
    return !PosPrinter->ConfigLogo().IgnorarLogo && ImprimeLogoLateral && !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<mp>"));
}

QString TFxSATExtratoESCPOS::TextoEnderecoEmitente() const
{
    const fiscfe::TCFe &c = *CFe();
    const fiscfe::TenderEmit &e = c.Emit.EnderEmit;
    return e.xLgr.trimmed() + NumeroComplementoBairro(e.nro, e.xCpl, e.xBairro) + e.xMun.trimmed() + QLatin1Char('-') + CodigoUFToStr(c.ide.cUF) + QLatin1Char(' ') + FormatarCEP(QString::number(e.CEP));
}

void TFxSATExtratoESCPOS::MontarCabecalho(bool cancelamento)
{
    const fiscfe::TCFe &c = *CFe();
    const fiscfe::TEmit &emitente = c.Emit;
    if (PodeLogoLateral()) {
        QString t;
        if (!emitente.xFant.trimmed().isEmpty())
            t = emitente.xFant + kQuebra;
        t += emitente.xNome + kQuebra + TextoEnderecoEmitente();
        t = QuebrarLinhas(t, C() / 2 - 2);
        t = TFxDFeReport::DestacarTexto(t, emitente.xFant.trimmed().isEmpty() ? emitente.xNome : emitente.xFant, QStringLiteral("<n>"));
        const int altura = std::max(PosPrinter->CalcularAlturaTexto(linhasDe(t)), 230);
        adicionar(QStringLiteral("</zera><mp>") + PosPrinter->ConfigurarRegiaoModoPagina(0, 0, altura, 290) + QStringLiteral("</logo>"));
        adicionar(PosPrinter->ConfigurarRegiaoModoPagina(290, 0, altura, 325) + QStringLiteral("</ae><c>") + t + QStringLiteral("</mp>"));
    } else {
        adicionar(QStringLiteral("</zera></ce></logo>"));
        adicionar(QStringLiteral("<n>") + emitente.xFant + QStringLiteral("</n>"));
        adicionar(QStringLiteral("<c>") + emitente.xNome);
        adicionar(QuebrarLinhas(TextoEnderecoEmitente(), C()));
    }
    QString doc = QStringLiteral("</ce><c>CNPJ:") + FormatarCNPJ(emitente.CNPJ) + QStringLiteral(" IE:") + emitente.IE.trimmed();
    if (!emitente.IM.trimmed().isEmpty() && emitente.IM.trimmed() != QLatin1String("0"))
        doc += QStringLiteral(" IM:") + emitente.IM.trimmed();
    adicionar(doc);

    const bool homologacao = c.ide.tpAmb == taHomologacao;
    const int numero = cancelamento ? CFeCanc()->ide.nCFe : c.ide.nCFe;
    const QString n = homologacao ? QStringLiteral("000000") : QString::number(numero).rightJustified(6, QLatin1Char('0'));
    adicionar(QStringLiteral("</ce><c><n>EXTRATO No. <e>") + n + QStringLiteral("</e>") + QStringLiteral(" do CUPOM FISCAL ELETRÔNICO - SAT</n>"));
    if (cancelamento) {
        adicionar(QStringLiteral("</ce></fn><n>CANCELAMENTO</n>"));
        adicionar(QStringLiteral("<c><n>DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO</n>"));
    }
    if (homologacao) {
        adicionar(QStringLiteral("</ce></fn>"));
        adicionar(QStringLiteral(" = T E S T E ="));
        adicionar(QStringLiteral(" "));
        for (int i = 0; i < 3; ++i)
            adicionar(QString(N(), QLatin1Char('>')));
        adicionar(QStringLiteral(" "));
    }
    if (PodeQRCodeLateral())
        return;   // the consumer goes beside the QR code
    bool consumidor = false;
    const QString cpf = c.Dest.CNPJCPF.trimmed();
    if (ImprimeCPFNaoInformado || !cpf.isEmpty()) {
        adicionar(QStringLiteral("</ae><c></linha_simples>"));
        adicionar(QStringLiteral("CPF/CNPJ do Consumidor: ") + (cpf.isEmpty() ? QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO") : FormatarCNPJouCPF(cpf)));
        consumidor = true;
    }
    if (!c.Dest.xNome.trimmed().isEmpty()) {
        adicionar(QStringLiteral("Razão Social/Nome: ") + c.Dest.xNome);
        consumidor = true;
    }
    if (consumidor && !cancelamento)
        adicionar(QStringLiteral("</linha_simples>"));
}

void TFxSATExtratoESCPOS::MontarItens()
{
    // A receipt holds hundreds of item lines: each is written once, the numbers in place, into
    // blocks shared by the lines; the patterns are read once per extract.
    static const QString kMascaraCombustivel = QStringLiteral(",0.000"), kPrefixo = QStringLiteral("</ae><c>");
    const fiscfe::TCFe &c = *CFe();
    const int colunas = C();
    adicionar(kPrefixo + Justificar(QStringLiteral("#|COD|DESC|QTD|UN|VL UN R$|(VL TR R$)*|VL ITEM R$"), colunas));
    adicionar(QStringLiteral("</linha_simples>"));
    const TPadraoFloat padraoQtd(CasasDecimais.MaskqCom), padraoVUn(CasasDecimais.MaskvUnCom), padraoCombustivel(kMascaraCombustivel);
    const qsizetype maximoNumeros = padraoQtd.maximo() + std::max(padraoVUn.maximo(), padraoCombustivel.maximo()) + 3 * kDinheiroMaximo + 32;
    QVarLengthArray<QChar, 1024> rascunho;
    QVarLengthArray<QChar, 512> segunda;
    TBlocoDeLinhas linhas;
    auto linhaJustificada = [&](QStringView texto) { adicionar(LinhaJustificada(linhas, kPrefixo, texto, colunas)); };
    for (int i = 0; i < c.Det.Count(); ++i) {
        const fiscfe::TDetCollectionItem &det = c.Det.Items(i);
        const fiscfe::TProd &p = det.Prod;
        const QStringView ean = Aparado(p.cEAN);
        const QStringView cod = ImprimeCodigoEan && !ean.isEmpty() ? ean : Aparado(p.cProd);
        const QStringView desc = Aparado(p.xProd);
        const QStringView un = Aparado(p.uCom);
        const Currency &trib = det.Imposto.vItem12741;
        const TPadraoFloat &padraoUnitario = p.EhCombustivel ? padraoCombustivel : padraoVUn;
        if (rascunho.size() < maximoNumeros + un.size())   // grows for a long unit only
            rascunho.resize(maximoNumeros + un.size());
        auto qtd = [&](QChar *o) {
            // below 10^11 a fraction stays one in the double: the integer test needs no division
            const qint64 raw = p.qCom.raw();
            if (raw > -kLimiteQtd && raw < kLimiteQtd && !(raw > 0 && raw % 10000 != 0))
                return escreverInteiro(o, raw / 10000, 0);
            const double q = p.qCom.toDouble();
            return q - std::trunc(q) > 0 ? padraoQtd.escrever(o, q) : escreverInteiro(o, qint64(std::trunc(q)), 0);
        };
        auto tributos = [&](QChar *o) {
            if (!(trib > kZero)) {
                *o++ = QLatin1Char(' ');
                return o;
            }
            o = EscreverTexto(o, QLatin1String(" ("));
            o = EscreverDinheiro(o, trib);
            return EscreverTexto(o, QLatin1String(") "));
        };
        if (ImprimeEmUmaLinha) {
            // number, code, the description in the columns left over, then the values
            QChar *const sufixo = rascunho.data();
            QChar *o = qtd(sufixo);
            *o++ = QLatin1Char(' ');
            o = EscreverTexto(o, un);
            o = EscreverTexto(o, QLatin1String(" X "));
            o = padraoUnitario.escrever(o, p.vUnCom);
            o = tributos(o);
            o = EscreverDinheiro(o, p.vProd);
            const QStringView valores(sufixo, o);
            char numero[24];
            const int nNumero = digitosInteiro(numero, det.nItem, 3);
            const int w = colunas - int(nNumero + 1 + cod.size() + 1 + 1 + valores.size());
            const int larguraDesc = std::max(w, 0);
            QChar *l = EscreverTexto(linhas.abrir(kPrefixo.size() + nNumero + 1 + cod.size() + 1 + larguraDesc + 1 + valores.size()), kPrefixo);
            l = std::copy(numero, numero + nNumero, l);
            *l++ = QLatin1Char(' ');
            l = EscreverTexto(l, cod);
            *l++ = QLatin1Char(' ');
            const QStringView d = desc.left(larguraDesc);
            l = EscreverTexto(l, d);
            l = EscreverBrancos(l, larguraDesc - d.size());
            *l++ = QLatin1Char(' ');
            adicionar(linhas.fechar(EscreverTexto(l, valores)));
        } else {
            char numero[24];
            const int nNumero = digitosInteiro(numero, det.nItem, 3);
            QChar *l = EscreverTexto(linhas.abrir(kPrefixo.size() + nNumero + 1 + cod.size() + 1 + desc.size()), kPrefixo);
            l = std::copy(numero, numero + nNumero, l);
            *l++ = QLatin1Char(' ');
            l = EscreverTexto(l, cod);
            *l++ = QLatin1Char(' ');
            adicionar(linhas.fechar(EscreverTexto(l, desc)));
            // quantity, unit, unit value and taxes
            QChar *const q0 = rascunho.data();
            QChar *const q1 = qtd(q0);
            QChar *const v1 = padraoUnitario.escrever(q1, p.vUnCom);
            QChar *const t1 = tributos(v1);
            const QStringView q(q0, q1), v(q1, v1), t(v1, t1);
            if (segunda.size() < (t1 - q0) + un.size() + 40 + kDinheiroMaximo)
                segunda.resize((t1 - q0) + un.size() + 40 + kDinheiroMaximo);
            QChar *s = EscreverQuantidadeUnidadeValor(segunda.data(), q, un, v, colunas);
            *s++ = QLatin1Char('|');
            s = EscreverTexto(s, t);
            s = EscreverDinheiro(s, p.vProd);
            linhaJustificada(QStringView(segunda.data(), s));
        }
        bool extra = false;
        auto linhaAjuste = [&](QStringView texto) {
            linhaJustificada(texto);
            extra = true;
        };
        auto ajuste = [&](const QString &rotulo, const QString &valor) {
            QVarLengthArray<QChar, 256> texto(rotulo.size() + 1 + valor.size());
            QChar *e = EscreverTexto(texto.data(), rotulo);
            *e++ = QLatin1Char('|');
            EscreverTexto(e, valor);
            linhaAjuste(QStringView(texto.data(), texto.size()));
        };
        if (ImprimeDescAcrescItem && (p.vDesc > kZero || p.vOutro > kZero || p.vRatDesc > kZero || p.vRatAcr > kZero)) {
            TAjusteValor ajustes[4];
            const int n = AjustesDoItem(ajustes, p.vDesc, p.vOutro, p.vRatDesc, p.vRatAcr);
            for (int k = 0; k < n; ++k) {
                QVarLengthArray<QChar, 256> texto(ajustes[k].rotulo->size() + 2 + kDinheiroMaximo);
                QChar *e = EscreverTexto(texto.data(), *ajustes[k].rotulo);
                *e++ = QLatin1Char('|');
                *e++ = ajustes[k].sinal;
                e = EscreverDinheiro(e, *ajustes[k].valor);
                linhaAjuste(QStringView(texto.data(), e));
            }
        }
        const fiscfe::TISSQN &iss = det.Imposto.ISSQN;
        if (iss.vDeducISSQN > kZero) {
            ajuste(QStringLiteral("dedução para ISSQN"), FormatarFloat(QStringLiteral("-,0.00"), iss.vDeducISSQN.toDouble()));
            adicionar(kPrefixo + Justificar(QStringLiteral("base de cálculo ISSQN|") + Dinheiro(iss.vBC), colunas));
        }
        if (extra && i + 1 < c.Det.Count())
            adicionar(QStringLiteral(" "));
    }
}

void TFxSATExtratoESCPOS::MontarTotais(bool cancelamento)
{
    const fiscfe::TTotal &t = CFe()->Total;
    if (cancelamento) {
        adicionar(QStringLiteral("</ae></fn><n>TOTAL R$</n> ") + Dinheiro(t.vCFe));
        return;
    }
    const int colunas = C();
    const Currency d = t.ICMSTot.vOutro - t.ICMSTot.vDesc;
    const Currency &desconto = t.DescAcrEntr.vDescSubtot, &acrescimo = t.DescAcrEntr.vAcresSubtot;
    adicionar(QStringLiteral("</ae><c> "));
    if (!d.isZero() || !desconto.isZero() || !acrescimo.isZero())
        adicionar(Justificar(QStringLiteral("Total Bruto de Itens|") + Dinheiro(t.ICMSTot.vProd), colunas));
    if (!d.isZero())
        adicionar(Justificar(QStringLiteral("Total de descontos/acréscimos sobre item|")
                                 + FormatarFloat(d > kZero ? QStringLiteral("+,0.00") : QStringLiteral("-,0.00"), d.abs().toDouble()),
                             colunas));
    if (desconto > kZero)
        adicionar(Justificar(QStringLiteral("Desconto sobre subtotal|") + FormatarFloat(QStringLiteral("-,0.00"), desconto.toDouble()), colunas));
    if (acrescimo > kZero)
        adicionar(Justificar(QStringLiteral("Acréscimo sobre subtotal|") + FormatarFloat(QStringLiteral("+,0.00"), acrescimo.toDouble()), colunas));
    adicionar(QStringLiteral("</ae></fn><e>") + Justificar(QStringLiteral("TOTAL R$|") + Dinheiro(t.vCFe), E()) + QStringLiteral("</e>"));
}

void TFxSATExtratoESCPOS::MontarPagamentos()
{
    const fiscfe::TMPCollection &pg = CFe()->Pagto;
    adicionar(QStringLiteral("</ae></fn> "));
    for (int i = 0; i < pg.Count(); ++i)
        adicionar(Justificar(NomeDoMeio(pg.Items(i).cMP) + QLatin1Char('|') + Dinheiro(pg.Items(i).vMP), N()));
    if (pg.vTroco > kZero)
        adicionar(Justificar(QStringLiteral("Troco R$|") + Dinheiro(pg.vTroco), N()));
}

void TFxSATExtratoESCPOS::MontarObsFisco()
{
    const fiscfe::TCFe &c = *CFe();
    const bool simples = c.Emit.cRegTrib == RTSimplesNacional;
    if (c.InfAdic.obsFisco.Count() > 0 || simples)
        adicionar(QStringLiteral("</ae><c> "));
    if (simples)
        adicionar(QStringLiteral("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional"));
    for (int i = 0; i < c.obsFisco.Count(); ++i)
        adicionar(c.obsFisco.Items(i).xCampo + QLatin1Char('-') + c.obsFisco.Items(i).xTexto);
}

void TFxSATExtratoESCPOS::MontarEntrega()
{
    const fiscfe::TEntrega &e = CFe()->Entrega;
    if (e.xLgr.trimmed().isEmpty() && e.nro.trimmed().isEmpty() && e.xCpl.trimmed().isEmpty() && e.xBairro.trimmed().isEmpty()
        && e.xMun.trimmed().isEmpty())
        return;
    const QString rotulo = QStringLiteral("ENDEREÇO DE ENTREGA:");
    // unlike the issuer's, a blank between the street and the number's comma
    const QString t = rotulo + QLatin1Char(' ') + e.xLgr.trimmed() + QLatin1Char(' ') + NumeroComplementoBairro(e.nro, e.xCpl, e.xBairro)
                      + e.xMun.trimmed() + QLatin1Char('-') + e.UF;
    adicionar(QStringLiteral("</ae><c> "));
    adicionar(TFxDFeReport::DestacarTexto(QuebrarLinhas(t, C()), rotulo, QStringLiteral("<n>")));
}

void TFxSATExtratoESCPOS::MontarObsContribuinte()
{
    const fiscfe::TCFe &c = *CFe();
    QString cpl = c.InfAdic.infCpl.trimmed();
    const bool olho = ImprimeMsgOlhoNoImposto && c.Total.vCFeLei12741 > kZero;
    if (cpl.isEmpty() && !olho)
        return;
    adicionar(QStringLiteral("</ae></fn> "));
    adicionar(QStringLiteral("OBSERVAÇÕES DO CONTRIBUINTE"));
    if (!cpl.isEmpty())
        adicionar(QStringLiteral("<c>") + QuebrarLinhas(cpl.replace(QLatin1Char(';'), kQuebra), C()));
    if (!PodeQRCodeLateral())
        adicionar(QStringLiteral("<c>*Valor aproximado dos tributos do item"));
    if (olho) {
        adicionar(QStringLiteral("<c>")
                  + Justificar(QStringLiteral("Valor aproximado dos tributos deste cupom R$|<n>") + Dinheiro(c.Total.vCFeLei12741) + QStringLiteral("</n>"),
                               C()));
        adicionar(QStringLiteral("(conforme Lei Fed. 12.741/2012)"));
    }
}

void TFxSATExtratoESCPOS::codigosDeBarras(const QString &chave, bool umaSo)
{
    const QString tag = PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>")) ? QStringLiteral("code128")
                                                                                             : QStringLiteral("code128c");
    auto codigo = [&](const QString &d) { adicionar(QLatin1Char('<') + tag + QLatin1Char('>') + d + QStringLiteral("</") + tag + QLatin1Char('>')); };
    if (umaSo) {
        codigo(chave);
    } else {
        codigo(chave.left(22));
        codigo(chave.right(22));
    }
}

void TFxSATExtratoESCPOS::MontarRodape(bool cancelamento)
{
    const fiscfe::TCFe &c = *CFe();
    const bool lateral = PodeQRCodeLateral();
    const QString serie = SerieSAT(c.ide.nserieSAT), quando = DataHora(c.ide.dEmi(), c.ide.hEmi());
    if (lateral) {
        adicionar(QStringLiteral(" "));
    } else {
        if (!cancelamento)
            adicionar(QStringLiteral("</fn></linha_simples>"));
        adicionar(QStringLiteral("</ce></fn>SAT No. <n>") + serie + QStringLiteral("</n>"));
        adicionar(quando);
    }
    const QString &id = c.infCFe.ID;
    QString chave = ChaveFormatada(id);
    if (chave.size() > C())
        chave = id;
    if (chave.size() > C()) {
        adicionar(id.left(22));
        adicionar(id.right(22));
    } else {
        adicionar(QStringLiteral("</ce><c>") + chave);
    }
    const bool code128c = !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>"));
    codigosDeBarras(id, ImprimeChaveEmUmaLinha == rSim || (ImprimeChaveEmUmaLinha == rAuto && code128c && id.size() <= N() - 2));
    if (!ImprimeQRCode)
        return;
    const QString cpf = c.Dest.CNPJCPF.trimmed();
    const QString qr = CalcularConteudoQRCode(id, cpf, c.Total.vCFe.toDouble(), c.ide.assinaturaQRCODE, emissao(c.ide.dEmi(), c.ide.hEmi()));
    if (!lateral) {
        adicionar(tagsQRCode(qr));
        if (!cancelamento && !MsgAppQRCode.isEmpty())
            adicionar(QStringLiteral("</ce><c>") + QuebrarLinhas(MsgAppQRCode, C()));
        return;
    }
    QString nome = c.Dest.xNome.trimmed();
    if (nome.isEmpty() && ImprimeCPFNaoInformado && cpf.isEmpty())
        nome = QStringLiteral("NÃO IDENTIFICADO");
    // the side text in one string: its parts are short but many
    QString t;
    t.reserve(nome.size() + MsgAppQRCode.size() + 160);
    if (!cpf.isEmpty() || !nome.isEmpty()) {
        t += QLatin1String("Consumidor: ");
        t += FormatarCNPJouCPF(cpf);
        if (!cpf.isEmpty() && !nome.isEmpty())
            t += QLatin1String(" - ");
        t += nome;
        t += kQuebra;
    }
    t += QStringLiteral("No.Série do SAT:");
    t += serie;
    t += kQuebra;
    t += quando;
    t += kQuebra;
    if (!MsgAppQRCode.isEmpty()) {
        t += kQuebra;
        t += MsgAppQRCode;
        t += kQuebra;
    }
    if (!cancelamento) {
        t += kQuebra;
        t += QLatin1String("*Valor aproximado dos tributos do item");
    }
    t = QuebrarLinhas(t, C() / 2 - 2);
    t = TFxDFeReport::DestacarTexto(t, QStringLiteral("Consumidor:"), QStringLiteral("<n>"));
    t = TFxDFeReport::DestacarTexto(t, QStringLiteral("No.Série do SAT:"), QStringLiteral("<n>"));
    const int h = TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(qr);
    const int altura = std::max(h, PosPrinter->CalcularAlturaTexto(linhasDe(t)));
    const int esquerda = std::max(0, 290 - h / 2) / 2;
    adicionar(QStringLiteral("<mp>") + PosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, altura, 290 - esquerda) + tagsQRCode(qr));
    adicionar(PosPrinter->ConfigurarRegiaoModoPagina(290, 0, altura, 325) + QStringLiteral("</ce><c>") + t + kQuebra + QStringLiteral("</mp>"));
}

void TFxSATExtratoESCPOS::MontarCancelamento()
{
    const fiscfecanc::TCFeCanc &k = *CFeCanc();
    const bool lateral = PodeQRCodeLateral();
    const QString serie = SerieSAT(k.ide.nserieSAT), quando = DataHora(k.ide.dEmi(), k.ide.hEmi());
    adicionar(QStringLiteral("</fn></linha_simples>"));
    adicionar(QStringLiteral("</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO</n>"));
    if (!lateral) {
        adicionar(QStringLiteral("SAT No. <n>") + serie + QStringLiteral("</n>"));
        adicionar(quando);
    }
    const QString &id = k.infCFe.ID;
    const QString formatada = ChaveFormatada(id);
    adicionar(QStringLiteral("<c>") + (formatada.size() > C() ? id : formatada));
    const bool code128c = !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>"));
    codigosDeBarras(id, ImprimeChaveEmUmaLinha == rSim || (ImprimeChaveEmUmaLinha == rAuto && code128c));
    if (!ImprimeQRCode)
        return;
    const QString qr = CalcularConteudoQRCode(id, k.Dest.CNPJCPF.trimmed(), k.Total.vCFe.toDouble(), k.ide.assinaturaQRCODE,
                                              emissao(k.ide.dEmi(), k.ide.hEmi()));
    if (!lateral) {
        adicionar(tagsQRCode(qr));
        if (!MsgAppQRCode.isEmpty())
            adicionar(QStringLiteral("</ce><c>") + QuebrarLinhas(MsgAppQRCode, C()));
        return;
    }
    QString t = QuebrarLinhas(QStringLiteral("No.Série do SAT:") + serie + kQuebra + quando, C() / 2);
    t = TFxDFeReport::DestacarTexto(t, QStringLiteral("No.Série do SAT:"), QStringLiteral("<n>"));
    const int h = TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(qr);
    const int esquerda = std::max(0, 290 - h / 2) / 2;
    adicionar(QStringLiteral("<mp>") + PosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, h, 290 - esquerda) + tagsQRCode(qr));
    adicionar(PosPrinter->ConfigurarRegiaoModoPagina(290, 0, h, 325) + QStringLiteral("</ce><c>") + t + QStringLiteral("</mp>"));
}

void TFxSATExtratoESCPOS::MontarFechamento()
{
    if (!Sistema.isEmpty() || !Site.isEmpty()) {
        adicionar(QStringLiteral("</linha_simples>"));
        QString t = Sistema.trimmed();
        if (!t.isEmpty() && !Site.isEmpty())
            t += QStringLiteral(" - ");
        t += Site;
        adicionar(QStringLiteral("</ce><c>") + QuebrarLinhas(t, C()));
    }
    adicionar(PosPrinter->CortaPapel ? QStringLiteral("</corte>") : QStringLiteral("</pular_linhas>"));
}

void TFxSATExtratoESCPOS::EnviarParaImpressora() { PosPrinter->Imprimir(QString(), false, true, true, NumCopias()); }

} // namespace fimp
