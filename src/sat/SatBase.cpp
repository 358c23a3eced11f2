/*
 * Drives a SAT/MF-e fiscal device: turns a sale into CF-e XML, sends it through callbacks, files
 * the result, prints, mails and cancels it. ObterInstancia makes the one shared object and
 * CreatePrivate wires its components; AplicarConfigSat then supplies the folders and codes used
 * later. A sale runs from MontarVenda to EmitirVenda to ConcluirVenda, a cancellation from
 * PrepararCancelamento to EmitirCancelamento. Both write a note with the session number to disk
 * before sending, so a lost reply is settled by asking the device about that session. The methods
 * share FxSAT1's loaded CF-e and last reply, so the order of calls decides what they see.
 */
#include "sat/SatBase.h"

#include "core/AbntRounding.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/DeviceWait.h"
#include "core/DocumentChecks.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "printers/FxPosPrinter.h"
#include "printers/MiniImpressoraFactory.h"
#include "sat/FxSAT.h"
#include "sat/Integrador.h"
#include "sat/SatDto.h"
#include "sat/SatErros.h"
#include "sat/SatExtrato.h"
#include "fiscal_xml/TextoXML.h"

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>

namespace {

// One instance for the run, whichever back-end made it.
std::shared_ptr<ISat> g_instancia;

const QString kSistema = QStringLiteral("Mavo PDV");
const QString kSite = QStringLiteral("www.mavopdv.com.br");
// The counter sells three decimals (a weighed item): the extract prints them all.
constexpr int kCasasQuantidade = 3;
const QString kMascaraQuantidade = QStringLiteral(",0.000");
// Unit prices as the item holds them (total / quantity at four places), never rounded to two.
constexpr int kCasasValorUnitario = 4;
const QString kMascaraValorUnitario = QStringLiteral(",0.00##");

// Printer codes fall into an ESC/POS group here and a report group in ehRelatorio. Codes 0 and 3
// belong to neither, get no extract in CreatePrivate and make imprimir return at once.
bool ehESCPOS(int fabricante)
{
    return fabricante == 1 || fabricante == 4 || fabricante == 5 || fabricante == 7 || fabricante == 8;
}
bool ehRelatorio(int fabricante) { return fabricante == 2 || fabricante == 6; }

// An empty folder stays empty, because adding the slash would turn an unset folder into the root
// of the disk.
QString comBarra(const QString &pasta)
{
    if (pasta.isEmpty() || pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\')))
        return pasta;
    return pasta + QLatin1Char('/');
}

// Writes the bytes as pasta/nome, making the folder; the reason it could not, or empty.
QString gravarArquivo(const QString &pasta, const QString &nome, const QByteArray &dados)
{
    // mkpath creates the missing parents too and succeeds when the folder is already there, so a
    // new month needs no special case.
    if (!QDir().mkpath(pasta)) return QStringLiteral("Não foi possível criar a pasta: ") + pasta;
    QFile f(pasta + QLatin1Char('/') + nome);
    // QFile buffers its writes, so a full disk may show up only at the flush; a short write and a
    // failed flush therefore count as failures like a failed open. An existing file of the same
    // name is replaced.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size() || !f.flush())
        return QStringLiteral("Não foi possível gravar o arquivo: ") + f.fileName() + QStringLiteral(" (") + f.errorString()
               + QLatin1Char(')');
    return QString();
}

// Reduces an access key to its digits for the mail text: "CFe3524" becomes "3524".
QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

} // namespace

// Scope guard for the wait cursor: the constructor sets it and the destructor restores it on any
// way out, exceptions included. Qt stacks override cursors, so a guard inside another one is fine
// as long as each set has its restore.
TSat::TAmpulheta::TAmpulheta()
{
    // The cast yields null in a console program or when there is no application object, and then
    // no cursor is touched. m_ativa remembers this, so the destructor does not pop a cursor that
    // was not pushed here.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_ativa = true;
    }
}

TSat::TAmpulheta::~TAmpulheta()
{
    if (m_ativa) QGuiApplication::restoreOverrideCursor();
}

// EMavoError carries its text as a QString and is read directly; for other exceptions what() is
// taken to be UTF-8.
QString TSat::TextoErro(const std::exception &e)
{
    if (const auto *m = dynamic_cast<const EMavoError *>(&e)) return m->message();
    return QString::fromUtf8(e.what());
}

// The component holds one CF-e object that successive sales reuse, so it is emptied before
// anything is filled in. InicializaCFe comes after Clear, which would otherwise wipe what it sets.
void TSat::NovoCFe()
{
    fiscfe::TCFe &cfe = FxSAT1->CFe();
    cfe.Clear();
    cfe.IdentarXML = true;
    cfe.TamanhoIdentacao = 3;
    FxSAT1->InicializaCFe();
}

TSat::TSat() = default;

TSat::~TSat()
{
    // the SAT component goes first: the MF-e model hands the Integrador its handlers back
    FxSAT1.reset();
    FxIntegrador1.reset();
}

// Direct creation is refused: an object that did not pass through ObterInstancia would have no
// components wired by CreatePrivate.
void TSat::Create() { throw ESat(QStringLiteral("Para obter um TSat invoque o método GetIntance")); }

// Drops only this module's reference. A caller still holding the shared_ptr keeps the old object
// alive, while the next ObterInstancia builds a new one.
void TSat::DeleteInstance()
{
    try {
        g_instancia.reset();
    } catch (...) {
    }
}

bool TSat::InstanceIsNull() { return !g_instancia; }

// criar runs only while no instance exists, so a later call with a different factory still gets
// the first object. Failures leave as ESat with a prefix on the original text.
std::shared_ptr<ISat> TSat::ObterInstancia(const std::function<std::shared_ptr<TSat>()> &criar)
{
    try {
        if (!g_instancia) {
            std::shared_ptr<TSat> novo = criar();
            // The global is assigned only after CreatePrivate has finished. If that throws, the
            // half-built object is dropped and the next call starts over.
            novo->CreatePrivate();
            g_instancia = novo;
        }
        return g_instancia;
    } catch (const std::exception &e) {
        throw ESat(QStringLiteral("TSatFx.GetInstance: ") + TextoErro(e));
    }
}

void TSat::CreatePrivate()
{
    FxSAT1 = std::make_unique<TFxSAT>();
    TConfigIni &ini = TConfigIni::GetInstance();
    // The kind of extract is chosen once, from the printer configured at this moment. A change
    // between the report and ESC/POS groups needs a new instance to get the matching extract.
    const int fabricante = ini.MiniImpressora().Fabricante();
    if (ehRelatorio(fabricante)) {
        FxSATExtratoFortes1 = SatExtratos::CriarFortes();
        if (FxSATExtratoFortes1) {
            TFxSATExtratoFortes &e = *FxSATExtratoFortes1;
            e.Sistema = kSistema;
            e.Site = kSite;
            e.MostraPreview = ini.PreVisualizarCFeNFCe();
            e.MostraSetup = true;
            e.LarguraBobina = 275;
            e.ImprimeLogoLateral = ini.MiniImpressora().LogoLateral();
            e.ImprimeQRCodeLateral = ini.MiniImpressora().QRCodeLateral();
            e.setCasasQuantidade(kCasasQuantidade, kMascaraQuantidade);
            e.setCasasValorUnitario(kCasasValorUnitario, kMascaraValorUnitario);
            // FxSAT1 receives a plain pointer while the member keeps the extract. The destructor
            // resets FxSAT1 in its body, before the members go, so the pointer does not outlive
            // its target.
            FxSAT1->SetExtrato(&e);
        }
    } else if (ehESCPOS(fabricante)) {
        FxSATExtratoESCPOS1 = SatExtratos::CriarESCPOS();
        if (FxSATExtratoESCPOS1) {
            TFxSATExtratoESCPOS &e = *FxSATExtratoESCPOS1;
            e.Sistema = kSistema;
            e.Site = kSite;
            e.ImprimeLogoLateral = ini.MiniImpressora().LogoLateral();
            e.ImprimeQRCodeLateral = ini.MiniImpressora().QRCodeLateral();
            e.setCasasQuantidade(kCasasQuantidade, kMascaraQuantidade);
            e.setCasasValorUnitario(kCasasValorUnitario, kMascaraValorUnitario);
            FxSAT1->SetExtrato(&e);
        }
    }
    FxSAT1->MAIL = &m_fxMail;
    // The handlers read the members when the component asks, not now, so values set later by
    // AplicarConfigSat are picked up without wiring them again.
    FxSAT1->OnGetcodigoDeAtivacao = [this](QString &c) { c = sCodAtiv; };
    FxSAT1->OnGetsignAC = [this](QString &c) { c = sAssinatura; };
    FxSAT1->OnGetNumeroSessao = [this](int &n) { n = ProximoNumeroSessao(false, false); };
    FxIntegrador1 = std::make_unique<TFxIntegrador>();
    // The Integrador draws from the same stored counter as the device, but with the first argument
    // true, which leaves nNumeroSessao and the pending reuse alone.
    FxIntegrador1->OnGetNumeroSessao = [this](int &n) { n = ProximoNumeroSessao(true, false); };
    FxSAT1->SetIntegrador(FxIntegrador1.get());
    bIntegradorAtivo = false;
    bCarregarLogo = true;
    bVerificarErroPerda = false;
}

// ---- sessions, lost replies, filing ----------------------------------------------------------

int TSat::ProximoNumeroSessao(bool ParaIntegrador, bool NaoGravar)
{
    // After VerificarErroPerda has armed the flag, the next device command gets the previous
    // number once more and the flag drops. Requests of the Integrador skip this and take a new
    // number.
    if (!ParaIntegrador && bVerificarErroPerda) {
        bVerificarErroPerda = false;
        return nNumeroSessao;
    }
    TSATIni &ini = TConfigIni::GetInstance().SAT();
    // Session numbers have at most six digits and start again at 1: a stored 41 gives 42, a stored
    // 999999 gives 1. EmitirVenda, EmitirCancelamento and SalvarXMLCFe predict the next number
    // with the same sum, so a change here must be made there too.
    int n = ini.GetNumeroSessao() + 1;
    if (n > 999999) n = 1;
    // The last number handed to a device command. EmitirVenda and EmitirCancelamento compare it
    // with the number they noted to learn whether their command got as far as drawing one.
    if (!ParaIntegrador) nNumeroSessao = n;
    // Stored as soon as it is drawn, before the command goes out, so a restart in the middle does
    // not hand the same number out again.
    if (!NaoGravar) ini.SetNumeroSessao(n);
    return n;
}

// Codes 6001 to 6010 are definite refusals and return false. Anything else, including the 0 that
// stands for no reply, returns true and arms the reuse of the session number.
bool TSat::VerificarErroPerda(int codigo)
{
    if (codigo >= 6001 && codigo <= 6010) return false;
    bVerificarErroPerda = true;
    return true;
}

// Files an XML under a month folder taken from today's clock, not from the document. Tipo picks
// folder and name: 0 is a sale as sent, 1 a cancellation request, 2 a confirmed cancellation, and
// other values an authorized CF-e. A failed write throws, which stops a sale that has not gone out
// yet.
void TSat::SalvarXMLCFe(const QByteArray &xml, const QString &Nome, int Tipo)
{
    QString pasta, nome;
    const QDateTime agora = Clock::now();
    if (Tipo == 0 || Tipo == 1) {
        // the number the command about to go out draws; nothing is consumed here
        int n = TConfigIni::GetInstance().SAT().GetNumeroSessao() + 1;
        if (n > 999999) n = 1;
        // Padded to six digits. With session 42 drawn next on 3 May 2024 at 14:07:09, a sale is
        // filed as 202405/AD20240503140709-000042-cfe.xml.
        const QString sessao = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        pasta = fDirArquivoEnvio;
        nome = Tipo == 0 ? QStringLiteral("AD") + agora.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('-') + sessao
                               + QStringLiteral("-cfe.xml")
                         : QStringLiteral("ADC") + Nome + QLatin1Char('-') + sessao + QStringLiteral("-cfe.xml");
    } else {
        pasta = Tipo == 2 ? fDirArquivoCanc : fDirArquivoAut;
        nome = Nome + QStringLiteral("-cfe.xml");
    }
    const QString erro = gravarArquivo(comBarra(pasta) + agora.toString(QStringLiteral("yyyyMM")), nome, xml.trimmed());
    if (!erro.isEmpty()) throw ESat(erro);
}

// Unlike SalvarXMLCFe, a failed write does not throw: the CF-e is already issued, and an exception
// would make a completed sale look failed. The XML goes to a reserve folder instead and the
// operator is told.
void TSat::GravarAutorizado(const QByteArray &xml, const QString &nome)
{
    const QString mes = comBarra(fDirArquivoAut) + Clock::now().toString(QStringLiteral("yyyyMM"));
    const QByteArray dados = xml.trimmed();
    const QString erro = gravarArquivo(mes, nome + QStringLiteral("-cfe.xml"), dados);
    if (erro.isEmpty()) return;
    // the CF-e exists on the device and in the sale: its XML is kept where the station can write
    QString guardado;
    // A failure of the reserve must not hide the first one: the message below is shown either way
    // and names the reserve file only when it was written.
    try {
        if (gravarArquivo(PastaCFeNaoGravado(), nome + QStringLiteral("-cfe.xml"), dados).isEmpty())
            guardado = QStringLiteral("\rO XML ficou guardado em ") + ArquivoCFeNaoGravado(nome);
    } catch (const std::exception &) {
    }
    MsgBox(QStringLiteral("CF-e emitido, mas o XML não foi gravado em ") + mes + QStringLiteral(": ") + erro + guardado,
           QStringLiteral("SAT"), 48);
}

QString TSat::ArquivoVendaPendente() { return AppPaths::file(QStringLiteral("SAT/venda-sem-resposta.txt")); }

// Returns false only when there is no note. A note that cannot be read or parsed throws, since
// treating it as absent would let a sale the device may have issued go out again.
bool TSat::LerVendaPendente(TVendaPendente &v)
{
    v = TVendaPendente();
    QFile f(ArquivoVendaPendente());
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly))
        throw ESat(QStringLiteral("Não foi possível ler a venda sem resposta do SAT: ") + f.fileName());
    // "sessao=N", a line break, for a counter sale "venda=ID" and a line break, the sale data as sent
    const QByteArray tudo = f.readAll();
    const qsizetype quebra = tudo.indexOf('\n');
    bool ok = false;
    // Skips the seven characters of "sessao="; the prefix itself is checked just below.
    // "sessao=42", "venda=1001" and the XML on successive lines give session 42, sale 1001 and the
    // XML as data. With no line break, ok stays false and the note is rejected.
    const int sessao = quebra < 0 ? 0 : tudo.left(quebra).trimmed().mid(7).toInt(&ok);
    if (!tudo.startsWith("sessao=") || !ok || sessao <= 0)
        throw ESat(QStringLiteral("Venda sem resposta do SAT ilegível: ") + f.fileName());
    v.sessao = sessao;
    v.dados = tudo.mid(quebra + 1);
    // The sale line is optional: a note without it keeps the default idVenda, and the whole rest
    // of the file is the sale data.
    if (v.dados.startsWith("venda=")) {
        const qsizetype fim = v.dados.indexOf('\n');
        v.idVenda = fim < 0 ? 0 : v.dados.left(fim).trimmed().mid(6).toLongLong(&ok);
        if (fim < 0 || !ok || v.idVenda <= 0)
            throw ESat(QStringLiteral("Venda sem resposta do SAT ilegível: ") + f.fileName());
        v.dados = v.dados.mid(fim + 1);
    }
    return true;
}

// QSaveFile writes to a temporary file and replaces the note at commit, so a crash leaves either
// the old note or the new one, not a torn file that LerVendaPendente would reject. There is one
// slot, so a new note replaces the last.
void TSat::GravarVendaPendente(const TVendaPendente &v)
{
    const QString arquivo = ArquivoVendaPendente();
    QSaveFile f(arquivo);
    const QByteArray tudo = "sessao=" + QByteArray::number(v.sessao) + '\n'
                            + (v.idVenda > 0 ? "venda=" + QByteArray::number(v.idVenda) + '\n' : QByteArray()) + v.dados;
    if (!QDir().mkpath(QFileInfo(arquivo).path()) || !f.open(QIODevice::WriteOnly) || f.write(tudo) != tudo.size()
        || !f.commit())
        throw ESat(QStringLiteral("Não foi possível gravar a venda em andamento no SAT: ") + arquivo + QStringLiteral(": ")
                   + f.errorString());
}

// No note is not an error. A note that cannot be removed throws, because it would make the next
// sale ask about a session that is already settled.
void TSat::DescartarVendaPendente()
{
    const QString arquivo = ArquivoVendaPendente();
    if (QFile::exists(arquivo) && !QFile::remove(arquivo))
        throw ESat(QStringLiteral("Não foi possível apagar a venda sem resposta do SAT: ") + arquivo);
}

void TSat::LimparPastasIntegrador()
{
    for (const QString &pasta : {fDirInput, fDirOutput}) {
        // an unset or relative folder would be the working folder: never empty that
        if (pasta.trimmed().isEmpty() || QDir::isRelativePath(pasta)) continue;
        QDir d(pasta);
        if (!d.exists()) continue;
        // Only plain files of the folder itself go, hidden ones included; subfolders and symbolic
        // links stay. A file that cannot be removed is passed over.
        for (const QFileInfo &fi : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            QFile::remove(fi.absoluteFilePath());
    }
}

void TSat::GerarXMLInterfaceRede(const QString &NomeArquivo)
{
    ExigirNomeArquivo(NomeArquivo);
    FxSAT1->Rede().SaveToFile(NomeArquivo);
}

void TSat::LerXMLInterfaceRede(const QString &NomeArquivo)
{
    ExigirNomeArquivo(NomeArquivo);
    if (!QFileInfo::exists(NomeArquivo)) throw ESat(QStringLiteral("Arquivo não encontrado."));
    TAmpulheta cursor;
    // ConfigurarInterfaceDeRede takes no argument, so the network record has to be filled from the
    // file before it is called.
    FxSAT1->Rede().LoadFromFile(NomeArquivo);
    FxSAT1->ConfigurarInterfaceDeRede();
}

// Changes only the network record held by the component; this call sends nothing to the device.
void TSat::SetConfigRede(const TConfigRede *Configuracoes)
{
    if (!Configuracoes) throw ESat(QStringLiteral("Informe as configorações de rede."));
    AplicarConfigRede(*Configuracoes);
}

// Accepts a decimal comma or point whatever the system locale: "0,08" reads as 0.08. Text such as
// "1.000,5" becomes "1.000.5", which is no number, so ok is false and the result 0.
double TSat::LerVersaoDadosEnt(const QString &texto, bool &ok)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0;
}

bool TSat::Iniciar()
{
    TAmpulheta cursor;
    // Repeated calls cost nothing, and above all do not empty the exchange folders again while the
    // component is working with them.
    if (bIntegradorAtivo) return true;
    LimparPastasIntegrador();
    FxSAT1->Inicializar();
    // Takes the component's own word rather than assuming success, so a failed start leaves the
    // flag false and the next call tries again.
    bIntegradorAtivo = FxSAT1->Inicializado();
    return bIntegradorAtivo;
}

bool TSat::Parar()
{
    TAmpulheta cursor;
    FxSAT1->DesInicializar();
    // a later Iniciar starts the device again
    bIntegradorAtivo = false;
    return !FxSAT1->Inicializado();
}

// ---- printing, mail, XML ---------------------------------------------------------------------

void TSat::imprimir(bool cancelamento)
{
    // The configuration is read for each print, so a new printer name takes effect without a new
    // instance. Problems inside the try end in a message, not an exception: printing comes after
    // the fiscal operation and must not make it look failed.
    const int fabricante = TConfigIni::GetInstance().MiniImpressora().Fabricante();
    if (fabricante == 0 || fabricante == 3) return;
    std::unique_ptr<AMiniImpressora> impressora;
    try {
        if (ehRelatorio(fabricante) && FxSATExtratoFortes1) {
            FxSATExtratoFortes1->Impressora = TConfigIni::GetInstance().MiniImpressora().Impressora();
            FxSATExtratoFortes1->LogoAutoSize = false;
            const QString logo = QDir(AppPaths::dataDir()).filePath(QStringLiteral("Imagens/logoMini.bmp"));
            // An empty name clears a logo left from an earlier print when loading is switched off
            // or the file is gone.
            FxSATExtratoFortes1->Logo = bCarregarLogo && QFileInfo::exists(logo) ? logo : QString();
        } else if (ehESCPOS(fabricante) && FxSATExtratoESCPOS1) {
            impressora = TMiniImpressoraFactory::GetAMiniImpressora();
            TFxPosPrinter *pos = impressora ? impressora->GetFxPosPrinter() : nullptr;
            // Caught a few lines below like the other failures, so the operator sees the general
            // printing message and not this text.
            if (!pos) throw ESat(QStringLiteral("Impressora de cupom não configurada"));
            FxSATExtratoESCPOS1->PosPrinter = pos;
            pos->LinhasEntreCupons = 4;
        }
        if (cancelamento)
            FxSAT1->ImprimirExtratoCancelamento();
        else
            FxSAT1->ImprimirExtrato();
    } catch (const std::exception &) {
        // impressora is destroyed on return, so the extract's pointer has to be cleared on this
        // path as well as on the normal one.
        if (FxSATExtratoESCPOS1) FxSATExtratoESCPOS1->PosPrinter = nullptr;
        MsgBox(cancelamento ? QStringLiteral("Erro ao imprimir cancelamento, por favor verifique a impressora")
                            : QStringLiteral("Erro ao imprimir CFe, por favor verifique a impressora"),
               QStringLiteral("SAT"), 16);
        return;
    }
    // the printer goes with this call
    if (FxSATExtratoESCPOS1) FxSATExtratoESCPOS1->PosPrinter = nullptr;
}

void TSat::ImprimirCFe(const QString &NomeArquivo)
{
    // An empty name prints the CF-e already in memory. The load sits outside the try in imprimir,
    // so an unreadable file reaches the caller as an exception.
    if (!NomeArquivo.isEmpty()) FxSAT1->CFe().LoadFromFile(NomeArquivo);
    imprimir(false);
}

void TSat::ImprimirCFeCancelado(const QString &NomeArquivo)
{
    // The same rule as ImprimirCFe, but the cancellation lives in its own object, CFeCanc, which
    // is the one loaded here.
    if (!NomeArquivo.isEmpty()) FxSAT1->CFeCanc().LoadFromFile(NomeArquivo);
    imprimir(true);
}

// Checks come in order: document, address, mail account. The first that fails returns its message
// and nothing is sent. A given file replaces the CF-e loaded in the component; failures of the
// sending itself are not caught here and reach the caller.
TReturnBoolean TSat::EnviarEmail(const QString &xml, const QString &email)
{
    TReturnBoolean r;
    r.Clear();
    fiscfe::TCFe &cfe = FxSAT1->CFe();
    if (!xml.isEmpty()) {
        try {
            r.Value = cfe.LoadFromFile(xml);
            r.HasError = false;
        } catch (const std::exception &e) {
            r.Mensage = TextoErro(e);
            return r;
        }
    } else if (cfe.infCFe.ID.isEmpty()) {
        r.Mensage = QStringLiteral("Informe a xml.");
        return r;
    }
    // Clears the outcome of loading the file, so the refusals below do not return with a success
    // left over.
    r.Clear();
    if (email.isEmpty()) {
        r.Mensage = QStringLiteral("Informe o Email.");
        return r;
    }
    if (!EmailValido(email, false)) {
        r.Mensage = QStringLiteral("Email inválido.");
        return r;
    }
    const TMailConta &m = m_fxMail;
    if (m.servidor.isEmpty() || m.porta <= 0 || m.usuario.isEmpty() || m.senha.isEmpty() || m.emailRemetente.isEmpty()
        || m.nomeRemetente.isEmpty()) {
        r.Mensage = QStringLiteral("Dados do servidor de email inválido.");
        return r;
    }
    const QString numero = QString::number(cfe.ide.nCFe);
    FxSAT1->EnviarEmail(email, DadosEmpresa.RazaoSocial + QStringLiteral(" - Nota Fiscal NF: ") + numero, {}, {},
                        {QStringLiteral("Segue em anexo o cupom fiscal eletrônica NF: ") + numero
                         + QStringLiteral(" Chave de Acesso: ") + digitos(cfe.infCFe.ID)});
    r.HasError = false;
    r.Value = true;
    return r;
}

TReturnString TSat::GetXML()
{
    TReturnString r;
    r.Clear();
    fiscfe::TCFe &cfe = FxSAT1->CFe();
    if (cfe.infCFe.ID.isEmpty()) {
        r.Mensage = QStringLiteral("Xml não carregada.");
        return r;
    }
    r.Value = QString::fromUtf8(cfe.AsXMLString());
    r.HasError = false;
    return r;
}

// Returns folder paths, not XML text, with whole months as the unit: 15 January to 10 March gives
// the 01, 02 and 03 folders that exist. An invalid date or a reversed period of months yields no
// folder.
TReturnList<QString> TSat::GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim)
{
    TReturnList<QString> r;
    r.Clear();
    r.Value = std::make_shared<QList<QString>>();
    if (!aInicio.isValid() || !aFim.isValid()) return r;
    // Both ends are moved to the first of the month. Otherwise a start on the 20th would step past
    // an end on the 10th and lose the last month.
    const QDate fim(aFim.year(), aFim.month(), 1);
    for (QDate mes(aInicio.year(), aInicio.month(), 1); mes <= fim; mes = mes.addMonths(1)) {
        const QString nome = mes.toString(QStringLiteral("yyyyMM")) + QLatin1Char('/');
        for (const QString &base : {fDirArquivoAut, fDirArquivoCanc}) {
            const QString pasta = comBarra(base) + nome;
            // An unset base would leave a relative path such as "202405/", looked up in the
            // working folder, hence the test on base.
            if (!base.isEmpty() && QDir(pasta).exists()) {
                r.Value->append(pasta);
                r.HasError = false;
            }
        }
    }
    // A CF-e whose Aut folder refused it waits apart, named by its key (year and month at 2..5).
    const QDir reserva(PastaCFeNaoGravado());
    for (const QString &arquivo : reserva.entryList({QStringLiteral("*-cfe.xml")}, QDir::Files)) {
        const QString chave = arquivo.startsWith(QLatin1String("CFe")) ? arquivo.mid(3) : arquivo;
        // A key starting 352405 has 2405 at positions 2 to 5, which gives 20240501. The "CFe"
        // prefix is removed first because it would shift those positions.
        const QDate mes = QDate::fromString(QStringLiteral("20") + chave.mid(2, 4) + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
        if (mes.isValid() && mes >= QDate(aInicio.year(), aInicio.month(), 1) && mes <= fim) {
            // One match is enough: the reserve has no month folders, so it is listed once as a
            // whole and the loop stops.
            r.Value->append(reserva.path() + QLatin1Char('/'));
            r.HasError = false;
            break;
        }
    }
    return r;
}

// ---- conversions -----------------------------------------------------------------------------

TfisCodigoMP TSat::CodigoToCodigoMP(int codigo)
{
    switch (codigo) {
    case 1: return mpDinheiro;
    case 2: return mpCheque;
    case 3: return mpCartaodeCredito;
    case 4: return mpCartaodeDebito;
    case 5: return mpCreditoLoja;
    case 10: return mpValeAlimentacao;
    case 11: return mpValeRefeicao;
    case 12: return mpValePresente;
    case 13: return mpValeCombustivel;
    default: return mpOutros;   // 99 and any code the list does not know
    }
}

TfisCSTIcms TSat::CstToCSTIcms(TCstCsosn cst)
{
    // Converts by position, not by name: both enumerations must keep the same order from icms00 to
    // cstRep41. A value inserted in the middle of just one of them would shift the codes after it
    // without an error. Codes outside the run throw.
    const int v = int(cst);
    if (cst == TCstCsosn::icmsVazio) return cstVazio;
    if (v >= int(TCstCsosn::icms00) && v <= int(TCstCsosn::cstRep41)) return TfisCSTIcms(v - int(TCstCsosn::icms00));
    throw ESat(QStringLiteral("CST %1 não pertence ao regime normal.").arg(SatCst::toString(cst)));
}

TfisCSOSNIcms TSat::CstToCSOSN(TCstCsosn cst)
{
    const int v = int(cst);
    if (cst == TCstCsosn::icmsVazio) return csosnVazio;
    // The same conversion by offset, counted from csosn101 in both enumerations, so the order of
    // the whole run up to csosn900 must match.
    if (v >= int(TCstCsosn::csosn101) && v <= int(TCstCsosn::csosn900))
        return TfisCSOSNIcms(v - int(TCstCsosn::csosn101) + int(csosn101));
    throw ESat(QStringLiteral("CST %1 não pertence ao Simples Nacional.").arg(SatCst::toString(cst)));
}

// Only the "none" value is mapped by name; the others are cast and so depend on equal numbering in
// both enumerations.
TfisRegTribISSQN TSat::RegTribISSQNToPcn(TRegimeTributarioISSQN v)
{
    return v == TRegimeTributarioISSQN::rtiNenhum ? RTISSNenhum : TfisRegTribISSQN(int(v));
}

TfisindRatISSQN TSat::RateioToIndRatISSQN(bool v) { return v ? irSim : irNao; }

// ---- the sale --------------------------------------------------------------------------------

QByteArray TSat::MontarVenda(TSATDto *Venda)
{
    // Fills the component's CF-e from the sale and returns the XML to send; nothing is filed or
    // sent here. These checks come before NovoCFe, so a sale refused by them leaves the loaded
    // CF-e untouched. The bytes returned also serve EmitirVenda to recognise the same sale after a
    // lost reply.
    if (!Venda) throw ESat(QStringLiteral("Informe o número da venda."));
    if (Venda->Itens.Count() == 0) throw ESat(QStringLiteral("Informe no mínimo um item."));
    // Paying more than the total is accepted; only a shortfall is refused.
    if (Venda->GetTotalPago() < Venda->GetTotal()) throw ESat(QStringLiteral("Valor pago inferior ao valor da venda"));

    TFxSAT &sat = *FxSAT1;
    fiscfe::TCFe &cfe = sat.CFe();
    NovoCFe();
    cfe.ide.numeroCaixa = sat.Config().ide_numeroCaixa;

    cfe.Dest.CNPJCPF = Venda->Destinatario.CnpjCpf;
    cfe.Dest.xNome = Venda->Destinatario.Nome;
    const TEnderecoSATDto &end = Venda->Destinatario.Endereco;
    cfe.Entrega.xLgr = end.Logradouro;
    cfe.Entrega.nro = end.Numero;
    cfe.Entrega.xCpl = end.Complemento;
    cfe.Entrega.xBairro = end.Bairro;
    cfe.Entrega.xMun = end.Cidade;
    cfe.Entrega.UF = end.UF;

    // The emitter's regime decides two things per item: whether ICMS is written as CST or CSOSN,
    // and whether PIS and COFINS codes must come from the sale.
    const bool normal = sat.Config().emit_cRegTrib == RTRegimeNormal;
    Currency lei12741;
    for (int i = 0; i < Venda->Itens.Count(); ++i) {
        const TItemSATDto &it = Venda->Itens.GetObject(i);
        const TProdutoSATDto &p = it.Produto;
        const TImpostosSATDto &imp = it.Impostos;
        fiscfe::TDetCollectionItem &d = *cfe.Det.New();
        d.nItem = it.Item;
        d.Prod.cProd = p.Codigo;
        d.Prod.cEAN = p.EAN;
        d.Prod.xProd = p.Nome;
        d.Prod.NCM = p.NCM;
        d.Prod.CFOP = p.CFOP;
        d.Prod.uCom = p.Unidade;
        d.Prod.EhCombustivel = p.EhCombustivel;
        d.Prod.indRegra = p.GetIndRegra() == TIndicadorRegra::irTruncamento ? irTruncamento : irArredondamento;
        d.Prod.qCom = p.Quantidade();
        d.Prod.vUnCom = p.ValUnitario().toDouble();
        d.Prod.vDesc = p.ValDesconto();
        d.Prod.vOutro = p.ValOutro();
        d.Prod.vRatDesc = p.ValRatDesc;
        d.Prod.vRatAcr = p.ValRatAcr;
        // a code the emitter's regime has no place for is refused before anything is filed or sent
        const auto recusar = [&](const QString &oque) {
            throw ESat(QStringLiteral("Item %1: %2").arg(it.Item).arg(oque));
        };
        d.Imposto.ICMS.orig = TfisOrigemMercadoria(int(imp.ICMS.orig));
        // The converters do not know which item they work on, so their error is caught and thrown
        // again with the item number in front.
        try {
            if (normal) {
                d.Imposto.ICMS.CST = CstToCSTIcms(imp.ICMS.CST);
                d.Imposto.ICMS.pICMS = imp.ICMS.Percentual;
            } else {
                d.Imposto.ICMS.CSOSN = CstToCSOSN(imp.ICMS.CST);
            }
        } catch (const ESat &e) {
            recusar(e.message());
        }
        if (normal) {
            if (imp.PIS.CST == TCstPis::pisVazio) recusar(QStringLiteral("CST de PIS não informado."));
            if (imp.COFINS.CST == TCstCofins::cofVazio) recusar(QStringLiteral("CST de COFINS não informado."));
            d.Imposto.PIS.CST = TfisCstPis(int(imp.PIS.CST));
            d.Imposto.COFINS.CST = TfisCstCofins(int(imp.COFINS.CST));
        } else {
            // Outside the normal regime the codes are fixed and those of the sale are ignored,
            // while the bases and rates below are still copied.
            d.Imposto.PIS.CST = pis49;
            d.Imposto.COFINS.CST = cof49;
        }
        // the sale's rates are percentages (1.65); the CF-e takes PIS and COFINS as fractions (0.0165)
        d.Imposto.PIS.vBC = imp.PIS.BaseCalculo;
        d.Imposto.PIS.pPIS = imp.PIS.Percentual / Currency(100);
        d.Imposto.COFINS.vBC = imp.COFINS.BaseCalculo;
        d.Imposto.COFINS.pCOFINS = imp.COFINS.Percentual / Currency(100);
        // Written to the cent, and the note's total is the sum of what was written.
        d.Imposto.vItem12741 = AbntRounding::round(it.GetValorLei12741(), 2);
        // Two items of 0.124 are written as 0.12 each and total 0.24. Adding first and rounding
        // after would give 0.25, which the written items do not add up to.
        lei12741 += d.Imposto.vItem12741;
    }
    for (int i = 0; i < Venda->Pagamento.Count(); ++i) {
        const TFormaPgtoSATDto &pg = Venda->Pagamento.GetObject(i);
        fiscfe::TMPCollectionItem &mp = *cfe.Pagto.New();
        mp.cMP = CodigoToCodigoMP(pg.Codigo);
        mp.vMP = pg.Valor();
        mp.cAdmC = 999;
    }
    cfe.InfAdic.infCpl = Venda->InfCpl;
    cfe.Total.DescAcrEntr.vAcresSubtot = Venda->GetRatAcrecimo();
    cfe.Total.DescAcrEntr.vDescSubtot = Venda->GetRatDesconto();
    cfe.Total.vCFeLei12741 = lei12741;

    // Accents are removed from the generated text only; the CF-e object in memory keeps the names
    // as the sale gave them.
    return RemoverAcentos(QString::fromUtf8(cfe.GerarXML(true))).toUtf8();
}

// Works in three steps: settle a noted sale, note and send this one, then query until the answer
// is definite. True means issued and recorded in Venda. False means refused, or that the operator
// stopped waiting, in which case the note stays. An exception about the previous sale means
// nothing of this one was sent.
bool TSat::EmitirVenda(TSATDto &Venda, const QByteArray &dados, const QString &tituloStatus,
                       const std::function<void()> &enviar, const std::function<void(int sessao)> &consultar,
                       const QString &legendaPergunta)
{
    TFxSAT &sat = *FxSAT1;
    QString mensagem;
    // Copies the message at once, because the next command replaces the component's reply.
    const auto resposta = [&] {
        mensagem = sat.Resposta().mensagemRetorno;
        return sat.Resposta().codigoDeRetorno;
    };
    // Whatever fails while the device is asked for a session leaves its fate unknown.
    const auto consultarSessao = [&](int sessao) {
        ExibirStatus(tituloStatus, QStringLiteral("Consultando CF-e..."));
        try {
            consultar(sessao);
            return resposta();
        } catch (const std::exception &e) {
            mensagem = TextoErro(e);
            // Zero lies outside the success and refusal codes, so a failed query is treated as
            // still unknown.
            return 0;
        }
    };
    const auto rejeitada = [](int codigo) { return codigo >= 6001 && codigo <= 6010; };

    TVendaPendente pendente;
    if (LerVendaPendente(pendente)) {
        // A counter sale's note is settled by that sale alone: no other one goes out meanwhile.
        if (pendente.idVenda > 0 && Venda.IdVenda > 0 && pendente.idVenda != Venda.IdVenda)
            throw ESat(QStringLiteral("A venda %1 ficou sem resposta do SAT/MFe. Abra-a (F4) e finalize ou cancele antes de "
                                      "emitir outra venda.")
                           .arg(pendente.idVenda));
        // A counter sale is recognised by its id even if its data has changed since. A sale
        // without an id can only be matched by identical bytes.
        const bool mesma = pendente.idVenda > 0 ? pendente.idVenda == Venda.IdVenda : pendente.dados == dados;
        const int codigo = consultarSessao(pendente.sessao);
        // The earlier attempt did go through: its CF-e is adopted and nothing is sent, which keeps
        // one sale from being issued twice.
        if (codigo == 6000 && mesma) {
            ConcluirVenda(Venda, pendente);
            return true;
        }
        if (codigo == 6000) {
            // issued for sale data that is not this sale's: it is kept, shown, and this sale goes out
            const QString chave = sat.CFe().infCFe.ID;
            // Filed before the note is dropped, so if the program stops in between, the note
            // remains and the session is asked for again. Without a key the file is named by
            // session, 42 giving 000042.
            GravarAutorizado(sat.CFe().AsXMLString(),
                             chave.isEmpty() ? QStringLiteral("%1").arg(pendente.sessao, 6, 10, QLatin1Char('0')) : chave);
            DescartarVendaPendente();
            MsgBox(QStringLiteral("A sessão %1, que ficou sem resposta, emitiu o CF-e %2 para outros dados de venda.\r"
                                  "Verifique esse CF-e; esta venda será emitida agora.")
                       .arg(pendente.sessao)
                       .arg(chave),
                   legendaPergunta, 48);
        } else if (rejeitada(codigo) || codigo == 11003) {
            // refused, or never reached the device: nothing was issued under it
            DescartarVendaPendente();
        } else {
            // The note is left in place, so the next attempt begins with the same question.
            throw ESat(QStringLiteral("A venda anterior ficou sem resposta do %1 (sessão %2) e ainda não foi possível "
                                      "consultá-la: %3\rNada foi enviado; tente novamente.")
                           .arg(legendaPergunta)
                           .arg(pendente.sessao)
                           .arg(mensagem));
        }
    }

    // Noted before it goes out, so that a reply lost for any reason (a restart included) is asked
    // for before the sale is sent again. The number is the one the command draws.
    DescartarReuso();
    TVendaPendente venda;
    // Predicts what ProximoNumeroSessao will draw. This holds only without a pending reuse: the
    // command would otherwise take the old number and the note would name the wrong session.
    venda.sessao = TConfigIni::GetInstance().SAT().GetNumeroSessao() + 1;
    if (venda.sessao > 999999) venda.sessao = 1;
    venda.idVenda = Venda.IdVenda;
    venda.dados = dados;
    // Filing and noting both come before sending, and both read the counter before it moves, so
    // file name and note carry the same session. If either write fails, the exception leaves
    // before the device has been given the sale.
    SalvarXMLCFe(dados, QString(), 0);
    GravarVendaPendente(venda);

    // a reply the component could not read (an incomplete 06000) counts as lost: the device did issue
    int codigo = 0;
    try {
        enviar();
        codigo = resposta();
    } catch (const EFxSATRespostaIncompleta &e) {
        mensagem = e.message();
    } catch (const ERespostaPerdida &e) {
        mensagem = e.message();
    } catch (...) {
        // Once the noted number was drawn, the command may have reached the device, so the note
        // stays and the next sale asks about it first.
        if (nNumeroSessao != venda.sessao) DescartarVendaPendente();   // it never drew its number
        throw;
    }
    // The command may draw a later number than the one noted, since the Integrador uses the same
    // counter: noted 42, Integrador takes 42, the sale gets 43. The note has to name the session
    // that was really used.
    if (nNumeroSessao != venda.sessao) {
        venda.sessao = nNumeroSessao;
        GravarVendaPendente(venda);
    }
    bool autorizado = codigo == 6000;
    // The first round queries without asking the operator, as a short communication failure often
    // needs no more; later rounds ask first. A lost reply leaves code 0, the query returns 6000,
    // the loop ends and ConcluirVenda runs.
    for (int rodada = 0; !autorizado; ++rodada) {
        if (!VerificarErroPerda(codigo)) {
            DescartarVendaPendente();
            return false;
        }
        // Answer 7 ends the waiting without settling the sale. The note is kept on purpose, and it
        // is what makes the next emission query the device first, as the message promises.
        if (rodada > 0
            && MensagemTime(QStringLiteral("Erro: ") + mensagem + QStringLiteral("\rDeseja consultar se cupom foi emitido?"),
                            legendaPergunta, 0, nullptr, TTipoMensagem::tmPerguntaAutomatico, false) == 7) {
            DescartarReuso();
            MsgBox(QStringLiteral("O CF-e desta venda pode já ter sido emitido (sessão %1).\r"
                                  "Ao emitir a venda de novo, o %2 será consultado antes de qualquer envio.")
                       .arg(venda.sessao)
                       .arg(legendaPergunta),
                   legendaPergunta, 48);
            return false;
        }
        DeviceWait::sleep(1500);
        codigo = consultarSessao(venda.sessao);
        autorizado = codigo == 6000;
    }
    ConcluirVenda(Venda, venda);
    return true;
}

// Expects the issued CF-e in FxSAT1, put there by the sending or by a session query, and copies
// its identification into the sale. Calling it after another document was loaded would record that
// one instead.
void TSat::ConcluirVenda(TSATDto &Venda, const TVendaPendente &venda)
{
    fiscfe::TCFe &cfe = FxSAT1->CFe();
    Venda.Chave = cfe.infCFe.ID;
    Venda.Data = cfe.ide.dEmi();
    Venda.Hora = cfe.ide.hEmi();
    Venda.NumCFe = cfe.ide.nCFe;
    Venda.NumSerie = cfe.ide.nserieSAT;
    const QString chave = cfe.infCFe.ID;
    if (!chave.isEmpty()) {
        // A counter sale's note stays until the counter has recorded the CF-e with the sale
        // (EncerrarVendaSemResposta): a mark lost with the server is settled by the session again.
        if (Venda.IdVenda <= 0) DescartarVendaPendente();
        GravarAutorizado(cfe.AsXMLString(), chave);
        return;
    }
    // issued, but its key is unreadable: the sale stays unresolved, so it is never sent again
    GravarVendaPendente(venda);
    // Session 42 gives 000042-cfe.xml, a name that can still be traced to the device when no key
    // is available.
    const QString nome = QStringLiteral("%1").arg(venda.sessao, 6, 10, QLatin1Char('0'));
    GravarAutorizado(cfe.AsXMLString(), nome);
    MsgBox(QStringLiteral("CF-e autorizado na sessão %1, mas a chave de acesso não pôde ser lida.\r"
                          "O XML foi gravado como %2-cfe.xml.")
               .arg(venda.sessao)
               .arg(nome),
           QStringLiteral("SAT"), 48);
}

void TSat::ConsultarSessao(int sessao) { FxSAT1->ConsultarNumeroSessao(sessao); }

// Zero means either no note or a note of a sale without an id. An illegible note throws, as in
// LerVendaPendente.
qint64 TSat::VendaSemResposta()
{
    TVendaPendente p;
    return LerVendaPendente(p) ? p.idVenda : 0;
}

ISat::TDesfecho TSat::ConsultarVendaSemResposta(qint64 idVenda, TSATDto &Venda)
{
    TAmpulheta cursor;
    TVendaPendente p;
    // Noted before it went out and kept until settled: without its note nothing of it is on the device.
    if (idVenda <= 0 || !LerVendaPendente(p) || p.idVenda != idVenda) return TDesfecho::Recusado;
    int codigo = 0;
    try {
        DescartarReuso();
        ConsultarSessao(p.sessao);
        codigo = FxSAT1->Resposta().codigoDeRetorno;
    } catch (const std::exception &) {
        // A query that fails says nothing about the sale, so the note stays and the question can
        // be repeated.
        return TDesfecho::Desconhecido;
    }
    if (codigo == 6000) {
        // Set before ConcluirVenda, which tests it: with no id there, the note would be erased
        // before the counter had recorded the CF-e.
        Venda.IdVenda = idVenda;
        ConcluirVenda(Venda, p);
        // With an empty key ConcluirVenda has written the note again, so the sale is reported as
        // still open although the device issued it.
        return Venda.Chave.isEmpty() ? TDesfecho::Desconhecido : TDesfecho::Feito;
    }
    if ((codigo >= 6001 && codigo <= 6010) || codigo == 11003) {
        DescartarVendaPendente();
        return TDesfecho::Recusado;
    }
    return TDesfecho::Desconhecido;
}

void TSat::EncerrarVendaSemResposta(qint64 idVenda)
{
    TVendaPendente p;
    // The id must match, so closing one sale cannot erase the note of another.
    if (idVenda > 0 && LerVendaPendente(p) && p.idVenda == idVenda) DescartarVendaPendente();
}

// A file apart from the sale's note, so a sale and a cancellation can both be waiting for an
// answer.
QString TSat::ArquivoCancelamentoPendente() { return AppPaths::file(QStringLiteral("SAT/cancelamento-sem-resposta.txt")); }

namespace {
// The noted cancellation: "sessao=N", a line break, "chave=KEY"; false when there is none.
bool lerCancelamentoPendente(int &sessao, QString &chave)
{
    QFile f(TSat::ArquivoCancelamentoPendente());
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly))
        throw ESat(QStringLiteral("Não foi possível ler o cancelamento sem resposta do SAT: ") + f.fileName());
    // value() returns an empty line where the file has none, so a truncated note fails the check
    // below instead of being indexed out of range.
    const QList<QByteArray> linhas = f.readAll().split('\n');
    bool ok = false;
    sessao = linhas.value(0).startsWith("sessao=") ? linhas.value(0).mid(7).trimmed().toInt(&ok) : 0;
    chave = linhas.value(1).startsWith("chave=") ? QString::fromLatin1(linhas.value(1).mid(6).trimmed()) : QString();
    if (!ok || sessao <= 0 || chave.isEmpty())
        throw ESat(QStringLiteral("Cancelamento sem resposta do SAT ilegível: ") + f.fileName());
    return true;
}

void gravarCancelamentoPendente(int sessao, const QString &chave)
{
    const QString arquivo = TSat::ArquivoCancelamentoPendente();
    QSaveFile f(arquivo);
    const QByteArray tudo = "sessao=" + QByteArray::number(sessao) + "\nchave=" + chave.toLatin1() + '\n';
    if (!QDir().mkpath(QFileInfo(arquivo).path()) || !f.open(QIODevice::WriteOnly) || f.write(tudo) != tudo.size()
        || !f.commit())
        throw ESat(QStringLiteral("Não foi possível gravar o cancelamento em andamento no SAT: ") + arquivo
                   + QStringLiteral(": ") + f.errorString());
}

void descartarCancelamentoPendente()
{
    const QString arquivo = TSat::ArquivoCancelamentoPendente();
    if (QFile::exists(arquivo) && !QFile::remove(arquivo))
        throw ESat(QStringLiteral("Não foi possível apagar o cancelamento sem resposta do SAT: ") + arquivo);
}

// Range of definite refusals of a cancellation. 7000 is success, and codes outside both leave the
// outcome open.
bool cancelamentoRecusado(int codigo) { return codigo >= 7001 && codigo <= 7099; }
} // namespace

// Returns the key of the noted cancellation, or an empty string when none is waiting.
QString TSat::CancelamentoSemResposta()
{
    int sessao = 0;
    QString chave;
    return lerCancelamentoPendente(sessao, chave) ? chave : QString();
}

// Needs the cancellation prepared beforehand, since the key comes from the loaded documents. True
// means the device confirmed it. False covers both a refusal and an unknown outcome;
// CancelamentoSemResposta tells them apart, because only the unknown one leaves its note.
bool TSat::EmitirCancelamento(const std::function<void()> &enviar)
{
    QString chave = FxSAT1->CFe().infCFe.ID;
    // The fallback drops the three characters of the "CFe" prefix. The noted key is later compared
    // for equality, so its form matters.
    if (chave.isEmpty()) chave = FxSAT1->CFeCanc().infCFe.chCanc.mid(3);
    int sessao = TConfigIni::GetInstance().SAT().GetNumeroSessao() + 1;
    if (sessao > 999999) sessao = 1;
    gravarCancelamentoPendente(sessao, chave);
    int codigo = 0;
    try {
        enviar();
        // The two empty handlers below leave codigo at 0 for a lost or incomplete reply, which
        // leads past both definite answers to the query at the end.
        codigo = FxSAT1->Resposta().codigoDeRetorno;
    } catch (const EFxSATRespostaIncompleta &) {
    } catch (const ERespostaPerdida &) {
    } catch (...) {
        if (nNumeroSessao != sessao) descartarCancelamentoPendente();   // it never drew its number
        throw;
    }
    if (nNumeroSessao != sessao) gravarCancelamentoPendente(nNumeroSessao, chave);
    if (codigo == 7000) {
        // Filed first, note removed second. If the program stops between the two,
        // ConsultarCancelamentoSemResposta finds the file, reports it done and clears the note.
        SalvarCancelado();
        descartarCancelamentoPendente();
        return true;
    }
    if (cancelamentoRecusado(codigo)) {
        descartarCancelamentoPendente();
        return false;
    }
    // No definite answer: the device, given time to finish, is asked for that session once; still
    // unknown, it stays noted.
    DeviceWait::sleep(1500);
    return ConsultarCancelamentoSemResposta(chave) == TDesfecho::Feito;
}

// Settles a cancellation from the strongest evidence down: a filed XML, then the note, then the
// device asked about the noted session. The device is asked only when the note is for this very
// key.
ISat::TDesfecho TSat::ConsultarCancelamentoSemResposta(const QString &chave)
{
    TAmpulheta cursor;
    int sessao = 0;
    QString noteada;
    const bool anotado = lerCancelamentoPendente(sessao, noteada) && noteada == chave;
    // A filed cancellation is the device's own answer, from any month.
    if (!chave.isEmpty() && !fDirArquivoCanc.isEmpty()) {
        const QDir canc(fDirArquivoCanc);
        // Files are grouped by the month they were written, so a sale of 31 May cancelled on 1
        // June lies under 202406. The key's own month cannot be used to find it, hence the walk
        // through the folders.
        for (const QString &mes : canc.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (const QString arquivo = canc.filePath(mes + QLatin1Char('/') + chave + QStringLiteral("-cfe.xml"));
                QFileInfo::exists(arquivo)) {
                if (anotado) descartarCancelamentoPendente();
                // the cancellation's extract prints from it
                try {
                    FxSAT1->CFeCanc().LoadFromFile(arquivo);
                } catch (const std::exception &) {
                }
                return TDesfecho::Feito;
            }
    }
    // Neither a file nor a note for this key: no cancellation of it is waiting, so the sale counts
    // as not cancelled.
    if (!anotado) return TDesfecho::Recusado;
    int codigo = 0;
    try {
        DescartarReuso();
        ConsultarSessao(sessao);
        codigo = FxSAT1->Resposta().codigoDeRetorno;
    } catch (const std::exception &) {
        return TDesfecho::Desconhecido;
    }
    if (codigo == 7000) {
        // Named by the key passed in, not through SalvarCancelado, which takes it from the loaded
        // CF-e; after a restart that may be empty or another sale's. The next call then finds this
        // file without asking the device.
        SalvarXMLCFe(FxSAT1->CFeCanc().AsXMLString(), chave, 2);
        descartarCancelamentoPendente();
        return TDesfecho::Feito;
    }
    if (cancelamentoRecusado(codigo) || codigo == 11003) {
        descartarCancelamentoPendente();
        return TDesfecho::Recusado;
    }
    return TDesfecho::Desconhecido;
}

// Builds a fixed one-item sale in the shared CF-e object, replacing whatever was loaded. One unit
// at 10.00 is paid with 10 in cash, so total and payment agree.
QByteArray TSat::MontarVendaTeste()
{
    TFxSAT &sat = *FxSAT1;
    fiscfe::TCFe &cfe = sat.CFe();
    NovoCFe();
    cfe.ide.numeroCaixa = 1;
    cfe.Dest.CNPJCPF = QStringLiteral("11144477735");
    cfe.Dest.xNome = QStringLiteral("CONSUMIDOR TESTE");
    fiscfe::TDetCollectionItem &d = *cfe.Det.New();
    d.nItem = 1;
    d.Prod.cProd = QStringLiteral("1");
    d.Prod.cEAN = QStringLiteral("9771518129002");
    d.Prod.xProd = QStringLiteral("PRODUTO TESTE");
    d.Prod.NCM = QStringLiteral("57024200");
    d.Prod.CFOP = QStringLiteral("5120");
    d.Prod.uCom = QStringLiteral("UN");
    d.Prod.indRegra = irArredondamento;
    d.Prod.qCom = Currency(1);
    d.Prod.vUnCom = 10.00;
    d.Imposto.ICMS.orig = oeNacional;
    // The ICMS code still follows the configured regime, so the test sale fits the emitter it is
    // sent for.
    if (sat.Config().emit_cRegTrib == RTRegimeNormal) {
        d.Imposto.ICMS.CST = cst00;
        d.Imposto.ICMS.pICMS = Currency(18);
    } else {
        d.Imposto.ICMS.CSOSN = csosn102;
    }
    d.Imposto.PIS.CST = pis49;
    d.Imposto.COFINS.CST = cof49;
    d.infAdProd = QStringLiteral("Informacoes adicionais");
    d.Imposto.vItem12741 = Currency::parse(QStringLiteral("1.20"));
    cfe.Total.vCFeLei12741 = Currency::parse(QStringLiteral("1.20"));
    fiscfe::TMPCollectionItem &mp = *cfe.Pagto.New();
    mp.cMP = mpDinheiro;
    mp.vMP = Currency(10);
    return cfe.GerarXML(true);
}

// Derives the cancellation from the sale's CF-e, read from the file or already in memory, and
// files the request. The session number in the file name is the next one to be drawn, so nothing
// else should draw between this and the sending.
void TSat::PrepararCancelamento(const QString &NomeArquivo)
{
    TFxSAT &sat = *FxSAT1;
    if (!NomeArquivo.isEmpty()) sat.CFe().LoadFromFile(NomeArquivo);
    sat.CFe2CFeCanc();
    const QByteArray pedido = sat.CFeCanc().GerarXML(true);
    QString chave = sat.CFe().infCFe.ID;
    if (chave.isEmpty()) {
        // With no key in the sale, the generated request is read back into CFeCanc so that its
        // chCanc can name the file.
        sat.CFeCanc().SetXMLString(pedido);
        chave = sat.CFeCanc().infCFe.chCanc;
    }
    SalvarXMLCFe(pedido, chave, 1);
}

void TSat::SalvarCancelado()
{
    // Filed under the key of the cancelled sale, because that is the name
    // ConsultarCancelamentoSemResposta searches for.
    SalvarXMLCFe(FxSAT1->CFeCanc().AsXMLString(), FxSAT1->CFe().infCFe.ID, 2);
}

// ---- configuration and replies ---------------------------------------------------------------

void TSat::AplicarConfigSat(const TConfigSat &c, double versaoDadosEnt)
{
    // Part of the configuration goes into the component and part stays in members: the activation
    // code and signature for the handlers, the folders for SalvarXMLCFe and GravarAutorizado.
    // Enumerations are cast by number, so both sides must keep the same numbering.
    TFxSAT &sat = *FxSAT1;
    sat.ArqLOG = c.ArqLog;
    sat.SetNomeDLL(c.NomeDLL);
    TFxSATConfig &cfg = sat.Config();
    cfg.ide_numeroCaixa = c.NumeroCaixa;
    cfg.ide_tpAmb = TfisTipoAmbiente(int(c.TpAmb));
    cfg.ide_CNPJ = c.CnpjSH;
    cfg.emit_CNPJ = c.Emitente.CNPJ;
    cfg.emit_IE = c.Emitente.IE;
    cfg.emit_IM = c.Emitente.IM;
    cfg.emit_cRegTrib = c.Emitente.RegTrib == TRegimeTributario::rtNormal ? RTRegimeNormal : RTSimplesNacional;
    cfg.emit_cRegTribISSQN = RegTribISSQNToPcn(c.Emitente.RegTribIssqn);
    cfg.emit_indRatISSQN = RateioToIndRatISSQN(c.Emitente.RateioIssqn);
    // Keeps the low 16 bits that the component's field can hold; a code page such as 65001 still
    // fits.
    cfg.PaginaDeCodigo = quint16(c.PaginaDeCodigo & 0xFFFF);
    cfg.SetEhUTF8(c.EhUTF8);
    cfg.infCFe_versaoDadosEnt = versaoDadosEnt;
    TFxSATConfigArquivos &arq = sat.ConfigArquivos();
    arq.SalvarCFe = c.SalvarCFe;
    arq.SalvarCFeCanc = c.SalvarCFeCanc;
    arq.SalvarEnvio = c.SalvarEnvio;
    // Fixed here rather than taken from the configuration, and not reported back by
    // ConfigSatDoComponente.
    arq.SepararPorCNPJ = true;
    arq.SepararPorMes = c.SepararPorMes;
    sCodAtiv = c.CodigoAtivacao;
    sAssinatura = c.Assinatura;
    // Creates the folders before the members change, so a folder that cannot be made leaves the
    // previous folders in use. Empty names are skipped, as those folders are optional at this
    // point.
    for (const QString &pasta : {c.DirArquivoEnvio, c.DirArquivoAut, c.DirArquivoCanc})
        if (!pasta.isEmpty() && !QDir().mkpath(pasta)) throw ESat(QStringLiteral("Não foi possível criar a pasta: ") + pasta);
    fDirArquivoEnvio = c.DirArquivoEnvio;
    fDirArquivoAut = c.DirArquivoAut;
    fDirArquivoCanc = c.DirArquivoCanc;
    fDirInput = c.DirInput;
    fDirOutput = c.DirOutput;
    fChaveAcessoValidador = c.ChaveAcessoValidador;
    // The same two folders that LimparPastasIntegrador empties at start, so both uses must change
    // together.
    FxIntegrador1->SetPastaInput(c.DirInput);
    FxIntegrador1->SetPastaOutput(c.DirOutput);
}

// Reads back what the component holds. The signature, the filing and exchange folders and the
// validator key live in TSat's members and are not filled in here.
std::unique_ptr<TConfigSat> TSat::ConfigSatDoComponente()
{
    TFxSAT &sat = *FxSAT1;
    auto c = std::make_unique<TConfigSat>();
    c->Modelo = TSatModelo(int(sat.Modelo()));
    c->ArqLog = sat.ArqLOG;
    c->NomeDLL = sat.NomeDLL();
    c->CodigoAtivacao = sat.codigoDeAtivacao();
    const TFxSATConfig &cfg = sat.Config();
    c->NumeroCaixa = cfg.ide_numeroCaixa;
    c->TpAmb = TTipoAmbiente(int(cfg.ide_tpAmb));
    c->CnpjSH = cfg.ide_CNPJ;
    c->Emitente.CNPJ = cfg.emit_CNPJ;
    c->Emitente.IE = cfg.emit_IE;
    c->Emitente.IM = cfg.emit_IM;
    c->Emitente.RegTrib = cfg.emit_cRegTrib == RTRegimeNormal ? TRegimeTributario::rtNormal : TRegimeTributario::rtSimplesNacional;
    // The bound is checked before the cast, so a component value beyond RTISSMEI becomes "none"
    // instead of an enumerator the configuration does not have.
    c->Emitente.RegTribIssqn = int(cfg.emit_cRegTribISSQN) <= int(RTISSMEI) ? TRegimeTributarioISSQN(int(cfg.emit_cRegTribISSQN))
                                                                               : TRegimeTributarioISSQN::rtiNenhum;
    c->Emitente.RateioIssqn = cfg.emit_indRatISSQN == irSim;
    c->PaginaDeCodigo = cfg.PaginaDeCodigo;
    c->EhUTF8 = cfg.EhUTF8();
    // Written with a decimal point whatever the locale, 0.08 giving "0.08", which
    // LerVersaoDadosEnt can read again.
    c->versaoDadosEnt = QString::number(cfg.infCFe_versaoDadosEnt);
    const TFxSATConfigArquivos &arq = sat.ConfigArquivos();
    c->SalvarCFe = arq.SalvarCFe;
    c->SalvarCFeCanc = arq.SalvarCFeCanc;
    c->SalvarEnvio = arq.SalvarEnvio;
    c->SepararPorMes = arq.SepararPorMes;
    return c;
}

void TSat::AplicarConfigRede(const TConfigRede &c)
{
    // Copies field by field into the component's network record. The three enumerations are cast
    // by number and need the same order on both sides.
    fisrede::TRede &r = FxSAT1->Rede();
    r.tipoInter = fisrede::TTipoInterface(int(c.tipoInter));
    r.SSID = c.SSID;
    r.seg = fisrede::TSegSemFio(int(c.Criptografia));
    r.codigo = c.codigo;
    r.tipoLan = fisrede::TTipoLan(int(c.Lan.Tipo));
    r.lanIP = c.Lan.IP;
    r.lanMask = c.Lan.Mask;
    r.lanGW = c.Lan.GW;
    r.lanDNS1 = c.Lan.DNS1;
    r.lanDNS2 = c.Lan.DNS2;
    r.usuario = c.usuario;
    r.senha = c.senha;
    r.proxy = c.Proxy.Proxy;
    r.proxy_ip = c.Proxy.Ip;
    r.proxy_porta = c.Proxy.Porta;
    r.proxy_user = c.Proxy.Usuario;
    r.proxy_senha = c.Proxy.Senha;
}

std::unique_ptr<TConfigRede> TSat::ConfigRedeDoComponente()
{
    const fisrede::TRede &r = FxSAT1->Rede();
    auto c = std::make_unique<TConfigRede>();
    c->tipoInter = TSatTipoInterface(int(r.tipoInter));
    c->SSID = r.SSID;
    // Security kinds beyond the last one the configuration knows are reported as none rather than
    // cast to an undefined value.
    c->Criptografia = int(r.seg) <= int(TCriptWiFi::cwfWPA_ENTERPRISE) ? TCriptWiFi(int(r.seg)) : TCriptWiFi::cwfNONE;
    c->codigo = r.codigo;
    c->Lan.Tipo = TSatTipoLan(int(r.tipoLan));
    c->Lan.IP = r.lanIP;
    c->Lan.Mask = r.lanMask;
    c->Lan.GW = r.lanGW;
    c->Lan.DNS1 = r.lanDNS1;
    c->Lan.DNS2 = r.lanDNS2;
    c->usuario = r.usuario;
    c->senha = r.senha;
    c->Proxy.Proxy = r.proxy;
    c->Proxy.Ip = r.proxy_ip;
    c->Proxy.Porta = r.proxy_porta;
    c->Proxy.Usuario = r.proxy_user;
    c->Proxy.Senha = r.proxy_senha;
    return c;
}

std::unique_ptr<TConfigImpressao> TSat::ConfigImpressaoDoComponente()
{
    auto c = std::make_unique<TConfigImpressao>();
    // Without an extract, as with printer codes outside both groups, the result keeps the defaults
    // of TConfigImpressao.
    if (const TFxSATExtratoClass *e = FxSAT1->Extrato()) {
        c->ImprimeQRCode = e->ImprimeQRCode;
        c->ImprimeEmUmaLinha = e->ImprimeEmUmaLinha;
    }
    return c;
}

void TSat::AplicarConfigImpressao(const TConfigImpressao *c)
{
    if (!c) throw ESat(QStringLiteral("Informe as configorações de impressão."));
    // Without an extract there is nowhere to keep the settings, and they are dropped without an
    // error.
    if (TFxSATExtratoClass *e = FxSAT1->Extrato()) {
        e->ImprimeQRCode = c->ImprimeQRCode;
        e->ImprimeEmUmaLinha = c->ImprimeEmUmaLinha;
    }
}

TResposta TSat::RespostaDoComponente(const QString &semResposta)
{
    const TFxSATResposta &f = FxSAT1->Resposta();
    TResposta r;
    r.NumeroSessao = f.numeroSessao;
    r.CodigoDeRetorno = f.codigoDeRetorno;
    r.CodigoDeErro = f.codigoDeErro;
    r.CodigoSEFAZ = f.codigoSEFAZ;
    r.MensagemSEFAZ = f.mensagemSEFAZ;
    r.RetornoStr = f.RetornoStr();
    r.RetornoLst = f.RetornoLst;
    // A return code of 0 means the device gave no usable reply, so the caller's own text takes the
    // place of the message.
    r.MensagemRetorno = f.codigoDeRetorno > 0 ? f.mensagemRetorno : semResposta;
    // Taken from the loaded CF-e, not from the reply, so after a command that issues nothing it is
    // the key of whatever document is in memory.
    r.ChaveCFe = FxSAT1->CFe().infCFe.ID;
    return r;
}

TSatStatus TSat::StatusDoComponente()
{
    const TFxSATStatus &f = FxSAT1->Status();
    TSatStatus s;
    // This and the other enumerations of the status are cast by number, so their order must match
    // the component's.
    s.EstadoOperacao = TSatEstadoOperacao(int(f.ESTADO_OPERACAO));
    s.VersaoSB = f.VER_SB;
    s.VersaoLayout = f.VER_LAYOUT;
    s.UltimoCFe = f.ULTIMO_CFe;
    s.LanStatus = TSatStatusLan(int(f.STATUS_LAN));
    s.NumeroSerie = f.NSERIE;
    s.NivelBateria = TSatNivelBateria(int(f.NIVEL_BATERIA));
    s.MtUsada = f.MT_USADA;
    s.MtTotal = f.MT_TOTAL;
    s.ListaInicial = f.LISTA_INICIAL;
    s.ListaFinal = f.LISTA_FINAL;
    s.LanMac = f.LAN_MAC;
    s.DhAtual = f.DH_ATUAL;
    s.DhCFe = f.DH_CFe;
    s.DhUltima = f.DH_ULTIMA;
    s.CertEmissao = f.CERT_EMISSAO;
    s.CertVencimento = f.CERT_VENCIMENTO;
    return s;
}

QString TSat::LinhaResposta(const QString &semResposta) const
{
    const TFxSATResposta &f = FxSAT1->Resposta();
    // Pads the code to five digits: 6000 gives "06000 " and the message, while no reply gives
    // "00000 " and the caller's text.
    return QStringLiteral("%1 ").arg(f.codigoDeRetorno, 5, 10, QLatin1Char('0'))
           + (f.codigoDeRetorno > 0 ? f.mensagemRetorno : semResposta);
}

QString TSat::LinhaErro(const QString &erro) const
{
    // Pairs the caller's error text with the code of the last reply, so the code may be 0 or come
    // from an earlier command.
    return QStringLiteral("%1 ").arg(FxSAT1->Resposta().codigoDeRetorno, 5, 10, QLatin1Char('0')) + erro;
}

void TSat::ValidarCNPJ(const QString &cnpj, const QString &mensagem)
{
    // Has to come before the check, which this number would fail: its first check digit would have
    // to be 8. Only the bare digits match, not a punctuated form.
    if (cnpj == QLatin1String("11111111111111")) return;   // the device makers' test CNPJ
    if (!CNPJValido(RemoverCaracteresEspeciais(cnpj, true))) throw ESat(mensagem);
}

void TSat::ValidarUF(int uf)
{
    // IBGE codes of the 26 states and the Federal District. They have gaps, 18 to 20 and 34 among
    // them, so a simple range test would let wrong codes through.
    static const int ufs[] = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                              31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53};
    if (std::find(std::begin(ufs), std::end(ufs), uf) == std::end(ufs)) throw ESat(QStringLiteral("Código da UF inválido."));
}

void TSat::ExigirNomeArquivo(const QString &NomeArquivo)
{
    if (NomeArquivo.isEmpty()) throw ESat(QStringLiteral("Nome do arquivo em branco."));
}

QString TSat::LerArquivoCertificado(const QString &NomeArquivo)
{
    ExigirNomeArquivo(NomeArquivo);
    QFile f(NomeArquivo);
    if (!f.exists()) throw ESat(QStringLiteral("Arquivo não encontrado."));
    if (!f.open(QIODevice::ReadOnly)) throw ESat(QStringLiteral("Não foi possível ler o arquivo: ") + NomeArquivo);
    QString texto = DecodificarBytes(f.readAll());
    // Brings CRLF down to LF first so that the split leaves no stray carriage return, then joins
    // with CRLF again: "A", "B" and a final line break come out as "A\r\nB" whichever ending the
    // file used.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList linhas = texto.split(QLatin1Char('\n'));
    // Removes just the empty piece left after the final line break; further blank lines at the end
    // are kept.
    if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
    return linhas.join(QStringLiteral("\r\n"));
}
