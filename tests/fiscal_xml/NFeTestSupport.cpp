/*
 * Builds base notes in memory and puts XML text through libxml2, xmllint and xmlsec1 for the
 * tests. Text travels as UTF-8, either straight to libxml2 or through a numbered file in one
 * temporary folder that the external programs read. That folder, the file counter, the test key
 * pair, the collected schema errors and the numbering of kept documents are static state shared by
 * the tests of a process. Signing and verifying obtain the key pair themselves, so no set-up call
 * is needed. Some problems are reported as test failures on the spot, others only through an
 * empty, false or non-empty result that the caller must check.
 */
#include "NFeTestSupport.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <atomic>
#include <memory>

using namespace fis;

namespace nfeteste {

namespace {
// Takes day, month, year, the reverse of QDate's order. Fixing the moment in UTC keeps the
// wall-clock time the same on a machine in any zone.
QDateTime momento(int d, int m, int a, int h, int min, int s)
{
    return QDateTime(QDate(a, m, d), QTime(h, min, s), Qt::UTC);
}

// Numbers start at 1 and never repeat within the process, which keeps files of different tests
// apart in the folder they share.
int numeroArquivo()
{
    static std::atomic<int> n{0};
    return ++n;
}

// With number 3 and suffix ".xml" the name is doc3.xml. The path comes back even when the file
// could not be opened, so the failure shows up in the program that tries to read it.
QString gravarTemporario(const QString &xml, const QString &sufixo)
{
    const QString caminho = pastaTemporaria() + QStringLiteral("/doc%1%2").arg(numeroArquivo()).arg(sufixo);
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly))
        f.write(xml.toUtf8());
    return caminho;
}

// Gives null for malformed text; otherwise the caller owns the document and must release it with
// xmlFreeDoc. Naming UTF-8 explicitly makes the parser read the bytes as toUtf8 produced them,
// whatever the XML declaration says.
xmlDocPtr lerDoc(const QString &xml)
{
    const QByteArray b = xml.toUtf8();
    return xmlReadMemory(b.constData(), int(b.size()), "nota.xml", "UTF-8", XML_PARSE_NONET);
}
} // namespace

// The folder is created on the first call and lasts until static objects are destroyed, so paths
// handed out stay good for the whole run.
QString pastaTemporaria()
{
    static QTemporaryDir dir;
    return dir.path();
}

// Sets the fields below and empties Det and pag but does not reset the rest, so a reused note
// keeps its other values. A test usually changes single fields after this call.
void preencherNotaBase(TNFe &n, int modelo, double versao)
{
    n.infNFe.SetVersao(versao);
    TIde &i = n.Ide;
    i.cUF = 35;
    i.cNF = 10203040;
    i.natOp = QStringLiteral("VENDA DE MERCADORIA");
    i.indPag = ipVista;
    i.modelo = modelo;
    i.serie = 1;
    i.nNF = 1234;
    i.dEmi = momento(15, 3, 2024, 10, 20, 30);
    i.tpNF = tnSaida;
    i.idDest = doInterna;
    i.cMunFG = 3550308;
    i.tpImp = modelo == 65 ? tiNFCe : tiRetrato;
    i.tpEmis = teNormal;
    i.tpAmb = taProducao;
    i.finNFe = fnNormal;
    i.indFinal = cfConsumidorFinal;
    i.indPres = pcPresencial;
    i.procEmi = peAplicativoContribuinte;
    i.verProc = QStringLiteral("MavoPDV 5.0");

    TEmit &e = n.Emit;
    e.CNPJCPF = QStringLiteral("11222333000181");
    e.xNome = QStringLiteral("MERCADO BOM PRECO LTDA");
    e.xFant = QStringLiteral("BOM PRECO");
    e.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    e.EnderEmit.nro = QStringLiteral("100");
    e.EnderEmit.xBairro = QStringLiteral("CENTRO");
    e.EnderEmit.cMun = 3550308;
    e.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    e.EnderEmit.UF = QStringLiteral("SP");
    e.EnderEmit.CEP = 1001000;
    e.EnderEmit.fone = QStringLiteral("(11) 3333-4444");
    e.IE = QStringLiteral("110042490114");
    e.CRT = crtRegimeNormal;

    // Only model 55 gets a recipient; for any other model Dest stays as the caller left it.
    if (modelo == 55) {
        TDest &d = n.Dest;
        d.CNPJCPF = QStringLiteral("11444777000161");
        d.xNome = QStringLiteral("COMERCIAL ABC LTDA");
        d.EnderDest.xLgr = QStringLiteral("AVENIDA PAULISTA");
        d.EnderDest.nro = QStringLiteral("1000");
        d.EnderDest.xBairro = QStringLiteral("BELA VISTA");
        d.EnderDest.cMun = 3550308;
        d.EnderDest.xMun = QStringLiteral("SAO PAULO");
        d.EnderDest.UF = QStringLiteral("SP");
        d.EnderDest.CEP = 1310100;
        d.indIEDest = inContribuinte;
        d.IE = QStringLiteral("110042490114");
        d.Email = QStringLiteral("compras@abc.com.br");
    }
    n.Det.Clear();
    novoItem(n);
    // The totals repeat the single item by hand: 18% of 25.90 is 4.662, written 4.66; 0.65% is
    // 0.16835, written 0.17; 3% is 0.777, written 0.78. Changing the values in novoItem means
    // changing these and the payment too.
    TICMSTot &t = n.Total.ICMSTot;
    t.vBC = Currency::parse(QStringLiteral("25.90"));
    t.vICMS = Currency::parse(QStringLiteral("4.66"));
    t.vProd = Currency::parse(QStringLiteral("25.90"));
    t.vPIS = Currency::parse(QStringLiteral("0.17"));
    t.vCOFINS = Currency::parse(QStringLiteral("0.78"));
    t.vNF = Currency::parse(QStringLiteral("25.90"));
    t.vTotTrib = Currency::parse(QStringLiteral("7.25"));
    n.Transp.modFrete = mfSemFrete;

    n.pag.Clear();
    TpagCollectionItem *p = n.pag.New();
    p->tPag = fpDinheiro;
    p->vPag = Currency::parse(QStringLiteral("25.90"));
    if (versao < 4.0)
        n.pag.vTroco = Currency();
}

// The reference points at the item inside n.Det, so the caller can adjust it in place. Neither
// n.Total nor n.pag is updated: a test that adds a second item and needs matching totals sets them
// itself.
TDetCollectionItem &novoItem(TNFe &n, const QString &descricao)
{
    TDetCollectionItem &d = *n.Det.New();
    // Count is read after New, so the first item is number 1 and its cProd "0001".
    d.Prod.nItem = n.Det.Count();
    TProd &p = d.Prod;
    p.cProd = QStringLiteral("000%1").arg(n.Det.Count());
    p.cEAN = QStringLiteral("7891234567895");
    p.xProd = descricao;
    p.NCM = QStringLiteral("10063021");
    p.CFOP = QStringLiteral("5102");
    p.uCom = QStringLiteral("UN");
    p.qCom = Currency(1);
    p.vUnCom = 25.9;
    p.vProd = Currency::parse(QStringLiteral("25.90"));
    p.cEANTrib = QStringLiteral("7891234567895");
    p.uTrib = QStringLiteral("UN");
    p.qTrib = Currency(1);
    p.vUnTrib = 25.9;
    p.IndTot = itSomaTotalNFe;
    TImposto &im = d.Imposto;
    im.vTotTrib = Currency::parse(QStringLiteral("7.25"));
    im.ICMS.orig = oeNacional;
    im.ICMS.CST = cst00;
    im.ICMS.modBC = dbiValorOperacao;
    im.ICMS.vBC = Currency::parse(QStringLiteral("25.90"));
    im.ICMS.pICMS = Currency(18);
    im.ICMS.vICMS = Currency::parse(QStringLiteral("4.66"));
    im.PIS.CST = pis01;
    im.PIS.vBC = Currency::parse(QStringLiteral("25.90"));
    im.PIS.pPIS = Currency::parse(QStringLiteral("0.65"));
    im.PIS.vPIS = Currency::parse(QStringLiteral("0.17"));
    im.COFINS.CST = cof01;
    im.COFINS.vBC = Currency::parse(QStringLiteral("25.90"));
    im.COFINS.pCOFINS = Currency(3);
    im.COFINS.vCOFINS = Currency::parse(QStringLiteral("0.78"));
    return d;
}

// Starts the program, feeds the input and collects both output streams. When it cannot be started,
// codigo keeps its -1 and erros names the program.
TResultadoProcesso executar(const QString &programa, const QStringList &argumentos, const QByteArray &entrada)
{
    TResultadoProcesso r;
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForStarted(30000)) {
        r.erros = "não iniciou: " + programa.toUtf8();
        return r;
    }
    if (!entrada.isEmpty())
        p.write(entrada);
    // Closing the channel gives the program end of input; without it, one that reads standard
    // input to the end would keep waiting.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // The exit code means something only after a normal exit, so a crash is mapped to -1 and
    // cannot pass for success.
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.saida = p.readAllStandardOutput();
    r.erros = p.readAllStandardError();
    return r;
}

// The message receives xmllint's error stream on success as well, so the return value decides, not
// an empty message.
bool bemFormadoXmllint(const QString &xml, QString *mensagem)
{
    const QString arq = gravarTemporario(xml, QStringLiteral(".xml"));
    const TResultadoProcesso r = executar(QStringLiteral(MAVOPDV_XMLLINT), {QStringLiteral("--noout"), QStringLiteral("--nonet"), arq});
    if (mensagem)
        *mensagem = QString::fromUtf8(r.erros);
    return r.codigo == 0;
}

// Shared by filhos and textos. With nomes it lists the element children of each selected node,
// skipping text and comments; without it, the content of each node. Malformed text is a test
// failure plus an empty list, while an expression that selects nothing, fails to evaluate or
// yields a number or string gives just an empty list.
static QStringList consultar(const QString &xml, const QString &xpath, bool nomes)
{
    QStringList r;
    xmlDocPtr doc = lerDoc(xml);
    if (!doc) {
        ADD_FAILURE() << "documento mal formado";
        return r;
    }
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // XPath 1.0 has no default namespace, so an unprefixed name would match nothing in a note:
    // paths must say n:ide, or ds:Signature for the signature block.
    xmlXPathRegisterNs(ctx, BAD_CAST "n", BAD_CAST "http://www.portalfiscal.inf.br/nfe");
    xmlXPathRegisterNs(ctx, BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
    const QByteArray expr = xpath.toUtf8();
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(BAD_CAST expr.constData(), ctx);
    if (obj && obj->nodesetval) {
        for (int i = 0; i < obj->nodesetval->nodeNr; ++i) {
            xmlNodePtr no = obj->nodesetval->nodeTab[i];
            if (nomes) {
                for (xmlNodePtr f = no->children; f; f = f->next)
                    if (f->type == XML_ELEMENT_NODE)
                        r << QString::fromUtf8(reinterpret_cast<const char *>(f->name));
            } else {
                // The content includes the text of all descendants and is a fresh allocation,
                // which has to go back through xmlFree.
                xmlChar *t = xmlNodeGetContent(no);
                r << QString::fromUtf8(reinterpret_cast<const char *>(t));
                xmlFree(t);
            }
        }
    }
    // The result's node set points into the document, so the document is released last.
    xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return r;
}

QStringList filhos(const QString &xml, const QString &xpath) { return consultar(xml, xpath, true); }
QStringList textos(const QString &xml, const QString &xpath) { return consultar(xml, xpath, false); }

// A missing folder is recorded as a failure but the path is still returned, so the caller goes on
// and must stop by itself if it needs the files.
QString pastaSchemas()
{
    QString d = qEnvironmentVariable("NFE_XSD_DIR");
    if (d.isEmpty())
        d = TestEnv::schemaDir() + QStringLiteral("/nfe-4.00");
    if (!QDir(d).exists())
        ADD_FAILURE() << "pasta dos schemas ausente: " << d.toStdString();
    return d;
}

namespace {
// Collects the messages of the validation in progress. validarSchema clears it at the start, so
// only one validation may run at a time.
QString g_errosSchema;
void coletarErro(void *, const xmlError *erro)
{
    if (erro && erro->message)
        g_errosSchema += QString::fromUtf8(erro->message).trimmed() + QLatin1Char('\n');
}
} // namespace

// Loads the schema, parses the text, validates, and returns an empty string only when validation
// gives 0. A missing or unreadable schema and malformed text come back as messages too, so
// comparing with an empty string catches every case.
QString validarSchema(const QString &xml, const QString &arquivoXsd)
{
    g_errosSchema.clear();
    // The schema is opened by path rather than from memory, so that relative references to other
    // schema files resolve against its folder.
    const QByteArray caminho = QFile::encodeName(pastaSchemas() + QLatin1Char('/') + arquivoXsd);
    if (!QFile::exists(QString::fromLocal8Bit(caminho)))
        return QStringLiteral("schema ausente: ") + QString::fromLocal8Bit(caminho);
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(caminho.constData());
    // The cast lets one callback fit libxml2 whether its callback type takes the error as const or
    // not.
    xmlSchemaSetParserStructuredErrors(pc, reinterpret_cast<xmlStructuredErrorFunc>(coletarErro), nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    if (!schema)
        return QStringLiteral("schema ilegível: ") + g_errosSchema;
    const QByteArray b = xml.toUtf8();
    xmlDocPtr doc = xmlReadMemory(b.constData(), int(b.size()), "nota.xml", "UTF-8", XML_PARSE_NONET);
    QString r;
    if (!doc) {
        r = QStringLiteral("mal formado");
    } else {
        xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
        xmlSchemaSetValidStructuredErrors(vc, reinterpret_cast<xmlStructuredErrorFunc>(coletarErro), nullptr);
        const int rc = xmlSchemaValidateDoc(vc, doc);
        // Any non-zero code counts, internal errors included. The fallback word keeps the result
        // non-empty when libxml2 reported no message, since empty means valid.
        if (rc != 0)
            r = g_errosSchema.isEmpty() ? QStringLiteral("inválido") : g_errosSchema;
        xmlSchemaFreeValidCtxt(vc);
        xmlFreeDoc(doc);
    }
    // Released after the validation context, which refers to it.
    xmlSchemaFree(schema);
    return r;
}

// Both paths are filled in even on failure, so callers must look at the result.
bool chaveDeTeste(QString &chave, QString &certificado)
{
    static QString k, c;
    static bool feito = false, ok = false;
    if (!feito) {
        // Set before openssl runs, so a failed attempt is not repeated: later calls just return
        // false, and the failure is recorded in the first test that asked.
        feito = true;
        k = pastaTemporaria() + QStringLiteral("/chave.pem");
        c = pastaTemporaria() + QStringLiteral("/cert.pem");
        // The -nodes option leaves the key without a passphrase, so no later tool stops to ask for
        // one.
        const TResultadoProcesso r = executar(QStringLiteral(MAVOPDV_OPENSSL),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), k, QStringLiteral("-out"), c, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Teste Mavo/O=Teste")});
        ok = r.codigo == 0;
        if (!ok)
            ADD_FAILURE() << r.erros.constData();
    }
    chave = k;
    certificado = c;
    return ok;
}

// Writes the template to a file, lets xmlsec1 fill it in and reads the output back. An empty
// string means that the key pair, the signing or the reading failed; erro is untouched in the
// first of these cases.
QString assinarComXmlsec(const QString &xml, QString *erro)
{
    QString k, c;
    if (!chaveDeTeste(k, c))
        return QString();
    const QString entrada = gravarTemporario(xml, QStringLiteral("-tmpl.xml"));
    const QString saida = entrada + QStringLiteral(".assinado.xml");
    // The certificate follows the key after a comma so that xmlsec1 can fill X509Data. Without a
    // DTD nothing marks Id as an identifier, so --id-attr must name it for the "#..." reference to
    // find infNFe.
    const TResultadoProcesso r = executar(QStringLiteral(MAVOPDV_XMLSEC1),
        {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"), k + QLatin1Char(',') + c,
         QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"), QStringLiteral("--output"), saida, entrada});
    if (erro)
        *erro = QString::fromUtf8(r.erros);
    QFile f(saida);
    if (r.codigo != 0 || !f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The key comes from the certificate of chaveDeTeste, so it suits text signed by assinarComXmlsec
// in the same run.
bool verificarComXmlsec(const QString &xml, QString *erro)
{
    QString k, c;
    if (!chaveDeTeste(k, c))
        return false;
    const QString entrada = gravarTemporario(xml, QStringLiteral("-assinado.xml"));
    const TResultadoProcesso r = executar(QStringLiteral(MAVOPDV_XMLSEC1),
        {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-pem"), c, QStringLiteral("--id-attr:Id"),
         QStringLiteral("infNFe"), entrada});
    if (erro)
        *erro = QString::fromUtf8(r.erros);
    return r.codigo == 0;
}

void guardar(const QString &nome, const QString &xml)
{
    TestEnv::keepDocument(QStringLiteral("fiscal_xml"), nome, xml.toUtf8());
}

// The count restarts when the current test name differs from the one last seen. Running a single
// test several times in a row in one process therefore keeps counting up.
void guardarNumerado(const QString &pasta, const QString &xml)
{
    static QString teste;
    static int n = 0;
    const QString atual = TestEnv::currentTestName();
    if (atual != teste) {
        teste = atual;
        n = 0;
    }
    guardar(QStringLiteral("%1/%2-%3.xml").arg(pasta, atual).arg(++n), xml);
}

} // namespace nfeteste
