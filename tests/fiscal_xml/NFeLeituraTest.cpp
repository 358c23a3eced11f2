// The NF-e reader: edge cases, the round trip over the corpus, damaged input, encodings and nfeProc.
#include "NFeCorpus.h"
#include "NFeTestSupport.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFeProc.h"
#include "fiscal_xml/NFeReader.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {

// Holds the shared time zone configuration in tzTabelaUF while the object lives, so a test
// declares one ahead of writing any note. The destructor sets tzSistema rather than the mode found
// on entry, so nesting two of these would leave the outer scope in tzSistema.
struct TFusoTabela {
    TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzTabelaUF); }
    ~TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzSistema); }
};

// Takes the note by non-const reference because the writer works on the caller's model and may
// write values back into it. A test that later compares the model therefore sees it as it stands
// after writing.
QString escrever(TNFe &n, const QString &csrt = QString())
{
    TNFeW w(&n);
    // IdCSRT and CSRT are set as a pair; with an empty csrt both keep the writer's defaults.
    if (!csrt.isEmpty()) {
        w.IdCSRT = 1;
        w.CSRT = csrt;
    }
    w.GerarXml();
    return w.Gerador().ArquivoFormatoXML;
}

// The Id is "NFe" plus 44 digits. It has to be there: the reader stops at an infNFe whose Id is
// missing or has no digits, as AtributosAusentesParamALeitura checks.
const QString kCab = QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"%1\" Id=\"NFe35240311222333000181650010000012341102030400\">");

// The version is put into kCab before corpo is appended, so a percent sign inside corpo is not
// taken for a placeholder.
QString nota(const QString &versao, const QString &corpo)
{
    return kCab.arg(versao) + corpo + QStringLiteral("</infNFe></NFe>");
}

// The number goes in first, then prod and imposto together in one arg() call, so a "%3" inside
// prod would not be replaced by imposto. det(2) gives item 2 with cProd 1 and an empty imposto.
QString det(int n, const QString &imposto = QString(), const QString &prod = QStringLiteral("<cProd>1</cProd>"))
{
    return QStringLiteral("<det nItem=\"%1\"><prod>%2</prod><imposto>%3</imposto></det>").arg(n).arg(prod, imposto);
}

// Every field of a document as "path=value" lines, so that two documents compare line by line.
QStringList despejar(const TNFe &n);

// Keeps the characters that are digits, in order: "(11) 3333-4444" becomes "1133334444", and a
// text without digits becomes empty.
QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit())
            r += c;
    return r;
}

// What the layout changes on purpose between a written model and the one read back.
void excecoesDocumentadas(TNFe &n)
{
    // Called on the model that was written, after writing it. Each branch brings a field to the
    // value the reader is expected to produce, so a new entry here also removes that field from
    // what the round trip can detect.
    const double v = n.infNFe.Versao();
    if (v >= 4)
        n.Ide.indPag = ipNenhum;   // not written from 4.00; read as the empty code
    // Below 3.00 the three ide codes go back to their value-initialised state, matching a fresh
    // note whose reader skips them, and the two dest fields are emptied. An invalid date stays
    // invalid here, because a QDateTime built from an invalid QDate is itself invalid.
    if (v < 3) {
        n.Ide.dEmi = QDateTime(n.Ide.dEmi.date(), QTime(0, 0), Qt::UTC);   // a date only before 3.00
        n.Ide.dSaiEnt = QDateTime(n.Ide.dSaiEnt.date(), QTime(0, 0), Qt::UTC);
        n.Ide.idDest = TfisDestinoOperacao();
        n.Ide.indFinal = TfisConsumidorFinal();
        n.Ide.indPres = TfisPresencaComprador();
        n.Dest.IM.clear();
        n.Dest.idEstrangeiro.clear();
    }
    // The casts give both list entries the same pointer type, which the braced list needs. The
    // pointers refer to the note's own addresses, so the change reaches n.
    for (TEndereco *a : {static_cast<TEndereco *>(&n.Emit.EnderEmit), static_cast<TEndereco *>(&n.Dest.EnderDest)})
        a->fone = digitos(a->fone);   // written as its digits
    n.Entrega.fone = digitos(n.Entrega.fone);
    // With no recipient in the text the reader falls back to inNaoContribuinte, as the case "sem
    // dest e endereco sem pais" shows. idEstrangeiro was already cleared above for versions below
    // 3.00, so there CNPJCPF alone decides.
    if (n.Ide.modelo == 65 && n.Dest.CNPJCPF.isEmpty() && n.Dest.idEstrangeiro.isEmpty())
        n.Dest.indIEDest = inNaoContribuinte;   // no dest written
    // In the test environment a model 65 note carries this fixed description on its first item, so
    // the original xProd cannot come back. The other items keep theirs, and d must be a reference
    // for the change to stick.
    if (n.Ide.modelo == 65 && n.Ide.tpAmb == taHomologacao)
        for (TDetCollectionItem &d : n.Det)
            if (d.Prod.nItem == 1)
                d.Prod.xProd = QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
}

} // namespace

// Table-driven: each row holds a name, a text and a lambda that checks the note read from it. The
// loop at the end seeds every note with payment values before reading, and several rows depend on
// those seeds to tell "read", "replaced" and "left alone" apart.
TEST(NFeLeitura, CasosDeBorda)
{
    struct Caso {
        const char *nome;
        QString xml;
        std::function<void(const TNFe &)> conferir;
    } casos[] = {
        {"4.00 com dois detPag e troco",
         nota(QStringLiteral("4.00"), QStringLiteral("<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>10.00</vPag></detPag>"
                                                     "<detPag><tPag>03</tPag><vPag>5.00</vPag><card><tpIntegra>2</tpIntegra>"
                                                     "<tBand>02</tBand></card></detPag><vTroco>5.00</vTroco></pag>")),
         [](const TNFe &n) {
             // A failing ASSERT_EQ returns from this lambda, not from the test, so it guards the
             // Items() calls below while the loop goes on to the next row. A count of 2 also shows
             // that the seeded payment was dropped.
             ASSERT_EQ(n.pag.Count(), 2);
             EXPECT_EQ(n.pag.vTroco, Currency(5));
             EXPECT_EQ(n.pag.Items(0).indPag, ipVista);
             // The second detPag has no indPag: it must get the empty code and not inherit ipVista
             // from the first.
             EXPECT_EQ(n.pag.Items(1).indPag, ipNenhum);
             EXPECT_EQ(n.pag.Items(1).tPag, fpCartaoCredito);
             EXPECT_EQ(n.pag.Items(1).tpIntegra, tiPagNaoIntegrado);
             EXPECT_EQ(n.pag.Items(1).tBand, bcMasterCard);
         }},
        {"3.10 com tres pag",
         nota(QStringLiteral("3.10"), QStringLiteral("<pag><tPag>01</tPag><vPag>1.00</vPag></pag><pag><tPag>02</tPag><vPag>2.00</vPag>"
                                                     "</pag><pag><tPag>99</tPag><vPag>3.00</vPag></pag>")),
         [](const TNFe &n) {
             // Before 4.00 each pag element is one payment by itself, with no detPag inside. Three
             // elements give three payments, and the seeded one is gone, or the count would be 4.
             ASSERT_EQ(n.pag.Count(), 3);
             EXPECT_EQ(n.pag.Items(2).tPag, fpOutro);
             EXPECT_EQ(n.pag.vTroco, Currency(77));   // left as it was
         }},
        {"2.00 deixa os pagamentos", nota(QStringLiteral("2.00"), QStringLiteral("<pag><tPag>01</tPag><vPag>1.00</vPag></pag>")),
         [](const TNFe &n) { EXPECT_EQ(n.pag.Count(), 1); EXPECT_EQ(n.pag.Items(0).vPag, Currency(99)); }},
        {"cNF zero", nota(QStringLiteral("4.00"), QStringLiteral("<ide><cNF>00000000</cNF><dhEmi>2019-03-01T10:20:30-03:00</dhEmi></ide>")),
         [](const TNFe &n) {
             // A cNF made up of zeros comes back as the marker -2 and not as 0; the next row shows
             // that 12345678 is kept as it is.
             EXPECT_EQ(n.Ide.cNF, -2);
             // QDateTime equality compares the instant, so this value equals 13:20:30 UTC. The
             // check proves that the offset was applied, not that the result still carries -03:00.
             // The last constructor argument is in seconds, hence -3 * 3600.
             EXPECT_EQ(n.Ide.dEmi, QDateTime(QDate(2019, 3, 1), QTime(10, 20, 30), Qt::OffsetFromUTC, -3 * 3600));
             EXPECT_EQ(n.Ide.indPag, ipNenhum);
         }},
        {"cNF real", nota(QStringLiteral("4.00"), QStringLiteral("<ide><cNF>12345678</cNF></ide>")),
         [](const TNFe &n) { EXPECT_EQ(n.Ide.cNF, 12345678); }},
        {"2.00 datas e hora",
         nota(QStringLiteral("2.00"), QStringLiteral("<ide><dEmi>2010-05-04</dEmi><dSaiEnt>2010-05-05</dSaiEnt><hSaiEnt>13:14:15</hSaiEnt>"
                                                     "<indPag>1</indPag><idDest>2</idDest></ide>")),
         [](const TNFe &n) {
             // Before 3.00 the text has plain dates, with the exit time in an element of its own,
             // so the checks take the date part here and the time part of hSaiEnt.
             EXPECT_EQ(n.Ide.dEmi.date(), QDate(2010, 5, 4));
             EXPECT_EQ(n.Ide.dSaiEnt.date(), QDate(2010, 5, 5));
             EXPECT_EQ(n.Ide.hSaiEnt.time(), QTime(13, 14, 15));
             // At this version indPag is read from ide; in the 4.00 row with two detPag it comes
             // from each payment instead.
             EXPECT_EQ(n.Ide.indPag, ipPrazo);
             EXPECT_EQ(n.Ide.idDest, doInterna);   // not read before 3.00
         }},
        {"sem dest e endereco sem pais",
         nota(QStringLiteral("4.00"), QStringLiteral("<emit><CNPJ>11222333000181</CNPJ><enderEmit><xLgr>R</xLgr></enderEmit></emit>")),
         [](const TNFe &n) {
             EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
             // The address has neither cPais nor xPais, so the reader fills in the code and the
             // name of Brazil as a pair.
             EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
             EXPECT_EQ(n.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
         }},
        {"itens renumerados e sem quebras",
         nota(QStringLiteral("4.00"), det(1) + QStringLiteral("\r\n") + QStringLiteral("<det nItem=\"5\"><prod><cProd>A\r\nB</cProd></prod></det>")
                                          + det(9) + QStringLiteral("<total></total>")),
         [](const TNFe &n) {
             // Items are numbered by position and the nItem attribute is ignored: 1, 5 and 9
             // become 1, 2 and 3. The line break between two items is skipped, and the one inside
             // cProd is removed, so "A\r\nB" reads as "AB".
             ASSERT_EQ(n.Det.Count(), 3);
             EXPECT_EQ(n.Det.Items(1).Prod.nItem, 2);
             EXPECT_EQ(n.Det.Items(2).Prod.nItem, 3);
             EXPECT_EQ(n.Det.Items(1).Prod.cProd, QStringLiteral("AB"));
         }},
        // Items with no <total> after them were dropped silently; they are read up to </infNFe> now.
        {"itens sem total", nota(QStringLiteral("4.00"), det(1) + det(2)),
         [](const TNFe &n) { EXPECT_EQ(n.Det.Count(), 2); }},
        {"ICMSPart, ICMSST e 60 comum",
         nota(QStringLiteral("4.00"), det(1, QStringLiteral("<ICMS><ICMSPart><orig>0</orig><CST>10</CST><UFST>RJ</UFST></ICMSPart></ICMS>"))
                                          + det(2, QStringLiteral("<ICMS><ICMSST><orig>0</orig><CST>60</CST></ICMSST></ICMS>"))
                                          + det(3, QStringLiteral("<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>"))
                                          + det(4, QStringLiteral("<ICMS><ICMSSN102><orig>0</orig><CSOSN>400</CSOSN></ICMSSN102></ICMS>"))
                                          + QStringLiteral("<total/>")),
         [](const TNFe &n) {
             ASSERT_EQ(n.Det.Count(), 4);
             // The group element decides the constant together with the CST digits: 10 inside
             // ICMSPart is cstPart10, 60 inside ICMSST is cstRep60, and 60 inside ICMS60 is the
             // plain cst60. The writer needs that distinction to pick the same group again.
             EXPECT_EQ(n.Det.Items(0).Imposto.ICMS.CST, cstPart10);
             EXPECT_EQ(n.Det.Items(0).Imposto.ICMS.UFST, QStringLiteral("RJ"));
             EXPECT_EQ(n.Det.Items(1).Imposto.ICMS.CST, cstRep60);
             EXPECT_EQ(n.Det.Items(2).Imposto.ICMS.CST, cst60);
             // The code comes from the CSOSN element, 400, and not from the 102 in the group's
             // name.
             EXPECT_EQ(n.Det.Items(3).Imposto.ICMS.CSOSN, csosn400);
         }},
        {"IPI por tipo de nota",
         nota(QStringLiteral("4.00"), QStringLiteral("<ide><tpNF>0</tpNF></ide>")
                                          + det(1, QStringLiteral("<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>"))
                                          + det(2, QStringLiteral("<IPI><cEnq>999</cEnq></IPI>")) + QStringLiteral("<total/>")),
         [](const TNFe &n) {
             // The first item states its CST, 52, and keeps it. The second has an IPI without a
             // group, so the CST is derived from tpNF: 0 gives ipi53 here, while 1 gives ipi03 in
             // the next row.
             EXPECT_EQ(n.Det.Items(0).Imposto.IPI.CST, ipi52);
             EXPECT_EQ(n.Det.Items(1).Imposto.IPI.CST, ipi53);
         }},
        {"IPI sem grupo em saida",
         nota(QStringLiteral("4.00"), QStringLiteral("<ide><tpNF>1</tpNF></ide>") + det(1, QStringLiteral("<IPI><cEnq>999</cEnq></IPI>"))
                                          + QStringLiteral("<total/>")),
         [](const TNFe &n) { EXPECT_EQ(n.Det.Items(0).Imposto.IPI.CST, ipi03); }},
        {"combustivel",
         nota(QStringLiteral("3.10"), det(1, QString(), QStringLiteral("<cProd>1</cProd><comb><cProdANP>210203001</cProdANP>"
                                                                       "<pMixGN>12.3456</pMixGN><UFCons>SP</UFCons></comb>"))
                                          + QStringLiteral("<total/>")),
         [](const TNFe &n) {
             const TComb &c = n.Det.Items(0).Prod.comb;
             // Parsed from text rather than built from a double, so the expected four decimals do
             // not depend on binary rounding.
             EXPECT_EQ(c.pMixGN, Currency::parse(QStringLiteral("12.3456")));
             EXPECT_EQ(c.UFcons, QStringLiteral("SP"));
             // The single UFCons element of the text fills both fields.
             EXPECT_EQ(c.ICMSCons.UFcons, QStringLiteral("SP"));
         }},
        {"qrCode em CDATA e protocolo",
         QStringLiteral("<nfeProc versao=\"4.00\">") + nota(QStringLiteral("4.00"), QString())
             + QStringLiteral("<infNFeSupl><qrCode><![CDATA[https://x?p=1|2]]></qrCode><urlChave>https://a?b=1&amp;c=2</urlChave></infNFeSupl>"
                              "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><nProt>135240000000001</nProt><cStat>100</cStat>"
                              "<dhRecbto>2024-03-15T10:21:05-03:00</dhRecbto><xMotivo>Autorizado &amp; ok</xMotivo></infProt></protNFe></nfeProc>"),
         [](const TNFe &n) {
             // CDATA content is taken as it stands, while &amp; in urlChave and xMotivo is decoded
             // to a plain ampersand. Since nota() closes the NFe element, infNFeSupl comes after
             // it in this row and is still found, as is the protocol.
             EXPECT_EQ(n.infNFeSupl.qrCode, QStringLiteral("https://x?p=1|2"));
             EXPECT_EQ(n.infNFeSupl.urlChave, QStringLiteral("https://a?b=1&c=2"));
             EXPECT_EQ(n.procNFe.nProt, QStringLiteral("135240000000001"));
             EXPECT_EQ(n.procNFe.cStat, 100);
             EXPECT_EQ(n.procNFe.tpAmb, taHomologacao);
             EXPECT_EQ(n.procNFe.xMotivo, QStringLiteral("Autorizado & ok"));
             EXPECT_EQ(n.procNFe.dhRecbto, QDateTime(QDate(2024, 3, 15), QTime(10, 21, 5), Qt::OffsetFromUTC, -3 * 3600));
         }},
    };
    for (const Caso &c : casos) {
        TNFe n;
        // Values that appear in none of the texts. The 3.10 row expects vTroco to stay 77, and the
        // 2.00 row expects the single payment to stay at 99 although its text has a pag of 1.00.
        n.pag.vTroco = Currency(77);
        n.pag.New()->vPag = Currency(99);
        // The reader works on n through this pointer, so n has to outlive it. The text is assigned
        // straight to Arquivo, without the file loading and decoding that
        // MesmosTextosEmQualquerCodificacao covers.
        TNFeR r(&n);
        r.Leitor().Arquivo = c.xml;
        // The name is streamed here because the trace is set up one line later. From then on the
        // trace adds it to each failure reported inside conferir, whose own checks do not name the
        // row.
        ASSERT_TRUE(r.LerXml()) << c.nome;
        SCOPED_TRACE(c.nome);
        c.conferir(n);
    }
}

// Id is checked before versao, and its text is stored even when it is rejected: "NFe" without
// digits counts as missing, yet stays in infNFe.ID. A versao that is not a number, such as "x", is
// reported like an absent one.
TEST(NFeLeitura, AtributosAusentesParamALeitura)
{
    struct Caso {
        QString xml, mensagem, id;
    } casos[] = {
        {QStringLiteral("<NFe><infNFe versao=\"4.00\"><ide><nNF>5</nNF></ide></infNFe></NFe>"), QStringLiteral("Não encontrei o atributo: Id"), QString()},
        {QStringLiteral("<NFe><infNFe versao=\"4.00\" Id=\"NFe\"><ide><nNF>5</nNF></ide></infNFe></NFe>"), QStringLiteral("Não encontrei o atributo: Id"),
         QStringLiteral("NFe")},
        {QStringLiteral("<NFe><infNFe Id=\"NFe3524\"><ide><nNF>5</nNF></ide></infNFe></NFe>"), QStringLiteral("Não encontrei o atributo: versao"),
         QStringLiteral("NFe3524")},
        {QStringLiteral("<NFe><infNFe versao=\"x\" Id=\"NFe3524\"><ide><nNF>5</nNF></ide></infNFe></NFe>"),
         QStringLiteral("Não encontrei o atributo: versao"), QStringLiteral("NFe3524")},
    };
    for (const Caso &c : casos) {
        TNFe n;
        // Differs from the 5 in each text, so a value still at 1 afterwards proves that reading
        // stopped before ide.
        n.Ide.nNF = 1;
        try {
            n.SetXMLString(c.xml);
            // Reached when SetXMLString returns instead of throwing. ADD_FAILURE is not fatal, so
            // the checks after the catch still run for this row.
            ADD_FAILURE() << "sem erro: " << c.xml.toStdString();
        } catch (const EFxDFeException &e) {
            EXPECT_EQ(e.message(), c.mensagem);
        }
        EXPECT_EQ(n.infNFe.ID, c.id);
        EXPECT_EQ(n.Ide.nNF, 1);   // nothing else was read
    }
    // A comma works as the version's decimal separator.
    TNFe n;
    // An infNFe with valid attributes and no content is enough for a successful read.
    EXPECT_TRUE(n.SetXMLString(
        QStringLiteral("<NFe><infNFe versao=\"3,10\" Id=\"NFe35240311222333000181650010000012341102030400\"></infNFe></NFe>")));
    EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 3.1);
}

// GerarXml(LerXml(GerarXml(m))) gives back the same text, for every note of the corpus.
TEST(NFeLeitura, PontoFixoDoTexto)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    std::vector<TNotaCorpus> notas = corpus400();
    // The two iterators come from separate calls, so corpusAntigo() has to return a reference to
    // one lasting container; with a copy per call they would belong to different vectors.
    notas.insert(notas.end(), corpusAntigo().begin(), corpusAntigo().end());
    // The loop variable hides the helper function nota() inside this body.
    for (const TNotaCorpus &nota : notas) {
        TNFe m;
        nota.montar(m);
        assinaturaFicticia(m);
        // This call may change m, and it is the changed model that is compared field by field
        // further down.
        const QString primeiro = escrever(m, nota.idCSRT);
        TNFe lido;
        ASSERT_TRUE(lido.SetXMLString(primeiro)) << nota.nome.toStdString();
        // The same nota.idCSRT goes into both writes, so the writer is configured alike and a
        // difference in the text can come from the model alone. The call may also write values
        // back into lido, just as the first one did into m.
        const QString segundo = escrever(lido, nota.idCSRT);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(segundo.toStdString(), primeiro.toStdString()) << nota.nome.toStdString();
        guardar(QStringLiteral("ida-e-volta/") + nota.nome + QStringLiteral(".xml"), segundo);

        // Field by field: the written model (with its write-backs) against the one read back.
        excecoesDocumentadas(m);
        // The order matters: m had to be written and adjusted before being dumped. The text
        // comparison above cannot see a field that both passes lose in the same way; this one can,
        // as long as despejar() lists it.
        QStringList esperado = despejar(m), obtido = despejar(lido);
        // Runs to the longer list and treats a missing line as empty. Every real line contains
        // "=", so an extra line on either side shows up as a difference.
        for (int i = 0; i < std::max(esperado.size(), obtido.size()); ++i) {
            const QString a = i < esperado.size() ? esperado[i] : QString();
            const QString b = i < obtido.size() ? obtido[i] : QString();
            if (a != b) {
                ADD_FAILURE() << nota.nome.toStdString() << ": " << a.toStdString() << " <> " << b.toStdString();
                // One extra or missing list entry shifts all the lines after it, so the first
                // difference is the one worth reporting.
                break;
            }
        }
    }
}

// No particular result is expected. A damaged text may be read or may be refused with an
// EFxDFeException that has a message; an exception of another type would leave the lambda and fail
// the test.
TEST(NFeLeitura, TextoDanificadoNuncaDerruba)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    TNFe m;
    corpus400()[2].montar(m);
    assinaturaFicticia(m);
    const QString xml = escrever(m);
    auto ler = [](const QString &texto) {
        TNFe n;
        try {
            n.SetXMLString(texto);
        } catch (const EFxDFeException &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    };
    // Tries the prefixes of length 0, 7, 14 and so on, starting with the empty text. The step lets
    // the cuts fall inside tags, names and values while keeping the number of reads down.
    for (qsizetype corte = 0; corte < xml.size(); corte += 7)
        ler(xml.left(corte));
    // The fixed seed makes each run produce the same sequence of damage, so a failure can be
    // repeated as long as the written text is unchanged.
    QRandomGenerator gerador(20240315);
    const QString simbolos = QStringLiteral("<>/\"'=&;:x0 \r\n");
    for (int i = 0; i < 400; ++i) {
        // A fresh copy per round, so damage does not build up; the first write detaches it from
        // xml.
        QString t = xml;
        // Up to four characters change, since a position may be drawn twice or receive the
        // character it already had. bounded(n) gives 0 to n - 1, so both indexes stay in range,
        // and the length of the text is kept.
        for (int k = 0; k < 4; ++k)
            t[gerador.bounded(int(t.size()))] = simbolos[gerador.bounded(int(simbolos.size()))];
        ler(t);
    }
}

TEST(NFeLeitura, MesmosTextosEmQualquerCodificacao)
{
    TFusoTabela fuso;
    TNFe m;
    // Has to come first: the lines below overwrite fields of this base note and need its first
    // item to exist.
    preencherNotaBase(m, 55);
    m.Emit.xNome = QStringLiteral("AÇOUGUE SÃO JOÃO LTDA");
    m.Det.Items(0).Prod.xProd = QStringLiteral("CARNE MOÍDA DE 1ª");
    m.InfAdic.infCpl = QStringLiteral("Atenção: não é válido como recibo");
    TNFeW w(&m);
    // If accents were stripped, the accented names would never reach the text and the encodings
    // would have little to tell apart. The ASSERT_TRUE below makes sure that they did.
    w.Gerador().Opcoes.RetirarAcentos = false;
    w.GerarXml();
    // The declaration says UTF-8 in all four rows, even for the UTF-16 and CP1252 bytes, so a
    // correct result there cannot come from believing the declaration. Every accented character
    // used also exists in CP1252.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + w.Gerador().ArquivoFormatoXML;
    ASSERT_TRUE(xml.contains(QStringLiteral("AÇOUGUE SÃO JOÃO LTDA")));
    guardar(QStringLiteral("leitura/acentos.xml"), xml);

    struct Caso {
        const char *nome;
        QByteArray bytes;
    } casos[] = {
        {"utf8", xml.toUtf8()},
        {"utf8 com bom", QByteArray("\xEF\xBB\xBF") + xml.toUtf8()},
        {"utf16", [&] { QStringEncoder e(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom); return QByteArray(e(xml)); }()},
        {"cp1252", TextoParaCP1252(xml)},
    };
    for (const Caso &c : casos) {
        // Spaces in the row's name become hyphens: "utf8 com bom" is saved as
        // "acentos-utf8-com-bom".
        const QString arq = pastaTemporaria() + QStringLiteral("/acentos-") + QString::fromLatin1(c.nome).replace(QLatin1Char(' '), QLatin1Char('-'));
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the buffered bytes; otherwise the reader could open an incomplete file.
        f.close();
        TNFe n;
        TNFeR r(&n);
        // Loading decodes the bytes into the text that LerXml then parses, so it has to succeed
        // first.
        ASSERT_TRUE(r.Leitor().CarregarArquivo(arq)) << c.nome;
        ASSERT_TRUE(r.LerXml()) << c.nome;
        EXPECT_EQ(n.Emit.xNome, QStringLiteral("AÇOUGUE SÃO JOÃO LTDA")) << c.nome;
        EXPECT_EQ(n.Det.Items(0).Prod.xProd, QStringLiteral("CARNE MOÍDA DE 1ª")) << c.nome;
        EXPECT_EQ(n.InfAdic.infCpl, QStringLiteral("Atenção: não é válido como recibo")) << c.nome;
    }
}

// A signed corpus note wrapped in nfeProc validates, still verifies and reads back its protocol.
TEST(NFeLeitura, NfeProcAssinadoValidaEVerifica)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    TNFe m;
    corpus400()[1].montar(m);
    TNFeW w(&m);
    // Set before GerarXml, so that the generated text carries the signature element for
    // assinarComXmlsec to fill in.
    w.Opcoes().GerarTagAssinatura = taSempre;
    w.GerarXml();
    QString erro;
    const QString assinado = assinarComXmlsec(w.Gerador().ArquivoFormatoXML, &erro);
    // An empty result means that signing failed, with the reason in erro. Stopping here keeps the
    // later checks from running on an empty note.
    ASSERT_FALSE(assinado.isEmpty()) << erro.toStdString();
    guardar(QStringLiteral("corpus/nfce-cpf-signed.xml"), assinado);

    TProcNFe p;
    p.Versao = QStringLiteral("4.00");
    // The signed text goes in unchanged: altering anything inside infNFe afterwards would
    // invalidate its digest.
    p.XML_NFe = assinado;
    // mid(3) drops the "NFe" prefix from the Id, leaving the bare access key that chNFe holds. The
    // protocol thus names the same note that was signed.
    p.XML_prot = QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>")
                 + m.infNFe.ID.mid(3)
                 + QStringLiteral("</chNFe><dhRecbto>2024-03-15T10:21:05-03:00</dhRecbto><nProt>135240000000001</nProt>"
                                  "<digVal>q5cVSf0dLZ8bJpp6kQTX2Rhy7uw=</digVal><cStat>100</cStat>"
                                  "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>");
    ASSERT_TRUE(p.GerarXML());
    const QString proc = p.Gerador().ArquivoFormatoXML;
    guardar(QStringLiteral("corpus/nfce-cpf-signed-nfeproc.xml"), proc);
    // The schema check returns its errors as text, so an empty string means valid, and a failure
    // prints what was wrong.
    EXPECT_EQ(validarSchema(proc, QStringLiteral("procNFe_v4.00.xsd")).toStdString(), std::string());
    EXPECT_TRUE(verificarComXmlsec(proc, &erro)) << erro.toStdString();

    TNFe lido;
    ASSERT_TRUE(lido.SetXMLString(proc));
    EXPECT_EQ(lido.procNFe.nProt, QStringLiteral("135240000000001"));
    EXPECT_EQ(lido.procNFe.chNFe, m.infNFe.ID.mid(3));
    EXPECT_EQ(lido.procNFe.cStat, 100);
    EXPECT_EQ(lido.procNFe.verAplic, QStringLiteral("SP_NFE_PL009_V4"));
    // The reference keeps the "NFe" prefix, unlike chNFe above, because it points to the Id
    // attribute of infNFe.
    EXPECT_EQ(lido.signature.URI, QStringLiteral("#") + m.infNFe.ID);
    EXPECT_FALSE(lido.signature.X509Certificate.isEmpty());
    EXPECT_EQ(lido.Det.Count(), m.Det.Count());
}

namespace {

// An invalid date prints as "-", so an unset field compares equal to another unset one. Neither
// the offset nor fractions of a second are printed, so the dump compares the clock reading and not
// the time zone.
QString txt(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QStringLiteral("-"); }
QString txt(Currency c) { return c.toString(4); }
// Fifteen significant digits hide noise in the last bits: 0.1 + 0.2 prints as 0.3.
QString txt(double d) { return QString::number(d, 'g', 15); }
QString txt(int i) { return QString::number(i); }
QString txt(const QString &s) { return s; }

// Needs l and prefixo in scope and appends one line. With prefixo "ide." and nNF 5, F(i, nNF)
// gives "ide.nNF=5". The object's name is left out, so nNF of RefNF and of RefNFP yield the same
// label and are told apart by their order.
#define F(obj, campo) l << (prefixo + QStringLiteral(#campo "=") + txt(obj.campo))
// For enum fields: the cast prints the numeric value, so a difference shows up as two numbers.
#define E(obj, campo) l << (prefixo + QStringLiteral(#campo "=") + QString::number(int(obj.campo)))

// The caller compares by index, so the order of lines has to depend on the note's content alone. A
// field added to the model is covered by the round trip once it is listed here; if the layout
// changes it on purpose, it needs an entry in excecoesDocumentadas() too.
QStringList despejar(const TNFe &n)
{
    QStringList l;
    QString prefixo = QStringLiteral("infNFe.");
    F(n.infNFe, ID);
    l << QStringLiteral("versao=") + n.infNFe.VersaoStr();
    prefixo = QStringLiteral("ide.");
    const TIde &i = n.Ide;
    F(i, cUF); F(i, cNF); F(i, natOp); E(i, indPag); F(i, modelo); F(i, serie); F(i, nNF); F(i, dEmi); F(i, dSaiEnt);
    F(i, hSaiEnt); E(i, tpNF); E(i, idDest); F(i, cMunFG); E(i, tpImp); E(i, tpEmis); F(i, cDV); E(i, tpAmb); E(i, finNFe);
    E(i, indFinal); E(i, indPres); E(i, procEmi); F(i, verProc); F(i, dhCont); F(i, xJust);
    for (const TNFrefCollectionItem &r : i.NFref) {
        prefixo = QStringLiteral("NFref.");
        F(r, refNFe); F(r, refCTe); F(r.RefNF, cUF); F(r.RefNF, AAMM); F(r.RefNF, CNPJ); F(r.RefNF, modelo); F(r.RefNF, nNF);
        F(r.RefNFP, CNPJCPF); F(r.RefNFP, modelo); F(r.RefNFP, nNF); E(r.RefECF, modelo); F(r.RefECF, nCOO);
    }
    // Overwrites the shared prefixo and does not restore it, so the code after each call has to
    // set the prefix of its own group.
    auto endereco = [&](const TEndereco &a, const QString &p) {
        prefixo = p;
        F(a, xLgr); F(a, nro); F(a, xCpl); F(a, xBairro); F(a, cMun); F(a, xMun); F(a, UF); F(a, CEP); F(a, cPais); F(a, xPais); F(a, fone);
    };
    prefixo = QStringLiteral("emit.");
    F(n.Emit, CNPJCPF); F(n.Emit, xNome); F(n.Emit, xFant); F(n.Emit, IE); F(n.Emit, IEST); F(n.Emit, IM); F(n.Emit, CNAE); E(n.Emit, CRT);
    endereco(n.Emit.EnderEmit, QStringLiteral("enderEmit."));
    prefixo = QStringLiteral("dest.");
    F(n.Dest, CNPJCPF); F(n.Dest, idEstrangeiro); F(n.Dest, xNome); E(n.Dest, indIEDest); F(n.Dest, IE); F(n.Dest, ISUF); F(n.Dest, IM);
    F(n.Dest, Email);
    endereco(n.Dest.EnderDest, QStringLiteral("enderDest."));
    prefixo = QStringLiteral("entrega.");
    F(n.Entrega, CNPJCPF); F(n.Entrega, xLgr); F(n.Entrega, cMun); F(n.Entrega, UF); F(n.Entrega, IE);
    for (const TautXMLCollectionItem &a : n.autXML) {
        prefixo = QStringLiteral("autXML.");
        F(a, CNPJCPF);
    }
    for (const TDetCollectionItem &d : n.Det) {
        const TProd &p = d.Prod;
        // The item's number goes into the label, so a failure tells which item differs. The nested
        // lists below (DI, rastro, med and so on) keep this prefix and are separated by order
        // alone.
        prefixo = QStringLiteral("det%1.").arg(p.nItem);
        F(d, pDevol); F(d, vIPIDevol); F(d, infAdProd);
        F(p, cProd); F(p, nItem); F(p, cEAN); F(p, xProd); F(p, NCM); F(p, EXTIPI); F(p, CFOP); F(p, uCom); F(p, qCom); F(p, vUnCom);
        F(p, vProd); F(p, cEANTrib); F(p, uTrib); F(p, qTrib); F(p, vUnTrib); F(p, vFrete); F(p, vSeg); F(p, vDesc); F(p, vOutro);
        E(p, IndTot); F(p, xPed); F(p, nItemPed); F(p, nRECOPI); F(p, nFCI); F(p, CEST); E(p, indEscala); F(p, CNPJFab); F(p, cBenef);
        for (const TDICollectionItem &di : p.DI) {
            F(di, nDi); F(di, dDi); F(di, xLocDesemb); F(di, UFDesemb); F(di, dDesemb); E(di, tpViaTransp); F(di, vAFRMM);
            E(di, tpIntermedio); F(di, CNPJ); F(di, cExportador);
            for (const TAdiCollectionItem &a : di.adi) {
                F(a, nAdicao); F(a, nSeqAdi); F(a, cFabricante); F(a, vDescDI); F(a, nDraw);
            }
        }
        for (const TdetExportCollectionItem &x : p.detExport) {
            F(x, nDraw); F(x, nRE); F(x, chNFe); F(x, qExport);
        }
        for (const TRastroCollectionItem &r : p.rastro) {
            F(r, nLote); F(r, qLote); F(r, dFab); F(r, dVal); F(r, cAgreg);
        }
        for (const TmedCollectionItem &m : p.med) {
            F(m, cProdANVISA); F(m, vPMC);
        }
        for (const TarmaCollectionItem &a : p.arma) {
            E(a, tpArma); F(a, nSerie); F(a, nCano); F(a, descr);
        }
        const TveicProd &v = p.veicProd;
        E(v, tpOP); F(v, chassi); F(v, cCor); F(v, xCor); F(v, pot); F(v, Cilin); F(v, pesoL); F(v, pesoB); F(v, nSerie); F(v, tpComb);
        F(v, nMotor); F(v, CMT); F(v, dist); F(v, anoMod); F(v, anoFab); F(v, tpPint); F(v, tpVeic); F(v, espVeic); F(v, VIN);
        E(v, condVeic); F(v, cMod); F(v, cCorDENATRAN); F(v, lota); F(v, tpRest);
        const TComb &c = p.comb;
        F(c, cProdANP); F(c, descANP); F(c, pGLP); F(c, pGNn); F(c, pGNi); F(c, vPart); F(c, CODIF); F(c, qTemp); F(c, UFcons);
        F(c.CIDE, qBCProd); F(c.CIDE, vAliqProd); F(c.CIDE, vCIDE); F(c.encerrante, nBico); F(c.encerrante, nBomba);
        F(c.encerrante, nTanque); F(c.encerrante, vEncIni); F(c.encerrante, vEncFin);
        const TImposto &im = d.Imposto;
        prefixo = QStringLiteral("det%1.imposto.").arg(p.nItem);
        F(im, vTotTrib);
        const TICMS &k = im.ICMS;
        E(k, orig); E(k, CST); E(k, CSOSN); E(k, modBC); F(k, pRedBC); F(k, vBC); F(k, pICMS); F(k, vICMS); E(k, modBCST); F(k, pMVAST);
        F(k, pRedBCST); F(k, vBCST); F(k, pICMSST); F(k, vICMSST); F(k, UFST); F(k, pBCOp); F(k, vBCSTRet); F(k, vICMSSTRet);
        E(k, motDesICMS); F(k, pCredSN); F(k, vCredICMSSN); F(k, vBCSTDest); F(k, vICMSSTDest); F(k, vICMSDeson); F(k, vICMSOp);
        F(k, pDif); F(k, vICMSDif); F(k, vBCFCP); F(k, pFCP); F(k, vFCP); F(k, vBCFCPST); F(k, pFCPST); F(k, vFCPST);
        F(k, vBCFCPSTRet); F(k, pFCPSTRet); F(k, vFCPSTRet); F(k, pST); F(k, pRedBCEfet); F(k, vBCEfet); F(k, pICMSEfet);
        F(k, vICMSEfet); F(k, vICMSSubstituto);
        prefixo = QStringLiteral("det%1.IPI.").arg(p.nItem);
        // IPI takes part in the comparison for model 55 alone; for other models the prefix is set
        // but no line follows.
        if (n.Ide.modelo == 55) {
            F(im.IPI, cEnq); E(im.IPI, CST); F(im.IPI, vBC); F(im.IPI, pIPI); F(im.IPI, vIPI); F(im.IPI, qUnid); F(im.IPI, vUnid);
        }
        // One prefix serves II, PIS, PISST, COFINS, COFINSST and the ICMSUFDest fields, so equal
        // labels such as vPIS appear twice per item and rely on their fixed order.
        prefixo = QStringLiteral("det%1.outros.").arg(p.nItem);
        F(im.II, vBc); F(im.II, vDespAdu); F(im.II, vII); F(im.II, vIOF);
        E(im.PIS, CST); F(im.PIS, vBC); F(im.PIS, pPIS); F(im.PIS, vPIS); F(im.PIS, qBCProd); F(im.PIS, vAliqProd);
        F(im.PISST, vBc); F(im.PISST, pPis); F(im.PISST, vPIS);
        E(im.COFINS, CST); F(im.COFINS, vBC); F(im.COFINS, pCOFINS); F(im.COFINS, vCOFINS); F(im.COFINS, qBCProd); F(im.COFINS, vAliqProd);
        F(im.COFINSST, qBCProd); F(im.COFINSST, vAliqProd); F(im.COFINSST, vCOFINS);
        const TICMSUFDest &u = im.ICMSUFDest;
        F(u, vBCUFDest); F(u, vBCFCPUFDest); F(u, pFCPUFDest); F(u, pICMSUFDest); F(u, pICMSInter); F(u, pICMSInterPart);
        F(u, vFCPUFDest); F(u, vICMSUFDest); F(u, vICMSUFRemet);
    }
    prefixo = QStringLiteral("ICMSTot.");
    const TICMSTot &t = n.Total.ICMSTot;
    F(t, vBC); F(t, vICMS); F(t, vICMSDeson); F(t, vFCPUFDest); F(t, vICMSUFDest); F(t, vICMSUFRemet); F(t, vBCST); F(t, vST);
    F(t, vProd); F(t, vFrete); F(t, vSeg); F(t, vDesc); F(t, vII); F(t, vIPI); F(t, vPIS); F(t, vCOFINS); F(t, vOutro); F(t, vNF);
    F(t, vTotTrib);
    // These totals are compared from 4.00 on; for an older note they add no lines on either side.
    if (n.infNFe.Versao() >= 4) {
        F(t, vFCP); F(t, vFCPST); F(t, vFCPSTRet); F(t, vIPIDevol);
    }
    prefixo = QStringLiteral("transp.");
    const TTransp &tr = n.Transp;
    E(tr, modFrete); F(tr.Transporta, CNPJCPF); F(tr.Transporta, xNome); F(tr.Transporta, IE); F(tr.Transporta, xEnder);
    F(tr.Transporta, xMun); F(tr.Transporta, UF); F(tr.veicTransp, placa); F(tr.veicTransp, UF); F(tr.veicTransp, RNTC);
    for (const TVolCollectionItem &v : tr.Vol) {
        F(v, qVol); F(v, esp); F(v, marca); F(v, nVol); F(v, pesoL); F(v, pesoB);
        for (const TLacresCollectionItem &s : v.Lacres)
            F(s, nLacre);
    }
    prefixo = QStringLiteral("cobr.");
    F(n.Cobr.Fat, nFat); F(n.Cobr.Fat, vOrig); F(n.Cobr.Fat, vDesc); F(n.Cobr.Fat, vLiq);
    for (const TDupCollectionItem &d : n.Cobr.Dup) {
        F(d, nDup); F(d, dVenc); F(d, vDup);
    }
    prefixo = QStringLiteral("pag.");
    // The reader leaves vTroco alone in a 3.10 note, as CasosDeBorda checks, so comparing it there
    // would say nothing about the text.
    if (n.infNFe.Versao() >= 4)
        F(n.pag, vTroco);
    // Payments are listed from 3.00 on, except for model 55 below 4.00: a 3.10 note of model 65
    // lists them, a 3.10 note of model 55 does not, and a 2.00 note never does, since the reader
    // leaves its payments untouched.
    if (n.infNFe.Versao() >= 3 && (n.Ide.modelo != 55 || n.infNFe.Versao() >= 4))
        for (const TpagCollectionItem &p : n.pag) {
            E(p, indPag); E(p, tPag); F(p, vPag); E(p, tpIntegra); F(p, CNPJ); E(p, tBand); F(p, cAut);
        }
    prefixo = QStringLiteral("infAdic.");
    F(n.InfAdic, infAdFisco); F(n.InfAdic, infCpl);
    for (const TobsContCollectionItem &o : n.InfAdic.obsCont) {
        F(o, xCampo); F(o, xTexto);
    }
    prefixo = QStringLiteral("fim.");
    F(n.compra, xPed); F(n.infRespTec, CNPJ); F(n.infRespTec, xContato); F(n.infRespTec, email); F(n.infRespTec, fone);
    F(n.infNFeSupl, qrCode); F(n.infNFeSupl, urlChave);
    F(n.signature, DigestValue); F(n.signature, SignatureValue); F(n.signature, X509Certificate);
    return l;
}

#undef F
#undef E

} // namespace
