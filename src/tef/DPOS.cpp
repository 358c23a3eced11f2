/*
 * Makes card sales through the DPOS library and handles what follows: confirming, undoing,
 * cancelling, reprinting and reading receipts. Operations load the library for their own duration
 * and release it at the end. A sale fills the list of made transactions and, from the library's
 * log, the fields that GetDadosNFCe later hands to the fiscal document. Receipts are files found
 * by control number, and TipoImpressao, set by the last operation that succeeded, decides which
 * one GetImpressao reads. A confirmation that cannot reach the library is kept in a file of its
 * own, and desfazer sends it before it undoes anything.
 */
#include "tef/DPOS.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ErrorReport.h"
#include "core/Windows1252.h"
#include "tef/DPOSBiblioteca.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// The reprinted receipt in the receipts folder: ReimpressaoCupom deletes it before asking for a
// new one, and GetImpressao reads it.
const QString kUltimo = QStringLiteral("ULTIMO.PRN");

// A zero-terminated single-byte field of the library: the text cut to its width.
class TCampo {
public:
    // The cut counts bytes after the conversion, not characters of the QString.
    TCampo(const QString &texto, int largura) : m_b(TextoParaCP1252(texto).left(largura))
    {
        // The added bytes are zeros, not blanks: "AV" in a field of 2 takes 3 bytes. Fields that
        // need blanks or leading zeros must be padded by the formatter before they get here.
        m_b.resize(largura + 1, '\0');
    }
    // An empty field for the library to write in; a width of 6 gives 7 zero bytes.
    explicit TCampo(int largura) : m_b(largura + 1, '\0') {}
    char *p() { return m_b.data(); }
    // Stops at the first zero, or at the end of the array if the library wrote over the closing
    // one.
    QString texto() const { return CP1252ParaTexto(QByteArray(m_b.constData(), qstrnlen(m_b.constData(), size_t(m_b.size())))); }

private:
    QByteArray m_b;
};

// Only NaoEfetuada raises. Other codes stay in nRetorno: methods that return nRetorno == 0 report
// them as false, while credit and voucher sales, ReimpressaoCupom and operacaoDeControle go on as
// if made.
void VerificaRetorno(int codigo)
{
    if (codigo == TDPOSBiblioteca::NaoEfetuada) throw EMavoError(QStringLiteral("Transação não efetuada."));
}

QString codigoOperacao(TTipoOperacao op)
{
    switch (op) {
    case TTipoOperacao::toAV: return QStringLiteral("AV");
    case TTipoOperacao::toFA: return QStringLiteral("FA");
    case TTipoOperacao::toFL: return QStringLiteral("FL");
    // The code sent differs from the enum's letters.
    case TTipoOperacao::toPA: return QStringLiteral("PC");
    case TTipoOperacao::toPD: return QStringLiteral("PD");
    }
    // For a value outside the enum; TCampo turns it into a field of zero bytes.
    return {};
}

// Characters `de` to `ate` (from 1) of the log, empty beyond its end.
QString trecho(const QString &log, int de, int ate) { return log.mid(de - 1, ate - de + 1); }

// Blanks around the digits are accepted, so " 45 " gives 45. Empty or non-numeric text gives 0,
// which callers cannot tell from a real zero.
int inteiro(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString envolver(const char *operacao) { return QStringLiteral("TDPOS.") + QLatin1String(operacao); }

// Runs f and turns whatever it throws, the refusal of VerificaRetorno included, into an EMavoError
// that carries the operation's name, such as "TDPOS.Confirmacao". The original exception type is
// lost to the caller.
template <typename F> auto embrulhado(const char *operacao, F f)
{
    try {
        return f();
    } catch (...) {
        throw EMavoError(ErrorChain::wrap(envolver(operacao), ErrorReport::textOf(std::current_exception())));
    }
}

// The formatters cut silently; an amount or receipt number that does not fit is refused first.
void verificarLarguras(const TTransacao &t)
{
    // Raw values count ten-thousandths, hence the factor of 100 on the cents: 1,00 is 100 cents
    // and 10000 raw.
    static const Currency maximo = Currency::fromRaw(int64_t(999999999999LL) * 100);   // 12 digits of cents
    if (t.Valor.roundedHalfEven(2) > maximo || t.ValorTaxaServicos.roundedHalfEven(2) > maximo)
        throw EMavoError(QStringLiteral("Valor acima do limite da transação TEF (9.999.999.999,99)."));
    if (t.COO < 0 || t.COO > 999999)
        throw EMavoError(QStringLiteral("Número do cupom acima de 6 dígitos: %1.").arg(t.COO));
}
}

TDPOS::TDPOS() = default;
TDPOS::~TDPOS() = default;

// The result of Carregar is not looked at, so f also runs when the library did not load. An f that
// must act differently then asks lib.Carregada(), as Confirmacao and desfazer do.
template <typename F> auto TDPOS::comBiblioteca(F f)
{
    TDPOSBiblioteca lib;   // released at the end, also after an error
    lib.Carregar(TConfigIni::GetInstance().TEF().BibliotecaDPOS());
    return f(lib);
}

const QStringList &TDPOS::TabelaRedesAut()
{
    // Built once, at the first call. GetDadosTransacao relies on the form of the entries, four
    // digits, '=' and the name: it searches by the first five characters and takes the name from
    // the sixth. Some numbers have no entry, such as 0094 and 0124.
    static const QStringList t = QString::fromUtf8(
        "0001=Cielo|0002=D-TEF 5|0003=Nexxera|0004=CooperCard|0005=Vida Link|0006=Oboé|0007=Redecard|0008=PrevSaúde|"
        "0009=Dacasa|0010=Comunix|0011=EDM|0012=Paggo|0013=IBI Gen|0014=Credi-Shop|0015=Sicredi|0016=Credmais|0017=Amex|"
        "0018=Tecban|0019=Validata|0020=Ultragaz|0021=Fan Card|0022=GetNet|0023=Banrisul|0024=One Card|0025=IBI|"
        "0026=GetNet LAC|0027=Banescard|0028=Neus|0029=Central Card|0030=Orbitall|0031=Aura|0032=Hipercard|0033=UseCred|"
        "0034=ComproCard|0035=Itaú|0036=Bradesco|0037=Serasa|0038=Special Card|0039=ACSP|0040=Teledata|0041=Tivit|"
        "0042=CDL Rio|0043=Bozano|0044=Fininvest|0045=Qualycard|0046=Direção|0047=Multicheque|0048=Poupcard|0049=Sorocred|"
        "0050=Chq Cardápio|0051=Vale Refeição|0052=SPC Brasil|0053=SPC Poa|0054=Losango|0055=Zogbi|0056=SPC Londrina|"
        "0057=ACC Card|0058=PortalCard|0059=Corres Bancário|0060=Resomaq|0061=Softway|0062=Intellisys|0063=Banpará|"
        "0064=Evangélico|0065=Vale Card|0066=Worker Card|0067=Banese|0068=PamCard|0069=Telenet|0070=Private Direção|"
        "0071=Senffnet|0072=ChequePre|0073=PBM ePharma|0074=PBM GetNet|0075=PBM SevenPDV|0076=PBM Funcional|0077=Sysdata|"
        "0078=ACPR|0079=Policard|0080=Expansiva|0081=Credsystem|0082=SmartShop|0083=TelecomNet|0084=CrediAliment|"
        "0085=CheckExpress|0086=WAPPA|0087=Simers|0088=Aut Dir Crachá|0089=UpSight|0090=Tendência|0091=Autorizador POS|"
        "0092=Accor|0093=Cartesys 94|0096=DMCard|0097=3ia|0098=FirstData|0099=SMC|0100=Febraban|0101=Siga Cred|"
        "0102=Guedes Card|0103=BR Premmia|0104=Trel|0105=epay|0106=ICI|0107=Netpoints|0108=Algorix|0109=Borba Card|"
        "0110=Givex|0111=Elavon|0112=OrgCard|0113=CSU|0114=ECX Card|0115=Brasil Card|0116=Nalin|0117=Libercard|"
        "0118=Smart.Net|0119=Mettacard|0120=Rodobens|0121=Global Payments|0122=Sollus|0123=Now Prepay|0126=Nutricash|"
        "0127=Stone|0128=Ecopag|0129=Cabal|0130=Tribanco|0131=Biz|0136=Sipag")
                                    .split(QLatin1Char('|'));
    return t;
}

int TDPOS::BandeiraNFCe(int codigo)
{
    // Maps the library's card brand number to the one the fiscal document uses; 5 becomes 7, for
    // instance. Numbers outside the list give 99, and so does the 0 that inteiro returns for an
    // unreadable brand.
    switch (codigo) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 5: return 7;
    case 6: return 5;
    case 9: return 8;
    case 12: return 4;
    case 15: return 9;
    case 23: return 6;
    default: return 99;
    }
}

// Control "000123" at PDV 7 gives the file "000123.007" in the receipts folder. The control number
// is used as it comes, so its leading zeros must already be there.
QString TDPOS::arquivoComprovante(const QString &controle) const
{
    const TTEF &cfg = TConfigIni::GetInstance().TEF();
    return cfg.CaminhoCupom() + QLatin1Char('/') + controle + QLatin1Char('.') +
           QString::number(cfg.PDV()).rightJustified(3, QLatin1Char('0'));
}

QString TDPOS::lerComprovante(const QString &arquivo) const
{
    QFile f(arquivo);
    // A file that cannot be opened gives the same empty text as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return CP1252ParaTexto(f.readAll());
}

QStringList TDPOS::linhasComprovante(const QString &arquivo) const
{
    const QString texto = lerComprovante(arquivo);
    if (texto.isEmpty()) return {};
    // The pair comes first in the pattern, so a Windows line break counts once and leaves no '\r'
    // at the end of a line.
    QStringList linhas = texto.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    // "A\r\nB\r\n" splits into "A", "B" and an empty text, which goes. Only one is removed: blank
    // lines before it belong to the receipt.
    if (linhas.last().isEmpty()) linhas.removeLast();   // the line break closing the last line
    return linhas;
}

QString TDPOS::GetComprovante()
{
    // Any failure gives an empty text. FNumeroControle is that of the latest sale or cancellation,
    // and after a debit in instalments that of the last instalment.
    try {
        return lerComprovante(arquivoComprovante(FNumeroControle));
    } catch (...) {
        return {};
    }
}

bool TDPOS::InicializaDia()
{
    return embrulhado("InicializaDia", [&] {
        return comBiblioteca([](TDPOSBiblioteca &lib) {
            // Without the library the step is skipped and the result is still true; only an
            // exception reports a failure.
            if (lib.Carregada()) lib.InicializaDPOS();
            return true;
        });
    });
}

bool TDPOS::FinalizaDia()
{
    return embrulhado("FinalizaDia", [&] {
        return comBiblioteca([](TDPOSBiblioteca &lib) {
            if (lib.Carregada()) lib.FinalizaDPOS();
            return true;
        });
    });
}

QString TDPOS::ArquivoConfirmacoesDevidas() { return AppPaths::file(QStringLiteral("ConfirmacoesDevidasDPOS.ini")); }

void TDPOS::LerConfirmacoesDevidas(TListaTransacoesEfetuadas &lista)
{
    // Set before reading, and it stays in the list: the GravarArquivo and ApagaArquivo that
    // callers make later act on this same file.
    lista.ArquivoDeDados = ArquivoConfirmacoesDevidas();
    lista.LerArquivo();
}

int TDPOS::desfazer(TDPOSBiblioteca &lib)
{
    // A confirmation owed goes before the undo that would take it; any answer of the library
    // settles it (11: no longer open, confirmed before).
    if (lib.Carregada()) {
        TListaTransacoesEfetuadas devidas;
        LerConfirmacoesDevidas(devidas);
        for (int i = 0; i < devidas.Count(); ++i) confirmar(lib, devidas[i]->Tipo, devidas[i]->NumeroControle);
        // Deleted only after the whole list was sent. If a call throws before, the file stays and
        // the confirmations go again next time, which is harmless for those already settled.
        devidas.ApagaArquivo();
    }
    return lib.FinalizaTransacao();
}

bool TDPOS::FinalizaTransacao()
{
    return embrulhado("FinalizaTransacao", [&] {
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            // Goes through desfazer rather than straight to the library, so that confirmations
            // owed are sent first.
            nRetorno = desfazer(lib);
            VerificaRetorno(nRetorno);
            return nRetorno == 0;
        });
    });
}

bool TDPOS::IdentificacaoAutomacaoComercial(const QString &NomeAutomacao, const QString &VersaoAutomacao)
{
    return embrulhado("IdentificacaoAutomacaoComercial", [&] {
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            TCampo nome(FormataTexto(NomeAutomacao, 20), 20), versao(FormataTexto(VersaoAutomacao, 20), 20),
                tipo(QStringLiteral("1"), 1);
            nRetorno = lib.IdentificacaoAutomacaoComercial(nome.p(), versao.p(), tipo.p());
            VerificaRetorno(nRetorno);
            return nRetorno == 0;
        });
    });
}

// Failures reach the caller in two ways. A library that does not load, a refused debit and a
// private label card return false; amounts or receipt numbers too wide and a refused credit or
// voucher raise EMavoError. Unlike the other operations it adds no operation name to those errors.
bool TDPOS::EfetuaTransacao(const TTransacao &t)
{
    // Comes before the library is loaded, so a sale refused here has sent nothing.
    verificarLarguras(t);
    TDPOSBiblioteca lib;
    if (!lib.Carregar(TConfigIni::GetInstance().TEF().BibliotecaDPOS())) return false;
    // A sale that fails from here on leaves the number empty, so GetComprovante does not return
    // the receipt of the sale before.
    FNumeroControle.clear();

    TCampo reservado(158);
    QStringList controles;   // one per library call that made a transaction
    // These build a new field at each use, since the library takes writable pointers; each debit
    // instalment thus starts from fresh bytes.
    const auto valor = [&] { return TCampo(FormataValor(12, 2, t.Valor), 12); };
    const auto cupom = [&] { return TCampo(FormataNumero(t.COO, 6), 6); };
    const auto zeros = [] { return TCampo(QStringLiteral("000000000000"), 12); };
    const auto taxa = [&] { return TCampo(FormataValor(12, 2, t.ValorTaxaServicos), 12); };

    switch (t.Tipo) {
    case TTipoTransacao::ttCredito: {
        // controle starts empty and is filled by the library; it is read back only after the
        // return code is checked.
        TCampo v = valor(), c = cupom(), controle(6), op(codigoOperacao(t.TipoOperacao), 2),
               parcelas(FormataNumero(t.NumeroParcelas, 2), 2), vp = zeros(), tx = taxa(), flag(QStringLiteral("N"), 1);
        nRetorno = lib.TransacaoCartaoCreditoCompleta(v.p(), c.p(), controle.p(), op.p(), parcelas.p(), vp.p(), tx.p(),
                                                      flag.p(), reservado.p());
        VerificaRetorno(nRetorno);
        controles << controle.texto();
        break;
    }
    case TTipoTransacao::ttDebito: {
        // One call per instalment; each made instalment keeps its control number. A refusal stops
        // the series, which is never recorded. The library undoes every unconfirmed transaction at
        // once, so its made instalments are undone here only when the sale has no other card
        // waiting for its confirmation; otherwise the FinalizaTransacao that ends or cancels the
        // sale (after its recorded cards are confirmed) undoes them.
        TCampo reservadoDebito(148);
        // Zero or negative instalments still make one call.
        const int n = qMax(1, t.NumeroParcelas);
        for (int seq = 1; seq <= n; ++seq) {
            // Zeros mean no date. For toPA it is the first day of the month seq months ahead: a
            // sale on 15/11/2024 sends "01122024", then "01012025". addMonths falls back to the
            // last day of a shorter month, so a sale on the 31st skips no month. toPD sends the
            // sale's own date in each call.
            QString data = QStringLiteral("00000000");
            if (t.TipoOperacao == TTipoOperacao::toPA)
                data = QStringLiteral("01") + Clock::today().addMonths(seq).toString(QStringLiteral("MMyyyy"));
            else if (t.TipoOperacao == TTipoOperacao::toPD)
                data = t.Data.toString(QStringLiteral("ddMMyyyy"));
            TCampo v = valor(), c = cupom(), controle(6), op(codigoOperacao(t.TipoOperacao), 2),
                   parcelas(FormataNumero(t.NumeroParcelas, 2), 2), sequencia(FormataNumero(seq, 2), 2), dia(data, 8),
                   vp = zeros(), tx = taxa(), flag(QStringLiteral("N"), 1);
            // Each call carries the full amount and the total of instalments; only sequencia and,
            // for toPA, the date change.
            nRetorno = lib.TransacaoCartaoDebitoCompleta(v.p(), c.p(), controle.p(), op.p(), parcelas.p(), sequencia.p(),
                                                         dia.p(), vp.p(), tx.p(), flag.p(), reservadoDebito.p());
            if (nRetorno == TDPOSBiblioteca::NaoEfetuada) {
                // The answer of the undo is dropped, so nRetorno still holds the refusal.
                if (!controles.isEmpty() && !fTransacoesEfetuadas.Pendentes()) desfazer(lib);
                return false;
            }
            controles << controle.texto();
        }
        break;
    }
    case TTipoTransacao::ttVoucher: {
        TCampo v = valor(), c = cupom(), controle(6);
        nRetorno = lib.TransacaoCartaoVoucherCompleta(v.p(), c.p(), controle.p(), reservado.p());
        VerificaRetorno(nRetorno);
        controles << controle.texto();
        break;
    }
    case TTipoTransacao::ttPrivateLabel:
        // Refused without a transaction call; nothing is recorded.
        return false;
    }

    // The list is not empty here: each path that leaves the switch has added at least one number.
    FNumeroControle = controles.last();
    // Must come before the loop, which subtracts the vDesconto read here.
    GetDadosTransacao(lib);
    // One record per control number, because each has its own receipt and its own confirmation. A
    // sale of 90,00 in three instalments with a discount of 5,00 is recorded as 85,00, 0 and 0.
    for (int i = 0; i < controles.size(); ++i) {
        auto feita = std::make_unique<TTransacaoEfetuada>();
        feita->NumeroControle = controles.at(i);
        feita->COO = t.COO;
        feita->FormaPgto = t.NomeFormaPG;
        feita->Comprovante1Via = linhasComprovante(arquivoComprovante(controles.at(i)));
        feita->QtdeParcelas = t.NumeroParcelas;
        // The whole amount goes with the first instalment, so the list adds up to what was charged.
        feita->ValorOperacao = i == 0 ? t.Valor - vDesconto : Currency();
        feita->ImpressoCCD = false;
        feita->Tipo = t.Tipo;
        fTransacoesEfetuadas.Add(std::move(feita));
    }
    // Saved once, after all the instalments are in the list.
    fTransacoesEfetuadas.GravarArquivoAvisando(QString::fromUtf8(kAvisoArquivoTEF));
    TipoImpressao = TTipoImpressao::tiVenda;
    return true;
}

void TDPOS::GetDadosTransacao(TDPOSBiblioteca &lib)
{
    try {
        const auto ler = [&](const char *pedido) {
            QByteArray b(TDPOSBiblioteca::LogTamanho, '\0');
            // The buffer serves both ways: it takes the request in and brings the log out.
            // qstrncpy keeps it zero-terminated.
            qstrncpy(b.data(), pedido, size_t(b.size()));
            // A failed request gives an empty log, not an error: the pieces below come out empty,
            // and GetDadosNFCe puts its defaults where it has them.
            if (!lib.ObtemLogUltimaTransacao(b.data())) return QString();
            // The library may fill the buffer to its end: read no further than it.
            return CP1252ParaTexto(QByteArray(b.constData(), qstrnlen(b.constData(), size_t(b.size()))));
        };
        const QString log = ler("");
        sUltimosQuatroDigitos = trecho(log, 74, 77);
        sDataExpiracao = trecho(log, 99, 102);
        sNumeroAutorizacao = trecho(log, 167, 172);
        // Brought to the form of the table: " 7 " becomes "0007". An empty piece becomes "0000",
        // which has no entry.
        const QString rede = trecho(log, 252, 255).trimmed().rightJustified(4, QLatin1Char('0'));
        // Cleared first, so a network missing from the table does not keep the name of the
        // previous sale.
        sInstituicaoFinanceira.clear();
        for (const QString &linha : TabelaRedesAut())
            if (linha.startsWith(rede + QLatin1Char('='))) sInstituicaoFinanceira = linha.mid(5);

        const QString estendido = ler("LOGESTENDIDO");
        bool ok = false;
        const qlonglong centavos = trecho(estendido, 51, 62).trimmed().toLongLong(&ok);
        // The log gives cents: "000000000500" is 500, raw 50000, a discount of 5,00. Unreadable
        // digits count as no discount.
        vDesconto = ok ? Currency::fromRaw(int64_t(centavos) * 100) : Currency();
        nBandeira = inteiro(trecho(estendido, 75, 78));
        sCnpj = trecho(estendido, 120, 133);
        sDonoCartao = trecho(estendido, 170, 201).trimmed();
        // Neither log fills it here; empty, it makes GetDadosNFCe give "000000".
        sBinCartao.clear();
    } catch (...) {
        throw EMavoError(ErrorChain::wrap(envolver("GetDadosTransacao"), ErrorReport::textOf(std::current_exception())));
    }
}

// Calls no library: it formats what the last GetDadosTransacao left in the fields, so it has to
// follow the sale it describes and precede the next one.
TDadosNFCe TDPOS::GetDadosNFCe()
{
    return embrulhado("GetDadosNFCe", [&] {
        TDadosNFCe d;
        d.CNPJ = sCnpj;
        d.Bandeira = BandeiraNFCe(nBandeira);
        d.NumeroAutorizacao = sNumeroAutorizacao;
        d.BinCartao = sBinCartao.isEmpty() ? QStringLiteral("000000") : sBinCartao;
        d.InstituicaoFinanceira = sInstituicaoFinanceira.isEmpty() ? QStringLiteral("Indefinida") : sInstituicaoFinanceira;
        d.DonoCartao = sDonoCartao.isEmpty() ? QStringLiteral("Indefinida") : sDonoCartao;
        if (sDataExpiracao.isEmpty()) {
            d.DataExpiracao = QStringLiteral("00/00");
        } else if (sDataExpiracao.size() == 4) {
            // Month and year in either order: the larger pair is the year.
            QString a = sDataExpiracao.left(2), b = sDataExpiracao.mid(2, 2);
            // Both "2712" and "1227" end as "12/27".
            if (inteiro(a) > inteiro(b)) std::swap(a, b);
            d.DataExpiracao = a + QLatin1Char('/') + b;
        } else {
            d.DataExpiracao = sDataExpiracao;
        }
        d.UltimosQuatroDigitos = sUltimosQuatroDigitos.isEmpty() ? QStringLiteral("0000") : sUltimosQuatroDigitos;
        return d;
    });
}

QStringList TDPOS::GetImpressao(const QString &NumeroControle)
{
    const QString pasta = TConfigIni::GetInstance().TEF().CaminhoCupom();
    QString arquivo;
    // Only a sale uses the number given, padded so that "123" finds "000123". A reprint reads the
    // fixed file, and a cancellation the number CancelamentoPagamento left in FNumeroControle.
    switch (TipoImpressao) {
    case TTipoImpressao::tiVenda: arquivo = arquivoComprovante(NumeroControle.rightJustified(6, QLatin1Char('0'))); break;
    case TTipoImpressao::tiReimpressao: arquivo = pasta + QLatin1Char('/') + kUltimo; break;
    case TTipoImpressao::tiCancelamento: arquivo = arquivoComprovante(FNumeroControle); break;
    }
    return linhasComprovante(arquivo);
}

// Shared by Confirmacao and desfazer, so a late confirmation takes the same entry point as one
// made in time. Types other than debit and voucher go as credit.
int TDPOS::confirmar(TDPOSBiblioteca &lib, TTipoTransacao tipo, const QString &numeroControle)
{
    TCampo controle(FormataTexto(numeroControle, 6), 6);
    if (tipo == TTipoTransacao::ttDebito) return lib.ConfirmaCartaoDebito(controle.p());
    if (tipo == TTipoTransacao::ttVoucher) return lib.ConfirmaCartaoVoucher(controle.p());
    return lib.ConfirmaCartaoCredito(controle.p());
}

bool TDPOS::Confirmacao(TTipoTransacao tipo, const QString &numeroControle)
{
    return embrulhado("Confirmacao", [&] {
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            if (!lib.Carregada()) {
                // Nothing reached the library, which still holds the transaction open: it is kept
                // owed, so no undo takes it before it is confirmed.
                TListaTransacoesEfetuadas devidas;
                // The list is read before the new record is added, since saving it would otherwise
                // drop the confirmations already owed.
                LerConfirmacoesDevidas(devidas);
                auto t = std::make_unique<TTransacaoEfetuada>();
                // Copies the recorded sale, with its amount and receipt, when it is in the list.
                // Otherwise the record has only the number, type and flag set below, of which
                // desfazer needs the first two.
                for (int i = 0; i < fTransacoesEfetuadas.Count(); ++i)
                    if (fTransacoesEfetuadas[i]->NumeroControle == numeroControle) *t = *fTransacoesEfetuadas[i];
                t->NumeroControle = numeroControle;
                t->Tipo = tipo;
                t->ImpressoCCD = false;
                devidas.Add(std::move(t));
                // Has to be saved before the exception leaves, as the list is local and ends with
                // it.
                devidas.GravarArquivo();
                throw EMavoError(QStringLiteral("A biblioteca DPOS não pôde ser carregada: a confirmação fica guardada e é feita "
                                                "antes de qualquer desfazimento."));
            }
            nRetorno = confirmar(lib, tipo, numeroControle);
            VerificaRetorno(nRetorno);
            return nRetorno == 0;
        });
    });
}

bool TDPOS::CancelamentoPagamento(const QString &NumeroControle)
{
    return embrulhado("CancelamentoPagamento", [&] {
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            TCampo controle(FormataTexto(NumeroControle, 6), 6);
            nRetorno = lib.TransacaoCancelamentoPagamento(controle.p());
            // A cancellation is a transaction too and needs its own confirmation; nRetorno then
            // holds the answer to that second step. The number is read back from the field after
            // both calls, so FNumeroControle takes whatever the library left there.
            if (nRetorno == 0) {
                nRetorno = lib.ConfirmaCartao(controle.p());
                FNumeroControle = controle.texto();
            }
            VerificaRetorno(nRetorno);
            // TipoImpressao changes only after both steps gave 0; until then GetImpressao keeps
            // reading as before.
            if (nRetorno != 0) return false;
            TipoImpressao = TTipoImpressao::tiCancelamento;
            return true;
        });
    });
}

bool TDPOS::ReimpressaoCupom()
{
    return embrulhado("ReimpressaoCupom", [&] {
        // Removed first, so that a reprint that fails cannot show the receipt of an earlier one.
        QFile::remove(TConfigIni::GetInstance().TEF().CaminhoCupom() + QLatin1Char('/') + kUltimo);
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            nRetorno = lib.TransacaoReimpressaoCupom();
            VerificaRetorno(nRetorno);
            TipoImpressao = TTipoImpressao::tiReimpressao;
            return true;
        });
    });
}

// The common path of operations that take just a control number; entrada is the library method to
// call. True means only that the answer was not NaoEfetuada; the exact code is in nRetorno.
bool TDPOS::operacaoDeControle(const char *operacao, int (TDPOSBiblioteca::*entrada)(char *), const QString &numeroControle)
{
    return embrulhado(operacao, [&] {
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            TCampo controle(FormataTexto(numeroControle, 6), 6);
            nRetorno = (lib.*entrada)(controle.p());
            VerificaRetorno(nRetorno);
            return true;
        });
    });
}

bool TDPOS::ConsultaParcelas(const QString &NumeroControle)
{
    return operacaoDeControle("ConsultaParcelas", &TDPOSBiblioteca::TransacaoConsultaParcelas, NumeroControle);
}

bool TDPOS::TransacaoResumoVendas(const QString &NumeroControle)
{
    return operacaoDeControle("TransacaoResumoVendas", &TDPOSBiblioteca::TransacaoResumoVendas, NumeroControle);
}

bool TDPOS::TransacaoResgatePremio(const QString &cupom, const QString &numeroControle)
{
    return embrulhado("TransacaoResgatePremio", [&] {
        return comBiblioteca([&](TDPOSBiblioteca &lib) {
            // The receipt number goes through inteiro, so text that is not a number is sent as 0
            // instead of raising an error.
            TCampo c(FormataNumero(inteiro(cupom), 6), 6), controle(FormataTexto(numeroControle, 6), 6);
            nRetorno = lib.TransacaoResgatePremio(c.p(), controle.p());
            VerificaRetorno(nRetorno);
            return nRetorno == 0;
        });
    });
}
