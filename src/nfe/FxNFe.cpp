/*
 * Carries out the NF-e and NFC-e operations: sending batches, querying, sending events,
 * distribution, mailing, and building the QR code address and the contingency key. An operation
 * checks its input, fills in the matching web service object and runs it, with the loaded notes
 * and the event batch as shared state. Failed checks and most failed calls go to GerarException,
 * and the return false after it matters when the log handler has taken the failure. Service and
 * schema lookups translate layouts into names and leave the search to TFxDFe. The link to the
 * DANFE is kept on both sides, and either end can change or drop it.
 */
#include "nfe/FxNFe.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/DANFE.h"
#include "nfe/MensagemNFe.h"
#include "nfe/WebServices.h"
#include <QCryptographicHash>

namespace {

// Encodes the UTF-8 bytes as two hex digits apiece, so "-" becomes "2d" or "2D". The case matters
// because the QR code hash is taken over this text.
QString hexa(const QString &texto, bool minusculas)
{
    const QByteArray h = texto.toUtf8().toHex();
    return QString::fromLatin1(minusculas ? h : h.toUpper());
}

QString valor2(const Currency &v) { return v.toString(2); }

// Gives 40 uppercase hex digits, whatever case was used inside the hashed text.
QString sha1Hex(const QString &texto)
{
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

} // namespace

// ---- DANFE link

IFxNFeDANFe::~IFxNFeDANFe()
{
    // Makes the component forget this object before it is gone. setDANFE calls back into SetFxNFe,
    // which clears m_fxNFe and stops there because the other side is already null.
    if (m_fxNFe)
        m_fxNFe->setDANFE(nullptr);
}

void IFxNFeDANFe::SetFxNFe(TFxNFe *fxNFe)
{
    if (fxNFe == m_fxNFe)
        return;
    TFxNFe *anterior = m_fxNFe;
    // The field changes before the other side is called. SetFxNFe and setDANFE call each other,
    // and the equality test at the top ends the exchange once both sides agree; assigning later
    // would make them recurse without end.
    m_fxNFe = fxNFe;
    if (anterior && anterior->DANFE() == this)
        anterior->setDANFE(nullptr);
    if (fxNFe)
        fxNFe->setDANFE(this);
}

void TFxNFe::setDANFE(IFxNFeDANFe *danfe)
{
    if (danfe == m_danfe)
        return;
    IFxNFeDANFe *anterior = m_danfe;
    m_danfe = danfe;
    // The old DANFE is released just when it still points here, so one that has already moved to
    // another component keeps its new link.
    if (anterior && anterior->FxNFe() == this)
        anterior->SetFxNFe(nullptr);
    if (danfe)
        danfe->SetFxNFe(this);
}

// ---- component

TFxNFe::TFxNFe(QObject *owner) : TFxDFe(owner), m_webServices(std::make_unique<TWebServices>(*this)) {}

// Unlinks first, so the DANFE, which is not deleted here, does not keep a pointer to a destroyed
// component.
TFxNFe::~TFxNFe() { setDANFE(nullptr); }

std::unique_ptr<TConfiguracoes> TFxNFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

void TFxNFe::SetStatus(TStatusFxNFe status)
{
    // exchange() stores the new status and returns the old one in a single step, so the event
    // fires on a real change and not when the same status is set again.
    if (m_status.exchange(status) != status && OnStatusChange)
        OnStatusChange(this);
}

QString TFxNFe::GetNomeModeloDFe() const
{
    // The configuration is made on first use; a const reader must not be the one to make it.
    auto *self = const_cast<TFxNFe *>(this);
    return ModeloDFToPrefixo(self->Configuracoes().Geral().ModeloDF());
}

QString TFxNFe::GetNameSpaceURI() const { return nfemsg::NamespaceNFe(); }

QString TFxNFe::NomeSchemaDoServico(const QString &nomeServico)
{
    bool ok = false;
    // The name goes from service to layout to schema to text. An unknown service, or a layout
    // whose schema text reads "Erro", gives an empty name, which tells the callers that there is
    // no schema to look for.
    const TLayOut layOut = ServicoToLayOut(ok, nomeServico);
    if (!ok)
        return QString();
    QString nome = SchemaNFeToStr(LayOutToSchema(layOut));
    if (nome.startsWith(QLatin1String("sch")))
        nome.remove(0, 3);
    return nome == QLatin1String("Erro") ? QString() : nome;
}

bool TFxNFe::CstatConfirmada(int cStat)
{
    // The union of the authorised codes (100, 150) and the denied ones (110, 301, 302, 303): a
    // denied note also counts as confirmed. A new code in either list has to be added here as
    // well.
    switch (cStat) {
    case 100: case 110: case 150: case 301: case 302: case 303:
        return true;
    default:
        return false;
    }
}

bool TFxNFe::CstatProcessado(int cStat) { return CstatConfirmada(cStat); }

bool TFxNFe::CstatAutorizado(int cStat) { return cStat == 100 || cStat == 150; }

bool TFxNFe::CstatDenegado(int cStat)
{
    switch (cStat) {
    case 110: case 301: case 302: case 303:
        return true;
    default:
        return false;
    }
}

bool TFxNFe::CstatCancelada(int cStat)
{
    switch (cStat) {
    case 101: case 135: case 151: case 155:
        return true;
    default:
        return false;
    }
}

bool TFxNFe::EhAutorizacao(TfisVersaoDF versao, TfisModeloDF modelo, int ufCodigo)
{
    if (versao < ve310)
        return false;
    // From 3.10 on the answer is true, except for an NFC-e in exactly 3.10 with state code 13; the
    // same state in a later version gets true.
    return !(modelo == moNFCe && versao == ve310 && ufCodigo == 13);
}

// ---- service table

void TFxNFe::LerServicoDeParams(TLayOut layOut, double &versao, QString &url, QString &servico, QString &soapAction)
{
    TConfiguracoesNFe &c = Configuracoes();
    QString uf = c.WebServices().UF();
    // Under these two emission forms the contingency name replaces the state, so the base class
    // searches a section such as "NFe_SVC-AN_P" for model "NFe" in production.
    if (c.Geral().FormaEmissao == teSVCAN)
        uf = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao == teSVCRS)
        uf = QStringLiteral("SVC-RS");
    // Output only: the caller's value is replaced by the configured version, which the lookup may
    // then lower.
    versao = VersaoDFToDbl(c.Geral().VersaoDF);
    url.clear();
    servico.clear();
    soapAction.clear();
    // The class name is needed, because the overloads declared in this class hide those of the
    // base.
    TFxDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, c.WebServices().Ambiente, LayOutToServico(layOut), versao, url,
                               servico, soapAction);
}

void TFxNFe::LerServicoDeParams(TLayOut layOut, double &versao, QString &url)
{
    QString servico, soapAction;
    LerServicoDeParams(layOut, versao, url, servico, soapAction);
}

QString TFxNFe::LerVersaoDeParams(TLayOut layOut)
{
    TConfiguracoesNFe &c = Configuracoes();
    const double v = TFxDFe::LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente,
                                               LayOutToServico(layOut), VersaoDFToDbl(c.Geral().VersaoDF));
    return QString::number(v, 'f', 2);
}

QString TFxNFe::GerarNomeArqSchema(TLayOut layOut, double versaoServico)
{
    const QString nome = NomeSchemaDoServico(LayOutToServico(layOut));
    if (nome.isEmpty())
        return QString();
    double versao = versaoServico;
    // Works on a local copy, so the caller is not told when the file found belongs to a lower
    // version than the one asked.
    return LocalizarArquivoSchema(nome, versao);
}

QString TFxNFe::GerarNomeArqSchemaEvento(TSchemaNFe schemaEvento, double versaoServico)
{
    // Without a version no file name can be formed, so the result is empty.
    if (versaoServico == 0)
        return QString();
    QString nome = SchemaEventoToStr(schemaEvento);
    if (schemaEvento == schEnvEPEC)
        nome += GetNomeModeloDFe();
    // Builds the path without looking at the disk, unlike GerarNomeArqSchema: version 1 ends in
    // "_v1.00.xsd" whether or not that file exists.
    return Configuracoes().Arquivos().PathSchemas() + nome + QStringLiteral("_v") +
           QString::number(versaoServico, 'f', 2) + QStringLiteral(".xsd");
}

// ---- NFC-e addresses

TfisVersaoQrCode TFxNFe::AjustarVersaoQRCode(TfisVersaoQrCode versaoQRCode, TfisVersaoDF versaoXML)
{
    // Layouts up to 3.10 get veqr000 whatever is configured. Later ones get at least veqr100, so a
    // configured veqr000 is raised and a veqr200 stays.
    if (versaoXML <= ve310)
        return veqr000;
    return versaoQRCode < veqr100 ? veqr100 : versaoQRCode;
}

QString TFxNFe::GetURLConsultaNFCe(int cUF, TfisTipoAmbiente ambiente, double versao)
{
    bool ok = false;
    const TfisVersaoDF layout = DblToVersaoDF(ok, versao);
    const TfisVersaoQrCode q = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, layout);
    // The version passed to the table is that of the QR code, not of the note's layout, so the
    // address keys are matched against the former.
    return LerURLDeParams(QStringLiteral("NFCe"), CodigoUFToStr(cUF), ambiente, QStringLiteral("URL-ConsultaNFCe"),
                          VersaoQrCodeToDbl(q));
}

void TFxNFe::ExigirCSC()
{
    // The hash of the QR code is the shop's secret: made of public data, the authority refuses it.
    TGeralConfNFe &g = Configuracoes().Geral();
    bool numerico = false;
    // "000001" passes as 1, while an empty text, letters, "0" or a negative number lead to the
    // exception.
    const int idToken = g.IdCSC().toInt(&numerico);
    if (g.CSC().isEmpty() || !numerico || idToken <= 0)
        throw EFxNFeException(QStringLiteral("NFC-e sem CSC configurado: informe o Id Token e o CSC na página NF-e/ NFC-e/MDF-e das "
                                             "Configurações."));
}

QString TFxNFe::GetURLQRCode(int cUF, TfisTipoAmbiente ambiente, const QString &chaveNFe, const QString &destinatario,
                             const QDateTime &dataHoraEmissao, const Currency &valorTotalNF,
                             const Currency &valorTotalICMS, const QString &digestValue, double versao)
{
    TGeralConfNFe &g = Configuracoes().Geral();
    bool ok = false;
    const TfisVersaoQrCode q = AjustarVersaoQRCode(g.VersaoQRCode, DblToVersaoDF(ok, versao));
    const QString uf = CodigoUFToStr(cUF);
    const QString base = LerURLDeParams(QStringLiteral("NFCe"), uf, ambiente, QStringLiteral("URL-QRCode"),
                                        VersaoQrCodeToDbl(q));
    const QString k = nfemsg::Digitos(chaveNFe);
    const QString d = destinatario.trimmed();
    // For these three state codes the date and the digest are written in lowercase hex. They are
    // part of the hashed text, so the choice changes the hash too.
    const bool minusculas = cUF == 35 || cUF == 41 || cUF == 50;
    // The emission as the note writes it: the state's date and time under the notes' zone rule.
    const QDateTime emissao = DataHoraNaRegra(Configuracoes().WebServices().TimeZoneConf, uf, dataHoraEmissao);
    const QString dh = emissao.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + FusoParaEscrita(uf, emissao);
    const QString h1 = hexa(dh, minusculas);
    const QString h2 = hexa(digestValue, minusculas);
    const QString amb = ambiente == taProducao ? QStringLiteral("1") : QStringLiteral("2");

    // Has to come before the conversion below, which does not check its result and depends on the
    // token having been proved a positive number.
    ExigirCSC();
    const int idToken = g.IdCSC().toInt();
    // Older codes carry the token padded to six digits, 1 as "000001"; from veqr200 on it goes
    // without leading zeros, as "1".
    const QString i = q < veqr200 ? IntToStrZeros(idToken, 6) : QString::number(idToken);
    const QString c = g.CSC();

    if (q < veqr200) {
        // The order of the parameters is fixed, because the hash is taken over this very text. The
        // recipient is left out altogether when blank.
        QString p = QStringLiteral("chNFe=") + k + QStringLiteral("&nVersao=100&tpAmb=") + amb;
        if (!d.isEmpty())
            p += QStringLiteral("&cDest=") + d;
        p += QStringLiteral("&dhEmi=") + h1 + QStringLiteral("&vNF=") + valor2(valorTotalNF) +
             QStringLiteral("&vICMS=") + valor2(valorTotalICMS) + QStringLiteral("&digVal=") + h2 +
             QStringLiteral("&cIdToken=");
        // The text ends in "&cIdToken=", so adding the token completes that parameter. The CSC
        // follows it in the hash input and does not appear in the address itself.
        const QString hash = sha1Hex(p + i + c);
        // An address from the table that already has a query is continued with "&", so that it
        // does not get a second "?".
        return base + (base.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) + p + i +
               QStringLiteral("&cHashQRCode=") + hash;
    }
    QString p = k + QStringLiteral("|2|") + amb + QLatin1Char('|');
    // Index 34 is the 35th digit of the access key, the emission type. With 9, the offline form,
    // the day, the total and the digest come in before the token: key|2|1|05|10.00|digest|1|hash,
    // against key|2|1|1|hash for other notes.
    if (k.mid(34, 1) == QLatin1String("9"))
        p += emissao.toString(QStringLiteral("dd")) + QLatin1Char('|') + valor2(valorTotalNF) +
             QLatin1Char('|') + h2 + QLatin1Char('|');
    const QString hash = sha1Hex(p + i + c);
    return base + (base.contains(QLatin1String("?p=")) ? QString() : QStringLiteral("?p=")) + p + i +
           QLatin1Char('|') + hash;
}

// Builds 35 digits and a check digit: state (2), emission type (1), recipient's document (14),
// total in cents (14), ICMS and ST flags (1 each) and day of issue (2). The field widths have to
// stay as they are, since the weights below go by position.
QString TFxNFe::GerarChaveContingencia(const fis::TNFe &nfe)
{
    const bool exterior = nfe.Dest.EnderDest.UF.trimmed().toUpper() == QLatin1String("EX");
    QString chave;
    if (exterior)
        chave = QStringLiteral("99");
    else
        chave = QString::number(nfe.Ide.tpNF == tnSaida ? nfe.Dest.EnderDest.cMun : nfe.Emit.EnderEmit.cMun)
                    .rightJustified(7, QLatin1Char('0'))
                    .left(2);
    switch (nfe.Ide.tpEmis) {
    case teContingencia: case teFSDA: case teSVCAN: case teSVCRS:
        chave += TipoEmissaoToStr(nfe.Ide.tpEmis);
        break;
    default:
        chave += QLatin1Char('0');
    }
    // Pads on the left, so an 11-digit CPF gets three leading zeros. A recipient abroad is written
    // as 14 zeros.
    chave += exterior ? QString(14, QLatin1Char('0')) : nfe.Dest.CNPJCPF.trimmed().rightJustified(14, QLatin1Char('0'));
    const fis::TICMSTot &t = nfe.Total.ICMSTot;
    // Turns the total into whole cents: 1234.56 becomes 123456 and is written "00000000123456".
    chave += QString::number((t.vNF * Currency(100)).roundedHalfEven(0).raw() / Currency::Scale)
                 .rightJustified(14, QLatin1Char('0'));
    chave += t.vICMS.isZero() ? QLatin1Char('2') : QLatin1Char('1');
    chave += t.vST.isZero() ? QLatin1Char('2') : QLatin1Char('1');
    chave += nfe.Ide.dEmi.toString(QStringLiteral("dd"));
    // One weight for each of the 35 digits: read from the right they run from 2 to 9 and start
    // over.
    static const char pesos[] = "43298765432987654329876543298765432";
    int soma = 0;
    for (int i = 0; i < 35 && i < chave.size(); ++i)
        soma += chave.at(i).digitValue() * (pesos[i] - '0');
    const int resto = soma % 11;
    // Modulo 11: a sum of 50 leaves 6 and gives 5. Remainders 0 and 1 would give 11 and 10, which
    // do not fit in one digit, so they become 0.
    chave += QString::number(resto <= 1 ? 0 : 11 - resto);
    return chave;
}

// ---- operations

bool TFxNFe::Enviar(int lote, bool imprimir, bool sincrono, bool zipado)
{
    return Enviar(QString::number(lote), imprimir, sincrono, zipado);
}

bool TFxNFe::Enviar(const QString &lote, bool imprimir, bool sincrono, bool zipado)
{
    // Clears the results of the previous batch before the checks, so a refused call does not leave
    // old answers behind.
    m_webServices->Enviar.Clear();
    m_webServices->Retorno.Clear();
    // A failure the log handler takes still stops the batch.
    if (m_notas.Count() <= 0) {
        GerarException(QStringLiteral("ERRO: Nenhuma NF-e adicionada ao Lote"));
        return false;
    }
    // Exactly 50 notes still pass; 51 are refused before signing begins.
    if (m_notas.Count() > 50) {
        GerarException(QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: ") +
                       QString::number(m_notas.Count()));
        return false;
    }
    // Signing comes first so that validation sees the notes with their signatures, and both
    // precede the transmission.
    m_notas.Assinar();
    m_notas.Validar();
    const bool resultado = m_webServices->Envia(lote, sincrono, zipado);
    // Goes by the state of each note and not by resultado, so confirmed notes are printed even
    // when the batch as a whole returned false.
    if (imprimir && m_danfe)
        for (int i = 0; i < m_notas.Count(); ++i)
            if (m_notas.GetItem(i).Confirmada())
                m_notas.GetItem(i).Imprimir();
    return resultado;
}

bool TFxNFe::Consultar(const QString &chave, bool extrairEventos)
{
    if (m_notas.Count() <= 0 && chave.isEmpty()) {
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"));
        return false;
    }
    TNFeConsulta &consulta = m_webServices->Consulta;
    if (!chave.isEmpty()) {
        // A query by key discards the loaded notes. With an empty key the notes stay and are
        // queried one after another through the same Consulta object.
        m_notas.Clear();
        consulta.setNFeChave(chave);
        consulta.ExtrairEventos = extrairEventos;
        consulta.Executar();
        return true;
    }
    for (int i = 0; i < m_notas.Count(); ++i) {
        consulta.setNFeChave(m_notas.GetItem(i).NumID());
        consulta.ExtrairEventos = extrairEventos;
        consulta.Executar();
    }
    return true;
}

bool TFxNFe::EnviarEvento(int idLote)
{
    const int n = m_evento.Evento.Count();
    if (n <= 0) {
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
        return false;
    }
    // A batch holds 1 to 20 events; the limit is checked before an event is changed.
    if (n > 20) {
        GerarException(QStringLiteral("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: ") +
                       QString::number(n));
        return false;
    }
    m_evento.idLote = idLote;
    for (int e = 0; e < n; ++e) {
        // A reference into the batch, so the values filled in below are the ones sent. They also
        // stay there if a later event makes the method return early.
        TInfEvento &ev = m_evento.Evento[e].InfEvento;
        // Zero means the sequence was not set and becomes 1; other numbers are kept.
        if (ev.nSeqEvento == 0)
            ev.nSeqEvento = 1;
        ev.tpAmb = Configuracoes().WebServices().Ambiente;
        // With no notes loaded there is nothing to complete the event from, so it has to bring its
        // own key, CNPJ and protocol.
        if (m_notas.Count() <= 0)
            continue;
        const QString chave = nfemsg::Digitos(ev.chNFe);
        NotaFiscal *nota = nullptr;
        if (chave.isEmpty()) {
            // An event without a key is taken to belong to the first loaded note, and receives
            // that note's key further down.
            nota = &m_notas.GetItem(0);
        } else {
            for (int i = 0; i < m_notas.Count() && !nota; ++i)
                if (m_notas.GetItem(i).NumID() == chave)
                    nota = &m_notas.GetItem(i);
            // Once notes are loaded, an event with a key must match one of them; otherwise the
            // batch stops before anything is sent.
            if (!nota) {
                GerarException(QStringLiteral("Não existe NFe com a chave [") + chave + QStringLiteral("] carregada"));
                return false;
            }
        }
        if (!nota)
            continue;
        // Fills blanks only: a CNPJ set by the caller is not replaced.
        if (ev.CNPJ.trimmed().isEmpty())
            ev.CNPJ = nota->NFe().Emit.CNPJCPF;
        if (chave.isEmpty())
            ev.chNFe = nota->NumID();
        if (ev.tpEvento == teCancelamento && ev.detEvento.nProt.trimmed().isEmpty()) {
            ev.detEvento.nProt = nota->NFe().procNFe.nProt;
            if (ev.detEvento.nProt.trimmed().isEmpty()) {
                // The protocol a cancellation names comes from the authority when the note lacks it.
                TNFeConsulta &consulta = m_webServices->Consulta;
                // Relies on chNFe having been filled in just above when it came in empty.
                consulta.setNFeChave(ev.chNFe);
                if (!consulta.Executar()) {
                    GerarException(consulta.Msg);
                    return false;
                }
                ev.detEvento.nProt = consulta.Protocolo;
            }
        }
    }
    TNFeEnvEvento &envio = m_webServices->EnvEvento;
    envio.idLote = idLote;
    if (!envio.Executar()) {
        GerarException(envio.Msg);
        return false;
    }
    return true;
}

void TFxNFe::ImprimirEvento()
{
    if (!m_danfe)
        GerarException(QStringLiteral("Componente DANFE não associado."));
    else
        m_danfe->ImprimirEVENTO(nullptr);
}

bool TFxNFe::DistribuicaoDFe(int cUFAutor, const QString &cnpjCPF, const QString &ultNSU, const QString &nsu,
                             const QString &chNFe)
{
    TDistribuicaoDFe &d = m_webServices->DistribuicaoDFe;
    // The five fields are all set on each call, so none keeps its value from an earlier query.
    d.cUFAutor = cUFAutor;
    d.CNPJCPF = cnpjCPF;
    d.ultNSU = ultNSU;
    d.NSU = nsu;
    d.chNFe = chNFe;
    if (!d.Executar()) {
        GerarException(d.Msg);
        return false;
    }
    return true;
}

bool TFxNFe::DistribuicaoDFePorChaveNFe(int cUFAutor, const QString &cnpjCPF, const QString &chNFe)
{
    // Both NSU values go empty, which leaves the key as the sole search criterion.
    return DistribuicaoDFe(cUFAutor, cnpjCPF, QString(), QString(), chNFe);
}

void TFxNFe::EnviarEmail(const QString &sPara, const QString &sAssunto, const QString &sMensagem,
                         const QStringList &sCC, const QStringList &anexos, const std::optional<QByteArray> &xml,
                         const QString &nomeArq, const QStringList &sReplyTo)
{
    SetStatus(stNFeEmail);
    try {
        TFxDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, xml, nomeArq, sReplyTo);
    } catch (...) {
        // The status returns to idle on failure too, before the exception goes on to the caller;
        // otherwise the component would go on showing that it is mailing.
        SetStatus(stIdle);
        throw;
    }
    SetStatus(stIdle);
}
