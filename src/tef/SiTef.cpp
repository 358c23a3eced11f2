/*
 * Drives card payments and administrative functions through the fFxTEFD component and its CliSiTef
 * manager, answering their callbacks with dialogs, stored values and receipt text. EfetuaTransacao
 * prepares the manager, runs CRT, then copies the newest pending response into RespostaTEF and
 * into the list of sales made; the discount, fiscal data and sale receipts are read from there.
 * Administrative functions run inside TfrmSITEFMsg and collect their receipts in RelatorioTEF
 * instead. TipoImpressao decides which of the two sources GetImpressao returns. InicializaDia has
 * to succeed before a payment, and a payment stays pending until Confirmacao or FinalizaTransacao
 * settles it.
 */
#include "tef/SiTef.h"
#include "tef/DialogosSiTef.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "core/Mensagens.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
using Op = TFxTEFDOperacaoMensagem;

QString tituloAplicacao() { return QCoreApplication::applicationName(); }

// Runs `f` and passes its result through. Whatever it throws becomes one EMavoError with the
// operation in front, for example "TSITEF.Confirmacao", a carriage return and the cause.
// EfetuaTransacao does not use it, so its errors reach the caller unprefixed.
template <typename F> auto embrulhado(const char *operacao, F f)
{
    try {
        return f();
    } catch (...) {
        throw EMavoError(QStringLiteral("TSITEF.") + QLatin1String(operacao) + QLatin1Char('\r') +
                         ErrorReport::textOf(std::current_exception()));
    }
}

// activeWindow() needs a QApplication; under a plain QCoreApplication the dialogs simply get no
// parent.
QWidget *janelaAtiva() { return qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr; }

// A label and its panel: the panel shows exactly while the label has text.
void ajustarPainel(QLabel *rotulo, QWidget *painel)
{
    if (rotulo && painel) painel->setVisible(!rotulo->text().isEmpty());
}
}

const QStringList &TSITEF::TabelaRedesAut()
{
    // Built once, on first use. Rows have to be searched by code, not by position: 00271, 00274
    // and 00278 to 00300 are absent, so the row at index 271 is already 00272. GetDadosNFCe relies
    // on the "code=name" form.
    static const QStringList tabela = {
        "00000=Outra, nao definida", "00001=Tecban", "00002=ITAU", "00003=BRADESCO",
        "00004=Visanet Especificacao 200001", "00005=Redecard", "00006=Amex", "00007=SOLLO", "00008=E CAPTURE",
        "00009=Serasa", "00010=SPC Brasil", "00011=SERASA DETALHADO", "00012=TELEDATA", "00013=ACSP",
        "00014=ACSP DETALHADO", "00015=TECBIZ", "00016=CDL DF", "00017=Repom", "00018=STANDBY", "00019=EDMCARD",
        "00020=CREDICESTA", "00021=Banrisul", "00022=ACC CARD", "00023=Clubcard", "00024=ACPR", "00025=Vidalink",
        "00026=CCC_WEB", "00027=Ediguay", "00028=Carrefour", "00029=Softway", "00030=Multicheque",
        "00031=Ticket combustivel", "00032=YAMADA", "00033=Citibank", "00034=Infocard", "00035=BESC", "00036=EMS",
        "00037=CHEQUE CASH", "00038=Central Card", "00039=Drogaraia", "00040=OUTRO SERVIÇO", "00041=Edenred",
        "00042=EPAY GIFT", "00043=Parati", "00044=TOKORO", "00045=Coopercred", "00046=SERVCEL", "00047=Sorocred",
        "00048=Vital", "00049=SAX FINANCEIRA", "00050=Formosa", "00051=Hipercard", "00052=Tricard", "00053=CHECK OK",
        "00054=Policard", "00055=Cetelem Carrefour", "00056=LEADER", "00057=Consorcio Credicard Venezuela",
        "00058=GAZINCRED", "00059=Telenet", "00060=Cheque Pre", "00061=Brasil Card", "00062=Epharma", "00063=Total",
        "00064=Consorcio Amex Venezuela", "00065=GAX", "00066=Peralta", "00067=SERVIDOR PAGAMENTO", "00068=BANESE",
        "00069=RESOMAQ", "00070=Sysdata", "00071=CDL POA", "00072=BIGCARD", "00073=DTRANSFER", "00074=VIAVAREJO",
        "00075=CHECK EXPRESS", "00076=Givex", "00077=Valecard", "00078=Portal Card", "00079=Banpara", "00080=SOFTNEX",
        "00081=SUPERCARD", "00082=GetNet", "00083=Prevsaude", "00084=BANCO POTTENCIAL", "00085=SOPHUS", "00086=MARISA 2",
        "00087=MAXICRED", "00088=BLACKHAWK", "00089=EXPANSIVA", "00090=SAS NT", "00091=LEADER 2", "00092=SOMAR",
        "00093=CETELEM AURA", "00094=CABAL", "00095=CREDSYSTEM", "00096=Banco Provincial", "00097=CARTESYS",
        "00098=CISA", "00099=TRNCENTRE", "00100=ACPR D", "00101=CARDCO", "00102=CHECK CHECK", "00103=CADASA",
        "00104=PRIVATE BRADESCO", "00105=CREDMAIS", "00106=GWCEL", "00107=CHECK EXPRESS 2", "00108=GETNET PBM",
        "00109=USECRED", "00110=SERV VOUCHER", "00111=TREDENEXX", "00112=Bonus Presente Carrefour", "00113=CREDISHOP",
        "00114=ESTAPAR", "00115=Banco Ibi", "00116=WORKERCARD", "00117=Telecheque", "00118=OBOE", "00119=PROTEGE",
        "00120=SERASA CARDS", "00121=Hotcard", "00122=Banco Panamericano", "00123=Banco Mercantil", "00124=Sigacred",
        "00125=Visanet Especificacao 4.1", "00126=SPTRANS", "00127=PRESENTE MARISA", "00128=COOPLIFE", "00129=BOD",
        "00130=G CARD", "00131=TCREDIT", "00132=SISCRED", "00133=FOXWINCARDS", "00134=CONVCARD", "00135=Voucher",
        "00136=EXPAND CARDS", "00137=Ultragaz", "00138=Qualicard", "00139=HSBC UK", "00140=Wappa", "00141=SQCF",
        "00142=INTELLISYS", "00143=BOD DEBITO", "00144=ACCREDITO", "00145=COMPROCARD", "00146=ORGCARD",
        "00147=MINASCRED", "00148=Farmacia Popular", "00149=Fidelidade Mais", "00150=ITAU SHOPLINE", "00151=CDL RIO",
        "00152=FORTCARD", "00153=PAGGO", "00154=SMARTNET", "00155=INTERFARMACIA", "00156=VALECON",
        "00157=CARTAO EVANGELICO", "00158=VEGASCARD", "00159=SCCARD", "00160=ORBITALL", "00161=ICARDS",
        "00162=FACILCARD", "00163=FIDELIZE", "00164=FINAMAX", "00165=BANCO GE", "00166=UNIK", "00167=TIVIT",
        "00168=VALIDATA", "00169=BANESCARD", "00170=CSU CARREFOUR", "00171=VALESHOP", "00172=SOMAR CARD", "00173=OMNION",
        "00174=CONDOR", "00175=STANDBYDUP", "00176=BPAG BOLDCRON", "00177=MARISA SAX SYSIN", "00178=STARFICHE",
        "00179=ACE SEGUROS", "00180=TOP CARD", "00181=GETNET LAC", "00182=UP SIGHT", "00183=MAR", "00184=FUNCIONAL CARD",
        "00185=PHARMA SYSTEM", "00186=NEUS", "00187=SICREDI", "00188=ESCALENA", "00189=N SERVICOS",
        "00190=CSF CARREFOUR", "00191=ATP", "00192=AVST", "00193=ALGORIX", "00194=AMEX EMV", "00195=COMPREMAX",
        "00196=LIBERCARD", "00197=SEICON", "00198=SERASA AUTORIZ CREDITO", "00199=SMARTN", "00200=PLATCO",
        "00201=SMARTNET EMV", "00202=PROSA MEXICO", "00203=PEELA", "00204=NUTRIK", "00205=GOLDENFARMA PBM",
        "00206=GLOBAL PAYMENTS", "00207=ELAVON", "00208=CTF", "00209=BANESTIK", "00210=VISA ARG", "00211=AMEX ARG",
        "00212=POSNET ARG", "00213=AMEX MEXICO", "00214=ELETROZEMA", "00215=BARIGUI", "00216=SIMEC", "00217=SGF",
        "00218=HUG", "00219=CARTAO CONSIGNUM CARTAO METTACARD", "00220=DDTOTAL", "00221=CARTAO QUALIDADE",
        "00222=REDECONV", "00223=NUTRICARD", "00224=DOTZ", "00225=PREMIACOES RAIZEN", "00226=TROCO SOLIDARIO",
        "00227=AMBEV SOCIO TORCEDOR", "00228=SEMPRE", "00229=FIRST DATA", "00230=COCIPA", "00231=IBI MEXICO",
        "00232=SIANET", "00233=SGCARDS", "00234=CIAGROUP", "00235=FILLIP", "00236=CONDUCTOR", "00237=LTM RAIZEN",
        "00238=INCOMM", "00239=VISA PASS FIRST", "00240=CENCOSUD", "00241=HIPERLIFE", "00242=SITPOS", "00243=AGT",
        "00244=MIRA", "00245=AMBEV 2 SOCIO TORCEDOR", "00246=JGV", "00247=CREDSAT", "00248=BRAZILIAN CARD",
        "00249=RIACHUELO", "00250=ITS RAIZEN", "00251=SIMCRED", "00252=BANCRED CARD", "00253=CONEKTA", "00254=SOFTCARD",
        "00255=ECOPAG", "00256=C&A AUTOMACAO IBI", "00257=C&A PARCERIAS BRADESCARD", "00258=OGLOBA",
        "00259=BANESE VOUCHER", "00260=RAPP", "00261=Monitora POS", "00262=SOLLUS", "00263=FITCARD", "00264=ADIANTI",
        "00265=STONE", "00266=DMCARD", "00267=ICATU 2", "00268=FARMASEG", "00269=BIZ", "00270=SEMPARAR RAIZEN",
        "00272=PBM GLOBAL", "00273=PAYSMART", "00275=ONEBOX", "00276=CARTO", "00277=WAYUP", "00301=CTF Frota"
    };
    return tabela;
}

TSITEF::TSITEF(TConexao &conexao)
{
    fFxTEFD.SetAutoFinalizarCupom(false);
    fFxTEFD.SetMultiplosCartoes(true);
    fFxTEFD.SuportaSaque = false;
    // The component takes ownership of the manager; fGerenciador is only a typed pointer to it and
    // is valid as long as fFxTEFD keeps it.
    fGerenciador = static_cast<TFxTEFDCliSiTef *>(
        &fFxTEFD.AdicionarGerenciador(std::make_unique<TFxTEFDCliSiTef>(&fFxTEFD)));
    // The store code comes through the connection's configuration, with eight zeros when it is not
    // set; the address, terminal and pinpad port below come from the local configuration file.
    fGerenciador->CodigoLoja =
        GetConfig(QStringLiteral("TEF"), QStringLiteral("CodigoLoja"), QStringLiteral("00000000"), conexao).toString();
    const TTEF &cfg = TConfigIni::GetInstance().TEF();
    fGerenciador->EnderecoIP = cfg.EnderecoIP();
    fGerenciador->NumeroTerminal = cfg.NumeroTerminal();
    fGerenciador->PortaPinPad = cfg.PortaPinPad();

    // The callbacks capture `this`, so the object must stay at its address while the component
    // lives.
    fFxTEFD.OnAguardaResp = [this](const QString &a, int t, bool &i) { AguardaResp(a, t, i); };
    // No fiscal printer is driven from here: these commands answer 1, success, without doing
    // anything. The exception is OnComandaECFImprimeVia, which keeps the receipt image for
    // printing later.
    fFxTEFD.OnComandaECF = [](TFxTEFDOperacaoECF, TFxTEFDResp &, int &r) { r = 1; };
    fFxTEFD.OnComandaECFAbreVinculado = [](const QString &, const QString &, Currency, int &r) { r = 1; };
    fFxTEFD.OnComandaECFImprimeVia = [this](TFxTEFDTipoRelatorio, int, const QStringList &imagem, int &r) {
        ComandaECFImprimeVia(imagem, r);
    };
    fFxTEFD.OnComandaECFSubtotaliza = [](Currency, int &r) { r = 1; };
    fFxTEFD.OnExibeMsg = [this](Op op, const QString &m, int &r) { ExibeMsg(op, m, r); };
    fFxTEFD.OnInfoECF = [this](TFxTEFDInfoECF op, QString &r) { InfoECF(op, r); };
    fGerenciador->OnExibeMenu = [this](const QString &t, const QStringList &o, int &i, bool &v) { ExibeMenu(t, o, i, v); };
    fGerenciador->OnObtemCampo = [this](const QString &t, int mi, int ma, int tc, TFxTEFDCliSiTefOperacaoCampo op,
                                        QString &r, bool &d, bool &v) { ObtemCampo(t, mi, ma, tc, op, r, d, v); };
}

TSITEF::~TSITEF() = default;

// The application name sent is the program's own title. NomeAutomacao is used twice, as software
// house and as company name.
bool TSITEF::IdentificacaoAutomacaoComercial(const QString &NomeAutomacao, const QString &VersaoAutomacao)
{
    return embrulhado("IdentificacaoAutomacaoComercial", [&] {
        TFxTEFDIdentificacao &id = fFxTEFD.Identificacao;
        id.SetNomeAplicacao(tituloAplicacao());
        id.SetVersaoAplicacao(VersaoAutomacao);
        id.SetSoftwareHouse(NomeAutomacao);
        id.SetRazaoSocial(NomeAutomacao);
        // Two numbered parameters, the company's CNPJ as 1 and the software house's as 2.
        // DadosEmpresa is read at this moment, so it has to be loaded before the call.
        fGerenciador->ParametrosAdicionais << QStringLiteral("ParmsClient=1=") + DadosEmpresa.CNPJ
                                           << QStringLiteral("2=") + InstallSettings::value(QLatin1String(ChaveCNPJSoftwareHouse));
        return true;
    });
}

bool TSITEF::InicializaDia()
{
    return embrulhado("InicializaDia", [&] {
        fFxTEFD.Inicializar(TFxTEFDTipo::gpCliSiTef);
        // The pinpad is looked for only once the manager is up. A missing pinpad costs just the
        // permanent message: the result depends on the manager alone.
        if (fFxTEFD.Inicializado(TFxTEFDTipo::gpCliSiTef) && fGerenciador->VerificaPresencaPinPad())
            fGerenciador->DefineMensagemPermanentePinPad(tituloAplicacao());
        return fGerenciador->Inicializado();
    });
}

bool TSITEF::FinalizaDia()
{
    return embrulhado("FinalizaDia", [&] {
        fFxTEFD.DesInicializar(TFxTEFDTipo::gpCliSiTef);
        return true;
    });
}

// Returns false when the manager is not initialised, the kind is not handled or CRT does not
// succeed, and in these cases no sale is recorded. It throws when CRT succeeds but left no new
// response.
bool TSITEF::EfetuaTransacao(const TTransacao &t)
{
    if (!fFxTEFD.Inicializado(TFxTEFDTipo::gpCliSiTef)) return false;
    // A cancel request left from an earlier operation would make AguardaResp interrupt this one at
    // its first call.
    bCancelado = bPinPad = false;
    FNumeroControle.clear();
    nQtdeParcela = 0;
    sData.clear();

    QString indice;
    TFxTEFDCliSiTef &g = *fGerenciador;
    switch (t.Tipo) {
    case TTipoTransacao::ttCredito:
        // The credit lists share 27 or its neighbours and the tail 34;35;36;41: of 26, 27 and 28,
        // toAV leaves out 26, toFA leaves out 28 and toFL leaves out 27. The voucher list further
        // down names all three.
        indice = QStringLiteral("02");
        g.OperacaoCRT = 3;
        if (t.TipoOperacao == TTipoOperacao::toAV) g.Restricoes = QStringLiteral("[27;28;34;35;36;41;];");
        else if (t.TipoOperacao == TTipoOperacao::toFA) g.Restricoes = QStringLiteral("[26;27;34;35;36;41;];");
        else if (t.TipoOperacao == TTipoOperacao::toFL) g.Restricoes = QStringLiteral("[26;28;34;35;36;41;];");
        break;
    case TTipoTransacao::ttDebito:
        indice = QStringLiteral("01");
        g.OperacaoCRT = 2;
        // Same scheme with 16, 17 and 19: toAV leaves out 16, toPA leaves out 19 and toPD leaves
        // out 17.
        if (t.TipoOperacao == TTipoOperacao::toAV) {
            g.Restricoes = QStringLiteral("[17;19;3031;];");
        } else if (t.TipoOperacao == TTipoOperacao::toPA) {
            g.Restricoes = QStringLiteral("[16;17;3031;];");
            // The first day of next month as ddMMyyyy. addMonths clamps to the end of a shorter
            // month, so on 31 January it gives a day in February and the text starts with "0102".
            // ObtemCampo hands it over when the library asks for the date.
            sData = QStringLiteral("01") + Clock::today().addMonths(1).toString(QStringLiteral("MMyyyy"));
        } else if (t.TipoOperacao == TTipoOperacao::toPD) {
            g.Restricoes = QStringLiteral("[16;19;3031;];");
            sData = t.Data.toString(QStringLiteral("ddMMyyyy"));
        }
        break;
    case TTipoTransacao::ttVoucher:
        indice = QStringLiteral("03");
        g.OperacaoCRT = 627;
        g.Restricoes = QStringLiteral("[26;27;28;34;35;36;41;];");
        break;
    // Refused before CRT, so nothing becomes pending.
    case TTipoTransacao::ttPrivateLabel: return false;
    }
    // Kept for ObtemCampo, which answers the question about the number of instalments with it
    // during CRT.
    nQtdeParcela = t.NumeroParcelas;

    TFxTEFDRespostasPendentes &pendentes = fFxTEFD.RespostasPendentes();
    // Has to be taken before CRT, which appends to this same list. With 2 responses before and 3
    // after, the new one is at index 2.
    const int antes = pendentes.Count();
    if (!fFxTEFD.CRT(t.Valor, indice, QString(), 0)) return false;
    // The response this payment appended, not the one at the client list's size: the two lists
    // fall out of step when a saved sale is reopened or a file write failed.
    if (pendentes.Count() <= antes) throw EMavoError(QStringLiteral("Resposta da transação TEF não encontrada."));
    auto *d = dynamic_cast<TFxTEFDResp *>(pendentes.Objects(pendentes.Count() - 1));
    // A separate object filled from the pending response, so the later getters do not depend on
    // what happens to the pending list.
    RespostaTEF = CriarRespostaTEF(TFxTEFDTipo::gpCliSiTef);
    RespostaTEF->Assign(*d);
    // The last six characters of the NSU: "000123456" gives "123456", and a shorter one is kept
    // whole. GetImpressao finds the sale by this number.
    FNumeroControle = RespostaTEF->NSU.right(6);

    auto feita = std::make_unique<TTransacaoEfetuada>();
    feita->NumeroControle = FNumeroControle;
    feita->COO = t.COO;
    feita->FormaPgto = t.NomeFormaPG;
    feita->Comprovante1Via = RespostaTEF->ImagemComprovante1aVia;
    feita->Comprovante2Via = RespostaTEF->ImagemComprovante2aVia;
    feita->QtdeParcelas = t.NumeroParcelas;
    // GetDesconto reads RespostaTEF, so the response must be assigned before this line. A payment
    // of 100,00 with a discount of 5,00 is recorded as 95,00.
    feita->ValorOperacao = t.Valor - GetDesconto();
    feita->ImpressoCCD = false;
    feita->Tipo = t.Tipo;
    fTransacoesEfetuadas.Add(std::move(feita));
    // Written after the Add, so that the file includes this payment.
    fTransacoesEfetuadas.GravarArquivoAvisando(QString::fromUtf8(kAvisoArquivoTEF));
    // From here GetImpressao takes the receipts from the list of sales and not from RelatorioTEF.
    TipoImpressao = TTipoImpressao::tiVenda;
    return true;
}

// Both parameters are ignored: the confirmation goes to the component's pending transactions as a
// whole, not to one control number.
bool TSITEF::Confirmacao(TTipoTransacao, const QString &)
{
    return embrulhado("Confirmacao", [&] {
        fFxTEFD.ConfirmarTransacoesPendentes(true);
        return true;
    });
}

// Finishing here means cancelling what is still pending, so a sale that is to be kept has to go
// through Confirmacao first.
bool TSITEF::FinalizaTransacao()
{
    return embrulhado("FinalizaTransacao", [&] {
        fFxTEFD.CancelarTransacoesPendentes();
        return true;
    });
}

// Only raises the flag. The library is interrupted at the next AguardaResp, so true means that the
// request was noted, not that the operation has stopped.
bool TSITEF::CancelarOperacao()
{
    bCancelado = true;
    return true;
}

// Zero until a first response has been stored.
Currency TSITEF::GetDesconto() { return RespostaTEF ? RespostaTEF->Desconto : Currency(); }

// Translates the stored response into the card data of the fiscal document and replaces blanks
// with fixed defaults, so the caller gets no empty BIN, holder, expiry, last digits or
// institution. Without a stored response it throws.
TDadosNFCe TSITEF::GetDadosNFCe()
{
    return embrulhado("GetDadosNFCe", [&] {
        TDadosNFCe d;
        if (!RespostaTEF) throw EMavoError(QStringLiteral("Nenhuma transação TEF aprovada."));
        const TFxTEFRespNFCeSAT &n = RespostaTEF->NFCeSAT;
        d.CNPJ = n.CNPJCredenciadora;
        bool ok = false;
        // Text that is not a number becomes 0, which the range test at the end turns into 99.
        d.Bandeira = n.Bandeira.trimmed().toInt(&ok);
        if (!ok) d.Bandeira = 0;
        d.NumeroAutorizacao = n.Autorizacao;
        d.DonoCartao = n.DonoCartao;
        d.DataExpiracao = n.DataExpiracao;
        d.UltimosQuatroDigitos = n.UltimosQuatroDigitos;
        d.BinCartao = RespostaTEF->BIN;
        // The "=" is part of the match, so a short code such as "0002" does not hit
        // "00020=CREDICESTA"; "00005" gives "Redecard". An empty or unknown code leaves the name
        // blank for the default below.
        for (const QString &linha : TabelaRedesAut())
            if (linha.startsWith(RespostaTEF->Instituicao + QLatin1Char('=')) && !RespostaTEF->Instituicao.isEmpty())
                d.InstituicaoFinanceira = linha.mid(linha.indexOf(QLatin1Char('=')) + 1);

        if (d.BinCartao.isEmpty()) d.BinCartao = QStringLiteral("000000");
        if (d.DonoCartao.isEmpty()) d.DonoCartao = QStringLiteral("Indefinida");
        // Four digits are split in two and the smaller half goes first, taken as the month: "1227"
        // and "2712" both become "12/27". Text of another length is left as it is, except that an
        // empty one gets "00/00".
        if (d.DataExpiracao.size() == 4) {
            QString a = d.DataExpiracao.left(2), b = d.DataExpiracao.mid(2, 2);
            if (a.toInt() > b.toInt()) std::swap(a, b);
            d.DataExpiracao = a + QLatin1Char('/') + b;
        }
        if (d.DataExpiracao.isEmpty()) d.DataExpiracao = QStringLiteral("00/00");
        if (d.UltimosQuatroDigitos.isEmpty()) d.UltimosQuatroDigitos = QStringLiteral("0000");
        if (d.InstituicaoFinanceira.isEmpty()) d.InstituicaoFinanceira = QStringLiteral("Indefinida");
        // Only brands 1 to 9 are passed on; everything else is reported as 99.
        if (d.Bandeira < 1 || d.Bandeira > 9) d.Bandeira = 99;
        return d;
    });
}

// Shows TfrmSITEFMsg, whose timer calls ADM with the function number set here; exec() returns when
// that call has ended. Receipts that arrive meanwhile are collected in RelatorioTEF, emptied first
// so that an earlier report is not printed again.
bool TSITEF::Administrativa(int funcao)
{
    bCancelado = bPinPad = false;
    RelatorioTEF.clear();
    bReimpCancel = true;
    // Lowers bReimpCancel on every way out, exceptions included. While it is up, InfoECF reports
    // the printer state as "L"; left up, it would change the answer for the next sale.
    struct Fim {
        bool &b;
        ~Fim() { b = false; }
    } fim{bReimpCancel};
    // Drops the widgets of the previous operation. The window lends only its operator panel and
    // label, so customer messages have no target here unless something else supplies one.
    fPanelOperador.clear();
    fMensagemOperador.clear();
    fPanelCliente.clear();
    fMensagemCliente.clear();
    fBotaoCancelar.clear();
    fGerenciador->OperacaoADM = funcao;
    // The list set by the last payment would otherwise still apply to this function.
    fGerenciador->Restricoes.clear();

    TfrmSITEFMsg janela(janelaAtiva());
    janela.FxTEFD = &fFxTEFD;
    janela.Cliente = this;
    return janela.exec() == mrOk;
}

// The control number is not used. TipoImpressao changes only after success, so a failed
// cancellation leaves GetImpressao on its previous source. ReimpressaoCupom follows the same
// pattern with its own function number.
bool TSITEF::CancelamentoPagamento(const QString &)
{
    return embrulhado("CancelamentoPagamento", [&] {
        if (!Administrativa(200)) return false;
        TipoImpressao = TTipoImpressao::tiCancelamento;
        return true;
    });
}

bool TSITEF::ReimpressaoCupom()
{
    return embrulhado("ReimpressaoCupom", [&] {
        if (!Administrativa(112)) return false;
        TipoImpressao = TTipoImpressao::tiReimpressao;
        return true;
    });
}

bool TSITEF::TransacaoResgatePremio(const QString &, const QString &)
{
    return embrulhado("TransacaoResgatePremio", [&] { return Administrativa(110); });
}

// After a cancellation or reprint the whole report is returned and the number is ignored. After a
// sale the first record with that number gives both copies, one after the other; an unknown number
// gives an empty list.
QStringList TSITEF::GetImpressao(const QString &NumeroControle)
{
    if (TipoImpressao != TTipoImpressao::tiVenda) return RelatorioTEF;
    for (int i = 0; i < fTransacoesEfetuadas.Count(); ++i) {
        const TTransacaoEfetuada *t = fTransacoesEfetuadas[i];
        if (t->NumeroControle == NumeroControle) return t->Comprovante1Via + t->Comprovante2Via;
    }
    return {};
}

// Called repeatedly while the library waits. The first "23" that finds the cancel button disabled
// enables it and discards any older request; later calls see it enabled and skip this, so a click
// made in between is not lost.
void TSITEF::AguardaResp(const QString &arquivo, int, bool &interromper)
{
    QPushButton *botao = fBotaoCancelar.data();
    if (arquivo == QLatin1String("23") && botao && !botao->isEnabled()) {
        bPinPad = true;
        botao->setEnabled(true);
        bCancelado = false;
    }
    // The cancel button cannot be clicked while the component blocks mouse and keyboard.
    if (arquivo == QLatin1String("23") && botao && fFxTEFD.TecladoBloqueado()) fFxTEFD.BloquearMouseTeclado(false);
    // Delivers a pending click, which may end in CancelarOperacao; the flag is therefore tested
    // only afterwards.
    QCoreApplication::processEvents();
    if (bCancelado) interromper = true;
}

// Only the two question boxes set modalResult; the other operations leave it as received. Removing
// a message means setting an empty text, and ajustarPainel then hides the panel.
void TSITEF::ExibeMsg(TFxTEFDOperacaoMensagem operacao, const QString &mensagem, int &modalResult)
{
    switch (operacao) {
    case Op::opmOK: modalResult = MsgBox(mensagem, QStringLiteral("TEF"), 64); break;
    case Op::opmYesNo: modalResult = MsgBox(mensagem, QStringLiteral("TEF"), 36); break;
    case Op::opmExibirMsgOperador:
    case Op::opmRemoverMsgOperador:
        if (fMensagemOperador) fMensagemOperador->setText(operacao == Op::opmExibirMsgOperador ? mensagem : QString());
        break;
    case Op::opmExibirMsgCliente:
    case Op::opmRemoverMsgCliente:
        if (fMensagemCliente) fMensagemCliente->setText(operacao == Op::opmExibirMsgCliente ? mensagem : QString());
        break;
    case Op::opmDestaqueVia: break;
    }
    ajustarPainel(fMensagemOperador.data(), fPanelOperador.data());
    ajustarPainel(fMensagemCliente.data(), fPanelCliente.data());
    // The library is still holding the thread, so without this the new text would not be painted
    // in time.
    QCoreApplication::processEvents();
}

void TSITEF::InfoECF(TFxTEFDInfoECF operacao, QString &retornoECF)
{
    switch (operacao) {
    case TFxTEFDInfoECF::ineSubTotal:
        // Two decimals with a comma and no thousands separator: 1234.5 becomes "1234,50".
        // Half-even rounding turns 10.125 into "10,12".
        retornoECF = ValorTotal.roundedHalfEven(2).toString(2).replace(QLatin1Char('.'), QLatin1Char(','));
        break;
    case TFxTEFDInfoECF::ineEstadoECF: retornoECF = bReimpCancel ? QStringLiteral("L") : QStringLiteral("N"); break;
    case TFxTEFDInfoECF::ineTotalAPagar: retornoECF = QStringLiteral("0"); break;
    }
}

// Copies accumulate in the order they arrive. A failure is answered with 0 and does not travel as
// an exception through the component.
void TSITEF::ComandaECFImprimeVia(const QStringList &imagem, int &retornoECF)
{
    try {
        RelatorioTEF << imagem;
        retornoECF = 1;
    } catch (...) {
        retornoECF = 0;
    }
}

// The answer is the zero-based row in `opcoes`. On cancel neither output is touched, so the values
// the caller put there are what it reads back.
void TSITEF::ExibeMenu(const QString &titulo, const QStringList &opcoes, int &itemSelecionado, bool &voltarMenu)
{
    TfrmSelecaoTEF menu(janelaAtiva());
    menu.Panel1->setText(titulo);
    menu.ListBox1->addItems(opcoes);
    const int r = menu.exec();
    if (r == mrOk) itemSelecionado = menu.ListBox1->currentRow();
    else if (r == mrRetry) voltarMenu = true;
}

// Answers what the sale already knows without asking the operator, and opens the prompt for the
// rest.
void TSITEF::ObtemCampo(const QString &titulo, int tamanhoMinimo, int tamanhoMaximo, int tipoCampo,
                        TFxTEFDCliSiTefOperacaoCampo operacao, QString &resposta, bool &digitado, bool &voltarMenu)
{
    const auto conhecido = [&](const QString &valor) {
        resposta = valor;
        digitado = true;
        voltarMenu = false;
    };
    switch (tipoCampo) {
    case 140:
    // The date prepared by EfetuaTransacao, an empty text when the kind of payment set none.
    case 506: conhecido(sData); return;
    case 504:
    case -1: conhecido(QStringLiteral("0,00")); return;
    case 505:
    // The instalments of the payment as plain digits: 3 gives "3".
    case 511: conhecido(QString::number(nQtdeParcela)); return;
    default: break;
    }
    TfrmObtemCampoTEF campo(janelaAtiva());
    campo.Panel1->setText(titulo);
    campo.TamanhoMinimo = tamanhoMinimo;
    campo.TamanhoMaximo = tamanhoMaximo;
    campo.Operacao = operacao;
    campo.TipoCampo = tipoCampo;
    // Offers the library's current value, selected, so that typing replaces it; for an amount the
    // prompt shows "0,00" instead.
    campo.Edit1->setText(resposta);
    const int r = campo.exec();
    // The prompt enforces the minimum length before it can return mrOk, so the text is not
    // measured again here.
    if (r == mrOk) {
        digitado = true;
        resposta = campo.Edit1->text();
    } else if (r == mrRetry) {
        voltarMenu = true;
    } else {
        digitado = false;   // cancelled: the library is told to stop, not given the offered text
    }
}
