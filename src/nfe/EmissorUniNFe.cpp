/*
 * Sends notes, cancellations, correction letters, number voids and queries to UniNFe by writing an
 * XML request into its sending folder and polling its other folders for an answer. An operation
 * checks its input, writes the request, then maps what turns up first (a stored document, a reply,
 * an error, or nothing in time) to a result. File names carry the note's key, the void's Id or a
 * time stamp, which ties an answer to its request. Most operations delete earlier replies first,
 * since a leftover file would count as an answer. GetInstance must run before the rest: it loads
 * the subfolder format and clears the last code.
 */
#include "nfe/EmissorUniNFe.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/ErrorLog.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/TextoXML.h"
#include "nfe/EmissorNFeUnidade.h"
#include "nfe/EmissorTrocaArquivos.h"
#include "nfe/FxNFe.h"
#include "nfe/dfe/XmlSeguro.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <functional>
#include <initializer_list>

using namespace trocaarquivos;

namespace {

int g_ultimoCStat = 0;                                  // of the last send, since the last GetInstance
// Replaced by the configured value in GetInstance. In this notation mm is the month and nn the
// minutes, so the default files a note of 5 March 2024 under 202403.
QString g_formato = QStringLiteral("yyyymm");          // InfoGeral/FormatoSubPastas

const QString kErroDesconhecido = QStringLiteral("Erro desconhecido");
// Message for a stored document that was read but carries no status code, so it cannot be taken as
// an authorisation.
const QString kSemProtocolo = QStringLiteral("NF-e armazenada sem protocolo de autorização.");
// Used when the refusal's chain of files yields neither a numeric code nor a reason text.
const QString kCadeiaIlegivel = QStringLiteral("Retorno da NF-e sem o código da Sefaz.");

// These helpers build the path from DadosEmpresa at each call, so they follow whatever company
// settings are in force at that moment.
QString enviar(const QString &n) { return Juntar(DadosEmpresa.Enviar, n); }
QString retorno(const QString &n) { return Juntar(DadosEmpresa.Retorno, n); }
QString erro(const QString &n) { return Juntar(DadosEmpresa.Recusadas, n); }
// The date picks the subfolder, so it must be the one UniNFe files under: the emission date for a
// note and its events, the current date for a void. With format yyyymm and 5 March 2024 the name
// lands in 202403 below Enviadas.
QString armazenado(const QDateTime &data, const QString &n)
{
    return Juntar(Juntar(DadosEmpresa.Enviadas, TEmissorUniNFe::FormatarSubPasta(g_formato, data)), n);
}

// A folder of the same name does not count, and neither does an empty path.
bool existe(const QString &arquivo) { return QFileInfo(arquivo).isFile(); }

// UniNFe may still be writing a reply when it is first seen: an XML reply counts once it reads
// whole, an error text once it holds something (TextoPresente).
bool xmlInteiro(const QString &arquivo)
{
    QFile f(arquivo);
    // A file that cannot be opened yet, perhaps because it is still being written, is reported as
    // not whole, so the polling loop simply looks again at the next check.
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    // The blank test comes first so that a file just created, with nothing in it, is turned down
    // without being parsed.
    return !b.trimmed().isEmpty() && dfe::LerXmlSeguro(b);
}

// Element text of the operator's making, escaped so it can only ever be text.
QString escapar(const QString &texto) { return texto.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")); }

QString cnpjEmpresa() { return SomenteNumeros(DadosEmpresa.CNPJ); }
// The first two digits of an IBGE city code are the state's code: 3550308 gives 35.
QString cUFEmpresa() { return DadosEmpresa.CodCidade.left(2); }

// The request through a temporary file renamed into place, so UniNFe never reads half of it.
void gravarPedido(const QString &caminho, const QStringList &linhas)
{
    // The temporary file sits in the same folder as the final one, so the rename stays within one
    // volume and the request appears under its real name complete.
    const QString tmp = caminho + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo ") + caminho + QStringLiteral(": ") + f.errorString());
    // Lines are joined with CR LF and the last one is ended too. The bytes are UTF-8, matching the
    // declaration that xmlDecl puts on the first line.
    const QByteArray dados = (linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    const bool escrito = f.write(dados) == dados.size();
    // Closing flushes the data, and must come before the rename because Windows does not rename a
    // file that is still open.
    f.close();
    // QFile::rename refuses to overwrite, so a request left under the same name has to go first or
    // the rename would fail.
    QFile::remove(caminho);
    if (!escrito || !QFile::rename(tmp, caminho)) {
        // Neither a short write nor a failed rename leaves the temporary file in the sending
        // folder; the caller gets an exception and must treat the request as not handed over.
        QFile::remove(tmp);
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo ") + caminho);
    }
}

QString lerTexto(const QString &arquivo)
{
    QFile f(arquivo);
    // Raises instead of returning empty text, so callers use it once the wait has shown that there
    // is something to read, or accept that the whole operation ends in this error.
    if (!f.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Arquivo não encontrado: ") + arquivo);
    return QString::fromUtf8(f.readAll());
}

// One field of a reply: the first group found among the reply kinds, in this order; empty when
// the file or every group is missing.
QString lerCampoRetorno(const QString &arquivo, const QString &campo, bool consulta)
{
    // A missing or unreadable file gives the same empty string as a missing field. Callers that
    // need a code therefore check that it converts to a number.
    if (!existe(arquivo)) return {};
    TLeitor l;
    if (!l.CarregarArquivo(arquivo)) return {};
    QStringList grupos{QStringLiteral("DadosLoteNfe"), QStringLiteral("infRec")};
    // A situation answer holds its own status and, inside it, the note's protocol. With consulta
    // set the outer group is tried first, so cStat is the present situation; without it protNFe is
    // found first and the fields are those of the protocol.
    if (consulta) grupos << QStringLiteral("retConsSitNFe");
    grupos << QStringLiteral("protNFe") << QStringLiteral("retEvento") << QStringLiteral("infInut") << QStringLiteral("retConsStatServ");
    // The first group present decides, even if it lacks the field asked for; later groups are not
    // tried after that.
    for (const QString &g : grupos)
        if (!l.rExtrai(1, g).isEmpty()) return l.rCampo(tcStr, campo).toString();
    return {};
}

QDateTime lerDataRetorno(const QString &arquivo, const QString &campo)
{
    TLeitor l;
    // Looks in protNFe alone, and returns an invalid date when the file or that group is missing.
    if (!existe(arquivo) || !l.CarregarArquivo(arquivo) || l.rExtrai(1, QStringLiteral("protNFe")).isEmpty()) return {};
    return l.rCampo(tcDatHor, campo).toDateTime();
}

const QString kOutraChave = QStringLiteral("Protocolo recebido para outra chave: ");

// The key a reply answers for when it is not `chave` (its protocol's, else its own), or empty.
QString outraChave(const QString &arquivo, const QString &chave)
{
    // The first pass finds the key in the protocol, the second in the situation answer itself. A
    // reply without any key gives an empty result just as a matching one does, so empty means no
    // contradiction, not proof of a match.
    for (const bool consulta : {false, true}) {
        const QString ch = lerCampoRetorno(arquivo, QStringLiteral("chNFe"), consulta);
        if (!ch.isEmpty() && ch != chave) return ch;
    }
    return {};
}

// The reply's protocol attached to the loaded note, which is then filed as an nfeProc where
// GetCaminhoPelaChave finds it.
void arquivarComProtocolo(TNotasFiscais &notas, const QString &arquivo)
{
    // The list must hold at least one note, which callers make sure of; the protocol goes to the
    // first.
    NotaFiscal &nota = notas.GetItem(0);
    fis::TProcNFe &p = nota.NFe().procNFe;
    bool ok = false;
    // The fields are read with consulta off, so that in a situation answer they come from protNFe
    // and not from the enclosing group.
    p.tpAmb = StrToTipoAmbiente(ok, lerCampoRetorno(arquivo, QStringLiteral("tpAmb"), false));
    p.verAplic = lerCampoRetorno(arquivo, QStringLiteral("verAplic"), false);
    p.chNFe = lerCampoRetorno(arquivo, QStringLiteral("chNFe"), false);
    p.dhRecbto = lerDataRetorno(arquivo, QStringLiteral("dhRecbto"));
    p.nProt = lerCampoRetorno(arquivo, QStringLiteral("nProt"), false);
    p.digVal = lerCampoRetorno(arquivo, QStringLiteral("digVal"), false);
    p.cStat = lerCampoRetorno(arquivo, QStringLiteral("cStat"), false).toInt();
    p.xMotivo = Decodificar(lerCampoRetorno(arquivo, QStringLiteral("xMotivo"), false));
    // The XML has to be generated again after the protocol fields are set, and before saving, for
    // the protocol to be part of the filed text.
    nota.GerarXML();
    notas.GravarXML(armazenado(nota.NFe().Ide.dEmi, nota.NumID() + QStringLiteral("-procNFe.xml")));
}

// The event time at the state's offset under the notes' zone rule (the component's, as the
// emitter's configuration set it); under the machine's clock with the standard (never daylight)
// offset of the machine's zone.
QString horaEvento()
{
    TFxNFe *fx = emissornfe::unidade().fxNFe.get();
    // With no component yet, or with its zone mode set to the system's, the time falls through to
    // the machine's clock below.
    if (fx && fx->Configuracoes().WebServices().TimeZoneConf.ModoDeteccao() != tzSistema) {
        const QDateTime noEstado = DataHoraNaRegra(fx->Configuracoes().WebServices().TimeZoneConf, DadosEmpresa.UF, Clock::now());
        return noEstado.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + FusoDaDataHora(noEstado);
    }
    const QDateTime agora = Clock::now().toLocalTime();
    // The offset comes in seconds, negative west of Greenwich. The sign is written apart from the
    // absolute minutes: -10800 becomes 180 minutes and then -03:00.
    const int seg = QTimeZone::systemTimeZone().standardTimeOffset(agora);
    const int min = std::abs(seg) / 60;
    return agora.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + (seg < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(min / 60, 2, 10, QLatin1Char('0')).arg(min % 60, 2, 10, QLatin1Char('0'));
}

QString xmlDecl() { return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }
QString elemento(const QString &nome, const QString &valor)
{
    // The value goes in as it is, which lets callers pass ready text; anything typed by the
    // operator must go through escapar first or it could break the XML.
    return QLatin1Char('<') + nome + QLatin1Char('>') + valor + QStringLiteral("</") + nome + QLatin1Char('>');
}
const QString kNamespace = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

// The lines of an event request, one element a line; `detalhe` are the lines inside detEvento.
QStringList linhasEvento(int lote, bool nsEvento, const QString &id, const QString &chave, const QString &tpEvento, int nSeq,
                         const QString &descEvento, const QStringList &detalhe)
{
    // The order of the elements is part of the NF-e event layout, so lines must not be rearranged.
    // The state body code is taken from the first two digits of the note's key, and nSeqEvento is
    // written without padding although the Id carries it with two digits.
    QStringList l{xmlDecl(),
                  QStringLiteral("<envEvento versao=\"1.00\" ") + kNamespace + QLatin1Char('>'),
                  elemento(QStringLiteral("idLote"), QString::number(lote)),
                  nsEvento ? QStringLiteral("<evento versao=\"1.00\" ") + kNamespace + QLatin1Char('>') : QStringLiteral("<evento versao=\"1.00\">"),
                  QStringLiteral("<infEvento Id=\"") + id + QStringLiteral("\">"),
                  elemento(QStringLiteral("cOrgao"), chave.left(2)),
                  elemento(QStringLiteral("tpAmb"), QString::number(DadosEmpresa.Ambiente)),
                  elemento(QStringLiteral("CNPJ"), cnpjEmpresa()),
                  elemento(QStringLiteral("chNFe"), chave),
                  elemento(QStringLiteral("dhEvento"), horaEvento()),
                  elemento(QStringLiteral("tpEvento"), tpEvento),
                  elemento(QStringLiteral("nSeqEvento"), QString::number(nSeq)),
                  elemento(QStringLiteral("verEvento"), QStringLiteral("1.00")),
                  QStringLiteral("<detEvento versao=\"1.00\">"),
                  elemento(QStringLiteral("descEvento"), descEvento)};
    // The detail lines follow descEvento inside detEvento: protocol and justification for a
    // cancellation, correction text and conditions of use for a correction letter.
    l << detalhe;
    l << QStringLiteral("</detEvento>") << QStringLiteral("</infEvento>") << QStringLiteral("</evento>") << QStringLiteral("</envEvento>");
    return l;
}

// TempoEsgotado doubles as the "nothing yet" state while waiting: aguardar starts from it and
// stops as soon as the value differs.
enum class TDesfecho { Sucesso, Recusa, Erro, TempoEsgotado };

// The reply beside the stored document is a refusal only when its code is none of `registro`:
// UniNFe writes it on success too, and may write it before the stored document, which is then
// waited for (`registrado` keeps the code).
bool recusado(const QString &resposta, int &registrado, std::initializer_list<int> registro)
{
    // Once a registering code has been seen, the reply can no longer become a refusal, and the
    // file is not read again. The caller must start registrado at zero.
    if (registrado || !xmlInteiro(resposta)) return false;
    bool ok = false;
    // A code that is not a number is treated as a refusal, since it cannot be matched with the
    // registering ones. A reply with 135 to an event, by contrast, stores 135 and keeps the wait
    // going for the stored document.
    const int cStat = lerCampoRetorno(resposta, QStringLiteral("cStat"), false).toInt(&ok);
    if (ok && std::find(registro.begin(), registro.end(), cStat) != registro.end()) {
        registrado = cStat;
        return false;
    }
    return true;
}

// Checks the three outcomes in order, once a second, up to `limite` checks.
TDesfecho aguardar(int limite, const std::function<bool()> &sucesso, const std::function<bool()> &recusa,
                   const std::function<bool()> &falha)
{
    TDesfecho d = TDesfecho::TempoEsgotado;
    Aguardar(limite, 1000, [&] {
        // Success is tested first, so a stored document wins over a reply or an error seen in the
        // same check. A null recusa skips that outcome; the other two functions must be given.
        if (sucesso()) d = TDesfecho::Sucesso;
        else if (recusa && recusa()) d = TDesfecho::Recusa;
        else if (falha()) d = TDesfecho::Erro;
        return d != TDesfecho::TempoEsgotado;
    });
    return d;
}

// The note's situation request, and UniNFe's answer in `resposta` or its error text in `falha`.
TDesfecho consultarSituacao(NotaFiscal &nota, const QString &resposta, const QString &falha)
{
    // Both possible answers are removed before the request is written, because an answer from an
    // earlier query of the same note has the same name and would be taken for the new one.
    QFile::remove(resposta);
    QFile::remove(falha);
    const QString q = QStringLiteral("    ");
    const QString pedido = enviar(nota.NumID() + QStringLiteral("-ped-sit.xml"));
    gravarPedido(pedido,
                 {xmlDecl(), QStringLiteral("<consSitNFe ") + kNamespace + QStringLiteral(" versao=\"4.00\">"),
                  q + elemento(QStringLiteral("tpAmb"), QString::number(DadosEmpresa.Ambiente)),
                  q + elemento(QStringLiteral("xServ"), QStringLiteral("CONSULTAR")),
                  q + elemento(QStringLiteral("tpEmis"), TipoEmissaoToStr(nota.NFe().Ide.tpEmis)),
                  q + elemento(QStringLiteral("chNFe"), nota.NumID()), QStringLiteral("</consSitNFe>")});
    // Up to 30 checks a second apart. No refusal test is passed, so this never returns Recusa.
    const TDesfecho d = aguardar(30, [&] { return xmlInteiro(resposta); }, nullptr, [&] { return TextoPresente(falha); });
    // Unanswered: no request of ours stays behind.
    if (d == TDesfecho::TempoEsgotado) Retirar(pedido);
    return d;
}

int loteEvento(TConexao &con)
{
    bool ok = false;
    const int n = ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("idLote"), QStringLiteral("0"), con)).trimmed().toInt(&ok);
    // The stored number is the last one used, so 41 gives 42; a missing or non-numeric setting
    // gives 1. enviarEvento saves the new number only when the event is registered, so a failed
    // attempt's number is used again.
    return (ok ? n : 0) + 1;
}

TConexao &conexao()
{
    // Turns a missing connection into a readable error before the pointer is dereferenced.
    if (!TEmissorNFe::Conexao()) throw EMavoError(QStringLiteral("Emissor NF-e sem conexão."));
    return *TEmissorNFe::Conexao();
}

} // namespace

// ---- configuration

TEmissorNFe *TEmissorUniNFe::GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao)
{
    // A new emitter is created only when there is none of this kind already in place.
    TEmissorNFe *e = Adotar(Instancia() ? nullptr : new TEmissorUniNFe);
    // Sending e-mail exchanges no files with UniNFe, so that operation works without the folders
    // being configured.
    if (TipoOperacao != EmissorNFe::TTipoOperacao::toEnvioEmail) {
        ChecarPastas({{DadosEmpresa.Enviar, "Informe a pasta de envio do UniNFe."},
                      {DadosEmpresa.Enviadas, "Informe a pasta para armazenar as NFe enviadas do UniNFe."},
                      {DadosEmpresa.Recusadas, "Informe a pasta de erro do UniNFe."},
                      {DadosEmpresa.Retorno, "Informe a pasta de retorno do UniNFe."},
                      {DadosEmpresa.Aguardando, "Informe a pasta de aguardando do UniNFe."}},
                     Conector);
        if (TipoOperacao == EmissorNFe::TTipoOperacao::toDownload) {
            // Type 0 needs the certificate's path and type 1 its serial number; a setting that is
            // absent counts as type 1. Other types are not checked here.
            const int tipo = emissornfe::InteiroConfig(Conector, QStringLiteral("NFe"), QStringLiteral("TipoCertificado"), 1);
            auto vazio = [&](const char *chave) {
                return ConfigTexto(GetConfig(QStringLiteral("NFe"), QLatin1String(chave), QString(), Conector)).isEmpty();
            };
            if (tipo == 0 && vazio("CaminhoCertificado"))
                throw EMavoError(QStringLiteral("Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e"));
            if (tipo == 1 && vazio("numeroSerieCertificado"))
                throw EMavoError(QStringLiteral("Selecione um certificado em Manutenção >> Configurações >> NF-e"));
        }
    }
    TEmissorNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
    // Read again at each call, so a change in the setting takes effect with the next GetInstance.
    g_formato = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("FormatoSubPastas"), QStringLiteral("yyyymm"), Conector));
    // Without this, DuplicidadeNFe could answer for a send made before this call.
    g_ultimoCStat = 0;
    return e;
}

QString TEmissorUniNFe::FormatarSubPasta(const QString &formato, const QDateTime &data)
{
    QString r;
    // Marks are matched on the lower-case copy, so YYYY and yyyy are the same, while any other
    // character is copied from the original with its case kept.
    const QString f = formato.toLower();
    for (int i = 0; i < f.size();) {
        auto vem = [&](const char *t) { return f.mid(i, int(qstrlen(t))) == QLatin1String(t); };
        auto dois = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        // The four-letter year must be tried before the two-letter one, or yyyy would be read as
        // yy twice and give 2424 for 2024. For 5 March 2024, yyyy/mm-dd gives 2024/03-05.
        if (vem("yyyy")) { r += QString::number(data.date().year()); i += 4; }
        else if (vem("yy")) { r += dois(data.date().year() % 100); i += 2; }
        else if (vem("mm")) { r += dois(data.date().month()); i += 2; }
        else if (vem("dd")) { r += dois(data.date().day()); i += 2; }
        else if (vem("hh")) { r += dois(data.time().hour()); i += 2; }
        else if (vem("nn")) { r += dois(data.time().minute()); i += 2; }
        else if (vem("ss")) { r += dois(data.time().second()); i += 2; }
        else { r += formato.at(i); ++i; }
    }
    return r;
}

// ---- stored files

TReturnString TEmissorUniNFe::GetCaminhoPelaChave(TTipoXML TipoXML, const QString &chave, const QString &numCCe)
{
    TReturnString r;
    // The text stays in place on success too, so callers must go by HasError and not by the
    // message.
    r.Mensage = kErroDesconhecido;
    if (chave.size() != 44) {
        r.Mensage = QStringLiteral("A chave deve conter 44 caracteres");
        return r;
    }
    // In the access key the year is at positions 2 and 3 and the month at 4 and 5, counting from
    // zero: a key starting 352403 gives 01/03/2024. The key has no day, so the first of the month
    // stands in.
    const QDate d = QDate::fromString(QStringLiteral("01/") + chave.mid(4, 2) + QStringLiteral("/20") + chave.mid(2, 2),
                                      QStringLiteral("dd/MM/yyyy"));
    // A key whose month is impossible, such as 13, falls back to today's date instead of failing.
    const QDateTime data = d.isValid() ? QDateTime(d, QTime(0, 0)) : Clock::now();
    QString nome;
    // These names must match the ones Enviar, CancelarNFe and CartaCorrecaoEletronica wait for. A
    // correction letter numbered 3 ends in _03-procEventoNFe.xml. The path is only built; whether
    // the file exists is left to the caller.
    switch (TipoXML) {
    case TTipoXML::txNFe: nome = chave + QStringLiteral("-procNFe.xml"); break;
    case TTipoXML::txCancelamento: nome = chave + QStringLiteral("_110111_01-procEventoNFe.xml"); break;
    case TTipoXML::txCCe: nome = chave + QLatin1Char('_') + PadLeft(numCCe, QStringLiteral("0"), 2) + QStringLiteral("-procEventoNFe.xml"); break;
    }
    r.Value = armazenado(data, nome);
    r.HasError = false;
    return r;
}

TReturnList<QString> TEmissorUniNFe::GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim)
{
    TReturnList<QString> r;
    r.Value = std::make_shared<QList<QString>>();
    // Both ends are moved to the last day of their month, so the days given do not matter: 10
    // January to 5 March covers January, February and March.
    const QDate fim(aFim.year(), aFim.month(), aFim.daysInMonth());
    for (QDate d(aInicio.year(), aInicio.month(), aInicio.daysInMonth()); d <= fim;) {
        const QString pasta = Juntar(DadosEmpresa.Enviadas, FormatarSubPasta(g_formato, QDateTime(d, QTime(0, 0)))) + QLatin1Char('/');
        // Months without a folder are skipped, and if none has one the result comes back as an
        // error. The same happens when the period ends in a month before it starts.
        if (QFileInfo(pasta).isDir()) r.Value->append(pasta);
        const QDate prox = d.addMonths(1);
        // Adding a month to 29 February gives 29 March, so the date is set to the month's end
        // again each time; otherwise it would drift from the last day and the comparison with fim
        // would no longer be like with like.
        d = QDate(prox.year(), prox.month(), prox.daysInMonth());
    }
    r.HasError = r.Value->isEmpty();
    return r;
}

// Nothing to write: UniNFe files the sent note itself, so the text is ignored and success
// reported.
bool TEmissorUniNFe::GravarXML(const QString &) { return true; }
bool TEmissorUniNFe::GravarEvento(TfisTpEvento TipoEvento, const QString &)
{
    // UniNFe files the events it registered; one a look-up found after a lost reply is filed here.
    if (TipoEvento != teCancelamento || m_cancelamentoConsultado.isEmpty()) return true;
    TNotasFiscais &notas = GetFxNFe().NotasFiscais();
    if (notas.Count() == 0) return false;
    // The path comes from the loaded note's key, so the note that was looked up must still be the
    // first in the list.
    const TReturnString caminho = GetCaminhoPelaChave(TTipoXML::txCancelamento, notas.GetItem(0).NumID(), QString());
    if (caminho.HasError) return false;
    // A file already there is kept as it is and counts as filed.
    if (existe(caminho.Value)) return true;
    // The month's subfolder may not exist yet, and QFile does not create folders.
    QDir().mkpath(QFileInfo(caminho.Value).path());
    QFile f(caminho.Value);
    const QByteArray dados = m_cancelamentoConsultado.toUtf8();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(dados) == dados.size();
}
// Depends on the code kept by Enviar, so it is meant to be asked after a send and before the next
// GetInstance.
bool TEmissorUniNFe::DuplicidadeNFe() { return g_ultimoCStat == 204; }

// ---- send

TReturnBoolean TEmissorUniNFe::Enviar(int, bool, bool)
{
    return Executar([this] {
        TReturnBoolean r;
        // Set before the checks, so a send turned down by them is recorded as nothing having left,
        // with no open outcome.
        MarcarEnvio(TSaida::NadaSaiu, 0, true);
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarEnvio(notas.Count()); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusEnviar);
        // Key and emission date are copied now because LerArquivoXML loads another document into
        // the same list during the wait; the paths and the key comparison must keep to the note
        // that was sent.
        const QString chave = notas.GetItem(0).NumID();
        const QDateTime emissao = notas.GetItem(0).NFe().Ide.dEmi;
        const QString nome = chave + QStringLiteral("-nfe.xml");
        // The old error text and the old refused note would otherwise decide the new send at its
        // first check. The stored document is not removed: one already there for this key is read
        // as the answer.
        QFile::remove(retorno(chave + QStringLiteral("-nfe.err")));
        QFile::remove(erro(nome));
        notas.GravarXML(enviar(nome));
        // From here the note is with UniNFe: whatever is not a definite answer for this key leaves it
        // taken, its outcome unknown.
        MarcarEnvio(TSaida::ComOPrograma, 0, false);
        const QString sucesso = armazenado(emissao, chave + QStringLiteral("-procNFe.xml"));
        TReturnBoolean lido;
        // Waits for up to 150 checks, a second apart. The stored document must be whole and must
        // also load, and what was read is kept in lido. A refused note counts as a refusal only
        // while no error text exists; once one does, the wait goes on until it has content and the
        // outcome is Erro.
        const TDesfecho d = aguardar(
            150,
            [&] {
                if (!xmlInteiro(sucesso)) return false;
                lido = LerArquivoXML(sucesso);
                return !lido.HasError && lido.Value;
            },
            [&] { return xmlInteiro(erro(nome)) && !existe(retorno(chave + QStringLiteral("-nfe.err"))); },
            [&] { return TextoPresente(retorno(chave + QStringLiteral("-nfe.err"))); });
        switch (d) {
        case TDesfecho::Sucesso: {
            // Starts from the result of loading the document, which is then overturned below if
            // the protocol does not authorise this note.
            r = lido;
            // A protocol that is no authorisation is no success, whatever file it came in: a
            // denial is definite, anything else stored settles nothing.
            TNotasFiscais &lidas = GetFxNFe().NotasFiscais();
            const fis::TProcNFe *prot = lidas.Count() ? &lidas.GetItem(0).NFe().procNFe : nullptr;
            // A protocol of another key answers for another note: the outcome stays unknown.
            if (prot && !prot->chNFe.isEmpty() && prot->chNFe != chave) {
                // The earlier mark, with UniNFe and unsettled, is left untouched, and the code is
                // cleared so that it is not taken as this note's.
                r.HasError = true;
                r.Value = false;
                r.Mensage = kOutraChave + prot->chNFe;
                g_ultimoCStat = 0;
                break;
            }
            g_ultimoCStat = prot ? prot->cStat : 0;
            // Both codes are authorisations, 150 being the one given out of time.
            if (g_ultimoCStat == 100 || g_ultimoCStat == 150) {
                MarcarEnvio(TSaida::Saiu, g_ultimoCStat, true);
                break;
            }
            r.HasError = true;
            r.Value = false;
            // The protocol pointer may be null, but only with code 0, and then the fixed message
            // is chosen, so it is never dereferenced here.
            r.Mensage = g_ultimoCStat ? QString::number(g_ultimoCStat) + QStringLiteral(" - ") + prot->xMotivo : kSemProtocolo;
            MarcarEnvio(TSaida::ComOPrograma, g_ultimoCStat, TFxNFe::CstatDenegado(g_ultimoCStat));
            break;
        }
        case TDesfecho::Recusa: {
            // Loads the refused note so that, in case of a denial, there is a note in the list to
            // attach the protocol to.
            LerArquivoXML(erro(nome));
            // The refusal itself holds no reason, so it is followed through three files: the key's
            // -num-lot.xml gives the lot, the lot's -rec.xml the receipt, the receipt's
            // -pro-rec.xml the code and text. The lot is padded to 15 digits for the name: 123
            // becomes 000000000000123-rec.xml. A link that cannot be read gives an empty field,
            // and the code ends up as 0.
            const QString lote = PadLeft(lerCampoRetorno(retorno(chave + QStringLiteral("-num-lot.xml")), QStringLiteral("NumeroLoteGerado"), false),
                                         QStringLiteral("0"), 15);
            const QString recibo = lerCampoRetorno(retorno(lote + QStringLiteral("-rec.xml")), QStringLiteral("nRec"), false);
            const QString pro = retorno(recibo + QStringLiteral("-pro-rec.xml"));
            if (const QString outra = outraChave(pro, chave); !outra.isEmpty()) {
                // The reply is about another note, so no code is kept and the send stays marked as
                // unsettled.
                g_ultimoCStat = 0;
                r.Mensage = kOutraChave + outra;
                break;
            }
            bool ok = false;
            const int cStat = lerCampoRetorno(pro, QStringLiteral("cStat"), false).toInt(&ok);
            // Zero stands for "no code read", and is neither a denial nor a refusal in the mark
            // below.
            g_ultimoCStat = ok ? cStat : 0;
            r.Mensage = Decodificar(lerCampoRetorno(pro, QStringLiteral("xMotivo"), false));
            if (!ok && r.Mensage.isEmpty()) r.Mensage = kCadeiaIlegivel;
            // Only a code read is a refusal or a denial; a chain that cannot be read settles nothing.
            MarcarEnvio(TSaida::ComOPrograma, g_ultimoCStat, TFxNFe::CstatDenegado(g_ultimoCStat) || CodigoDeRecusa(g_ultimoCStat));
            // A denial spends the number: the note is filed with its protocol.
            if (TFxNFe::CstatDenegado(g_ultimoCStat) && GetFxNFe().NotasFiscais().Count())
                arquivarComProtocolo(GetFxNFe().NotasFiscais(), pro);
            break;
        }
        case TDesfecho::Erro:
            // The error may come after the note left: its outcome is unknown.
            r.Mensage = Decodificar(lerTexto(retorno(chave + QStringLiteral("-nfe.err"))));
            break;
        case TDesfecho::TempoEsgotado:
            r.Mensage = kTempoEnviar;
            // A request still in the sending folder is taken back, so it never leaves; one UniNFe
            // took stays with it and may still go out.
            if (Retirar(enviar(nome))) MarcarEnvio(TSaida::Retirado, 0, false);
            break;
        }
        return r;
    });
}

// ---- events

namespace {

// Describes one kind of event for enviarEvento: first the paths of the request and its possible
// answers, then the texts for each outcome and the message box title. It is filled by position and
// all fields are strings, so swapping two of them still compiles; keep this order in both callers.
struct TEventoUniNFe {
    QString pedido, sucesso, recusa, erroPedido, erroTexto;
    QString homologado, recusado, falhou, caixa, tempo;
};

}

// `saida` tells where the request stands: taken back untaken, still with UniNFe, or answered.
static TReturnInteger enviarEvento(const TEventoUniNFe &ev, const QStringList &linhas, int lote,
                                   const std::function<TReturnBoolean(const QString &)> &lerEvento, TEmissorNFe::TSaida &saida)
{
    TReturnInteger r;
    // -1 means no status code was obtained; CancelarNFe tells by the sign whether there is a
    // definite answer.
    r.Value = -1;
    r.Mensage = kErroDesconhecido;
    saida = TEmissorNFe::TSaida::NadaSaiu;
    // Leftovers of an earlier attempt share these names and would end the wait at once. They are
    // removed before the request is written, so a quick answer to it cannot be deleted by mistake.
    QFile::remove(ev.recusa);
    QFile::remove(ev.erroPedido);
    QFile::remove(ev.erroTexto);
    gravarPedido(ev.pedido, linhas);
    // Set only after the request is in place: if writing raises, the state remains NadaSaiu.
    saida = TEmissorNFe::TSaida::ComOPrograma;
    int registrado = 0;
    // The codes listed are the ones that register an event. A reply with one of them does not end
    // the wait, which goes on for the stored document up to the 30 checks.
    const TDesfecho d = aguardar(
        30, [&] { return xmlInteiro(ev.sucesso); }, [&] { return recusado(ev.recusa, registrado, {135, 136, 155}); },
        [&] { return existe(ev.erroPedido); });
    if (d != TDesfecho::TempoEsgotado) saida = TEmissorNFe::TSaida::Saiu;
    // A registering reply is enough even if the stored document never shows up in time: the event
    // is registered and must not be reported as a timeout.
    if (d == TDesfecho::Sucesso || (d == TDesfecho::TempoEsgotado && registrado)) {
        saida = TEmissorNFe::TSaida::Saiu;
        r.Mensage = ev.homologado;
        r.HasError = false;
        // The stored document may be seen before any reply was read, leaving registrado at 0; 135
        // is then reported as the code.
        r.Value = registrado ? registrado : 135;
        SetConfig(QStringLiteral("NFe"), QStringLiteral("idLote"), lote, conexao(), false);
        // After a timeout there is no whole stored document, so the event is read only when the
        // document itself ended the wait.
        if (d == TDesfecho::Sucesso) lerEvento(ev.sucesso);
        return r;
    }
    switch (d) {
    // Already handled above with a return; the case is there so that the switch names every
    // outcome.
    case TDesfecho::Sucesso: break;
    case TDesfecho::Recusa: {
        const QString cStat = lerCampoRetorno(ev.recusa, QStringLiteral("cStat"), false);
        bool ok = false;
        r.Value = cStat.toInt(&ok);
        // A refusal must give a number to the caller; an empty or garbled code raises an error
        // that quotes it.
        if (!ok) throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(cStat));
        r.Mensage = ev.recusado + QLatin1Char('\r') + Decodificar(lerCampoRetorno(ev.recusa, QStringLiteral("xMotivo"), false));
        break;
    }
    case TDesfecho::Erro:
        r.Mensage = ev.falhou;
        MsgBox(SemLinhasVazias(Decodificar(lerTexto(ev.erroTexto))), ev.caixa, 16);
        break;
    case TDesfecho::TempoEsgotado:
        r.Mensage = ev.tempo;
        // A request still in the sending folder is taken back, so it never runs after the look-up.
        if (Retirar(ev.pedido)) saida = TEmissorNFe::TSaida::Retirado;
        break;
    }
    return r;
}

TReturnInteger TEmissorUniNFe::CancelarNFe(const QString &motivo)
{
    // Discards the event found by an earlier VerificarCancelamento, which GravarEvento would
    // otherwise file for this cancellation.
    m_cancelamentoConsultado.clear();
    MarcarEnvio(TSaida::NadaSaiu, 0, true);
    return Executar([&] {
        TReturnInteger r;
        r.Value = -1;
        r.Mensage = kErroDesconhecido;
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarCancelamento(notas.Count(), motivo); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusCancelar);
        NotaFiscal &nota = notas.GetItem(0);
        const QString chave = nota.NumID();
        const int lote = loteEvento(conexao());
        // The Id is the event type, the key and the sequence in two digits after the letters ID. A
        // note has a single cancellation sequence, so 01 is fixed here, in nSeqEvento and in the
        // stored file's name.
        const QStringList linhas = linhasEvento(
            lote, true, QStringLiteral("ID110111") + chave + QStringLiteral("01"), chave, QStringLiteral("110111"), 1,
            QStringLiteral("Cancelamento"),
            {elemento(QStringLiteral("nProt"), escapar(nota.NFe().procNFe.nProt)),
             elemento(QStringLiteral("xJust"), escapar(RemoverAcentos(motivo.trimmed())))});
        const QDateTime emissao = nota.NFe().Ide.dEmi;
        // The stored name is the one GetCaminhoPelaChave builds for a cancellation, so the two
        // must be changed together.
        const TEventoUniNFe ev{enviar(chave + QStringLiteral("-env-canc.xml")),
                               armazenado(emissao, chave + QStringLiteral("_110111_01-procEventoNFe.xml")),
                               retorno(chave + QStringLiteral("-ret-env-canc.xml")),
                               erro(chave + QStringLiteral("-env-canc.xml")),
                               retorno(chave + QStringLiteral("-ret-env-canc.err")),
                               QStringLiteral("CANCELAMENTO HOMOLOGADO"),
                               QStringLiteral("CANCELAMENTO RECUSADO"),
                               QStringLiteral("Erro ao Enviar Cancelamento"),
                               QStringLiteral("Cancelamento"),
                               kTempoCancelar};
        TSaida saida = TSaida::NadaSaiu;
        const TReturnInteger r2 = enviarEvento(ev, linhas, lote, [this](const QString &f) { return LerArquivoEvento(f); }, saida);
        // A positive code is an answer from the authority, acceptance or refusal, and settles the
        // outcome. With -1 the code is recorded as 0 and the outcome as open, with saida telling
        // where the request stands.
        MarcarEnvio(saida, r2.Value > 0 ? r2.Value : 0, r2.Value > 0);
        return r2;
    });
}

TReturnInteger TEmissorUniNFe::CartaCorrecaoEletronica(int nSeqEvento, const QString &texto)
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
        NotaFiscal &nota = notas.GetItem(0);
        const QString chave = nota.NumID();
        // Two digits, so letter 3 becomes 03 in the Id and in the file names. The number in the
        // names keeps the files of several letters for one note apart.
        const QString n = PadLeft(QString::number(nSeqEvento), QStringLiteral("0"), 2);
        const int lote = loteEvento(conexao());
        const QStringList linhas = linhasEvento(
            lote, false, QStringLiteral("ID110110") + chave + n, chave, QStringLiteral("110110"), nSeqEvento,
            QStringLiteral("Carta de Correcao"),
            {elemento(QStringLiteral("xCorrecao"), escapar(RemoverAcentos(texto.trimmed()))),
             elemento(QStringLiteral("xCondUso"), escapar(TDetEvento::CondicaoDeUsoCCe()))});
        const QDateTime emissao = nota.NFe().Ide.dEmi;
        const TEventoUniNFe ev{enviar(chave + QLatin1Char('-') + n + QStringLiteral("-env-cce.xml")),
                               armazenado(emissao, chave + QLatin1Char('_') + n + QStringLiteral("-procEventoNFe.xml")),
                               retorno(chave + QLatin1Char('-') + n + QStringLiteral("-ret-env-cce.xml")),
                               erro(chave + QLatin1Char('-') + n + QStringLiteral("-env-cce.xml")),
                               retorno(chave + QLatin1Char('-') + n + QStringLiteral("-ret-env-cce.err")),
                               QStringLiteral("Carta de correção HOMOLOGADA"),
                               QStringLiteral("Carta de correção RECUSADA"),
                               QStringLiteral("Erro ao Enviar Carta de correção"),
                               QStringLiteral("Carta de Correção"),
                               kTempoCCe};
        TSaida saida = TSaida::NadaSaiu;
        return enviarEvento(ev, linhas, lote, [this](const QString &f) { return LerArquivoEvento(f); }, saida);
    });
}

// ---- void

TReturnBoolean TEmissorUniNFe::InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie,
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
        // Taken once, so that the year in the Id, the ano element and the storage folder agree
        // even if the wait runs past midnight on New Year's Eve.
        const QDateTime agora = Clock::now();
        const QString ano = agora.toString(QStringLiteral("yy"));
        const QString cnpj = SomenteNumeros(ACNPJ);
        // The Id also names the request and all its answers. For state 35 in 2024, model 55,
        // series 1 and numbers 10 to 12 it is ID, 35, 24, the CNPJ, 55, 001, 000000010 and
        // 000000012 run together.
        const QString id = IdInutilizacao(cUFEmpresa(), agora, cnpj, AModelo, ASerie, ANumeroInicial, ANumeroFinal);
        const QString q = QStringLiteral("    ");
        const QStringList linhas{xmlDecl(),
                                 QStringLiteral("<inutNFe ") + kNamespace + QStringLiteral(" versao=\"4.00\">"),
                                 QStringLiteral("  <infInut Id=\"") + id + QStringLiteral("\">"),
                                 q + elemento(QStringLiteral("tpAmb"), QString::number(DadosEmpresa.Ambiente)),
                                 q + elemento(QStringLiteral("xServ"), QStringLiteral("INUTILIZAR")),
                                 q + elemento(QStringLiteral("cUF"), cUFEmpresa()),
                                 q + elemento(QStringLiteral("ano"), ano),
                                 q + elemento(QStringLiteral("CNPJ"), cnpj),
                                 q + elemento(QStringLiteral("mod"), QString::number(AModelo)),
                                 q + elemento(QStringLiteral("serie"), QString::number(ASerie)),
                                 q + elemento(QStringLiteral("nNFIni"), QString::number(ANumeroInicial)),
                                 q + elemento(QStringLiteral("nNFFin"), QString::number(ANumeroFinal)),
                                 // Accents kept: the justification goes as the operator wrote it.
                                 q + elemento(QStringLiteral("xJust"), escapar(AJustificativa)),
                                 QStringLiteral("  </infInut>"),
                                 QStringLiteral("</inutNFe>")};
        const QString recusa = retorno(id + QStringLiteral("-inu.xml")), erroPedido = erro(id + QStringLiteral("-ped-inu.xml")),
                      erroTexto = retorno(id + QStringLiteral("-inu.err"));
        // The Id depends on the year and the range but not on the attempt, so a repeated request
        // meets the files of the former one.
        QFile::remove(recusa);
        QFile::remove(erroPedido);
        QFile::remove(erroTexto);
        gravarPedido(enviar(id + QStringLiteral("-ped-inu.xml")), linhas);
        const QString sucesso = armazenado(agora, id + QStringLiteral("-procInutNFe.xml"));
        int registrado = 0;
        // A reply with 102 means the void is registered: it is remembered and the stored document
        // is still waited for. Any other code in a whole reply is a refusal.
        const TDesfecho d = aguardar(
            30, [&] { return xmlInteiro(sucesso); }, [&] { return recusado(recusa, registrado, {102}); }, [&] { return existe(erroPedido); });
        // The reply had already confirmed the void, so the missing stored document does not turn
        // it into a timeout.
        if (d == TDesfecho::TempoEsgotado && registrado) {
            r.HasError = false;
            r.Value = true;
            return r;
        }
        switch (d) {
        case TDesfecho::Sucesso:
            r.HasError = false;
            r.Value = true;
            break;
        case TDesfecho::Recusa:
            r.Mensage = QStringLiteral("Inutilização RECUSADA\r") + Decodificar(lerCampoRetorno(recusa, QStringLiteral("xMotivo"), false));
            break;
        case TDesfecho::Erro:
            r.Mensage = QStringLiteral("Erro ao Enviar Inutilização");
            // The detail goes to the operator in the box, while the result carries just the short
            // message.
            MsgBox(Decodificar(lerTexto(erroTexto)), QStringLiteral("Inutilização"), 16);
            break;
        case TDesfecho::TempoEsgotado: r.Mensage = kTempoInutilizar; break;
        }
        return r;
    });
}

// ---- consultations

TReturnBoolean TEmissorUniNFe::VerificarNFe()
{
    return Executar([this] {
        TReturnBoolean r;
        // Starts as no answer, so that a failed check, an error or a timeout leaves nothing
        // recorded as settled.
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
        const QString resposta = retorno(chave + QStringLiteral("-sit.xml")), falha = retorno(chave + QStringLiteral("-sit.err"));
        switch (consultarSituacao(nota, resposta, falha)) {
        case TDesfecho::Sucesso: {
            emissornfe::MostrarLegenda(kStatusRecebendo);
            // An answer about another note settles nothing.
            if (const QString outra = outraChave(resposta, chave); !outra.isEmpty()) {
                r.Mensage = kOutraChave + outra;
                break;
            }
            bool lido = false;
            // Read with consulta on, to get the note's present situation; a note cancelled later
            // still carries the protocol of its authorisation inside the answer.
            const int cStat = lerCampoRetorno(resposta, QStringLiteral("cStat"), true).toInt(&lido);
            // Authorised, also out of time; 217 (not at the authority) is an answer, no error.
            r.Value = lido && (cStat == 100 || cStat == 150);
            // Three results are told apart: 100 gives true without error, 217 gives false without
            // error, and any other or unreadable code gives false with error.
            r.HasError = !r.Value && !(lido && cStat == 217);
            r.Mensage = lerCampoRetorno(resposta, QStringLiteral("xMotivo"), true);
            MarcarConsulta(lido ? cStat : 0, lido);
            // An authorised or a denied note is filed with its protocol; a file that cannot be
            // written changes nothing of what the authority answered, and is logged.
            try {
                // The note is saved before the protocol is attached, under its own name;
                // arquivarComProtocolo then writes the -procNFe.xml beside it. A denied note gets
                // only the latter.
                if (r.Value) notas.GravarXML(armazenado(nota.NFe().Ide.dEmi, chave + QStringLiteral("-nfe.xml")));
                if (r.Value || (lido && TFxNFe::CstatDenegado(cStat))) arquivarComProtocolo(notas, resposta);
            } catch (...) {
                // Logging may fail as well, for instance on the same full disk, and an exception
                // escaping here would replace the authority's answer with an error.
                try {
                    GravarLogErro(QStringLiteral("A NF-e ") + chave + QStringLiteral(" foi consultada (") + QString::number(cStat) +
                                      QStringLiteral("), mas não pôde ser arquivada: ") + ErrorReport::textOf(std::current_exception()),
                                  false);
                } catch (...) {
                }
            }
            break;
        }
        case TDesfecho::Erro: r.Mensage = QStringLiteral("Erro ao Consultar NFe\r") + Decodificar(lerTexto(falha)); break;
        // Cannot come out of consultarSituacao, which waits without a refusal test.
        case TDesfecho::Recusa: break;
        case TDesfecho::TempoEsgotado: r.Mensage = kTempoVerificar; break;
        }
        return r;
    });
}

TReturnBoolean TEmissorUniNFe::VerificarCancelamento()
{
    return Executar([this] {
        TReturnBoolean r;
        // Cleared before the checks, so a look-up that ends early leaves no event from an earlier
        // note for GravarEvento to file.
        m_cancelamentoConsultado.clear();
        TNotasFiscais &notas = GetFxNFe().NotasFiscais();
        if (const QString m = ChecarVerificacao(notas.Count()); !m.isEmpty()) {
            r.Mensage = m;
            return r;
        }
        TOperacao operacao;
        TPasso passo(kStatusConsultar);
        NotaFiscal &nota = notas.GetItem(0);
        const QString chave = nota.NumID();
        const QString resposta = retorno(chave + QStringLiteral("-sit.xml")), falha = retorno(chave + QStringLiteral("-sit.err"));
        // Same request and same file names as VerificarNFe. Three results matter to the caller:
        // true when the cancellation is proven, false without error when the note is still
        // authorised, and an error for everything else.
        switch (consultarSituacao(nota, resposta, falha)) {
        case TDesfecho::Sucesso: {
            bool lido = false;
            const int cStat = lerCampoRetorno(resposta, QStringLiteral("cStat"), true).toInt(&lido);
            r.Mensage = Decodificar(lerCampoRetorno(resposta, QStringLiteral("xMotivo"), true));
            // Here the key must be present and equal, which is stricter than outraChave: an answer
            // without a key does not prove that the note still stands.
            if (lido && (cStat == 100 || cStat == 150) && lerCampoRetorno(resposta, QStringLiteral("chNFe"), true) == chave) {
                r.HasError = false;
                break;
            }
            if (!lido || !TFxNFe::CstatCancelada(cStat)) break;
            // Cancelled counts only with its registered event of this key.
            const QString texto = lerTexto(resposta);
            const QString abre = QStringLiteral("<procEventoNFe"), fecha = QStringLiteral("</procEventoNFe>");
            // Goes through every event in the answer, since correction letters may stand beside
            // the cancellation. An opening tag with no closing one ends the search.
            for (qsizetype ini = texto.indexOf(abre); ini >= 0; ini = texto.indexOf(abre, ini + 1)) {
                const qsizetype fim = texto.indexOf(fecha, ini);
                if (fim < 0) break;
                const QString evento = texto.mid(ini, fim + fecha.size() - ini);
                // The status is looked for from the reply part onwards, so that it is the
                // authority's result for this event that counts.
                const QString ret = evento.mid(evento.indexOf(QStringLiteral("<retEvento")));
                // Compared as literal text, so type, key and code must be written without spaces
                // or attributes in their tags. If several events match, the last one is kept, with
                // an XML declaration in front so that it can be filed as a document.
                if (evento.contains(QStringLiteral("<tpEvento>110111</tpEvento>")) &&
                    evento.contains(QStringLiteral("<chNFe>") + chave + QStringLiteral("</chNFe>")) &&
                    (ret.contains(QStringLiteral("<cStat>135</cStat>")) || ret.contains(QStringLiteral("<cStat>155</cStat>"))))
                    m_cancelamentoConsultado = xmlDecl() + evento;
            }
            r.Value = !m_cancelamentoConsultado.isEmpty();
            r.HasError = !r.Value;
            break;
        }
        case TDesfecho::Erro: r.Mensage = QStringLiteral("Erro ao Consultar NFe\r") + Decodificar(lerTexto(falha)); break;
        case TDesfecho::Recusa: break;
        case TDesfecho::TempoEsgotado: r.Mensage = kTempoVerificar; break;
        }
        return r;
    });
}

TReturnBoolean TEmissorUniNFe::ConsultaServico()
{
    return Executar([] {
        TReturnBoolean r;
        TOperacao operacao;
        TPasso passo(kStatusServico);
        // There is no note to name the files after, so the moment of the query does it: 5 March
        // 2024 at 14:25:30 gives 20240305T142530.
        const QString carimbo = Carimbo(Clock::now());
        const QString resposta = retorno(carimbo + QStringLiteral("-sta.xml")), falha = retorno(carimbo + QStringLiteral("-sta.err"));
        QFile::remove(resposta);
        QFile::remove(falha);
        const QString d = QStringLiteral("  ");
        gravarPedido(enviar(carimbo + QStringLiteral("-ped-sta.xml")),
                     {xmlDecl(), QStringLiteral("<consStatServ versao=\"4.00\" ") + kNamespace + QLatin1Char('>'),
                      d + elemento(QStringLiteral("tpAmb"), QString::number(DadosEmpresa.Ambiente)),
                      d + elemento(QStringLiteral("cUF"), cUFEmpresa()), d + elemento(QStringLiteral("tpEmis"), QStringLiteral("1")),
                      d + elemento(QStringLiteral("xServ"), QStringLiteral("STATUS")), QStringLiteral("</consStatServ>")});
        switch (aguardar(30, [&] { return xmlInteiro(resposta); }, nullptr, [&] { return TextoPresente(falha); })) {
        case TDesfecho::Sucesso:
            // Compared as text, so an empty or unreadable code simply counts as the service not
            // being available, and the reply's reason becomes the message.
            r.Value = lerCampoRetorno(resposta, QStringLiteral("cStat"), false) == QLatin1String("107");
            r.HasError = !r.Value;
            r.Mensage = Decodificar(lerCampoRetorno(resposta, QStringLiteral("xMotivo"), false));
            break;
        case TDesfecho::Erro: r.Mensage = QStringLiteral("Erro ao Consultar Serviço\r") + Decodificar(lerTexto(falha)); break;
        case TDesfecho::Recusa: break;
        case TDesfecho::TempoEsgotado: r.Mensage = kTempoServico; break;
        }
        return r;
    });
}
