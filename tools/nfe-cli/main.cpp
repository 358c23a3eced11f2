// nfe-cli CONFIG.ini COMMAND ...: the DF-e library from the console (README.md).
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "nfe/DistribuicaoDFe.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/RetDistDFeInt.h"
#include "nfe/WebServices.h"
#include "nfe/dfe/Configuracoes.h"
#include "nfe/dfe/DFeSSL.h"
#include "nfe/dfe/InteracaoToken.h"
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <termios.h>
#include <unistd.h>

namespace {

// One stream for the whole process, built on the first call. It has a buffer of its own, so text
// can still be waiting in it when something else writes to stdout; escreverBytes() and the error
// path in main flush it for that reason.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Carries prompts, usage and errors, and for send and the event commands also the status, so that
// their standard output holds nothing but XML and can be redirected to a file.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// A console has no dialogs: the token's PIN is read from the terminal without echo.
class TInteracaoConsole : public IInteracaoToken {
public:
    // Gives false on end of input and on an empty line. The trimming takes off the line end, and
    // with it any blanks around the PIN.
    bool PedirPIN(const QString &rotuloToken, QByteArray &pin) override
    {
        err() << rotuloToken << ": Informe o PIN do certificado digital: " << Qt::flush;
        termios antes{};
        // Both calls must succeed, because the settings saved here are the ones put back after
        // reading. With input from a pipe or a file the terminal is left alone and the PIN is read
        // as an ordinary line.
        const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &antes) == 0;
        if (terminal) {
            termios semEco = antes;
            // Clears echo only. The terminal stays in line mode, so fgets still gets a whole line
            // and the user can correct it before Enter.
            semEco.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &semEco);
        }
        char linha[256];
        const bool lido = std::fgets(linha, sizeof linha, stdin) != nullptr;
        // Put back before the result is looked at; after the early return below, the user's shell
        // would otherwise be left without echo.
        if (terminal)
            tcsetattr(STDIN_FILENO, TCSANOW, &antes);
        // The user's own Enter was not echoed, so the cursor is still on the prompt's line.
        err() << "\n";
        if (!lido)
            return false;
        pin = QByteArray(linha).trimmed();
        std::fill(std::begin(linha), std::end(linha), '\0');
        return !pin.isEmpty();
    }
    // No row index is negative, so -1 stands for no choice; here the certificate is named by the
    // INI, not picked from a list.
    int EscolherCertificado(const QList<TLinhaCertificado> &) override { return -1; }
};

// Returns 2 so that a command can end with "return uso()". That keeps a wrong call apart from 1,
// which means a failure or a negative answer.
int uso()
{
    err() << "uso: nfe-cli CONFIG.ini cert\n"
             "     nfe-cli CONFIG.ini post URL ARQUIVO [SOAPACTION]\n"
             "     nfe-cli CONFIG.ini sign ARQUIVO DOCELEMENT INFELEMENT\n"
             "     nfe-cli CONFIG.ini validate ARQUIVO XSD\n"
             "     nfe-cli CONFIG.ini paths CNPJ IE MODELO AAAA-MM-DD\n"
             "     nfe-cli CONFIG.ini status\n"
             "     nfe-cli CONFIG.ini send NOTA.xml [--async]\n"
             "     nfe-cli CONFIG.ini cancel CHAVE JUSTIFICATIVA\n"
             "     nfe-cli CONFIG.ini cce CHAVE SEQUENCIA TEXTO\n"
             "     nfe-cli CONFIG.ini manifest CHAVE TIPO [JUSTIFICATIVA]\n"
             "     nfe-cli CONFIG.ini dist [--nsu N | --key CHAVE]\n"
             "A senha do certificado (ou PIN) vem da variavel NFE_CLI_SENHA.\n";
    return 2;
}

// Tries each value from LT_all to LT_SSHv2 against its name. The comparison is exact, and a name
// that matches none, such as an empty or mistyped one, gives LT_all without an error.
TSSLType tipoTLS(const QString &nome)
{
    for (int t = LT_all; t <= LT_SSHv2; ++t)
        if (NomeSSLType(TSSLType(t)) == nome)
            return TSSLType(t);
    return LT_all;
}

// Prepares the bare TDFeSSL used by cert, post, sign, validate and paths. The commands that need
// the whole component go through configurarComponente() instead, which reads the same INI again.
void configurar(TDFeSSL &ssl, const QString &ini)
{
    // QSettings opens a missing file as an empty set without complaint, so the defaults would
    // silently take over.
    if (!QFile::exists(ini))
        throw EMavoError("Arquivo de configuração não encontrado: " + ini);
    QSettings cfg(ini, QSettings::IniFormat);
    // The serial number decides: when present the certificate is reached through cryWinCrypt,
    // otherwise through cryOpenSSL. The PFX path and the serial number are both handed on in
    // either case.
    ssl.setSSLCryptLib(cfg.value("Certificado/NumeroSerie").toString().isEmpty() ? cryOpenSSL : cryWinCrypt);
    ssl.setSSLHttpLib(httpOpenSSL);
    ssl.setSSLXmlSignLib(xsLibXml2);
    ssl.setModuloPKCS11(cfg.value("Certificado/ModuloPKCS11").toString());
    ssl.setArquivoPFX(cfg.value("Certificado/ArquivoPFX").toString());
    ssl.setNumeroSerie(cfg.value("Certificado/NumeroSerie").toString());
    ssl.setArquivoCAs(cfg.value("Certificado/ArquivoCAs").toString());
    ssl.setSenha(qgetenv("NFE_CLI_SENHA"));
    // The default holds only for a missing key; text that is not a number becomes 0.
    ssl.setTimeOut(cfg.value("WebServices/TimeOut", 5000).toInt());
    ssl.setSSLType(tipoTLS(cfg.value("WebServices/SSLType", "LT_all").toString()));
}

QString tipo(TSSLTipoCertificado t)
{
    return t == tpcA1 ? "A1" : t == tpcA3 ? "A3" : "Desconhecido";
}

// The certificate is loaded before its data is read, so an exception from loading reaches main
// with nothing printed yet.
int cert(TDFeSSL &ssl)
{
    ssl.CarregarCertificado();
    const TDadosCertificado &d = ssl.DadosCertificado();
    out() << "NumeroSerie=" << d.NumeroSerie << "\n"
          << "ThumbPrint=" << d.ThumbPrint << "\n"
          << "SubjectName=" << d.SubjectName() << "\n"
          << "RazaoSocial=" << d.RazaoSocial << "\n"
          << "CNPJ=" << d.CNPJ << "\n"
          << "IssuerName=" << d.IssuerName() << "\n"
          << "Certificadora=" << d.Certificadora << "\n"
          << "DataVenc=" << d.DataVenc.toString(Qt::ISODate) << "\n"
          << "Tipo=" << tipo(d.Tipo) << "\n";
    return 0;
}

// Throws instead of returning empty bytes, so an unreadable file is not signed, validated or
// posted as an empty document. A readable file of zero bytes does pass.
QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw EMavoError("Arquivo não pôde ser lido: " + caminho);
    return f.readAll();
}

// Writes the bytes as they are, past the text stream and its encoding; a signed XML must not
// change by a single byte. The flush comes first, or the "HTTP ..." line of post could appear
// after the body.
void escreverBytes(const QByteArray &bytes)
{
    out().flush();
    QFile saida;
    // A QFile opened on an existing FILE* does not close it when destroyed, so stdout stays usable
    // after this function.
    saida.open(stdout, QIODevice::WriteOnly);
    saida.write(bytes);
}

int sign(TDFeSSL &ssl, const QStringList &args)
{
    if (args.size() < 3)
        return uso();
    escreverBytes(ssl.Assinar(lerArquivo(args[0]), args[1], args[2]));
    return 0;
}

// Exit 0 with "OK", or 1 with the validator's message; both go to standard output, as the verdict
// is the result of the command.
int validate(TDFeSSL &ssl, const QStringList &args)
{
    if (args.size() < 2)
        return uso();
    QString msg;
    if (ssl.Validar(lerArquivo(args[0]), args[1], msg)) {
        out() << "OK\n";
        return 0;
    }
    out() << msg << "\n";
    return 1;
}

// The component the configuration belongs to: the facade and the model given on the command line.
class TComponenteCli : public QObject, public IFxDFe {
public:
    explicit TComponenteCli(TDFeSSL &ssl) : m_ssl(ssl) {}
    TDFeSSL &SSL() override { return m_ssl; }
    QString GetNomeModeloDFe() const override { return Modelo; }
    QString Modelo = "NFe";

private:
    // Not owned: it is the object built in main, which outlives the component that paths()
    // creates.
    TDFeSSL &m_ssl;
};

// Works out the folders for one CNPJ, IE, model and day from the Arquivos section, with no
// certificate loaded here.
int paths(TDFeSSL &ssl, const QString &ini, const QStringList &args)
{
    if (args.size() < 4)
        return uso();
    TComponenteCli componente(ssl);
    // Set before the configuration is built on the component, so the default "NFe" is not what it
    // finds.
    componente.Modelo = args[2];
    TConfiguracoes conf(&componente);
    QSettings cfg(ini, QSettings::IniFormat);
    TArquivosConf &a = conf.Arquivos();
    a.setPathSalvar(cfg.value("Arquivos/PathSalvar").toString());
    a.SepararPorCNPJ = cfg.value("Arquivos/SepararPorCNPJ", false).toBool();
    a.SepararPorIE = cfg.value("Arquivos/SepararPorIE", false).toBool();
    a.SepararPorModelo = cfg.value("Arquivos/SepararPorModelo", false).toBool();
    a.SepararPorAno = cfg.value("Arquivos/SepararPorAno", false).toBool();
    a.setSepararPorMes(cfg.value("Arquivos/SepararPorMes", false).toBool());
    a.SepararPorDia = cfg.value("Arquivos/SepararPorDia", false).toBool();
    a.AdicionarLiteral = cfg.value("Arquivos/AdicionarLiteral", false).toBool();
    // An impossible day such as 2023-02-30 gives an invalid date and is refused below.
    const QDate dia = QDate::fromString(args[3], Qt::ISODate);
    if (!dia.isValid())
        throw EMavoError("Data inválida: " + args[3]);
    // Noon leaves twelve hours on either side, so a shift of a few hours between time zones would
    // not move the path to another day.
    const QDateTime data(dia, QTime(12, 0));
    // The Inu folder is asked for without a date, so the day on the command line has no part in
    // it.
    out() << "NFe=" << a.GetPath("", args[2], args[0], args[1], data, args[2]) << "\n"
          << "Evento=" << a.GetPath("", "Evento", args[0], args[1], data) << "\n"
          << "Inu=" << a.GetPath("", "Inu", args[0], args[1]) << "\n"
          << "Down=" << a.GetPathDownload("", args[0], args[1], data) << "\n";
    return 0;
}

int post(TDFeSSL &ssl, const QStringList &args)
{
    if (args.size() < 2)
        return uso();
    const QByteArray corpo = lerArquivo(args[1]);
    QByteArray resp;
    // The HTTP code is printed whether or not sending succeeds; the exception then goes on to
    // main, which prints its message and returns 1.
    try {
        // value(2) yields an empty string when SOAPACTION is left out, where args[2] would read
        // past the list.
        resp = ssl.Enviar(corpo, args[0], args.value(2));
    } catch (const EMavoError &) {
        out() << "HTTP " << ssl.HTTPResultCode() << "\n";
        throw;
    }
    out() << "HTTP " << ssl.HTTPResultCode() << "\n";
    escreverBytes(resp);
    return 0;
}

// The NF-e component as the program sets it up, from the INI: certificate, service table, folders,
// state, environment and model.
void configurarComponente(TFxNFe &fx, const QString &ini)
{
    QSettings cfg(ini, QSettings::IniFormat);
    TConfiguracoesNFe &c = fx.Configuracoes();
    c.Geral().setSSLLib(libOpenSSL);
    // Unlike configurar(), this sets one source only: module and serial number, or the PFX file
    // when no serial number is given.
    if (!cfg.value("Certificado/NumeroSerie").toString().isEmpty()) {
        c.Geral().setSSLCryptLib(cryWinCrypt);
        c.Certificados().setModuloPKCS11(cfg.value("Certificado/ModuloPKCS11").toString());
        c.Certificados().setNumeroSerie(cfg.value("Certificado/NumeroSerie").toString());
    } else {
        c.Certificados().setArquivoPFX(cfg.value("Certificado/ArquivoPFX").toString());
    }
    c.Certificados().setArquivoCAs(cfg.value("Certificado/ArquivoCAs").toString());
    c.Certificados().setSenha(qgetenv("NFE_CLI_SENHA"));
    c.Arquivos().setIniServicos(cfg.value("Arquivos/IniServicos").toString());
    c.Arquivos().setPathSchemas(cfg.value("Arquivos/PathSchemas").toString());
    c.Arquivos().setPathSalvar(cfg.value("Arquivos/PathSalvar").toString());
    c.Arquivos().Salvar = false;
    c.WebServices().setUF(cfg.value("WebServices/UF", "SP").toString());
    // Only 1 selects production. A missing key counts as 2 and unreadable text as 0, so both end
    // in homologation.
    c.WebServices().Ambiente = cfg.value("WebServices/Ambiente", 2).toInt() == 1 ? taProducao : taHomologacao;
    c.WebServices().setTimeOut(cfg.value("WebServices/TimeOut", 5000).toInt());
    c.WebServices().setSSLType(tipoTLS(cfg.value("WebServices/SSLType", "LT_all").toString()));
    c.WebServices().AguardarConsultaRet = cfg.value("WebServices/AguardarConsultaRet", 1000).toUInt();
    // The zone rule of the events' moments, as the program's NFe/ModoFusoHorario.
    c.WebServices().TimeZoneConf.setModoDeteccao(cfg.value("WebServices/ModoFusoHorario", 0).toInt() == 1 ? tzTabelaUF : tzSistema);
    // Only "65" gives NFC-e, anything else NF-e. send() replaces this value with the model of the
    // note it loads.
    c.Geral().setModeloDF(cfg.value("Geral/Modelo", "55").toString() == "65" ? moNFCe : moNFe);
    c.Geral().setIdCSC(cfg.value("Geral/IdCSC").toString());
    // Taken from the environment like the password, while its identifier comes from the INI.
    c.Geral().setCSC(QString::fromUtf8(qgetenv("NFE_CLI_CSC")));
}

// Executar() decides the exit code; the three fields are printed either way, so a stopped service
// still shows its reason.
int status(const QString &ini)
{
    TFxNFe fx;
    configurarComponente(fx, ini);
    TNFeStatusServico &s = fx.WebServices().StatusServico;
    const bool emOperacao = s.Executar();
    out() << "cStat=" << s.cStat << "\n"
          << "xMotivo=" << s.xMotivo << "\n"
          << "TMed=" << s.TMed << "\n";
    return emOperacao ? 0 : 1;
}

int send(const QString &ini, const QStringList &args)
{
    if (args.isEmpty())
        return uso();
    TFxNFe fx;
    configurarComponente(fx, ini);
    fx.NotasFiscais().LoadFromFile(args[0]);
    // Status and XML are read from item 0 alone, so a file with no note or with several is refused
    // before anything is sent.
    if (fx.NotasFiscais().Count() != 1)
        throw EMavoError("O arquivo deve conter uma nota: " + args[0]);
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    // The note overrides Geral/Modelo: with 55 in the INI and a note of model 65, the component
    // works as moNFCe.
    fx.Configuracoes().Geral().setModeloDF(nota.NFe().Ide.modelo == 65 ? moNFCe : moNFe);
    const bool sincrono = !args.contains("--async");
    // The note may already carry a cStat when sending throws, so it is printed before the
    // exception goes on to main.
    try {
        fx.Enviar(1, false, sincrono);
    } catch (const EMavoError &) {
        err() << "cStat=" << nota.cStat() << "\n";
        throw;
    }
    err() << "cStat=" << nota.cStat() << "\nxMotivo=" << nota.Msg() << "\n";
    // Written only when the XML holds the nfeProc element, which joins a note to its protocol.
    // Otherwise standard output stays empty.
    if (nota.XMLOriginal().contains("<nfeProc"))
        escreverBytes(nota.XMLOriginal());
    return TFxNFe::CstatAutorizado(nota.cStat()) ? 0 : 1;
}

// One event of the key's issuer (or, for a manifestation, of the certificate's holder) sent alone;
// its status on standard error, its proof on standard output; exit 0 only when registered.
int enviarEvento(TFxNFe &fx, const std::function<void(TInfEvento &)> &preencher)
{
    // The event is added to the component's own batch and its answer is read back as item 0. That
    // holds because each caller passes a newly made TFxNFe, whose batch has no earlier event.
    TEventoNFe &lote = fx.EventoNFe();
    TInfEvento &ev = lote.Evento.New()->InfEvento;
    ev.dhEvento = DataHoraNaRegra(fx.Configuracoes().WebServices().TimeZoneConf, fx.Configuracoes().WebServices().UF(), Clock::now());
    // Moment and sequence are set before preencher runs, so a caller can replace them, as cce does
    // with the sequence.
    ev.nSeqEvento = 1;
    preencher(ev);
    fx.EnviarEvento(1);
    const TRetInfEvento &r = lote.Evento.Items(0).RetInfEvento;
    err() << "cStat=" << r.cStat << "\nxMotivo=" << r.xMotivo << "\nnProt=" << r.nProt << "\n";
    escreverBytes(r.XML.toUtf8());
    // Any other cStat gives 1, although the answer's XML has already been written by then.
    return r.cStat == 135 || r.cStat == 136 || r.cStat == 155 ? 0 : 1;
}

// The 44 are counted on what Digitos() returns, not on the text typed. The length matters further
// on, because emitenteDaChave() cuts the CNPJ from fixed positions: 14 characters starting at
// index 6.
QString chaveDe(const QString &texto)
{
    const QString chave = nfemsg::Digitos(texto);
    if (chave.size() != 44)
        throw EMavoError("Chave inválida: " + texto);
    return chave;
}

// The issuer's CNPJ as written in the key.
QString emitenteDaChave(const QString &chave) { return chave.mid(6, 14); }

int cancel(const QString &ini, const QStringList &args)
{
    if (args.size() < 2)
        return uso();
    TFxNFe fx;
    configurarComponente(fx, ini);
    const QString chave = chaveDe(args[0]);
    // The cancellation names the note's authorisation: asked of the authority first.
    TNFeConsulta &consulta = fx.WebServices().Consulta;
    consulta.setNFeChave(chave);
    // A failed query and an answer without a protocol both stop here, so no cancellation goes out
    // with an empty nProt.
    if (!consulta.Executar() || consulta.Protocolo.isEmpty())
        throw EMavoError("Protocolo de autorização não encontrado: " + consulta.Msg);
    // Capturing by reference works because enviarEvento() calls the function before it returns,
    // while fx, the key and the arguments still exist.
    return enviarEvento(fx, [&](TInfEvento &ev) {
        ev.chNFe = chave;
        ev.CNPJ = emitenteDaChave(chave);
        ev.tpEvento = teCancelamento;
        ev.detEvento.nProt = consulta.Protocolo;
        ev.detEvento.xJust = args[1];
    });
}

int cce(const QString &ini, const QStringList &args)
{
    if (args.size() < 3)
        return uso();
    bool ok = false;
    // ok rejects text such as "2a", and the test below rejects 0 and negatives, all before the
    // component is configured or anything is sent.
    const int seq = args[1].toInt(&ok);
    if (!ok || seq < 1)
        throw EMavoError("Sequência inválida: " + args[1]);
    TFxNFe fx;
    configurarComponente(fx, ini);
    const QString chave = chaveDe(args[0]);
    return enviarEvento(fx, [&](TInfEvento &ev) {
        ev.chNFe = chave;
        ev.CNPJ = emitenteDaChave(chave);
        ev.tpEvento = teCCe;
        // Replaces the 1 that enviarEvento() has put there.
        ev.nSeqEvento = seq;
        ev.detEvento.xCorrecao = args[2];
    });
}

int manifest(const QString &ini, const QStringList &args)
{
    if (args.size() < 2)
        return uso();
    bool ok = false;
    const TfisTpEvento tipo = StrToTpEventoNFe(ok, args[1]);
    // ok alone is not enough: the text may name an event that is no manifestation, so only these
    // four types get through.
    if (!ok || (tipo != teManifDestConfirmacao && tipo != teManifDestCiencia && tipo != teManifDestDesconhecimento &&
                tipo != teManifDestOperNaoRealizada))
        throw EMavoError("Tipo de manifestação inválido (210200, 210210, 210220 ou 210240): " + args[1]);
    TFxNFe fx;
    configurarComponente(fx, ini);
    const QString chave = chaveDe(args[0]);
    // Loaded before its CNPJ is read. The manifestation speaks for the certificate's holder, so
    // the CNPJ is not cut from the key as in cancel and cce.
    fx.SSL().CarregarCertificado();
    const QString cnpj = fx.SSL().CertCNPJ();
    return enviarEvento(fx, [&](TInfEvento &ev) {
        ev.chNFe = chave;
        ev.CNPJ = cnpj;
        ev.setcOrgao(91);
        ev.tpEvento = tipo;
        // Empty when no justification is given.
        ev.detEvento.xJust = args.value(2);
    });
}

// One request to the national distribution: the status and the NSUs, then each document's name.
int dist(const QString &ini, const QStringList &args)
{
    QString nsu, chave;
    // Arguments go in pairs of name and value, so a name left alone at the end or an unknown one
    // shows the usage. A repeated option keeps its last value.
    for (int i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return uso();
        if (args[i] == "--nsu")
            nsu = args[i + 1];
        else if (args[i] == "--key")
            chave = chaveDe(args[i + 1]);
        else
            return uso();
    }
    TFxNFe fx;
    configurarComponente(fx, ini);
    fx.SSL().CarregarCertificado();
    const QString cnpj = fx.SSL().CertCNPJ();
    const int uf = fx.Configuracoes().WebServices().UFCodigo();
    // The key wins when both options are given, and nsu is then ignored. With neither, the query
    // goes out with an empty nsu.
    if (chave.isEmpty())
        fx.DistribuicaoDFe(uf, cnpj, "0", nsu, QString());
    else
        fx.DistribuicaoDFePorChaveNFe(uf, cnpj, chave);
    TDistribuicaoDFe &d = fx.WebServices().DistribuicaoDFe;
    const TRetDistDFeInt &r = d.retDistDFeInt();
    out() << "cStat=" << r.cStat << "\nxMotivo=" << r.xMotivo << "\nultNSU=" << r.ultNSU << "\nmaxNSU=" << r.maxNSU
          << "\n";
    for (const QString &nome : d.ListaArqs)
        out() << nome << "\n";
    // Tells only that the exchange ended without an exception; the authority's verdict is the
    // cStat printed above.
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return uso();
    const QString ini = args.takeFirst();
    const QString comando = args.takeFirst();
    // Declared before the try block so that it outlives the ssl object and every component made by
    // a command; registration hands over its bare address.
    TInteracaoConsole console;
    dfe::RegistrarInteracaoToken(&console);
    try {
        TDFeSSL ssl;
        // Runs for every command, so a missing INI is reported before an unknown command is.
        configurar(ssl, ini);
        if (comando == "cert")
            return cert(ssl);
        if (comando == "post")
            return post(ssl, args);
        if (comando == "sign")
            return sign(ssl, args);
        if (comando == "validate")
            return validate(ssl, args);
        if (comando == "paths")
            return paths(ssl, ini, args);
        if (comando == "status")
            return status(ini);
        if (comando == "send")
            return send(ini, args);
        if (comando == "cancel")
            return cancel(ini, args);
        if (comando == "cce")
            return cce(ini, args);
        if (comando == "manifest")
            return manifest(ini, args);
        if (comando == "dist")
            return dist(ini, args);
        return uso();
    } catch (const EMavoError &e) {
        // Puts out what the command had already printed, such as the HTTP line of post, before the
        // error message.
        out().flush();
        err() << e.message() << "\n";
        return 1;
    }
}
