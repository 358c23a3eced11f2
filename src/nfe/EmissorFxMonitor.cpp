/*
 * Drives a separate program by exchanging text files in the company's folders. Each operation
 * builds a one-line command, Comandar writes it to the Enviar folder and waits for the matching
 * reply in Retorno, and the operation reads that reply as INI sections and turns the status code
 * into its result. XML that a command refers to lies in the Aguardando folder and must be written
 * before the command. sRetorno and m_retirado describe the last command only, so each operation
 * reads them straight after Comandar. Sending, cancelling and looking up a note also record how
 * far it got, through MarcarEnvio and MarcarConsulta, so that an unknown outcome is not taken for
 * a refusal.
 */
#include "nfe/EmissorFxMonitor.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Globais.h"
#include "core/NFeAccessKey.h"
#include "core/StringUtils.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/TextoXML.h"
#include "nfe/DFeWebService.h"
#include "nfe/EmissorNFeUnidade.h"
#include "nfe/EmissorTrocaArquivos.h"
#include "nfe/FxNFe.h"
#include "nfe/IniResposta.h"
#include "nfe/XmlUTF8.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace trocaarquivos;

namespace {

int g_ultimoCStat = 0;   // of the last send, since the last GetInstance

const QString kErroDesconhecido = QStringLiteral("Erro desconhecido");
const QString kSemSituacao = QStringLiteral("Resposta do Monitor sem a situação da NF-e.");

// Commands leave through Enviar, replies come back through Retorno, and the XML files that
// commands name are kept in Aguardando.
QString comandoEm(const QString &n) { return Juntar(DadosEmpresa.Enviar, n); }
QString respostaEm(const QString &n) { return Juntar(DadosEmpresa.Retorno, n); }
QString trocaEm(const QString &n) { return Juntar(DadosEmpresa.Aguardando, n); }
// The reply of a command file: "-resp" before ".txt".
QString respostaDe(const QString &arquivo) { return arquivo.left(arquivo.size() - 4) + QStringLiteral("-resp.txt"); }

QString cnpjEmpresa() { return SomenteNumeros(DadosEmpresa.CNPJ); }

// A text inside a quoted argument of the one-line command: a double quote or a line break would
// end the argument or the command early.
QString argumento(QString texto)
{
    // The CR LF pair is replaced before the single characters, so it becomes one space and not
    // two: a "b", a line break and c come out as "a 'b' c", with the outer quotes added.
    texto.replace(QLatin1Char('"'), QLatin1Char('\''));
    texto.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    texto.replace(QLatin1Char('\r'), QLatin1Char(' '));
    texto.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + texto + QLatin1Char('"');
}

// The command through a temporary file renamed into place, so the program never reads half of it.
void gravarComando(const QString &caminho, const QString &linha)
{
    const QString tmp = caminho + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo ") + caminho + QStringLiteral(": ") + f.errorString());
    // The program is given Windows-1252 text, and the line ends in CR LF.
    const QByteArray dados = TextoParaCP1252(linha + QStringLiteral("\r\n"));
    const bool escrito = f.write(dados) == dados.size();
    f.close();
    // QFile::rename does not overwrite, so an older command of the same name has to go first;
    // otherwise the rename would fail.
    QFile::remove(caminho);
    if (!escrito || !QFile::rename(tmp, caminho)) {
        // The temporary file is removed on failure, so no half-written command is left in the
        // folder the program watches.
        QFile::remove(tmp);
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo ") + caminho);
    }
}

int inteiro(const QString &texto)
{
    // Text that is not a number gives 0, which CancelarNFe treats as no conclusive code.
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool autorizada(int cStat) { return cStat == 100 || cStat == 150; }
const QString kOutraChave = QStringLiteral("Protocolo recebido para outra chave: ");
const QString kSemProtocolo = QStringLiteral("NF-e sem o protocolo de autorização no arquivo de troca.");

} // namespace

TEmissorNFe *TEmissorFxMonitor::GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao)
{
    // A new emitter is created only while there is no instance; otherwise nothing new is handed to
    // Adotar.
    TEmissorNFe *e = Adotar(Instancia() ? nullptr : new TEmissorFxMonitor);
    // Every operation except mail needs all four folders, because commands, replies and exchanged
    // XML each have their own.
    if (TipoOperacao != EmissorNFe::TTipoOperacao::toEnvioEmail)
        ChecarPastas({{DadosEmpresa.Enviar, "Informe a pasta de envio do Monitor."},
                      {DadosEmpresa.Enviadas, "Informe a pasta para armazenar as NFe enviadas."},
                      {DadosEmpresa.Retorno, "Informe a pasta de retorno do Monitor."},
                      {DadosEmpresa.Aguardando, "Informe a pasta de XML temporária do Monitor."}},
                     Conector);
    TEmissorNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
    // A duplicate reported by an earlier send must not be answered by DuplicidadeNFe for the next
    // operation.
    g_ultimoCStat = 0;
    // Mail works with an unfinished setup: without a command folder nothing is announced.
    if (PastaExiste(DadosEmpresa.Enviar)) {
        // The model command is written without waiting for its reply, so the reply of an earlier
        // announcement is cleared here.
        QFile::remove(respostaEm(QStringLiteral("Modelo-resp.txt")));
        const bool nfce = e->GetFxNFe().Configuracoes().Geral().ModeloDF() == moNFCe;
        // NFC-e announces model 65 and every other setting 55. The program keeps this choice
        // outside the later commands, which do not repeat it.
        gravarComando(comandoEm(QStringLiteral("Modelo.txt")), nfce ? QStringLiteral("NFe.SetModeloDF(65)") : QStringLiteral("NFe.SetModeloDF(55)"));
    }
    return e;
}

bool TEmissorFxMonitor::Comandar(const QString &arquivo, const QString &comando, int limite)
{
    // The reply name comes from cutting the last four characters of the command name:
    // "123-nfe.txt" is answered by "123-nfe-resp.txt". A command name must therefore end in
    // ".txt".
    const QString resposta = respostaEm(respostaDe(arquivo));
    // Names repeat for the same key, so an old reply left in the folder would be taken at once as
    // the answer to the new command. It is removed before the command is written, not after, or a
    // quick answer could be lost.
    QFile::remove(resposta);
    gravarComando(comandoEm(arquivo), comando);
    // A reply is read once whole: the program may still be writing it when it is first seen.
    m_retirado = false;
    if (!Aguardar(limite, 500, TTextoInteiro(resposta))) {
        // Unanswered: a command still waiting is taken back, so it never runs later.
        m_retirado = Retirar(comandoEm(arquivo));
        // False means only that no reply came in time; m_retirado tells the caller whether the
        // command was taken back or is already with the program. File errors are thrown instead.
        return false;
    }
    QFile f(resposta);
    if (!f.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Não foi possível ler o arquivo ") + resposta);
    const QString texto = DecodificarBytes(f.readAll());
    f.close();
    // CR LF comes first in the pattern, so a Windows line break does not produce an extra empty
    // line.
    sRetorno = texto.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The reply is consumed once it has been read; from here on sRetorno is the only copy.
    QFile::remove(resposta);
    return true;
}

namespace {
// The text of the last reply and whether it is an error ("ERRO:" anywhere in it).
struct TResposta {
    QString texto;
    bool erro() const { return texto.contains(QLatin1String("ERRO:")); }
    TIniResposta ini() const { return TIniResposta(texto.toUtf8()); }
};
// The lines Comandar split are joined again with CR LF, so the INI reader sees the same line break
// whichever one the program wrote.
TResposta resposta(const QStringList &linhas) { return {linhas.join(QStringLiteral("\r\n"))}; }
} // namespace

TReturnBoolean TEmissorFxMonitor::Enviar(int, bool, bool Sincrono)
{
    return Executar([&] {
        TReturnBoolean r;
        // The mark is set before the checks, so a note refused locally is recorded as never having
        // left.
        MarcarEnvio(TSaida::NadaSaiu, 0, true);
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarEnvio(notas.Count()); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusEnviar);
        const QString chave = notas.GetItem(0).NumID();
        const QString xml = trocaEm(chave + QStringLiteral("-nfe.xml"));
        // The old exchange file goes first, so the file the command names can only be the one
        // written now.
        QFile::remove(xml);
        notas.GravarXML(xml);
        const QString uf = GetFxNFe().Configuracoes().WebServices().UF();
        // For SP, GO and BA the request is sent as asynchronous whatever the caller asked:
        // Sincrono with "SP" ends the command in 0, with "PR" in 1.
        const bool sincrono = Sincrono && uf != QLatin1String("SP") && uf != QLatin1String("GO") && uf != QLatin1String("BA");
        const QString comando = QStringLiteral("NFE.ENVIARNFE(\"") + xml + QStringLiteral("\",1,1,0,1,") +
                                (sincrono ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(')');
        // From here the note is with the program: whatever is not a definite answer for this key
        // leaves it taken, its outcome unknown.
        MarcarEnvio(TSaida::ComOPrograma, 0, false);
        // Sending waits up to 300, five times the limit the other commands get.
        if (!Comandar(chave + QStringLiteral("-nfe.txt"), comando, 300)) {
            r.Mensage = kTempoEnviar;
            // A command taken back never runs; one the program took stays with it and may still go out.
            if (m_retirado) MarcarEnvio(TSaida::Retirado, 0, false);
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            // The program's error may come after the note left.
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        // The note's code: [ENVIO]'s, or for a batch received (103) [NFE28]'s; the reason of an
        // authorisation or a batch is [NFE28]'s.
        bool lido = false;
        const int envio = ini.Ler(QStringLiteral("ENVIO"), QStringLiteral("CStat")).trimmed().toInt(&lido);
        // Kept at file level for DuplicidadeNFe, which is asked after this method has returned. A
        // batch reply 103 whose [NFE28] says 100 ends up here as 100, while a direct 204 stays
        // 204.
        g_ultimoCStat = envio;
        if (lido && envio == 103) g_ultimoCStat = ini.Ler(QStringLiteral("NFE28"), QStringLiteral("CStat")).trimmed().toInt(&lido);
        if (!lido) {
            // An unreadable batch result would otherwise leave 103, or the failed conversion's 0,
            // standing as if it were the note's code.
            g_ultimoCStat = 0;
            r.Mensage = kSemSituacao;
            return r;
        }
        // Authorised out of time (150) is authorised.
        r.Value = autorizada(g_ultimoCStat);
        r.HasError = !r.Value;
        // The choice goes by the code in [ENVIO], not by the final one: with 103 the reason comes
        // from [NFE28] even when the note itself was refused.
        const bool porNFE28 = envio == 100 || envio == 103 || envio == 150;
        r.Mensage = ini.Ler(porNFE28 ? QStringLiteral("NFE28") : QStringLiteral("ENVIO"), QStringLiteral("XMotivo"));
        // The last argument says whether the code settles the note: a processed code or a known
        // refusal does, any other leaves the outcome open.
        MarcarEnvio(TSaida::ComOPrograma, g_ultimoCStat, TFxNFe::CstatProcessado(g_ultimoCStat) || CodigoDeRecusa(g_ultimoCStat));
        if (TFxNFe::CstatProcessado(g_ultimoCStat)) {
            // The exchange file is now the authorised or denied note with its protocol; one that
            // cannot be read, or lacks this key's protocol, stays for the look-up.
            const bool autorizadaNoEnvio = r.Value;
            // This lido is the result of loading the file and hides the bool of the same name
            // above. The load goes through the component's note list, which is why notas is looked
            // at again afterwards.
            const TReturnBoolean lido = LerArquivoXML(xml);
            const fis::TProcNFe prot = !lido.HasError && notas.Count() == 1 ? notas.GetItem(0).NFe().procNFe : fis::TProcNFe();
            const QString chaveProt = SomenteNumeros(prot.chNFe);
            // The protocol must carry the same code as the reply, a number and this note's key. If
            // one of them differs, the send is marked as unsettled again and reported as an error,
            // even though the reply said authorised.
            if (prot.cStat != g_ultimoCStat || prot.nProt.isEmpty() || chaveProt != chave) {
                MarcarEnvio(TSaida::ComOPrograma, g_ultimoCStat, false);
                r.HasError = true;
                r.Value = false;
                r.Mensage = !chaveProt.isEmpty() && chaveProt != chave ? kOutraChave + chaveProt : kSemProtocolo;
            } else if (autorizadaNoEnvio) {
                // For an authorised note the result of the load becomes the result of the send,
                // and the exchange file is no longer needed. A denied note keeps the reply's code
                // and reason, and its file stays.
                r = lido;
                QFile::remove(xml);
            }
        }
        return r;
    });
}

// Only Enviar gives this code a value and GetInstance clears it, so the answer holds for the last
// send, not for a later look-up or cancellation.
bool TEmissorFxMonitor::DuplicidadeNFe() { return g_ultimoCStat == 204; }

void TEmissorFxMonitor::LerEventoRetorno(const QString &arquivo)
{
    // The previous event is dropped before the new file is read, so XMLRetornoEvento cannot return
    // the text of an older one.
    m_eventoRetorno = std::make_unique<TRetEventoNFe>();
    m_eventoRetorno->Leitor.CarregarArquivo(arquivo);
    m_eventoRetorno->LerXml();
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Não foi possível ler o arquivo ") + arquivo);
    // When the parser found no event, an empty entry is added so that index 0 exists and the raw
    // text can still be kept.
    if (m_eventoRetorno->retEvento.Count() == 0) m_eventoRetorno->retEvento.New();
    m_eventoRetorno->retEvento[0].RetInfEvento.XML = DecodificarBytes(f.readAll());
}

QString TEmissorFxMonitor::XMLRetornoEvento()
{
    // Until a reply file has been read, or after VerificarCancelamento has dropped it, the base
    // class answers.
    if (m_eventoRetorno && m_eventoRetorno->retEvento.Count() > 0) return m_eventoRetorno->retEvento[0].RetInfEvento.XML;
    return TEmissorNFe::XMLRetornoEvento();
}

TReturnInteger TEmissorFxMonitor::CancelarNFe(const QString &motivo)
{
    return Executar([&] {
        TReturnInteger r;
        // -1 stays when no status was obtained at all: a failed check, no reply in time or an
        // "ERRO:" reply.
        r.Value = -1;
        r.Mensage = kErroDesconhecido;
        MarcarEnvio(TSaida::NadaSaiu, 0, true);
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarCancelamento(notas.Count(), motivo); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusCancelar);
        const QString chave = notas.GetItem(0).NumID();
        // The command reads NFE.CANCELARNFE("key","reason","CNPJ"), with the reason trimmed and
        // stripped of accents before it is quoted.
        const QString comando = QStringLiteral("NFE.CANCELARNFE(") + argumento(chave) + QLatin1Char(',') +
                                argumento(RemoverAcentos(motivo.trimmed())) + QLatin1Char(',') + argumento(cnpjEmpresa()) +
                                QLatin1Char(')');
        const QString arquivo = chave + QStringLiteral("-env-canc.txt");
        const bool respondeu = Comandar(arquivo, comando, 60);
        MarcarEnvio(TSaida::ComOPrograma, 0, false);
        if (!respondeu) {
            r.Mensage = kTempoCancelar;
            // A command taken back never runs after the look-up.
            if (m_retirado) MarcarEnvio(TSaida::Retirado, 0, false);
            return r;
        }
        // Answered: the program has done with the command, whatever the answer says.
        MarcarEnvio(TSaida::Saiu, 0, false);
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        r.Value = inteiro(ini.Ler(QStringLiteral("CANCELAMENTO"), QStringLiteral("CStat")));
        // Recorded as conclusive only with a positive code; a missing or unreadable CStat gives 0
        // and leaves the cancellation open.
        MarcarEnvio(TSaida::Saiu, r.Value, r.Value > 0);
        // CstatCancelada decides what counts as cancelled; any other code is returned in Value
        // together with the refusal text.
        if (!TFxNFe::CstatCancelada(r.Value)) {
            r.Mensage = QStringLiteral("CANCELAMENTO RECUSADO\r") + ini.Ler(QStringLiteral("STATUS"), QStringLiteral("XMotivo"));
            return r;
        }
        // HasError is cleared only here, so each return above keeps the value the result was
        // constructed with.
        r.HasError = false;
        LerEventoRetorno(ini.Ler(QStringLiteral("CANCELAMENTO"), QStringLiteral("Arquivo")));
        return r;
    });
}

void TEmissorFxMonitor::GravarEventoTroca(const QString &caminho)
{
    // The event must already be filled through novoEvento, since the XML is generated from the
    // component's current list. The file is written directly, without a temporary name, because
    // the command that points the program to it is written only afterwards.
    TEventoNFe &ev = GetFxNFe().EventoNFe();
    ev.GerarXML();
    const QByteArray dados = nfexml::ComDeclaracaoUTF8(ev.Gerador.ArquivoFormatoXML.toUtf8(), true);
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo ") + caminho);
}

namespace {
// The component's event list cleared and holding one event of the company for the key.
TInfEvento &novoEvento(TFxNFe &fx, const QString &chave, TfisTpEvento tipo)
{
    TEventoNFe &ev = fx.EventoNFe();
    // Without this the XML would also carry events left by an earlier operation.
    ev.Evento.Clear();
    ev.idLote = 1;
    // The version the writer puts on envEvento, evento, detEvento and verEvento.
    ev.Versao = QStringLiteral("1.00");
    TInfEvento &inf = ev.Evento.New()->InfEvento;
    inf.versaoEvento = QStringLiteral("1.00");
    inf.tpAmb = fx.Configuracoes().WebServices().Ambiente;
    inf.chNFe = chave;
    inf.CNPJ = cnpjEmpresa();
    inf.dhEvento = DataHoraNaRegra(fx.Configuracoes().WebServices().TimeZoneConf, DadosEmpresa.UF, Clock::now());
    inf.tpEvento = tipo;
    // The caller completes the returned reference, then calls GravarEventoTroca, which writes from
    // that same entry.
    return inf;
}
} // namespace

TReturnInteger TEmissorFxMonitor::CartaCorrecaoEletronica(int nSeqEvento, const QString &texto)
{
    return Executar([&] {
        TReturnInteger r;
        r.Value = -1;
        r.Mensage = kErroDesconhecido;
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarCartaCorrecao(notas.Count(), nSeqEvento, texto); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusCCe);
        const QString chave = notas.GetItem(0).NumID();
        const QString xml = trocaEm(chave + QStringLiteral("-env-cce.xml"));
        QFile::remove(xml);
        TInfEvento &inf = novoEvento(GetFxNFe(), chave, teCCe);
        // The sequence number and the text must be set before the XML is written below; later
        // changes would not reach the program.
        inf.nSeqEvento = nSeqEvento;
        inf.detEvento.xCorrecao = texto;
        inf.detEvento.setxCondUso(QString());
        GravarEventoTroca(xml);
        const bool respondeu = Comandar(chave + QStringLiteral("-env-cce.txt"), QStringLiteral("NFe.XMLEnviarEvento(\"") + xml + QStringLiteral("\")"), 60);
        // The XML is removed whether or not a reply came, before the outcome is examined, so no
        // return below has to clean up.
        QFile::remove(xml);
        if (!respondeu) {
            r.Mensage = kTempoCCe;
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        r.Value = inteiro(ini.Ler(QStringLiteral("EVENTO001"), QStringLiteral("CStat")));
        // Only 135 counts as accepted. Any other code, including the 0 of an unreadable one, is
        // returned in Value with the authority's reason after the refusal text.
        if (r.Value != 135) {
            r.Mensage = QStringLiteral("Carta de correção RECUSADA\r") + ini.Ler(QStringLiteral("EVENTO001"), QStringLiteral("XMotivo"));
            return r;
        }
        r.HasError = false;
        r.Mensage = QStringLiteral("Carta de correção HOMOLOGADA");
        const QString arquivo = ini.Ler(QStringLiteral("EVENTO001"), QStringLiteral("Arquivo"));
        // The same reply file is read twice: once through the base class's LerArquivoEvento and
        // once to keep its text for XMLRetornoEvento.
        LerArquivoEvento(arquivo);
        LerEventoRetorno(arquivo);
        return r;
    });
}

TReturnBoolean TEmissorFxMonitor::ManifestacaoDestinario(TfisTpEvento TipoManifestacao, const QString &chave)
{
    return Executar([&] {
        TReturnBoolean r;
        r.Mensage = kErroDesconhecido;
        TOperacao operacao;
        // The note does not have to be loaded: the key comes from the argument, and both the file
        // names and the event are built from it.
        const QString xml = trocaEm(chave + QStringLiteral("-env-mdc.xml"));
        QFile::remove(xml);
        // The receiving body is fixed at 91, whatever the company's state.
        novoEvento(GetFxNFe(), chave, TipoManifestacao).setcOrgao(91);
        GravarEventoTroca(xml);
        const bool respondeu = Comandar(chave + QStringLiteral("-env-mdc.txt"), QStringLiteral("NFe.XMLEnviarEvento(\"") + xml + QStringLiteral("\")"), 60);
        QFile::remove(xml);
        if (!respondeu) {
            r.Mensage = QStringLiteral("ERRO AO TENTAR CONFIRMAR DESTINATARIO: Tempo de resposta excedido.");
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        // Compared as text, so a missing section or key simply counts as not accepted, and Mensage
        // then holds whatever XMotivo gave.
        r.Value = ini.Ler(QStringLiteral("EVENTO001"), QStringLiteral("CStat")).trimmed() == QLatin1String("135");
        r.HasError = !r.Value;
        r.Mensage = ini.Ler(QStringLiteral("EVENTO001"), QStringLiteral("XMotivo"));
        return r;
    });
}

TReturnString TEmissorFxMonitor::DownloadNFe(const QString &chave)
{
    return Executar([&] {
        TReturnString r;
        const TValidaChaveNFe validador(chave);
        // The key is checked before anything is written, as it becomes both a file name and an
        // argument of the command.
        if (validador.GetResultado().HasError) {
            r.Mensage = validador.GetResultado().Mensage;
            return r;
        }
        TOperacao operacao;
        // The first two digits of an access key are the state code, so a key starting with 35
        // sends "35" as the first argument.
        const QString comando = QStringLiteral("NFe.DistribuicaoDFePorChaveNFe(") + argumento(chave.left(2)) + QStringLiteral(", ") +
                                argumento(cnpjEmpresa()) + QStringLiteral(", ") + argumento(chave) + QLatin1Char(')');
        if (!Comandar(chave + QStringLiteral("-ped-nfe.txt"), comando, 60)) {
            r.Mensage = QStringLiteral("ERRO AO TENTAR BAIXAR NFE: Tempo de resposta excedido.");
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        const QString cStat = ini.Ler(QStringLiteral("DISTRIBUICAODFE"), QStringLiteral("CStat")).trimmed();
        // Only 138 is a success. With 137 the result stays an error, and the advice to wait is
        // added to the authority's own reason below.
        r.HasError = cStat != QLatin1String("138");
        // Read whole, whatever its length; a document that is XML keeps its escapes.
        r.Value = TDFeWebService::DecodificarResposta(ini.Ler(QStringLiteral("RESNFE001"), QStringLiteral("XML")).toUtf8());
        r.Mensage = ini.Ler(QStringLiteral("DISTRIBUICAODFE"), QStringLiteral("XMotivo"));
        if (cStat == QLatin1String("137")) r.Mensage += QStringLiteral(", aguarde a Sefaz liberar o documento para download.");
        return r;
    });
}

TReturnBoolean TEmissorFxMonitor::InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie,
                                                      int ANumeroInicial, int ANumeroFinal)
{
    return Executar([&] {
        TReturnBoolean r;
        if (const QString m = ChecarInutilizacao(ACNPJ, AJustificativa, AModelo, ASerie, ANumeroInicial, ANumeroFinal);
            !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusInutilizar);
        // The clock is read once, so the year in the identifier and the year in the command agree
        // even at the turn of the year.
        const QDateTime agora = Clock::now();
        const QString cnpj = SomenteNumeros(ACNPJ);
        // The identifier only names the command file and its reply; the command itself carries the
        // separate values.
        const QString id = IdInutilizacao(DadosEmpresa.CodCidade.left(2), agora, cnpj, AModelo, ASerie, ANumeroInicial, ANumeroFinal);
        const QString virgula = QStringLiteral(", ");
        // Texts are quoted and numbers are not: for model 55, series 1, numbers 10 to 12 in 2024
        // the line ends in 24, 55, 1, 10, 12).
        const QString comando = QStringLiteral("NFE.INUTILIZARNFE(") + argumento(cnpj) + virgula + argumento(AJustificativa) + virgula +
                                agora.toString(QStringLiteral("yy")) + virgula + QString::number(AModelo) + virgula +
                                QString::number(ASerie) + virgula + QString::number(ANumeroInicial) + virgula +
                                QString::number(ANumeroFinal) + QLatin1Char(')');
        if (!Comandar(id + QStringLiteral("-ped-inu.txt"), comando, 60)) {
            r.Mensage = kTempoInutilizar;
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        // 102 is the one code taken as success; a refusal puts the authority's reason after the
        // fixed text.
        r.Value = ini.Ler(QStringLiteral("INUTILIZACAO"), QStringLiteral("CStat")).trimmed() == QLatin1String("102");
        r.HasError = !r.Value;
        if (!r.Value) r.Mensage = QStringLiteral("Inutilização RECUSADA\r") + ini.Ler(QStringLiteral("INUTILIZACAO"), QStringLiteral("XMotivo"));
        return r;
    });
}

TReturnBoolean TEmissorFxMonitor::VerificarNFe()
{
    return Executar([this] {
        TReturnBoolean r;
        // Marked as unsettled first, so each early return below leaves the note's situation open.
        MarcarConsulta(0, false);
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarVerificacao(notas.Count()); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusConsultar);
        NotaFiscal &nota = notas.GetItem(0);
        const QString chave = nota.NumID();
        // The note the send left in the exchange folder.
        const QString xml = trocaEm(chave + QStringLiteral("-nfe.xml"));
        // The program is given the path of the exchange file, not the key. This method does not
        // write that file; it relies on the one Enviar left.
        if (!Comandar(chave + QStringLiteral("-ped-sit.txt"), QStringLiteral("NFE.CONSULTARNFE(\"") + xml + QStringLiteral("\")"), 60)) {
            r.Mensage = kTempoVerificar;
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        bool lido = false;
        const int cStat = ini.Ler(QStringLiteral("CONSULTA"), QStringLiteral("CStat")).trimmed().toInt(&lido);
        // Without a readable code nothing is concluded; taking it as 0 would look like an answer
        // from the authority.
        if (!lido) {
            r.Mensage = kSemSituacao;
            return r;
        }
        // Only an answer naming this key settles anything.
        const QString chaveResposta = SomenteNumeros(ini.Ler(QStringLiteral("CONSULTA"), QStringLiteral("chNFe")));
        if (chaveResposta != chave) {
            r.Mensage = chaveResposta.isEmpty() ? kSemSituacao : kOutraChave + chaveResposta;
            return r;
        }
        // Authorised, also out of time; 217 (not at the authority) is an answer, no error.
        r.Value = autorizada(cStat);
        // 100 gives Value true and no error, 217 gives Value false and no error, and any other
        // code gives Value false with an error. Callers must read both fields to tell "not there"
        // from "failed".
        r.HasError = !r.Value && cStat != 217;
        r.Mensage = ini.Ler(QStringLiteral("CONSULTA"), QStringLiteral("XMotivo"));
        // Set only after the key has matched, so a reply about another note cannot settle this
        // one.
        MarcarConsulta(cStat, true);
        // An authorised or a denied note takes its protocol, and is filed with it.
        if (r.Value || TFxNFe::CstatDenegado(cStat)) {
            emissornfe::MostrarLegenda(kStatusRecebendo);
            // A reference into the loaded note: the assignments below change the note itself, and
            // GerarXML has to come after them for the protocol to be in the XML.
            fis::TProcNFe &p = nota.NFe().procNFe;
            auto campo = [&](const char *nome) { return ini.Ler(QStringLiteral("CONSULTA"), QLatin1String(nome)); };
            bool ok = false;
            p.tpAmb = StrToTipoAmbiente(ok, campo("tpAmb"));
            p.verAplic = campo("verAplic");
            p.chNFe = campo("chNFe");
            // The first 19 characters leave out the offset: "2024-05-10T14:30:00-03:00" is read as
            // 14:30 of that day. Text in another form gives an invalid date.
            p.dhRecbto = QDateTime::fromString(campo("dhRecbto").left(19), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            p.nProt = campo("nProt");
            p.digVal = campo("digVal");
            p.cStat = cStat;
            p.xMotivo = r.Mensage;
            nota.GerarXML();
        }
        // Reached only with an answer for this key. The returns above keep the file, so the
        // look-up can be repeated.
        QFile::remove(xml);
        return r;
    });
}

TReturnBoolean TEmissorFxMonitor::VerificarCancelamento()
{
    return Executar([this] {
        TReturnBoolean r;
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarVerificacao(notas.Count()); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusConsultar);
        const QString chave = notas.GetItem(0).NumID();
        // The program looks a note up by its file in the exchange folder.
        const QString xml = trocaEm(chave + QStringLiteral("-nfe.xml"));
        // Unlike VerificarNFe, this look-up writes the note's file itself and removes it right
        // after the wait, answered or not.
        notas.GravarXML(xml);
        const bool respondeu =
            Comandar(chave + QStringLiteral("-ped-sit.txt"), QStringLiteral("NFE.CONSULTARNFE(\"") + xml + QStringLiteral("\")"), 60);
        QFile::remove(xml);
        if (!respondeu) {
            r.Mensage = kTempoVerificar;
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        // An event kept from an earlier cancellation is dropped, so XMLRetornoEvento goes back to
        // the base class's text.
        m_eventoRetorno.reset();
        bool lido = false;
        const int cStat = ini.Ler(QStringLiteral("CONSULTA"), QStringLiteral("CStat")).trimmed().toInt(&lido);
        // Only an answer naming this key settles anything.
        const QString chaveResposta = SomenteNumeros(ini.Ler(QStringLiteral("CONSULTA"), QStringLiteral("chNFe")));
        // Only a readable code is tested against the key; an unreadable one passes on and gets its
        // message below.
        if (lido && chaveResposta != chave) {
            r.Mensage = chaveResposta.isEmpty() ? kSemSituacao : kOutraChave + chaveResposta;
            return r;
        }
        r.Mensage = lido ? ini.Ler(QStringLiteral("CONSULTA"), QStringLiteral("XMotivo")) : kSemSituacao;
        r.Value = lido && TFxNFe::CstatCancelada(cStat);
        // An authorised note is a valid answer to the question: 100 gives Value false without
        // error, meaning not cancelled. An unreadable code, or one that is neither cancelled nor
        // authorised, is an error.
        r.HasError = !r.Value && !(lido && autorizada(cStat));
        return r;
    });
}

TReturnBoolean TEmissorFxMonitor::ConsultaServico()
{
    return Executar([this] {
        TReturnBoolean r;
        TOperacao operacao;
        TPasso passo(kStatusServico);
        // There is no note and so no key to name the files by; a stamp from the program clock
        // takes its place.
        if (!Comandar(Carimbo(Clock::now()) + QStringLiteral("-sta.txt"), QStringLiteral("NFE.StatusServico"), 60)) {
            r.Mensage = kTempoServico;
            return r;
        }
        const TResposta resp = resposta(sRetorno);
        if (resp.erro()) {
            r.Mensage = Decodificar(resp.texto);
            return r;
        }
        const TIniResposta ini = resp.ini();
        // Only 107 means that the service is running; any other code is an error, with the
        // authority's reason in Mensage.
        r.Value = ini.Ler(QStringLiteral("STATUS"), QStringLiteral("CStat")).trimmed() == QLatin1String("107");
        r.HasError = !r.Value;
        r.Mensage = ini.Ler(QStringLiteral("STATUS"), QStringLiteral("XMotivo"));
        return r;
    });
}
