/*
 * Carries notes from model to XML, signature, schema check, file, e-mail and print, and keeps them
 * in a list. GerarXML writes the model as text and LerXML fills it from text; both pass through
 * setXMLOriginal, which keeps the signed copy in step with the original. Assinar generates the XML
 * again, signs it and copies the signature into the model, so model changes belong before it.
 * LoadFromFile decodes bytes and LoadFromString cuts the text into documents, adding one note for
 * each. Settings come from the owning component, reached through the list.
 */
#include "nfe/NotasFiscais.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"
#include "fiscal_xml/XmlBemFormado.h"
#include "nfe/DANFE.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/XmlUTF8.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

// Tells only that a signature element is present, not that it is valid. Lowercasing makes the test
// blind to case, so "<Signature" is found.
bool assinado(const QByteArray &xml) { return xml.toLower().contains("<signature"); }

// Returns what follows the declaration. A text without one, or with one that is not closed, comes
// back as it was given.
QString semDeclaracao(QString texto)
{
    const QString t = texto.trimmed();
    if (t.startsWith(QLatin1String("<?xml"))) {
        const qsizetype fim = t.indexOf(QLatin1String("?>"));
        if (fim >= 0)
            return t.mid(fim + 2);
    }
    return texto;
}

} // namespace

// ---- NotaFiscal

NotaFiscal::NotaFiscal(TNotasFiscais &lista) : m_lista(lista) {}

TFxNFe &NotaFiscal::fxNFe() { return m_lista.FxNFe(); }
TConfiguracoesNFe &NotaFiscal::conf() { return fxNFe().Configuracoes(); }

void NotaFiscal::setXMLOriginal(const QByteArray &xml)
{
    m_xmlOriginal = nfexml::ComDeclaracaoUTF8(xml, true);
    // An unsigned text empties the signed copy, so the next XMLAssinado signs again instead of
    // returning the signature of an older text.
    m_xmlAssinado = assinado(m_xmlOriginal) ? m_xmlOriginal : QByteArray();
}

QByteArray NotaFiscal::XMLAssinado()
{
    if (m_xmlAssinado.isEmpty())
        Assinar();
    return m_xmlAssinado;
}

bool NotaFiscal::Confirmada() const { return TFxNFe::CstatConfirmada(m_nfe.procNFe.cStat); }

QString NotaFiscal::NumID() const { return nfemsg::Digitos(m_nfe.infNFe.ID); }

// Copies the configuration into the writer on each call, so a setting changed between two calls
// takes effect, then writes the model and replaces the stored XML and the alerts.
QByteArray NotaFiscal::GerarXML()
{
    TConfiguracoesNFe &c = conf();
    TGerador &g = m_writer.Gerador();
    g.Opcoes.FormatoAlerta = c.Geral().FormatoAlerta();
    g.Opcoes.RetirarAcentos = c.Geral().RetirarAcentos;
    g.Opcoes.RetirarEspacos = c.Geral().RetirarEspacos;
    g.Opcoes.IdentarXML = c.Geral().IdentarXML;
    m_writer.Opcoes().NormatizarMunicipios = c.Arquivos().NormatizarMunicipios;
    m_writer.Opcoes().PathArquivoMunicipios = c.Arquivos().PathArquivoMunicipios;
    m_writer.Opcoes().CamposFatObrigatorios = c.Geral().CamposFatObrigatorios;
    m_writer.Opcoes().ForcarGerarTagRejeicao938 = c.Geral().ForcarGerarTagRejeicao938;
    m_writer.Opcoes().GerarTXTSimultaneamente = false;
    ObterTimeZoneConf().Assign(c.WebServices().TimeZoneConf);
    m_writer.IdCSRT = c.RespTec().IdCSRT;
    m_writer.CSRT = c.RespTec().CSRT;

    // Kept because writing can give the note another Id.
    const QString idAnterior = m_nfe.infNFe.ID;
    m_writer.GerarXml();
    setXMLOriginal(g.ArquivoFormatoXML.toUtf8());
    // The file is named after the key, so a new key gives a new name in the same folder. A note
    // without a file name keeps it empty.
    if (!NomeArq.isEmpty() && m_nfe.infNFe.ID != idAnterior)
        NomeArq = CalcularNomeArquivoCompleto(QString(), QFileInfo(NomeArq).path());
    Alertas = g.ListaDeAlertas.join(QLatin1Char('\n'));
    return m_xmlOriginal;
}

// Stores the text first and reads the model from an altered copy: entities decoded and the
// namespace taken out. The stored XML keeps its namespace, which Validar looks for.
bool NotaFiscal::LerXML(const QByteArray &xml)
{
    setXMLOriginal(xml);
    QString texto = nfexml::DecodificarEntidadesAcentos(QString::fromUtf8(m_xmlOriginal));
    texto.remove(QLatin1Char(' ') + nfemsg::AtributoNamespaceNFe());
    // Checked before the reader runs, so the model is not filled from a broken text.
    const QString problema = fis::ProblemaNoXml(texto);
    if (!problema.isEmpty())
        throw EFxNFeException(QStringLiteral("XML da nota inválido: ") + problema);
    m_reader.Leitor().Arquivo = texto;
    m_reader.LerXml();
    return true;
}

// The refusals come first, while the model and the XML are untouched. Then the XML is generated
// from the model and signed, the signature is read back into the model and, for model 65, the QR
// code is added and the XML written once more.
void NotaFiscal::Assinar()
{
    // A processed note's protocol holds the digest of its signature: a new one would not fit it.
    if (Processada())
        throw EFxNFeException(QStringLiteral("NF-e ") + NumID()
                              + QStringLiteral(" já processada pela Sefaz: não pode ser assinada de novo."));
    // A note read with a wrong check digit would be signed under another key, built from its fields.
    const QString idLido = m_nfe.infNFe.IDLido;
    if (!idLido.isEmpty() && !ValidarChaveAcesso(idLido))
        throw EFxNFeException(QStringLiteral("253-Rejeição: Digito Verificador da chave de acesso composta inválida"));
    TFxNFe &fx = fxNFe();
    // The QR code is made after the signature: a shop without its CSC learns it before signing.
    if (m_nfe.Ide.modelo == 65)
        fx.ExigirCSC();
    TDFeSSL &ssl = fx.SSL();
    // When the component has an AntesDeAssinar handler, the check of the certificate against the
    // issuer's CNPJ is skipped.
    if (!ssl.AntesDeAssinar)
        ssl.ValidarCNPJCertificado(m_nfe.Emit.CNPJCPF);
    GerarXML();
    // The signer's answer goes through setXMLOriginal, so the original and the signed copy become
    // the same text.
    setXMLOriginal(ssl.Assinar(m_xmlOriginal, QStringLiteral("NFe"), QStringLiteral("infNFe")));

    // The signature values go into the model because the QR code needs the digest and because a
    // later GerarXML writes the XML from the model alone; without them the rewritten text would
    // lose its signature.
    TLeitor leitor;
    leitor.Arquivo = QString::fromUtf8(m_xmlOriginal);
    leitor.Grupo = leitor.Arquivo;
    m_nfe.signature.URI = leitor.rAtributo(QStringLiteral("URI"), QStringLiteral("Reference"));
    m_nfe.signature.DigestValue = leitor.rCampo(tcStr, QStringLiteral("DigestValue")).toString();
    m_nfe.signature.SignatureValue = leitor.rCampo(tcStr, QStringLiteral("SignatureValue")).toString();
    m_nfe.signature.X509Certificate = leitor.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();

    if (m_nfe.Ide.modelo == 65) {
        // A foreign recipient's document goes before CNPJ or CPF; with neither, the QR code is
        // asked for with an empty recipient.
        const QString destinatario = !m_nfe.Dest.idEstrangeiro.isEmpty() ? m_nfe.Dest.idEstrangeiro.trimmed()
                                                                         : m_nfe.Dest.CNPJCPF.trimmed();
        m_nfe.infNFeSupl.qrCode = fx.GetURLQRCode(m_nfe.Ide.cUF, m_nfe.Ide.tpAmb, NumID(), destinatario, m_nfe.Ide.dEmi,
                                                  m_nfe.Total.ICMSTot.vNF, m_nfe.Total.ICMSTot.vICMS,
                                                  m_nfe.signature.DigestValue, m_nfe.infNFe.Versao());
        // The query address is filled only from layout 4.00 on.
        if (m_nfe.infNFe.Versao() >= 4.0)
            m_nfe.infNFeSupl.urlChave = fx.GetURLConsultaNFCe(m_nfe.Ide.cUF, m_nfe.Ide.tpAmb, m_nfe.infNFe.Versao());
        // The model now holds the signature and the supplement: the text written again is signed.
        GerarXML();
    }
    TArquivosConfNFe &arquivos = conf().Arquivos();
    if (arquivos.Salvar && !arquivos.SalvarApenasNFeProcessadas) {
        // The file a note was loaded from is someone's document: the signed note goes to the notes'
        // folder instead, never over it.
        const QString destino = NomeArq.isEmpty() || NomeArq == ArquivoLido ? CalcularNomeArquivoCompleto() : NomeArq;
        if (destino != ArquivoLido)
            fx.Gravar(destino, m_xmlAssinado, QString(), true);
    }
}

// Checks the NFe element alone, cut out of any envelope such as nfeProc, because the schema chosen
// below describes the note and not its wrapper. The signed text is used when there is one.
void NotaFiscal::Validar()
{
    TFxNFe &fx = fxNFe();
    const QString texto = QString::fromUtf8(m_xmlAssinado.isEmpty() ? m_xmlOriginal : m_xmlAssinado);
    QString nfe;
    const qsizetype inicio = texto.indexOf(QLatin1String("<NFe xmlns"));
    const qsizetype fim = texto.indexOf(QLatin1String("</NFe>"), inicio < 0 ? 0 : inicio);
    if (inicio >= 0 && fim >= 0) {
        // The 6 is the length of "</NFe>", so the closing tag is part of the cut.
        nfe = texto.mid(inicio, fim + 6 - inicio);
    } else {
        // An NFe inheriting the namespace of its nfeProc: the element itself, checked in that namespace.
        qsizetype ini = texto.indexOf(QLatin1String("<NFe>"));
        if (ini < 0)
            ini = texto.indexOf(QLatin1String("<NFe "));
        const qsizetype fimNFe = ini < 0 ? -1 : texto.indexOf(QLatin1String("</NFe>"), ini);
        // Skips the four characters of "<NFe" and writes them again with the namespace. With the
        // opening tag at 10 and the closing tag at 100, it takes 92 characters from 14, up to and
        // including the closing tag at 105.
        if (fimNFe >= 0)
            nfe = QStringLiteral("<NFe ") + nfemsg::AtributoNamespaceNFe() + texto.mid(ini + 4, fimNFe + 6 - ini - 4);
    }
    QString msg;
    bool ok = false;
    if (nfe.isEmpty()) {
        msg = QStringLiteral("NFe não encontrada no XML");
    } else {
        // The declaration was left behind by the cut and is put back in front.
        if (texto.startsWith(QLatin1String("<?"))) {
            const qsizetype fimDecl = texto.indexOf(QLatin1String("?>"));
            if (fimDecl >= 0)
                nfe = texto.left(fimDecl + 2) + nfe;
        }
        TConfiguracoesNFe &c = conf();
        bool versaoOk = false;
        const TfisVersaoDF versao = DblToVersaoDF(versaoOk, m_nfe.infNFe.Versao());
        const TfisModeloDF modelo = m_nfe.Ide.modelo == 65 ? moNFCe : moNFe;
        // The layout, and so the schema file, follows from the note's own version, model and
        // state, not from the configured ones.
        const TLayOut layOut = TFxNFe::EhAutorizacao(versao, modelo, m_nfe.Ide.cUF) ? LayNfeAutorizacao : LayNfeRecepcao;
        Q_UNUSED(c);
        const QString schema = fx.GerarNomeArqSchema(layOut, m_nfe.infNFe.Versao());
        ok = fx.SSL().Validar(nfe.toUtf8(), schema, msg);
    }
    if (ok)
        return;
    // Two texts are kept: the short one with the note's number and alerts, and the full one with
    // the validator's message. ExibirErroSchema chooses which is raised.
    ErroValidacao = QStringLiteral("Falha na validação dos dados da nota: ") + QString::number(m_nfe.Ide.nNF) +
                    QLatin1Char('\n') + Alertas;
    ErroValidacaoCompleto = ErroValidacao + QLatin1Char('\n') + msg;
    throw EFxNFeException(conf().Geral().ExibirErroSchema ? ErroValidacaoCompleto : ErroValidacao);
}

// An empty name becomes the key plus "-nfe.xml", which needs an Id. A name that holds a slash is
// taken as a full path and the folder argument is ignored; an empty folder is replaced by the
// configured one for the issuer and model.
QString NotaFiscal::CalcularNomeArquivoCompleto(QString nomeArquivo, QString pathArquivo)
{
    if (nomeArquivo.isEmpty()) {
        if (NumID().isEmpty())
            throw EFxNFeException(QStringLiteral("ID Inválido. Impossível Salvar XML"));
        nomeArquivo = NumID() + QStringLiteral("-nfe.xml");
    }
    if (nomeArquivo.contains(QLatin1Char('/')))
        return nomeArquivo;
    if (pathArquivo.trimmed().isEmpty()) {
        TArquivosConfNFe &a = conf().Arquivos();
        // With EmissaoPathNFe on, the folder is asked for by the emission date; otherwise a null
        // date is passed.
        pathArquivo = a.GetPathNFe(a.EmissaoPathNFe ? m_nfe.Ide.dEmi : QDateTime(), m_nfe.Emit.CNPJCPF, m_nfe.Emit.IE,
                                   m_nfe.Ide.modelo);
    } else {
        pathArquivo = pathArquivo.trimmed();
    }
    if (!pathArquivo.endsWith(QLatin1Char('/')))
        pathArquivo += QLatin1Char('/');
    return pathArquivo + nomeArquivo;
}

bool NotaFiscal::GravarXML(const QString &nomeArquivo, const QString &pathArquivo)
{
    // Existing XML is written as it stands. A model changed after the last GerarXML does not reach
    // the file until GerarXML is called again.
    if (m_xmlOriginal.isEmpty())
        GerarXML();
    NomeArq = CalcularNomeArquivoCompleto(nomeArquivo, pathArquivo);
    return fxNFe().Gravar(NomeArq, m_xmlOriginal, QString(), true);
}

bool NotaFiscal::GravarStream(QIODevice &stream)
{
    if (m_xmlOriginal.isEmpty())
        GerarXML();
    // A buffer is emptied first; otherwise a longer earlier content would leave its tail after the
    // new XML.
    if (auto *buffer = qobject_cast<QBuffer *>(&stream))
        buffer->buffer().clear();
    stream.seek(0);
    stream.write(m_xmlOriginal);
    return true;
}

// Sends the XML from memory, so the note needs no file on disk. The PDF is optional: it is printed
// to a file whose path joins the attachments, and is left out when no DANFE component is set.
void NotaFiscal::EnviarEmail(const QString &sPara, const QString &sAssunto, const QString &sMensagem, bool enviaPDF,
                             const QStringList &sCC, const QStringList &anexos, const QStringList &sReplyTo)
{
    TFxNFe &fx = fxNFe();
    if (!fx.MAIL())
        throw EFxNFeException(QStringLiteral("Componente FxMail não associado"));
    QStringList lista = anexos;
    QBuffer xml;
    xml.open(QIODevice::ReadWrite);
    GravarStream(xml);
    if (enviaPDF && fx.DANFE()) {
        fx.DANFE()->ImprimirDANFEPDF(&m_nfe);
        lista << fx.DANFE()->ArquivoPDF();
    }
    fx.EnviarEmail(sPara, sAssunto, sMensagem, sCC, lista, xml.data(), NumID() + QStringLiteral("-nfe.xml"), sReplyTo);
}

void NotaFiscal::Imprimir()
{
    TFxNFe &fx = fxNFe();
    if (!fx.DANFE())
        throw EFxNFeException(QStringLiteral("Componente DA") + fx.GetNomeModeloDFe() + QStringLiteral(" não associado."));
    fx.DANFE()->ImprimirDANFE(&m_nfe);
}

// ---- TNotasFiscais

TNotasFiscais::TNotasFiscais(QObject *owner) : m_fxNFe(dynamic_cast<TFxNFe *>(owner))
{
    if (!m_fxNFe)
        throw EFxNFeException(QStringLiteral("AOwner deve ser do tipo TFxNFe"));
}

// The notes sit behind unique_ptr, so the returned reference stays good while the list grows;
// Clear ends it. The fields set here are defaults for the caller to overwrite.
NotaFiscal &TNotasFiscais::Add()
{
    m_notas.push_back(std::make_unique<NotaFiscal>(*this));
    NotaFiscal &nota = *m_notas.back();
    TConfiguracoesNFe &c = m_fxNFe->Configuracoes();
    fis::TNFe &n = nota.NFe();
    n.Ide.modelo = c.Geral().ModeloDFCodigo();
    n.infNFe.SetVersao(VersaoDFToDbl(c.Geral().VersaoDF));
    n.Ide.tpNF = tnSaida;
    n.Ide.indPag = ipVista;
    n.Ide.verProc = QStringLiteral("FxNFe");
    n.Ide.tpAmb = c.WebServices().Ambiente;
    n.Ide.tpEmis = c.Geral().FormaEmissao;
    if (m_fxNFe->DANFE())
        n.Ide.tpImp = m_fxNFe->DANFE()->TipoDANFE();
    n.Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    n.Emit.EnderEmit.cPais = 1058;
    n.Emit.EnderEmit.nro = QStringLiteral("SEM NUMERO");
    n.Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    n.Dest.EnderDest.cPais = 1058;
    return nota;
}

void TNotasFiscais::GerarNFe()
{
    for (auto &n : m_notas)
        n->GerarXML();
}

void TNotasFiscais::Assinar()
{
    for (auto &n : m_notas)
        n->Assinar();
}

void TNotasFiscais::Validar()
{
    for (auto &n : m_notas)
        n->Validar();
}

// Goes on after a failing note, unlike Assinar and Validar, so one call gathers the messages of
// the whole list.
bool TNotasFiscais::ValidarRegrasdeNegocios(QString &erros)
{
    erros.clear();
    for (auto &n : m_notas)
        if (!n->ValidarRegrasdeNegocios())
            erros += n->ErroRegrasdeNegocios + QLatin1Char('\n');
    return erros.isEmpty();
}

namespace {

// The name of the first element of a text, past declarations, comments and blanks; empty when none.
QString nomeRaiz(const QString &texto)
{
    // Each turn jumps past one comment, declaration or DOCTYPE and looks for the next "<". For
    // "<!-- a --><nfeProc versao=" it stops at the second tag and returns "nfeProc". One that is
    // not closed gives an empty name.
    qsizetype i = 0;
    while ((i = texto.indexOf(QLatin1Char('<'), i)) >= 0) {
        if (texto.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype fim = texto.indexOf(QLatin1String("-->"), i);
            if (fim < 0)
                return QString();
            i = fim + 3;
        } else if (texto.mid(i, 2) == QLatin1String("<?") || texto.mid(i, 2) == QLatin1String("<!")) {
            const qsizetype fim = texto.indexOf(QLatin1Char('>'), i);
            if (fim < 0)
                return QString();
            i = fim + 1;
        } else {
            qsizetype f = i + 1;
            while (f < texto.size() && !texto.at(f).isSpace() && texto.at(f) != QLatin1Char('>')
                   && texto.at(f) != QLatin1Char('/'))
                ++f;
            return texto.mid(i + 1, f - i - 1);
        }
    }
    return QString();
}

} // namespace

bool TNotasFiscais::LoadFromFile(const QString &caminhoArquivo, bool aGerarNFe)
{
    QFile f(caminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFxNFeException(QStringLiteral("Arquivo não encontrado: ") + caminhoArquivo);
    const QByteArray bytes = f.readAll();
    // A file without a UTF-8 declaration is still UTF-8 when its bytes are; else Windows-1252.
    const QString texto = nfexml::DeclaradoUTF8(bytes) ? QString::fromUtf8(bytes) : DecodificarBytes(bytes);
    // Marks where the new notes begin, so notes already in the list keep their own file names.
    const int antes = Count();
    const bool ok = LoadFromString(texto, aGerarNFe);
    // The names are set after loading, so a GerarXML asked for through aGerarNFe sees an empty
    // NomeArq and does not rename anything.
    for (int i = antes; i < Count(); ++i) {
        GetItem(i).NomeArq = caminhoArquivo;
        GetItem(i).ArquivoLido = caminhoArquivo;
    }
    return ok;
}

bool TNotasFiscais::LoadFromString(const QString &xml, bool aGerarNFe)
{
    QString resto = semDeclaracao(xml).trimmed();
    const QString fimNFe = QStringLiteral("</NFe>");
    // Each turn removes at least one closing tag from the front, so the loop ends. Text left
    // without "</NFe>" is ignored.
    while (resto.contains(fimNFe)) {
        // Each document ends at the close of its own root (an NFe followed by an nfeProc is two
        // documents); a root of another name is cut at its first "</NFe>".
        QString fecho = QStringLiteral("</") + nomeRaiz(resto) + QLatin1Char('>');
        // "</>" means that no root name was found, and the cut falls back to "</NFe>".
        qsizetype p = fecho == QLatin1String("</>") ? -1 : resto.indexOf(fecho);
        if (p < 0) {
            fecho = fimNFe;
            p = resto.indexOf(fecho);
        }
        const QString documento = resto.left(p + fecho.size());
        resto = resto.mid(p + fecho.size()).trimmed();
        NotaFiscal &nota = Add();
        try {
            nota.LerXML(documento.toUtf8());
        } catch (...) {
            // Only the note just added is taken out; those read from earlier documents of the same
            // text stay in the list.
            m_notas.pop_back();   // no empty note for a document that could not be read
            throw;
        }
        if (aGerarNFe)
            nota.GerarXML();
    }
    return Count() > 0;
}

// Splits the argument at its last slash. "/tmp/notas/" gives an empty name and that folder, so
// each note is written there under its own key. Stops at the first note that cannot be written.
bool TNotasFiscais::GravarXML(const QString &pathNomeArquivo)
{
    const qsizetype barra = pathNomeArquivo.lastIndexOf(QLatin1Char('/'));
    const QString nome = pathNomeArquivo.mid(barra + 1);
    const QString pasta = barra >= 0 ? pathNomeArquivo.left(barra + 1) : QString();
    for (auto &n : m_notas)
        if (!n->GravarXML(nome, pasta))
            return false;
    return true;
}

void TNotasFiscais::Imprimir()
{
    if (!m_fxNFe->DANFE())
        throw EFxNFeException(QStringLiteral("Componente DANFE não associado."));
    // The null pointer stands for no single note; NotaFiscal::Imprimir passes its model instead.
    m_fxNFe->DANFE()->ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado()
{
    if (!m_fxNFe->DANFE())
        throw EFxNFeException(QStringLiteral("Componente DANFE não associado."));
    m_fxNFe->DANFE()->ImprimirDANFECancelado(nullptr);
}
