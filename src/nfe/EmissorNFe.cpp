/*
 * Keeps one electronic invoice component, with its printing, mail and Integrador helpers, in a
 * process-wide record, and lets a single registered emitter object work on it. An emitter's
 * constructor builds the helpers that are still absent; the configuring GetInstance then copies
 * the company's data and the stored settings into them and must run before notes are assembled or
 * exchanged. Loading fills the component's note or event list, and the saving methods write from
 * those same lists, so they act on what was loaded or sent last. The paths of the last note and
 * event files sit in the same record and are cleared when a load, a save or a new configuration
 * starts. Replacing the emitter object therefore loses none of this state.
 */
#include "nfe/EmissorNFe.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "core/Mensagens.h"
#include "core/SecretStore.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "mail/FxMail.h"
#include "nfe/DANFEComponentes.h"
#include "nfe/EmissorNFeUnidade.h"
#include "nfe/FxNFe.h"
#include "sat/ConfigSat.h"
#include "sat/Integrador.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Owned here: Adotar takes the object over and DeleteInstance frees it. The component and its
// helpers are not part of it; they live in unidade().
TEmissorNFe *g_instancia = nullptr;

// Set before an attempt so that an exit without a better text still says something. It also stays
// in Mensage after a success, so callers go by HasError, not by the message.
const QString kErroDesconhecido = QStringLiteral("Erro desconhecido");

QString texto(TConexao &con, const char *grupo, const char *chave, const QString &padrao)
{
    return ConfigTexto(GetConfig(QLatin1String(grupo), QLatin1String(chave), padrao, con));
}

int inteiro(TConexao &con, const char *grupo, const char *chave, int padrao)
{
    return emissornfe::InteiroConfig(con, QLatin1String(grupo), QLatin1String(chave), padrao);
}

// The default goes in twice, as text for the settings look-up and as a bool for the conversion,
// and both must say the same.
bool logico(TConexao &con, const char *grupo, const char *chave, bool padrao)
{
    return ConfigBool(GetConfig(QLatin1String(grupo), QLatin1String(chave), padrao ? QStringLiteral("True") : QStringLiteral("False"), con),
                      padrao);
}

// Joins folder parts with one "/" between them.
QString juntar(QString pasta, const QString &parte)
{
    while (pasta.endsWith(QLatin1Char('/'))) pasta.chop(1);
    // Trailing slashes of the folder are dropped, so "/dados//" and "NFe" give "/dados/NFe". A
    // slash at the start of the part is kept, so parts are passed without one.
    return pasta + QLatin1Char('/') + parte;
}

// The two event endings must stay equal to those GravarEvento writes, or CarregarPelaChave no
// longer finds the events filed there.
QString sufixo(TTipoXML tipo)
{
    switch (tipo) {
    case TTipoXML::txNFe: return QStringLiteral("-nfe.xml");
    case TTipoXML::txCancelamento: return QStringLiteral("-eve-canc.xml");
    case TTipoXML::txCCe: return QStringLiteral("-eve-cce.xml");
    }
    return {};
}

// The counter sells three decimals (a weighed item): every DANFE prints them all.
constexpr int kCasasQuantidade = 3;
const QString kMascaraQuantidade = QStringLiteral(",0.000");
// Unit prices as the item holds them: "3 UN X 3,3367" (10,01 / 3), fuel at 5,799, never rounded to
// two places.
constexpr int kCasasValorUnitario = 4;
// As a mask this asks for two decimals at least and four at most: 5,8 prints as 5,80 while 5,799
// and 3,3367 print whole.
const QString kMascaraValorUnitario = QStringLiteral(",0.00##");

// Stored documents lie under <Enviadas><CNPJ digits>/<model>/, as the component files them; the
// company's CNPJ may be kept formatted, and its "/" would split the folder.
QString pastaDoModelo(const QString &modelo)
{
    QString cnpj = DadosEmpresa.CNPJ;
    cnpj.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return juntar(juntar(DadosEmpresa.Enviadas, cnpj), modelo);
}

} // namespace

// ---- unit state

namespace emissornfe {
// Built at the first call and kept until the process ends, so the component, the helpers and the
// registered generator outlast any emitter object.
TUnidade &unidade()
{
    static TUnidade u;
    return u;
}

// Surrounding blanks are accepted, but text that is no integer raises instead of falling back to
// the default. One such value therefore stops the whole configuration in GetInstance.
int InteiroConfig(TConexao &con, const QString &grupo, const QString &chave, int padrao)
{
    const QString valor = ConfigTexto(GetConfig(grupo, chave, QString::number(padrao), con)).trimmed();
    bool ok = false;
    const int n = valor.toInt(&ok);
    if (!ok) throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(valor));
    return n;
}
}
using emissornfe::TUnidade;
using emissornfe::unidade;

// ---- singleton

void TEmissorNFe::Create()
{
    throw EMavoError(QStringLiteral("Para obter uma instancia de TEmissorNFe invoque o método GetIntance"));
}

void TEmissorNFe::Destroy() { throw EMavoError(QStringLiteral("Não é possível destruir um objeto singleton")); }

void TEmissorNFe::DeleteInstance()
{
    TEmissorNFe *p = g_instancia;
    // Cleared before the delete, so nothing that runs during the destruction can get the dying
    // object from Instancia.
    g_instancia = nullptr;
    try {
        delete p;
    } catch (...) {
    }
}

// Null until an emitter was adopted, and again after DeleteInstance.
TEmissorNFe *TEmissorNFe::Instancia() { return g_instancia; }

// Takes ownership of the argument. The first emitter stays: a different one offered later is
// deleted at once and the existing one returned, so the caller must go on with the result and not
// with the pointer it passed. Offering the current instance again changes nothing.
TEmissorNFe *TEmissorNFe::Adotar(TEmissorNFe *novo)
{
    if (!g_instancia)
        g_instancia = novo;
    else if (novo != g_instancia)
        delete novo;
    return g_instancia;
}

bool TEmissorNFe::EmOperacao() { return unidade().operacoes > 0; }

// Held as a local object, so the count also drops when an exception leaves the operation.
// Operations may nest: with two open, the end of the inner one leaves 1 and EmOperacao still
// holds.
TEmissorNFe::TOperacao::TOperacao() { ++unidade().operacoes; }
TEmissorNFe::TOperacao::~TOperacao() { --unidade().operacoes; }

TEmissorNFe::TEmissorNFe()
{
    // Each helper is made only when the unit has none, so a second emitter reuses them with the
    // printer settings read at their creation. The component comes first because the mail object
    // is attached to it further down.
    TUnidade &u = unidade();
    TConfigIni &ini = TConfigIni::GetInstance();
    if (!u.fxNFe) {
        u.fxNFe = std::make_unique<TFxNFe>();
        // The handler captures nothing of this emitter, so it stays valid after the emitter is
        // deleted and another takes its place.
        u.fxNFe->OnStatusChange = [](QObject *) { emissornfe::StatusMudou(); };
    }
    if (!u.rl) {
        u.rl = DANFEs::CriarRL();
        // The factory may give nothing. The pointer then stays null, the next emitter built tries
        // again, and users of DANFeRL have to expect null; the same goes for the two receipt
        // printers below.
        if (u.rl) {
            u.rl->Sistema = emissornfe::kSistema;
            u.rl->Site = emissornfe::kSite;
            u.rl->setCasasQuantidade(kCasasQuantidade, kMascaraQuantidade);
            u.rl->setCasasValorUnitario(kCasasValorUnitario, kMascaraValorUnitario);
        }
    }
    if (!u.fortes) {
        u.fortes = DANFEs::CriarFortes();
        if (u.fortes) {
            u.fortes->setImprimeTributos(trbSeparadamente);
            u.fortes->setLarguraBobina(275);
            u.fortes->setMostraPreview(ini.PreVisualizarCFeNFCe());
            u.fortes->setImprimeLogoLateral(ini.MiniImpressora().LogoLateral());
            u.fortes->setImprimeQRCodeLateral(ini.MiniImpressora().QRCodeLateral());
            u.fortes->setSistema(emissornfe::kSistema + QLatin1Char(' ') + emissornfe::kSite);
            u.fortes->setCasasQuantidade(kCasasQuantidade, kMascaraQuantidade);
            u.fortes->setCasasValorUnitario(kCasasValorUnitario, kMascaraValorUnitario);
        }
    }
    if (!u.escpos) {
        u.escpos = DANFEs::CriarESCPOS();
        if (u.escpos) {
            u.escpos->setImprimeTributos(trbSeparadamente);
            u.escpos->setImprimeLogoLateral(ini.MiniImpressora().LogoLateral());
            u.escpos->setImprimeQRCodeLateral(ini.MiniImpressora().QRCodeLateral());
            u.escpos->setSistema(emissornfe::kSistema + QLatin1Char(' ') + emissornfe::kSite);
            u.escpos->setCasasQuantidade(kCasasQuantidade, kMascaraQuantidade);
            u.escpos->setCasasValorUnitario(kCasasValorUnitario, kMascaraValorUnitario);
        }
    }
    if (!u.mail) {
        u.mail = std::make_unique<TFxMail>();
        // The component gets a plain pointer; the unit remains the owner of the mail object.
        u.fxNFe->setMAIL(u.mail.get());
    }
    if (!u.integrador) u.integrador = std::make_unique<TFxIntegrador>();
    bCarregarLogo = true;
}

TEmissorNFe::~TEmissorNFe() = default;

// ---- configuration

void TEmissorNFe::GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao)
{
    // A send in progress keeps the component as it was configured for it.
    if (EmOperacao())
        throw EMavoError(QStringLiteral("O emissor de NF-e está ocupado com outra operação. Aguarde o seu término."));
    TUnidade &u = unidade();
    // Only the address is kept, and GerarXMLMovimentacao and Conexao use it later, so the
    // connection must outlive this call.
    u.conexao = &Conector;
    const QString uf = DadosEmpresa.UF.trimmed().toUpper();
    // The three company checks run before the first mail or component setting is written, so a
    // refusal here leaves the earlier configuration in place.
    if (CodigoDaUF(uf) == 0) throw EMavoError(QStringLiteral("Informe a UF (sigla do estado) do destinatário."));
    if (DadosEmpresa.Ambiente < 1 || DadosEmpresa.Ambiente > 2) throw EMavoError(QStringLiteral("Informe o tipo do ambiente."));
    if (DadosEmpresa.CRT < 1 || DadosEmpresa.CRT > 3) throw EMavoError(QStringLiteral("Informe o regime tributário."));

    TFxMail &mail = *u.mail;
    mail.Host = texto(Conector, "Email", "ServidorSMTP", QString());
    bool portaOk = false;
    // Read as text and not through inteiro: a port that is no number becomes 0 instead of raising,
    // so a bad mail setting does not stop the configuration of the notes.
    const int porta = texto(Conector, "Email", "PortaEmail", QStringLiteral("587")).trimmed().toInt(&portaOk);
    mail.Port = portaOk ? porta : 0;
    mail.Username = texto(Conector, "Email", "UsuarioEmail", QString());
    // Kept protected; a value stored in clear by an earlier installation is read as it is.
    mail.Password = AbrirSegredo(texto(Conector, "Email", "SenhaEmail", QString()), TEscopoSegredo::Loja);
    mail.From = texto(Conector, "Email", "EmailRemetente", InstallSettings::emailRemetente());
    mail.FromName = texto(Conector, "Email", "NomeRemetente", QStringLiteral("Digite o Remetente"));
    // The mail layer still takes STARTTLS whenever the server offers it, and port 465 is TLS from the start.
    mail.SetSSL = false;
    mail.SetTLS = false;
    mail.ReadingConfirmation = false;

    TFxNFe &fx = *u.fxNFe;
    TConfiguracoesNFe &c = fx.Configuracoes();
    c.WebServices().setUF(uf);
    // The check above has left only 1 and 2, so the other branch means exactly 2.
    c.WebServices().Ambiente = DadosEmpresa.Ambiente == 1 ? taProducao : taHomologacao;
    c.WebServices().Visualizar = false;
    c.WebServices().Salvar = false;
    c.WebServices().AjustaAguardaConsultaRet = logico(Conector, "NFe", "AjustarAguardarEmissao", true);
    // Negative values are raised to 0 before the cast; -1 would otherwise turn into 4294967295 as
    // an unsigned wait. The retry interval below is treated the same way.
    c.WebServices().AguardarConsultaRet = quint32(qMax(0, inteiro(Conector, "NFe", "AguardarEmissao", 1000)));
    c.WebServices().setTentativas(inteiro(Conector, "NFe", "TentativaEmissao", 5));
    c.WebServices().setIntervaloTentativas(quint32(qMax(0, inteiro(Conector, "NFe", "IntervaloEmissao", 1000))));
    c.WebServices().setTimeOut(inteiro(Conector, "NFe", "TimeOut", 15000));
    // The zone rule of the notes' moments, read once here: the assembly, the events, the QR code
    // and the prints of this operation all take it from the component.
    c.WebServices().TimeZoneConf = FusoDasNotas(Conector);
    const int sslType = inteiro(Conector, "NFe", "SSLType", 5);
    // A number outside the enumeration is ignored and the component keeps the protocol it had.
    if (sslType >= LT_all && sslType <= LT_SSHv2) c.WebServices().setSSLType(TSSLType(sslType));

    TArquivosConfNFe &a = c.Arquivos();
    a.Salvar = false;
    // The separation by month, CNPJ and model gives the folders that GetCaminhoPelaChave and
    // GetXMLsPeriodo put together by hand as CNPJ, model, yyyyMM. Changing one of these switches
    // means changing those two as well, or filed documents are no longer found.
    a.setSepararPorMes(true);
    a.AdicionarLiteral = false;
    a.EmissaoPathNFe = false;
    a.SalvarEvento = false;
    a.SepararPorCNPJ = true;
    a.SepararPorModelo = true;
    a.setPathSalvar(DadosEmpresa.Retorno);
    a.setPathSchemas(texto(Conector, "NFe", "pastaSchemas", QString()));
    a.PathNFe = DadosEmpresa.Enviadas;
    a.PathInu = DadosEmpresa.Enviadas;
    a.PathEvento = DadosEmpresa.Enviadas;

    TGeralConfNFe &g = c.Geral();
    g.CamposFatObrigatorios = true;
    g.ExibirErroSchema = true;
    g.RetirarAcentos = true;
    g.setFormatoAlerta(QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    // The setting counts from 1 and the enumeration from 0, so the default 1 becomes 0. A result
    // outside the range leaves the form of emission as it was.
    const int tpEmissao = inteiro(Conector, "InfoGeral", "tpEmissao", 1) - 1;
    if (tpEmissao >= teNormal && tpEmissao <= teOffLine) g.FormaEmissao = TfisTipoEmissao(tpEmissao);

    g.AplicarModelo(TipoVenda == TTipoVendaXML::toNFe ? moNFe : moNFCe, uf, inteiro(Conector, "NFe", "VersaoNFe", 1));
    g.setIdCSC(DadosEmpresa.IdToken);
    g.setCSC(DadosEmpresa.CSC);
    g.Salvar = TipoOperacao == EmissorNFe::TTipoOperacao::toEmissao;

    TCertificadosConf &cert = c.Certificados();
    cert.setModuloPKCS11(texto(Conector, "NFe", "ModuloPKCS11", QString()));
    cert.setArquivoCAs(texto(Conector, "NFe", "ArquivoCAs", QString()));
    // Each branch empties the fields of the other kind, so a file and password or a serial number
    // from an earlier configuration does not linger after a switch. Any other value leaves the
    // certificate settings untouched.
    switch (inteiro(Conector, "NFe", "TipoCertificado", 1)) {
    case 0:
        g.setSSLLib(libOpenSSL);
        cert.setArquivoPFX(texto(Conector, "NFe", "CaminhoCertificado", QString()));
        cert.setSenha(AbrirSegredo(texto(Conector, "NFe", "SenhaCertificado", QString()), TEscopoSegredo::Loja).toUtf8());
        cert.setNumeroSerie(QString());
        break;
    case 1:
        // The certificate on a PKCS#11 token (the station's certificate store).
        g.setSSLLib(libWinCrypt);
        if (logico(Conector, "NFe", "httpIndy", false)) g.setSSLHttpLib(httpIndy);
        cert.setArquivoPFX(QString());
        cert.setSenha(QByteArray());
        cert.setNumeroSerie(texto(Conector, "NFe", "numeroSerieCertificado", QString()));
        break;
    default: break;
    }
    // Drops a certificate loaded under the former settings, so the next use has to load one by the
    // settings just made.
    fx.SSL().DescarregarCertificado();

    // The equipment setting is consulted for Ceará only; for other states 0 skips the block.
    const int equipamento = uf == QLatin1String("CE") ? TConfigSATBlo::GetInstance().Sat().EquipamentoSAT() : 0;
    if (equipamento == 1 || equipamento == 2) {
        TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
        u.integrador->SetPastaInput(sat.IntegradorInput());
        u.integrador->SetPastaOutput(sat.IntegradorOutput());
        // The component is shared between both kinds of sale, so an NF-e has to detach the
        // Integrador that an earlier NFC-e attached.
        fx.setIntegrador(TipoVenda == TTipoVendaXML::toNFCe ? u.integrador.get() : nullptr);
    }
    // Paths remembered from the previous operation must not be taken for files of this one.
    u.arquivoNota.clear();
    u.arquivoEvento.clear();
}

// ---- files by key

TReturnString TEmissorNFe::GetCaminhoPelaChave(TTipoXML TipoXML, const QString &chave, const QString &numCCe)
{
    Q_UNUSED(numCCe);
    TReturnString r;
    r.Mensage = kErroDesconhecido;
    // Only the length is tested, which is enough for the cuts below; the content of the key is not
    // checked.
    if (chave.size() != 44) {
        r.Mensage = QStringLiteral("A chave deve conter 44 caracteres");
        return r;
    }
    const QString base = pastaDoModelo(GetFxNFe().GetNomeModeloDFe());
    const QString nome = chave + sufixo(TipoXML);
    // Characters 3 to 6 of the key hold year and month: a key starting with 352403 gives the
    // folder 202403.
    const QString mes = QStringLiteral("20") + chave.mid(2, 2) + chave.mid(4, 2);
    r.Value = juntar(juntar(base, mes), nome);
    // A path is a result even if no file lies there. The reader finds out about a missing file,
    // and GravarXML uses the path just for its folder.
    r.HasError = false;
    if (QFileInfo::exists(r.Value)) return r;
    // A note built before a month's end is filed in the month it was written.
    const QDate chaveMes = QDate::fromString(mes + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    // Digits that form no month, such as 202413, end the search with the first path.
    if (!chaveMes.isValid()) return r;
    const QDate hoje = Clock::today();
    // Months are compared as one running number. For a key of 202411 looked up in January 2025,
    // the limit is 2025 * 12 + 1 = 24301, so 202412 (24300) and 202501 (24301) are tried and
    // February is not. The first folder holding the file wins.
    for (QDate d = chaveMes.addMonths(1); d.year() * 12 + d.month() <= hoje.year() * 12 + hoje.month(); d = d.addMonths(1)) {
        const QString outro = juntar(juntar(base, d.toString(QStringLiteral("yyyyMM"))), nome);
        if (QFileInfo::exists(outro)) {
            r.Value = outro;
            return r;
        }
    }
    // Nothing found: the value is still the path in the key's own month.
    return r;
}

TReturnBoolean TEmissorNFe::CarregarPelaChave(TTipoXML TipoXML, const QString &chave, const QString &numCCe)
{
    TReturnBoolean r;
    const TReturnString caminho = GetCaminhoPelaChave(TipoXML, chave, numCCe);
    if (caminho.HasError) {
        r.Mensage = caminho.Mensage;
        return r;
    }
    // Every type but the note is read as an event. A file that does not exist is reported here,
    // since the path look-up lets it pass.
    return TipoXML == TTipoXML::txNFe ? LerArquivoXML(caminho.Value) : LerArquivoEvento(caminho.Value);
}

namespace {
// Empties the list, loads the file into it and remembers the file; what the caller reads.
TReturnBoolean lerArquivo(const QString &fileName, QString &ultimo, const std::function<void()> &esvaziar,
                          const std::function<bool()> &carregar)
{
    // The remembered path and the list are emptied before the file is even looked for, so a failed
    // load cannot leave the previous document to be taken for this one. The file name must not be
    // the very string passed as the remembered path, which is cleared first.
    ultimo.clear();
    TReturnBoolean r;
    r.Mensage = kErroDesconhecido;
    esvaziar();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        r.Mensage = QStringLiteral("Arquivo não encontrado.");
        return r;
    }
    try {
        r.Value = carregar();
        // A loader that returns false is no error here: HasError is false and Value carries the
        // answer. Only an exception counts as an invalid file.
        r.HasError = false;
        ultimo = fileName;
    } catch (...) {
        r.HasError = true;
        r.Value = false;
        r.Mensage = QStringLiteral("Arquivo não é válido.");
        // The loader may have added entries before it failed, so the list is emptied a second
        // time.
        esvaziar();
    }
    return r;
}
}

TReturnBoolean TEmissorNFe::LerArquivoXML(const QString &fileName)
{
    TNotasFiscais &notas = GetFxNFe().NotasFiscais();
    return lerArquivo(fileName, unidade().arquivoNota, [&] { notas.Clear(); }, [&] { return notas.LoadFromFile(fileName); });
}

TReturnBoolean TEmissorNFe::LerArquivoEvento(const QString &fileName)
{
    TEventoNFe &eventos = GetFxNFe().EventoNFe();
    return lerArquivo(fileName, unidade().arquivoEvento, [&] { eventos.Evento.Clear(); }, [&] { return eventos.LerXML(fileName); });
}

bool TEmissorNFe::ValidarRegrasdeNegocios(QString &Erros) { return GetFxNFe().NotasFiscais().ValidarRegrasdeNegocios(Erros); }

TReturnString TEmissorNFe::GerarXMLMovimentacao(qint64 idMovimentacao)
{
    TReturnString r;
    TUnidade &u = unidade();
    // Two steps must come first: RegistrarGeradorXML supplies the generator and the configuring
    // GetInstance the connection.
    if (!u.gerador || !u.conexao) {
        r.Mensage = QStringLiteral("A montagem da NF-e não está disponível nesta instalação.");
        return r;
    }
    try {
        r.Value = u.gerador(GetFxNFe(), *u.conexao, idMovimentacao);
        // An empty text counts as a failure, and no message is added for it here.
        r.HasError = r.Value.isEmpty();
    } catch (...) {
        r.Mensage = ErrorReport::textOf(std::current_exception());
    }
    return r;
}

// Kept in the unit, so one registration serves later emitters too; a new one replaces the former.
void TEmissorNFe::RegistrarGeradorXML(TGeradorXML gerador) { unidade().gerador = std::move(gerador); }

// Needs an emitter to have been constructed at least once, since the constructor creates the
// component; before that the pointer is null.
TFxNFe &TEmissorNFe::GetFxNFe() { return *unidade().fxNFe; }

TReturnString TEmissorNFe::GetXML()
{
    TReturnString r;
    TNotasFiscais &notas = GetFxNFe().NotasFiscais();
    if (notas.Count() == 0) {
        r.Mensage = QStringLiteral("Xml não carregada.");
        return r;
    }
    // Just the first note is handed out, even when the list holds several.
    r.Value = QString::fromUtf8(notas.GetItem(0).XMLOriginal());
    r.HasError = false;
    return r;
}

bool TEmissorNFe::GravarXML(const QString &PathNomeArquivo)
{
    TUnidade &u = unidade();
    // Works in two passes: the first checks every note and collects those whose digest differs,
    // the second writes. A missing nfeProc therefore raises before any file is written.
    u.arquivoNota.clear();
    TNotasFiscais &notas = GetFxNFe().NotasFiscais();
    QList<NotaFiscal *> outroDigest;
    for (int i = 0; i < notas.Count(); ++i) {
        NotaFiscal &nota = notas.GetItem(i);
        const fis::TProcNFe &p = nota.NFe().procNFe;
        // Notes without an authorisation skip both checks but are still written below.
        if (!TFxNFe::CstatAutorizado(p.cStat)) continue;
        // An authorisation is filed with its protocol or not at all: a bare note reads as unsent.
        if (!nota.XMLOriginal().contains("<nfeProc"))
            throw EMavoError(QStringLiteral("O nfeProc da nota ") + nota.NumID() + QStringLiteral(" não foi montado."));
        // The protocol's digest is compared with the one in the note's signature. A protocol
        // without a digest offers nothing to compare, and the note is filed the usual way.
        if (!p.digVal.isEmpty() && p.digVal.compare(nota.NFe().signature.DigestValue, Qt::CaseInsensitive) != 0) outroDigest << &nota;
    }
    if (outroDigest.isEmpty()) {
        // The caller's path is used on this branch only; with a differing digest the notes are
        // saved one by one without it.
        const bool ok = notas.GravarXML(PathNomeArquivo);
        if (notas.Count() > 0) u.arquivoNota = notas.GetItem(0).NomeArq;
        return ok;
    }
    // The authority holds another text under the key: this one with that protocol is no authorised
    // note anyone could import, so it goes apart, told and logged.
    bool ok = true;
    // The save stands before "&& ok" so that it runs for each note even after an earlier one
    // failed; the other way round, the first failure would skip the rest.
    for (int i = 0; i < notas.Count(); ++i)
        if (!outroDigest.contains(&notas.GetItem(i))) ok = notas.GetItem(i).GravarXML() && ok;
    for (NotaFiscal *nota : outroDigest) {
        // The look-up serves for the folder alone. The file gets a different ending from the
        // normal one, so a later search by key cannot load it as the authorised note.
        const QFileInfo arquivo(GetCaminhoPelaChave(TTipoXML::txNFe, nota->NumID(), QString()).Value);
        ok = nota->GravarXML(nota->NumID() + QStringLiteral("-nfe-digest-diferente.xml"), arquivo.path()) && ok;
        const QString documento = nota->NFe().Ide.modelo == 65 ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
        const QString texto = QStringLiteral("A ") + documento + QLatin1Char(' ') + nota->NumID() +
                              QStringLiteral(" foi autorizada com outro XML (DigestValue diferente).");
        try {
            // A failure to log is swallowed so that the operator still gets the message and the
            // remaining notes are still saved.
            GravarLogErro(texto + QLatin1Char(' ') + nota->NomeArq, false);
        } catch (...) {
        }
        MsgBox(texto, documento, 48);
    }
    // With several notes, the first differing one is remembered, even if others were filed
    // normally.
    u.arquivoNota = outroDigest.first()->NomeArq;
    return ok;
}

// GravarEvento takes its text from here alone, so an emitter that holds the proof elsewhere
// overrides this method. With no event in the list the text is empty.
QString TEmissorNFe::XMLRetornoEvento()
{
    TEventoNFe &eventos = GetFxNFe().EventoNFe();
    return eventos.Evento.Count() > 0 ? eventos.Evento[0].RetInfEvento.XML : QString();
}

bool TEmissorNFe::GravarEvento(TfisTpEvento TipoEvento, const QString &PathNomeArquivo)
{
    Q_UNUSED(PathNomeArquivo);
    TUnidade &u = unidade();
    // Cleared first, so neither the exception nor the early return below leaves the path of an
    // earlier event.
    u.arquivoEvento.clear();
    TFxNFe &fx = GetFxNFe();
    if (fx.NotasFiscais().Count() == 0) throw EMavoError(QStringLiteral("Xml não carregada."));
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    const QString xml = XMLRetornoEvento();
    if (xml.isEmpty()) return false;   // no reply is no proof
    // The folder follows the note's issue date, issuer and model, not the day of the event. The
    // event thus lies in the month of the note's key, where GetCaminhoPelaChave looks first.
    QString pasta = fx.Configuracoes().Arquivos().GetPathNFe(nota.NFe().Ide.dEmi, nota.NFe().Emit.CNPJCPF, QString(),
                                                             nota.NFe().Ide.modelo);
    QString nome = juntar(pasta, nota.NumID());
    if (TipoEvento == teCCe)
        nome += QStringLiteral("-eve-cce.xml");
    else if (TipoEvento == teCancelamento)
        nome += QStringLiteral("-eve-canc.xml");
    const bool ok = fx.Gravar(nome, xml.toUtf8());
    // Remembered whether or not the write succeeded; the return value tells which.
    u.arquivoEvento = nome;
    return ok;
}

bool TEmissorNFe::GravarEvento(TTipoXML TipoEvento, const QString &PathNomeArquivo)
{
    // txNFe is no event and becomes teNaoMapeado.
    return GravarEvento(TipoEvento == TTipoXML::txCCe ? teCCe : TipoEvento == TTipoXML::txCancelamento ? teCancelamento : teNaoMapeado,
                        PathNomeArquivo);
}

TReturnList<QString> TEmissorNFe::GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim)
{
    TReturnList<QString> r;
    r.Value = std::make_shared<QList<QString>>();
    // Both ends are cut to the first of their month so that the last month is not lost: from 20
    // January to 5 March, stepping from the 20th would pass 5 March and leave March out.
    const QDate fim(aFim.year(), aFim.month(), 1);
    for (QDate d(aInicio.year(), aInicio.month(), 1); d <= fim; d = d.addMonths(1)) {
        for (const char *modelo : {"NFe", "NFCe", "MDFe"}) {
            const QString pasta = juntar(pastaDoModelo(QLatin1String(modelo)), d.toString(QStringLiteral("yyyyMM"))) + QLatin1Char('/');
            // The result lists folders, each ending in "/", and not files; months or models
            // without a folder are left out.
            if (QFileInfo(pasta).isDir()) r.Value->append(pasta);
        }
    }
    // No folder at all for the period is reported as an error.
    r.HasError = r.Value->isEmpty();
    return r;
}

TReturnString TEmissorNFe::SelecionarCertificado()
{
    TReturnString r;
    TFxNFe &fx = GetFxNFe();
    try {
        fx.Configuracoes().Geral().setSSLCryptLib(cryWinCrypt);
        r.Value = fx.SSL().SelecionarCertificado();
        r.HasError = false;
    } catch (...) {
        // The certificate is unloaded on both ways out, so picking one does not leave it loaded
        // for the next exchange. The error itself goes on to the caller.
        fx.SSL().DescarregarCertificado();
        throw;
    }
    fx.SSL().DescarregarCertificado();
    return r;
}

TReturnBoolean TEmissorNFe::ManifestacaoDestinario(TfisTpEvento TipoManifestacao, const QString &chave)
{
    TReturnBoolean r;
    r.Mensage = kErroDesconhecido;
    // Marks the component busy until the method returns, so GetInstance refuses to reconfigure it
    // while the event is being exchanged.
    TOperacao operacao;
    TFxNFe &fx = GetFxNFe();
    TEventoNFe &eventos = fx.EventoNFe();
    // The note is a supplier's, never among the shop's own: a sale's note left in the list would
    // make the event look the key up there and fail.
    fx.NotasFiscais().Clear();
    // The reply is read from position 0 below, so an event left from before would be taken for
    // this one.
    eventos.Evento.Clear();
    eventos.idLote = 1;
    TInfEventoCollectionItem &item = *eventos.Evento.New();
    item.InfEvento.versaoEvento = QStringLiteral("1.00");
    item.InfEvento.setcOrgao(91);
    item.InfEvento.chNFe = chave;
    item.InfEvento.CNPJ = DadosEmpresa.CNPJ;
    item.InfEvento.dhEvento = DataHoraNaRegra(fx.Configuracoes().WebServices().TimeZoneConf, DadosEmpresa.UF, Clock::now());
    item.InfEvento.tpEvento = TipoManifestacao;
    if (fx.EnviarEvento(1)) {
        // A status of 0 means no answer was filled in for the event. The result then keeps the
        // unknown-error text, as it does when the exchange returns false.
        if (eventos.Evento.Count() > 0 && eventos.Evento[0].RetInfEvento.cStat != 0) {
            const TRetInfEvento &ret = eventos.Evento[0].RetInfEvento;
            // Only 135 counts as success; any other status comes back as an error with the
            // authority's own text.
            r.Value = ret.cStat == 135;
            r.Mensage = ret.xMotivo;
            r.HasError = ret.cStat != 135;
        }
    }
    return r;
}

// ---- accessors

QString TEmissorNFe::ArquivoNota() const { return unidade().arquivoNota; }
QString TEmissorNFe::ArquivoEvento() const { return unidade().arquivoEvento; }
void TEmissorNFe::DefinirArquivoNota(const QString &arquivo) { unidade().arquivoNota = arquivo; }
void TEmissorNFe::DefinirArquivoEvento(const QString &arquivo) { unidade().arquivoEvento = arquivo; }
// This and the accessors below lend pointers the unit owns; callers must not delete them.
TFxMail *TEmissorNFe::Mail() { return unidade().mail.get(); }
TFxIntegrador *TEmissorNFe::Integrador() { return unidade().integrador.get(); }

// Records the outcome of a look-up. An indefinite one sets fSemResposta and clears fDenegada
// whatever the status says; the fields describing the last send stay as they are.
void TEmissorNFe::MarcarConsulta(int cStat, bool definitiva)
{
    fSemResposta = !definitiva;
    fDenegada = definitiva && TFxNFe::CstatDenegado(cStat);
}

// Sets all five fields on each call, so nothing of an earlier send remains. Saiu without a
// definite answer sets fSemResposta and fPedidoTomado; ComOPrograma without one sets fComOPrograma
// as well; Retirado sets fSemResposta alone, even when the answer is called definite. With a
// definite answer to a request that left, these three are false and fDenegada depends on the
// status.
void TEmissorNFe::MarcarEnvio(TSaida saida, int cStat, bool definitiva)
{
    const bool saiu = saida == TSaida::Saiu || saida == TSaida::ComOPrograma;
    // A request taken back is asked after all: the program may have read it before it went.
    fSemResposta = saida == TSaida::Retirado || (saiu && !definitiva);
    fDenegada = definitiva && TFxNFe::CstatDenegado(cStat);
    // Kept even when the answer is not definite, so it proves nothing without the flags beside it.
    fCStatEnvio = cStat;
    fPedidoTomado = saiu && !definitiva;
    fComOPrograma = saida == TSaida::ComOPrograma && !definitiva;
}
TFxNFeDANFeRL *TEmissorNFe::DANFeRL() { return unidade().rl.get(); }
TFxNFeDANFCeFortes *TEmissorNFe::DANFCeFortes() { return unidade().fortes.get(); }
TFxNFeDANFeESCPOS *TEmissorNFe::DANFeESCPOS() { return unidade().escpos.get(); }
TConexao *TEmissorNFe::Conexao() { return unidade().conexao; }
