// The web-service request bodies, byte for byte and against the official schemas, and the writer
// alerts of the voiding request.

#include "MensagensTeste.h"
#include "nfe/ConsReciDFe.h"
#include "nfe/ConsSitNFe.h"
#include "nfe/ConsStatServ.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/InutNFe.h"
#include "nfe/MensagemNFe.h"
#include <gtest/gtest.h>
#include <functional>

using namespace msgteste;

namespace {

// Holds the complete attribute, name and quotes included, because TConsStatServ and TConsReciDFe
// take it in that form. The other requests are built without it, yet their expected texts show the
// same namespace.
const QString kNsAttr = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

// The valid voiding request that both tests start from. The CNPJ is given with its punctuation and
// the year with four digits on purpose: the expected text has 11222333000181 and 24, so writing it
// also exercises both reductions. The second test changes one aspect at a time, so these values
// must stay free of alerts.
void preencherInutilizacao(TinutNFe &i)
{
    i.tpAmb = taHomologacao;
    i.cUF = 35;
    i.ano = 2024;
    i.CNPJ = QStringLiteral("11.222.333/0001-81");
    i.modelo = 65;
    i.serie = 1;
    i.nNFIni = 10;
    i.nNFFin = 12;
    i.xJust = QStringLiteral("Numeracao pulada por falha no sistema");
    i.Versao = QStringLiteral("4.00");
}

// A cancellation and a correction letter of the shop's notes, as the emitters fill them.
void preencherCancelamento(TEventoNFe &ev)
{
    ev.idLote = 1;
    ev.Versao = QStringLiteral("1.00");
    // New() adds the event to the batch and the reference fills it in place; the test later
    // reaches the same event as ev.Evento[0].
    TInfEvento &e = ev.Evento.New()->InfEvento;
    e.tpAmb = taHomologacao;
    e.CNPJ = QStringLiteral("11.222.333/0001-81");
    e.chNFe = kChaveNFCe;
    // The time is marked as UTC, but the expected text is 2024-03-15T10:30:00-03:00. The clock
    // digits are kept and an offset is put behind them; a conversion would have given 07:30.
    e.dhEvento = QDateTime(QDate(2024, 3, 15), QTime(10, 30), Qt::UTC);
    e.tpEvento = teCancelamento;
    // The sequence number ends the event id with two digits. Type 110111, the 44 digits of the key
    // and 01 make ID1101113524031122233300018165001000000010112345678701.
    e.nSeqEvento = 1;
    e.detEvento.nProt = QStringLiteral("135240000012345");
    e.detEvento.xJust = QStringLiteral("Cancelamento por erro de digitacao");
}

// Leaves CNPJ unset, unlike the cancellation. The expected text still has 11222333000181, the
// digits that stand in the access key after 352403, and likewise cOrgao 35, which neither fixture
// sets.
void preencherCartaCorrecao(TEventoNFe &ev)
{
    ev.idLote = 2;
    ev.Versao = QStringLiteral("1.00");
    TInfEvento &e = ev.Evento.New()->InfEvento;
    e.tpAmb = taHomologacao;
    e.chNFe = kChaveNFe;
    // The single-digit hour, minute and second check the zero padding: 8, 5, 9 must come out as
    // 08:05:09.
    e.dhEvento = QDateTime(QDate(2024, 3, 20), QTime(8, 5, 9), Qt::UTC);
    e.tpEvento = teCCe;
    e.nSeqEvento = 2;
    // The cedilla is there to be lost: the expected text reads Endereco.
    e.detEvento.xCorrecao = QStringLiteral("Endereço de entrega: Rua das Flores, 100");
    // An empty text is handed in, while the expected request carries the full conditions of use,
    // so the setter or the writer has to supply them.
    e.detEvento.setxCondUso(QString());
}

// Writes a request; `assinar` adds the placeholder signature block its schema demands (once the
// first run has set the id the block refers to).
template <class M>
QString escrever(M &m, bool assinar, TSignature &sig, const std::function<QString()> &id)
{
    // The result is checked with EXPECT because ASSERT needs a function returning void, and this
    // one returns the text. On failure the alerts are printed, which tell the field at fault.
    const bool ok = m.GerarXML();
    EXPECT_TRUE(ok) << m.Gerador.ListaDeAlertas.join('\n').toStdString();
    if (assinar) {
        // The id is passed as a function, not as a string, because a string argument would be
        // evaluated before the first GerarXML has set it. sig refers to the signature inside m, so
        // filling it here changes what the second run writes.
        assinaturaFicticia(sig, id());
        EXPECT_TRUE(m.GerarXML());
    }
    return m.Gerador.ArquivoFormatoXML;
}

// One row of the request table. gerar builds a new request object at each call, so the unsigned
// and the signed text don't influence each other. A null xsd means that the text is compared but
// not validated.
struct TPedido {
    const char *nome;
    std::function<QString(bool assinar)> gerar;
    QString esperado;   // the unsigned text
    const char *xsd;
    bool assinado;      // the schema demands the signature block
};

} // namespace

TEST(MensagensPedidoTest, EachRequestIsWrittenAsTheServicesSendItAndValidates)
{
    // Declared ahead of the table and kept in scope to the end of the test, so it is alive while
    // the gerar functions run in the loop below.
    TFusoPorUF fuso;
    // The conditions of use are taken from TDetEvento instead of being copied here, so the last
    // row checks where they stand and that they are written unchanged.
    const QString cond = TDetEvento::CondicaoDeUsoCCe();
    const TPedido pedidos[] = {
        {"consStatServ",
         [](bool) {
             TConsStatServ c(QStringLiteral("4.00"), kNsAttr, QString(), true);
             c.tpAmb = taHomologacao;
             c.cUF = 35;
             EXPECT_TRUE(c.GerarXML()) << c.Gerador.ListaDeAlertas.join('\n').toStdString();
             return c.Gerador.ArquivoFormatoXML;
         },
         QStringLiteral("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                        "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"),
         "consStatServ_v4.00.xsd", false},
        {"consStatServ sem cUF",
         [](bool) {
             // cUF is set all the same, to show that the false in the constructor, not a missing
             // value, keeps the element out of the text.
             TConsStatServ c(QStringLiteral("3.10"), kNsAttr, QString(), false);
             c.tpAmb = taProducao;
             c.cUF = 35;
             EXPECT_TRUE(c.GerarXML());
             return c.Gerador.ArquivoFormatoXML;
         },
         QStringLiteral("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\"><tpAmb>1</tpAmb>"
                        "<xServ>STATUS</xServ></consStatServ>"),
         nullptr, false},
        {"consReciNFe",
         [](bool) {
             // The third argument ends the name of the root element: NFe gives consReciNFe.
             TConsReciDFe c(QStringLiteral("4.00"), kNsAttr, QStringLiteral("NFe"));
             c.tpAmb = taHomologacao;
             c.nRec = QStringLiteral("351000000012345");
             EXPECT_TRUE(c.GerarXML());
             return c.Gerador.ArquivoFormatoXML;
         },
         QStringLiteral("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                        "<nRec>351000000012345</nRec></consReciNFe>"),
         "consReciNFe_v4.00.xsd", false},
        {"consSitNFe",
         [](bool) {
             TConsSitNFe c;
             c.tpAmb = taHomologacao;
             c.chNFe = kChaveNFCe;
             c.Versao = QStringLiteral("4.00");
             EXPECT_TRUE(c.GerarXML());
             return c.Gerador.ArquivoFormatoXML;
         },
         QStringLiteral("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                        "<xServ>CONSULTAR</xServ><chNFe>35240311222333000181650010000000101123456787</chNFe>"
                        "</consSitNFe>"),
         "consSitNFe_v4.00.xsd", false},
        {"inutNFe",
         [](bool assinar) {
             TinutNFe i;
             preencherInutilizacao(i);
             // The lambda reads IDInutilizacao from the local request by reference, so escrever
             // sees the id made by its first run. The request outlives that call, which keeps both
             // references valid.
             return escrever(i, assinar, i.signature, [&] { return i.IDInutilizacao; });
         },
         QStringLiteral("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                        "<infInut Id=\"ID35241122233300018165001000000010000000012\"><tpAmb>2</tpAmb>"
                        "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>65</mod>"
                        "<serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
                        "<xJust>Numeracao pulada por falha no sistema</xJust></infInut></inutNFe>"),
         "inutNFe_v4.00.xsd", true},
        {"envEvento cancelamento",
         [](bool assinar) {
             TEventoNFe ev;
             preencherCancelamento(ev);
             // The signature belongs to the single event, not to the batch, so the one of
             // Evento[0] is handed over.
             return escrever(ev, assinar, ev.Evento[0].signature, [&] { return ev.Evento[0].InfEvento.id; });
         },
         QStringLiteral("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
                        "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                        "<infEvento Id=\"ID1101113524031122233300018165001000000010112345678701\">"
                        "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
                        "<chNFe>35240311222333000181650010000000101123456787</chNFe>"
                        "<dhEvento>2024-03-15T10:30:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
                        "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                        "<descEvento>Cancelamento</descEvento><nProt>135240000012345</nProt>"
                        "<xJust>Cancelamento por erro de digitacao</xJust></detEvento></infEvento></evento>"
                        "</envEvento>"),
         "envEventoCancNFe_v1.00.xsd", true},
        {"envEvento carta de correcao",
         [](bool assinar) {
             TEventoNFe ev;
             preencherCartaCorrecao(ev);
             return escrever(ev, assinar, ev.Evento[0].signature, [&] { return ev.Evento[0].InfEvento.id; });
         },
         QStringLiteral("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>2</idLote>"
                        "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                        "<infEvento Id=\"ID1101103524031122233300018155001000000077112345678302\">"
                        "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
                        "<chNFe>35240311222333000181550010000000771123456783</chNFe>"
                        "<dhEvento>2024-03-20T08:05:09-03:00</dhEvento><tpEvento>110110</tpEvento>"
                        "<nSeqEvento>2</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                        "<descEvento>Carta de Correcao</descEvento>"
                        "<xCorrecao>Endereco de entrega: Rua das Flores, 100</xCorrecao><xCondUso>") +
             cond + QStringLiteral("</xCondUso></detEvento></infEvento></evento></envEvento>"),
         "envCCe_v1.00.xsd", true},
    };
    for (const TPedido &p : pedidos) {
        SCOPED_TRACE(p.nome);
        const QString xml = p.gerar(false);
        // Comparing the UTF-8 bytes makes attribute order, spacing and number format count, which
        // a comparison of parsed XML would let pass.
        EXPECT_EQ(xml.toUtf8(), p.esperado.toUtf8());
        if (!p.xsd)
            continue;
        // Requests that need no signature are validated in the form just compared; the others are
        // generated again with the block, because their schema would refuse the unsigned text.
        const QString assinado = p.assinado ? p.gerar(true) : xml;
        // The blank at the end of the searched text matters: it matches the opening tag with its
        // attribute, but not SignatureValue or SignatureMethod, so the count is that of whole
        // blocks.
        if (p.assinado) {
            // the block follows infEvento / infInut, and only there
            EXPECT_EQ(assinado.count(QStringLiteral("<Signature ")), 1);
            EXPECT_TRUE(assinado.contains(QStringLiteral("</infEvento><Signature ")) ||
                        assinado.contains(QStringLiteral("</infInut><Signature ")));
        }
        // Blanks in the case name become hyphens, so the last request is kept as
        // envEvento-carta-de-correcao.xml. Case names must therefore differ and be fit for file
        // names.
        guardar(QString::fromLatin1(p.nome).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".xml"),
                assinado);
        // An empty answer from validarXsd is the pass; otherwise the comparison shows the text it
        // returned.
        EXPECT_EQ(validarXsd(assinado, QString::fromLatin1(p.xsd)), QString());
    }
}

TEST(MensagensPedidoTest, VoidingRequestIdFieldsAndAlerts)
{
    struct Caso {
        const char *nome;
        std::function<void(TinutNFe &)> mudar;
        QString id;
        QString trecho;          // a part of the written text
        QStringList alertas;     // texts the alert list holds, in order
    };
    // The id is made of the fields without separators: UF 35, year 24, CNPJ 11222333000181, model
    // 65, series 001, first number 000000010 and last number 000000012. Cases that change none of
    // these expect this same id.
    const QString idBase = QStringLiteral("ID35241122233300018165001000000010000000012");
    // Bad values raise alerts but are still written as given, so each case also checks id and
    // text. The CNPJ of 13 digits is not padded: the id gets one digit shorter, which adds an
    // alert for the id to those for length and content. The reversed range goes into the id as 12
    // and then 10. In the long justification the outer blanks go, the double blank becomes one,
    // the line break turns into a semicolon and the ampersand is escaped.
    const Caso casos[] = {
        {"ano de dois digitos", [](TinutNFe &i) { i.ano = 24; }, idBase, QStringLiteral("<ano>24</ano>"), {}},
        {"UF inexistente", [](TinutNFe &i) { i.cUF = 99; },
         QStringLiteral("ID99241122233300018165001000000010000000012"), QStringLiteral("<cUF>99</cUF>"),
         {QStringLiteral("ID:DP07/cUF(Código do UF (Unidade da Federação)) - Conteúdo inválido.")}},
        {"CNPJ com digito errado", [](TinutNFe &i) { i.CNPJ = QStringLiteral("11222333000182"); },
         QStringLiteral("ID35241122233300018265001000000010000000012"), QStringLiteral("<CNPJ>11222333000182</CNPJ>"),
         {QStringLiteral("ID:DP09/CNPJ(CNPJ(MF)) - Conteúdo inválido.")}},
        {"faixa invertida", [](TinutNFe &i) { i.nNFIni = 12; i.nNFFin = 10; },
         QStringLiteral("ID35241122233300018165001000000012000000010"), QStringLiteral("<nNFIni>12</nNFIni><nNFFin>10</nNFFin>"),
         {QStringLiteral("ID:DP13/nNFFin(Numero final) - O numero final não pode ser menor que o inicial.")}},
        {"CNPJ curto", [](TinutNFe &i) { i.CNPJ = QStringLiteral("1122233300018"); },
         QStringLiteral("ID3524112223330001865001000000010000000012"), QStringLiteral("<CNPJ>1122233300018</CNPJ>"),
         {QStringLiteral("ID:DP04/ID() - ID de inutilização inválido."),
          QStringLiteral("ID:DP09/CNPJ(CNPJ(MF)) - Tamanho menor que o mínimo permitido [1122233300018]."),
          QStringLiteral("ID:DP09/CNPJ(CNPJ(MF)) - Conteúdo inválido.")}},
        {"justificativa com acentos, quebra de linha e &",
         [](TinutNFe &i) { i.xJust = QStringLiteral("  Numeração  pulada\r\npor falha & erro  "); }, idBase,
         QStringLiteral("<xJust>Numeracao pulada;por falha &amp; erro</xJust>"), {}},
        {"justificativa curta", [](TinutNFe &i) { i.xJust = QStringLiteral("Curta demais"); }, idBase,
         QStringLiteral("<xJust>Curta demais</xJust>"),
         {QStringLiteral("ID:CP14/xJust(Justificativa) - Tamanho menor que o mínimo permitido [Curta demais].")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TinutNFe i;
        preencherInutilizacao(i);
        c.mudar(i);
        const bool ok = i.GerarXML();
        // GerarXML reports failure exactly when alerts are expected, but the checks below run for
        // failing cases too, as id and text are there either way.
        EXPECT_EQ(ok, c.alertas.isEmpty());
        EXPECT_EQ(i.IDInutilizacao, c.id);
        EXPECT_TRUE(i.Gerador.ArquivoFormatoXML.contains(QStringLiteral("<infInut Id=\"") + c.id + QLatin1Char('"')));
        EXPECT_TRUE(i.Gerador.ArquivoFormatoXML.contains(c.trecho)) << i.Gerador.ArquivoFormatoXML.toStdString();
        // The part of an alert before its ID: mark is cut off, so the table needs to hold just the
        // field and the message. An alert without the mark would be kept whole and fail the
        // comparison.
        QStringList alertas;
        for (const QString &a : i.Gerador.ListaDeAlertas)
            alertas << a.mid(a.indexOf(QLatin1String("ID:")));
        EXPECT_EQ(alertas, c.alertas);
    }
    // a second run starts afresh: neither the text nor the alerts of the first one stay
    TinutNFe i;
    // The same object first fails with UF 99 and then succeeds with 35. Success shows that the old
    // alert is gone, and the single root tag shows that the text was replaced, not appended to.
    preencherInutilizacao(i);
    i.cUF = 99;
    EXPECT_FALSE(i.GerarXML());
    i.cUF = 35;
    EXPECT_TRUE(i.GerarXML());
    EXPECT_EQ(i.Gerador.ArquivoFormatoXML.count(QStringLiteral("<inutNFe ")), 1);
}
