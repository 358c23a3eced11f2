// The NF-e writer: frame, identification, parties, totals, transport, billing, payment and the
// closing groups, by layout version. Zone offsets come from the UF table, never the machine.
#include "NFeTestSupport.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {

// Scope guard for the time zone mode, which is held by the shared object behind ObterTimeZoneConf
// and so outlives one test. Each test declares it before its first write, so that a São Paulo note
// gets -03:00 on a machine in another zone. The destructor sets tzSistema whatever the mode was
// before, so an inner guard that ends early would also switch off the mode of an outer one.
struct TFusoTabela {
    TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzTabelaUF); }
    ~TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzSistema); }
};

// What one write leaves behind: the return value of GerarXml, the text and the alerts. These are
// copies, so they stay valid after the writer made inside escrever is gone.
struct TSaida {
    bool ok = false;
    QString xml;
    QStringList alertas;
};

// Writes the note; every output must be well-formed (xmllint) and is kept when asked.
TSaida escrever(TNFe &n, const QString &nome, const std::function<void(TNFeW &)> &ajustar = {})
{
    // The writer gets a pointer to the caller's note and writes back into it: the Id, cNF and cDV
    // are filled in during the write. Tests rely on this when they read n.infNFe.ID afterwards,
    // and a second write of the same note starts from the values left by the first.
    TNFeW w(&n);
    // An empty std::function tests false, so the default argument means no adjustment. The
    // callback has to run before GerarXml, because the options, IdCSRT and CSRT that it sets are
    // used while the text is produced.
    if (ajustar)
        ajustar(w);
    TSaida s;
    s.ok = w.GerarXml();
    s.xml = w.Gerador().ArquivoFormatoXML;
    s.alertas = w.Gerador().ListaDeAlertas;
    QString msg;
    // EXPECT is required here because the fatal ASSERT forms of gtest contain a plain return and
    // compile only in functions that return void. It also means that malformed text is still
    // handed to guardar and to the caller, so it can be inspected.
    EXPECT_TRUE(bemFormadoXmllint(s.xml, &msg)) << nome.toStdString() << ": " << msg.toStdString();
    guardar(QStringLiteral("escrita/") + nome + QStringLiteral(".xml"), s.xml);
    return s;
}

// The text of the first element of that name, start tag to end tag.
QString trecho(const QString &xml, const QString &tag)
{
    // The name is matched together with the character after it, so a search for "emit" cannot stop
    // at a longer name that starts the same way. The form without attributes is tried first over
    // the whole text; the form with a blank, as in <forDia dia="1">, is the fallback. A
    // self-closed element such as <dCompet/> matches neither.
    qsizetype i = xml.indexOf(QLatin1Char('<') + tag + QLatin1Char('>'));
    if (i < 0)
        i = xml.indexOf(QLatin1Char('<') + tag + QLatin1Char(' '));
    // A missing element gives an empty QString, which compares equal to the QString() in the case
    // tables. That is how a row states that the group must not be written at all.
    if (i < 0)
        return QString();
    const QString fim = QStringLiteral("</") + tag + QLatin1Char('>');
    // The search stops at the first end tag after the start, so a repeated group yields just its
    // first occurrence. Tests that need the others count the start tags or cut the text
    // themselves.
    const qsizetype f = xml.indexOf(fim, i);
    // The length runs from the start tag through the end tag. With i = 10, the end tag found at f
    // = 50 and "</dest>" being 7 characters long, mid takes 50 + 7 - 10 = 47 characters.
    return f < 0 ? QString() : xml.mid(i, f + fim.size() - i);
}

// Builds the access key expected for a note of the base issuer. The defaults for series, number
// and code are those of the base note, so chave(55) is the key of an unchanged model 55 note. The
// model is not padded and has to be two digits, or the key gets the wrong length.
QString chave(int modelo, int serie = 1, int nNF = 1234, int cNF = 10203040)
{
    // The 43 digits before the check digit. For model 55 with the defaults they are 35, 2403,
    // 11222333000181, 55, 001, 000001234, 1 and 10203040, that is 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8.
    // The issuer's CNPJ is split over the literal and the first argument, 81, and the 1 before the
    // code is the emission type.
    const QString c43 = QStringLiteral("352403112223330001%1%2%3%4%5")
                            .arg(81)
                            .arg(modelo)
                            .arg(serie, 3, 10, QLatin1Char('0'))
                            .arg(nNF, 9, 10, QLatin1Char('0'))
                            .arg(QStringLiteral("1") + QStringLiteral("%1").arg(cNF, 8, 10, QLatin1Char('0')));
    // The check digit is calculated over the 43 digits before it and brings the key to 44. It must
    // come last, since a change in any earlier field changes it.
    return c43 + QString::number(CalcularDigitoChaveAcesso(c43));
}


// Key used wherever a test needs a referenced note. Number 1 and code 00000001 keep it different
// from the key of the base note, so the two cannot be confused in the expected text.
const QString kRefNFe = chave(55, 1, 1, 1);

// Expected text of the alert for too many occurrences. nivel brings its own angle brackets and may
// be empty, as may desc: for autXML the text starts with "TAG: ID:G50/autXML() - ".
QString alertaOcorr(const QString &nivel, const QString &id, const QString &tag, const QString &desc, int max)
{
    // The four-argument arg replaces %1 to %4 in one pass and leaves %5 for the number. Chaining
    // single calls instead would let a percent sign inside an inserted text be taken for a marker.
    return QStringLiteral("TAG:%1 ID:%2/%3(%4) - Número de ocorrências maior que o máximo permitido - Máximo %5.")
        .arg(nivel, id, tag, desc)
        .arg(max);
}

} // namespace

// Covers what the writer gives back to the model. A zero code asks for a new one, and the Id, cNF
// and cDV must then agree with each other, with the text and with the file name.
TEST(NFeEscrita, ChaveIdEValoresDevolvidosAoModelo)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 55);
    n.Ide.cNF = 0;   // the key builder draws a code
    // A stale digit put in on purpose: the writer has to replace it with the one from the key it
    // builds, which the comparison with DigitoDaChave checks.
    n.Ide.cDV = 7;
    const TSaida s = escrever(n, QStringLiteral("chave-gerada"));
    // The Id is the prefix "NFe" plus the 44 digits of the key, 47 characters. A wrong size ends
    // the test here, because the lines below cut the key out with mid(3).
    ASSERT_EQ(n.infNFe.ID.size(), 47);
    EXPECT_TRUE(n.infNFe.ID.startsWith(QLatin1String("NFe")));
    const QString k = n.infNFe.ID.mid(3);
    EXPECT_TRUE(ValidarChaveAcesso(k)) << k.toStdString();
    EXPECT_EQ(n.Ide.cNF, CodigoNumericoDaChave(k));
    EXPECT_NE(n.Ide.cNF, 0);
    EXPECT_EQ(n.Ide.cDV, DigitoDaChave(k));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("<infNFe versao=\"4.00\" Id=\"NFe") + k + QLatin1Char('"')));
    // cNF is a number in the model but always eight digits in the text, so a drawn code of 1234
    // has to appear as 00001234.
    EXPECT_TRUE(s.xml.contains(QStringLiteral("<cNF>%1</cNF>").arg(n.Ide.cNF, 8, 10, QLatin1Char('0'))));
    // This writer never generates anything. The name comes from the Id that the earlier write left
    // in the note.
    TNFeW w(&n);
    EXPECT_EQ(w.ObterNomeArquivo(), k + QStringLiteral("-nfe.xml"));

    // The fixed code gives the key computed independently.
    TNFe m;
    // The base note brings its own non-zero code, 10203040, and the writer must keep it. With a
    // code drawn at each write the key could not be known beforehand.
    preencherNotaBase(m, 55);
    escrever(m, QStringLiteral("chave-fixa"));
    EXPECT_EQ(m.infNFe.ID, QStringLiteral("NFe") + chave(55));
}

// Writes the same identification in three layouts and compares the whole ide group, so order,
// format and absence are checked together. 2.00 splits date and time, has no offset and puts NFref
// before tpImp; 3.00 joins them with the offset, adds idDest, indFinal and indPres and moves NFref
// to the end; 4.00 then drops indPag. dhCont and xJust are expected although tpEmis is 1.
TEST(NFeEscrita, IdentificacaoPorVersao)
{
    TFusoTabela fuso;
    const QString k = chave(55);
    // The cDV element repeats the last digit of the access key, so the expected value is taken
    // from chave(55) and not typed in. It holds as long as the cases leave number, series and code
    // of the base note alone.
    const QString dv = k.right(1);
    struct Caso {
        double versao;
        QString ide;
    } casos[] = {
        {2.0, QStringLiteral("<ide><cUF>35</cUF><cNF>10203040</cNF><natOp>VENDA DE MERCADORIA</natOp><indPag>0</indPag>"
                             "<mod>55</mod><serie>1</serie><nNF>1234</nNF><dEmi>2024-03-15</dEmi><dSaiEnt>2024-03-15</dSaiEnt>"
                             "<hSaiEnt>14:00:00</hSaiEnt><tpNF>1</tpNF><cMunFG>3550308</cMunFG><NFref><refNFe>")
                  + kRefNFe
                  + QStringLiteral("</refNFe></NFref><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>") + dv
                  + QStringLiteral("</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><procEmi>0</procEmi><verProc>MavoPDV 5.0</verProc>"
                                   "<dhCont>2024-03-15T09:00:00</dhCont><xJust>SEM COMUNICACAO COM A SEFAZ</xJust></ide>")},
        {3.0, QStringLiteral("<ide><cUF>35</cUF><cNF>10203040</cNF><natOp>VENDA DE MERCADORIA</natOp><indPag>0</indPag>"
                             "<mod>55</mod><serie>1</serie><nNF>1234</nNF><dhEmi>2024-03-15T10:20:30-03:00</dhEmi>"
                             "<dhSaiEnt>2024-03-15T14:00:00-03:00</dhSaiEnt><tpNF>1</tpNF><idDest>1</idDest>"
                             "<cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>")
                  + dv
                  + QStringLiteral("</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres>"
                                   "<procEmi>0</procEmi><verProc>MavoPDV 5.0</verProc><dhCont>2024-03-15T09:00:00-03:00</dhCont>"
                                   "<xJust>SEM COMUNICACAO COM A SEFAZ</xJust><NFref><refNFe>")
                  + kRefNFe + QStringLiteral("</refNFe></NFref></ide>")},
        {4.0, QStringLiteral("<ide><cUF>35</cUF><cNF>10203040</cNF><natOp>VENDA DE MERCADORIA</natOp>"
                             "<mod>55</mod><serie>1</serie><nNF>1234</nNF><dhEmi>2024-03-15T10:20:30-03:00</dhEmi>"
                             "<dhSaiEnt>2024-03-15T14:00:00-03:00</dhSaiEnt><tpNF>1</tpNF><idDest>1</idDest>"
                             "<cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>")
                  + dv
                  + QStringLiteral("</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres>"
                                   "<procEmi>0</procEmi><verProc>MavoPDV 5.0</verProc><dhCont>2024-03-15T09:00:00-03:00</dhCont>"
                                   "<xJust>SEM COMUNICACAO COM A SEFAZ</xJust><NFref><refNFe>")
                  + kRefNFe + QStringLiteral("</refNFe></NFref></ide>")},
    };
    for (const Caso &c : casos) {
        TNFe n;
        preencherNotaBase(n, 55, c.versao);
        // Qt::UTC is used here to carry a plain clock reading. The writer does not convert it:
        // 14:00 is written as 14:00:00-03:00, with the offset appended, and not as 11:00.
        n.Ide.dSaiEnt = QDateTime(QDate(2024, 3, 15), QTime(14, 0), Qt::UTC);
        // Just the time of hSaiEnt counts, so its date is the day zero of Delphi date values. In
        // 2.00 the day comes from dSaiEnt and the hour from here, as 2024-03-15 and 14:00:00; the
        // 1899 date must not show up in the text.
        n.Ide.hSaiEnt = QDateTime(QDate(1899, 12, 30), QTime(14, 0), Qt::UTC);
        n.Ide.dhCont = QDateTime(QDate(2024, 3, 15), QTime(9, 0), Qt::UTC);
        n.Ide.xJust = QStringLiteral("SEM COMUNICACAO COM A SEFAZ");
        n.Ide.NFref.New()->refNFe = kRefNFe;
        const TSaida s = escrever(n, QStringLiteral("ide-%1").arg(c.versao));
        EXPECT_EQ(trecho(s.xml, QStringLiteral("ide")), c.ide) << c.versao;
    }

    // 3.10 has indPag; an NFC-e never writes dhSaiEnt.
    TNFe n;
    preencherNotaBase(n, 65, 3.1);
    // The exit date is filled so that the missing dhSaiEnt is due to model 65 and not to an empty
    // field.
    n.Ide.dSaiEnt = QDateTime(QDate(2024, 3, 15), QTime(14, 0), Qt::UTC);
    const TSaida s = escrever(n, QStringLiteral("ide-nfce-310"));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("<indPag>0</indPag>")));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("dhSaiEnt")));
}

// One NFref item is filled with four kinds of reference at once, which shows their order and their
// number formats in a single text. The second half passes the limit of 500 references by one.
TEST(NFeEscrita, DocumentosReferenciadosEAlertaAcimaDe500)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 55);
    TNFrefCollectionItem *r = n.Ide.NFref.New();
    r->RefNF.cUF = 35;
    r->RefNF.AAMM = QStringLiteral("2402");
    r->RefNF.CNPJ = QStringLiteral("11222333000181");
    // Numbers are padded to the width of their field: model 1 becomes 01, the producer's model "4"
    // becomes 04, nECF "1" becomes 001 and nCOO "123" becomes 000123. Series and note number are
    // written without padding.
    r->RefNF.modelo = 1;
    r->RefNF.serie = 2;
    r->RefNF.nNF = 77;
    r->RefNFP.cUF = 35;
    // Month 13 makes this period invalid. The writer raises an alert for it and still writes the
    // value.
    r->RefNFP.AAMM = QStringLiteral("2413");
    r->RefNFP.CNPJCPF = QStringLiteral("11144477735");
    r->RefNFP.IE = QStringLiteral("ISENTO");
    r->RefNFP.modelo = QStringLiteral("4");
    r->RefNFP.serie = 1;
    r->RefNFP.nNF = 5;
    // This key has 43 digits, one short of 44. It yields two alerts, one for the size and one for
    // the content, and is written unchanged.
    r->refCTe = QStringLiteral("3524031122233300018157001000000001100000001");
    r->RefECF.modelo = ECFModRef2D;
    r->RefECF.nECF = QStringLiteral("1");
    r->RefECF.nCOO = QStringLiteral("123");
    const TSaida s = escrever(n, QStringLiteral("nfref-tipos"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("NFref")),
              QStringLiteral("<NFref><refNF><cUF>35</cUF><AAMM>2402</AAMM><CNPJ>11222333000181</CNPJ><mod>01</mod>"
                             "<serie>2</serie><nNF>77</nNF></refNF><refNFP><cUF>35</cUF><AAMM>2413</AAMM>"
                             "<CPF>11144477735</CPF><IE>ISENTO</IE><mod>04</mod><serie>1</serie><nNF>5</nNF></refNFP>"
                             "<refCTe>3524031122233300018157001000000001100000001</refCTe>"
                             "<refECF><mod>2D</mod><nECF>001</nECF><nCOO>000123</nCOO></refECF></NFref>"));
    // The whole list is compared, so an additional alert would fail as well. RefNF contributes
    // none: its period 2402 is a valid February.
    EXPECT_EQ(s.alertas,
              (QStringList{QStringLiteral("TAG:<ide><NFref><refNFP> ID:B20c/AAMM(Ano e Mês) - Periodo inválido."),
                           QStringLiteral("TAG:<ide><NFref> ID:B20i/refCTe(Chave de acesso do CT-e referenciado) - "
                                          "Tamanho menor que o mínimo permitido [3524031122233300018157001000000001100000001]."),
                           QStringLiteral("TAG:<ide><NFref> ID:B20i/refCTe(Chave de acesso do CT-e referenciado) - Conteúdo inválido.")}));

    TNFe m;
    preencherNotaBase(m, 55);
    // One more than the limit. The writer does not cut the list: 501 groups are written and a
    // single alert is raised for the list as a whole. Repeating the same key causes no alert of
    // its own.
    for (int i = 0; i < 501; ++i)
        m.Ide.NFref.New()->refNFe = kRefNFe;
    const TSaida t = escrever(m, QStringLiteral("nfref-501"));
    EXPECT_EQ(t.xml.count(QStringLiteral("<NFref>")), 501);
    EXPECT_EQ(t.alertas, QStringList{alertaOcorr(QStringLiteral("<ide>"), QStringLiteral("B12a"), QStringLiteral("NFref"),
                                                 QStringLiteral("Quantidade de Documento Fiscal"), 500)});
}

// For an NFC-e the customer is optional, so each row starts from the base note of model 65, fills
// a few fields and states the whole dest group expected. Model 55 comes last, where the group is
// always due.
TEST(NFeEscrita, DestinatarioPorModeloPaisEAmbiente)
{
    TFusoTabela fuso;
    const QString homolog = QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    struct Caso {
        const char *nome;
        // Runs on a freshly filled note before the write, so no row sees what another one changed.
        std::function<void(TNFe &)> ajustar;
        QString dest;   // empty: no dest group
    } casos[] = {
        {"nfce sem consumidor", [](TNFe &) {}, QString()},
        {"nfce com cpf", [](TNFe &n) { n.Dest.CNPJCPF = QStringLiteral("111.444.777-35"); n.Dest.indIEDest = inNaoContribuinte; },
         QStringLiteral("<dest><CPF>11144477735</CPF><indIEDest>9</indIEDest></dest>")},
        {"nfce estrangeiro EX", [](TNFe &n) { n.Dest.EnderDest.UF = QStringLiteral("EX"); n.Dest.indIEDest = inNaoContribuinte; },
         QStringLiteral("<dest><indIEDest>9</indIEDest></dest>")},
        {"nfce homologacao", [&](TNFe &n) {
             // In the test environment the writer replaces the customer's name with the fixed
             // notice: JOSE must not appear in the text, while the CPF is kept.
             n.Ide.tpAmb = taHomologacao;
             n.Dest.CNPJCPF = QStringLiteral("11144477735");
             n.Dest.xNome = QStringLiteral("JOSE");
             n.Dest.indIEDest = inNaoContribuinte;
         },
         QStringLiteral("<dest><CPF>11144477735</CPF><xNome>") + homolog + QStringLiteral("</xNome><indIEDest>9</indIEDest></dest>")},
        {"nfce com endereco no exterior", [](TNFe &n) {
             // For an address abroad the writer supplies the place itself: cMun 9999999, xMun
             // EXTERIOR and UF EX, none of which the row sets. The CEP and the zero cPais are left
             // out, and xPais is written as given.
             n.Dest.idEstrangeiro = QStringLiteral("AB123");
             n.Dest.xNome = QStringLiteral("JOHN SMITH");
             n.Dest.EnderDest.xLgr = QStringLiteral("MAIN STREET");
             n.Dest.EnderDest.nro = QStringLiteral("1");
             n.Dest.EnderDest.xBairro = QStringLiteral("DOWNTOWN");
             n.Dest.EnderDest.cPais = 0;   // 0 means abroad but does not force idEstrangeiro
             n.Dest.EnderDest.xPais = QStringLiteral("EUA");
             n.Dest.indIEDest = inNaoContribuinte;
         },
         QStringLiteral("<dest><idEstrangeiro>AB123</idEstrangeiro><xNome>JOHN SMITH</xNome><enderDest><xLgr>MAIN STREET</xLgr>"
                        "<nro>1</nro><xBairro>DOWNTOWN</xBairro><cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"
                        "<xPais>EUA</xPais></enderDest><indIEDest>9</indIEDest></dest>")},
        {"nfce ie em branco", [](TNFe &n) { n.Dest.CNPJCPF = QStringLiteral("11144477735"); n.Dest.IE = QStringLiteral("  "); },
         QStringLiteral("<dest><CPF>11144477735</CPF><indIEDest>1</indIEDest></dest>")},
    };
    for (const Caso &c : casos) {
        TNFe n;
        preencherNotaBase(n, 65);
        c.ajustar(n);
        // The case name also serves as part of a file name, so its blanks become hyphens.
        const TSaida s = escrever(n, QStringLiteral("dest-") + QString::fromLatin1(c.nome).replace(QLatin1Char(' '), QLatin1Char('-')));
        EXPECT_EQ(trecho(s.xml, QStringLiteral("dest")), c.dest) << c.nome;
    }

    // Model 55: the customer is required; a missing document becomes 14 zeros with an alert.
    TNFe n;
    // Layout 3.00 has no indIEDest element, hence its absence from the text below. The writer
    // still derives the value and leaves it in the model.
    preencherNotaBase(n, 55, 3.0);
    n.Dest.CNPJCPF.clear();
    n.Dest.IE = QStringLiteral("ISENTO");
    const TSaida s = escrever(n, QStringLiteral("dest-55-sem-documento"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("dest")),
              QStringLiteral("<dest><CNPJ>00000000000000</CNPJ><xNome>COMERCIAL ABC LTDA</xNome><enderDest>"
                             "<xLgr>AVENIDA PAULISTA</xLgr><nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun>"
                             "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
                             "</enderDest><IE>ISENTO</IE><email>compras@abc.com.br</email></dest>"));
    EXPECT_EQ(s.alertas, QStringList{QStringLiteral("TAG:<dest> ID:E02/CNPJ(CNPJ) - Conteúdo inválido.")});
    EXPECT_EQ(n.Dest.indIEDest, inContribuinte);   // written back before 3.10
}

// Covers the issuer and the optional parties. Each of them follows the same pattern: punctuation
// is removed from numbers, 11 digits are written as CPF and 14 as CNPJ, and a group with nothing
// to say is left out.
TEST(NFeEscrita, EmitenteRetiradaEntregaEAutorizados)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 55);
    n.Emit.EnderEmit.cPais = 0;   // written as 1058 whatever the model holds
    // The punctuation is dropped, giving 110042490114.
    n.Emit.IE = QStringLiteral("110.042.490.114");
    n.Emit.IM = QStringLiteral("12345");
    n.Emit.CNAE = QStringLiteral("4711302");
    // Blanks count as empty, so this street does not open the retirada group.
    n.Retirada.xLgr = QStringLiteral("   ");
    n.Entrega.CNPJCPF = QStringLiteral("11144477735");
    n.Entrega.xLgr = QStringLiteral("RUA B");
    n.Entrega.nro = QStringLiteral("2");
    n.Entrega.xBairro = QStringLiteral("VILA");
    n.Entrega.cMun = 3304557;
    n.Entrega.xMun = QStringLiteral("RIO DE JANEIRO");
    n.Entrega.UF = QStringLiteral("RJ");
    n.Entrega.IE = QStringLiteral("ISENTO");
    // Eleven entries against a limit of ten. As with the references, all are written and the
    // excess shows up as one alert.
    for (int i = 0; i < 11; ++i)
        n.autXML.New()->CNPJCPF = QStringLiteral("11222333000181");
    const TSaida s = escrever(n, QStringLiteral("partes"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("emit")),
              QStringLiteral("<emit><CNPJ>11222333000181</CNPJ><xNome>MERCADO BOM PRECO LTDA</xNome><xFant>BOM PRECO</xFant>"
                             "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
                             "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
                             "<fone>1133334444</fone></enderEmit><IE>110042490114</IE><IM>12345</IM><CNAE>4711302</CNAE>"
                             "<CRT>3</CRT></emit>"));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("<retirada>")));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("entrega")),
              QStringLiteral("<entrega><CPF>11144477735</CPF><xLgr>RUA B</xLgr><nro>2</nro><xBairro>VILA</xBairro>"
                             "<cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun><UF>RJ</UF><IE>ISENTO</IE></entrega>"));
    EXPECT_EQ(s.xml.count(QStringLiteral("<autXML>")), 11);
    EXPECT_EQ(s.alertas, QStringList{alertaOcorr(QString(), QStringLiteral("G50"), QStringLiteral("autXML"), QString(), 10)});
}

// Compares the complete total group, so a field belonging to another layout or an unwanted retTrib
// or ISSQNtot fails the case. Most ICMSTot fields are written even at 0.00; 2.00 lacks vICMSDeson,
// and 4.00 adds vFCP, vFCPST, vFCPSTRet and vIPIDevol. In 2.00 a zero vTotTrib is left out.
TEST(NFeEscrita, TotaisPorVersao)
{
    TFusoTabela fuso;
    struct Caso {
        double versao;
        std::function<void(TNFe &)> ajustar;
        QString total;
    } casos[] = {
        {3.1, [](TNFe &) {},
         QStringLiteral("<total><ICMSTot><vBC>25.90</vBC><vICMS>4.66</vICMS><vICMSDeson>0.00</vICMSDeson><vBCST>0.00</vBCST>"
                        "<vST>0.00</vST><vProd>25.90</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
                        "<vII>0.00</vII><vIPI>0.00</vIPI><vPIS>0.17</vPIS><vCOFINS>0.78</vCOFINS><vOutro>0.00</vOutro>"
                        "<vNF>25.90</vNF><vTotTrib>7.25</vTotTrib></ICMSTot></total>")},
        {2.0, [](TNFe &n) { n.Total.ICMSTot.vTotTrib = Currency(); n.Total.retTrib.vIRRF = Currency(3); },
         QStringLiteral("<total><ICMSTot><vBC>25.90</vBC><vICMS>4.66</vICMS><vBCST>0.00</vBCST>"
                        "<vST>0.00</vST><vProd>25.90</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
                        "<vII>0.00</vII><vIPI>0.00</vIPI><vPIS>0.17</vPIS><vCOFINS>0.78</vCOFINS><vOutro>0.00</vOutro>"
                        "<vNF>25.90</vNF></ICMSTot><retTrib><vIRRF>3.00</vIRRF></retTrib></total>")},
        {4.0, [](TNFe &n) {
             // A non-zero value brings this optional field into the text. The rows that leave it
             // at zero have no vICMSUFDest, not even as 0.00.
             n.Total.ICMSTot.vICMSUFDest = Currency(2);
             n.Total.ISSQNtot.dCompet = QDateTime(QDate(2024, 3, 1), QTime(), Qt::UTC);   // alone: no ISSQNtot
         },
         QStringLiteral("<total><ICMSTot><vBC>25.90</vBC><vICMS>4.66</vICMS><vICMSDeson>0.00</vICMSDeson>"
                        "<vICMSUFDest>2.00</vICMSUFDest><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST>"
                        "<vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>25.90</vProd><vFrete>0.00</vFrete>"
                        "<vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
                        "<vPIS>0.17</vPIS><vCOFINS>0.78</vCOFINS><vOutro>0.00</vOutro><vNF>25.90</vNF>"
                        "<vTotTrib>7.25</vTotTrib></ICMSTot></total>")},
    };
    for (const Caso &c : casos) {
        TNFe n;
        preencherNotaBase(n, 55, c.versao);
        c.ajustar(n);
        const TSaida s = escrever(n, QStringLiteral("total-%1").arg(c.versao));
        EXPECT_EQ(trecho(s.xml, QStringLiteral("total")), c.total) << c.versao;
    }

    // ISSQNtot with a service value and no dCompet: written with the empty date and its alert.
    TNFe n;
    preencherNotaBase(n, 55, 3.1);
    // A service value is enough to open ISSQNtot, unlike the date alone in the 4.00 case above.
    // dCompet is required within the group, so without a value it becomes an empty element plus an
    // alert; the amounts still at zero are omitted.
    n.Total.ISSQNtot.vServ = Currency(100);
    n.Total.ISSQNtot.cRegTrib = RTISSMEI;
    const TSaida s = escrever(n, QStringLiteral("issqntot-310"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("ISSQNtot")),
              QStringLiteral("<ISSQNtot><vServ>100.00</vServ><dCompet/><cRegTrib>5</cRegTrib></ISSQNtot>"));
    EXPECT_EQ(s.alertas, QStringList{QStringLiteral(
                             "TAG:<total><ISSQNtot> ID:W22a/dCompet(Data da Prestação do Serviço) - Nenhum valor informado.")});
}

// One note is written three times and changed in between, so each step builds on the fields of the
// one before. The first write shows the minimum: with no carrier data just modFrete remains, here
// 9.
TEST(NFeEscrita, TransporteComLimites)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 55);
    TSaida s = escrever(n, QStringLiteral("transp-so-modalidade"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("transp")), QStringLiteral("<transp><modFrete>9</modFrete></transp>"));

    n.Transp.modFrete = mfContaEmitente;
    n.Transp.Transporta.CNPJCPF = QStringLiteral("11222333000181");
    n.Transp.Transporta.xNome = QStringLiteral("TRANSPORTES RAPIDOS");
    n.Transp.Transporta.IE = QStringLiteral("12.345.678");
    // An unknown UF causes an alert and is still written, which is why the text below contains XX.
    n.Transp.Transporta.UF = QStringLiteral("XX");
    n.Transp.veicTransp.placa = QStringLiteral("ABC1D23");
    n.Transp.veicTransp.UF = QStringLiteral("SP");
    // Six trailers against a limit of five. In the pattern "REB%1A00" the letter after %1 matters:
    // Qt reads up to two digits as the marker number, so "%100" would be taken as marker 10. The
    // plates run from REB0A00 to REB5A00.
    for (int i = 0; i < 6; ++i) {
        TreboqueCollectionItem *r = n.Transp.Reboque.New();
        r->placa = QStringLiteral("REB%1A00").arg(i);
        r->UF = QStringLiteral("SP");
    }
    TVolCollectionItem *v = n.Transp.Vol.New();
    v->qVol = 2;
    v->esp = QStringLiteral("CAIXA");
    // Weights have three decimals, so 10.5 is written as 10.500. Currency::parse takes the decimal
    // from text, with no detour through a binary double.
    v->pesoL = Currency::parse(QStringLiteral("10.5"));
    // Each seal gets its own lacres element; the two are not gathered into one.
    v->Lacres.New()->nLacre = QStringLiteral("L1");
    v->Lacres.New()->nLacre = QStringLiteral("L2");
    s = escrever(n, QStringLiteral("transp-completo"));
    const QString t = trecho(s.xml, QStringLiteral("transp"));
    EXPECT_TRUE(t.startsWith(QStringLiteral(
        "<transp><modFrete>0</modFrete><transporta><CNPJ>11222333000181</CNPJ><xNome>TRANSPORTES RAPIDOS</xNome>"
        "<IE>12345678</IE><UF>XX</UF></transporta><veicTransp><placa>ABC1D23</placa><UF>SP</UF></veicTransp>"
        "<reboque><placa>REB0A00</placa><UF>SP</UF></reboque>")))
        << t.toStdString();
    EXPECT_EQ(t.count(QStringLiteral("<reboque>")), 6);
    EXPECT_TRUE(t.endsWith(QStringLiteral("<vol><qVol>2</qVol><esp>CAIXA</esp><pesoL>10.500</pesoL><lacres><nLacre>L1</nLacre>"
                                          "</lacres><lacres><nLacre>L2</nLacre></lacres></vol></transp>")));
    EXPECT_EQ(s.alertas, (QStringList{QStringLiteral("TAG:<transp><transporta> ID:X10/UF(Sigla da UF) - Conteúdo inválido."),
                                      alertaOcorr(QStringLiteral("<transp>"), QStringLiteral("X22"), QStringLiteral("reboque"),
                                                  QStringLiteral("Reboque"), 5)}));

    // The word ISENTO passes unchanged, while 12.345.678 above was reduced to its digits. Reducing
    // both in the same way would leave an exempt carrier with an empty IE.
    n.Transp.Transporta.IE = QStringLiteral("ISENTO");
    s = escrever(n, QStringLiteral("transp-isento"));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("<IE>ISENTO</IE><UF>XX</UF></transporta>")));
}

// Billing depends on the layout and on CamposFatObrigatorios. When any invoice field is filled in
// 4.00, the option makes the writer emit all four fat fields, empty or zero; without it just the
// filled ones appear. Installments alone do not open fat, even with the option on.
TEST(NFeEscrita, CobrancaPorVersaoEOpcao)
{
    TFusoTabela fuso;
    struct Caso {
        const char *nome;
        double versao;
        bool obrigatorios;
        std::function<void(TCobr &)> ajustar;
        QString cobr;
        QStringList alertas;
    } casos[] = {
        {"sem cobranca", 4.0, true, [](TCobr &) {}, QString(), {}},
        {"duas parcelas sem fatura", 4.0, true,
         [](TCobr &c) {
             // The two installments of 12.95 add up to 25.90, the total of the base note. The due
             // days are 15 * i, that is 15 and 30 April; a third turn would ask for day 45, which
             // is not a valid date.
             for (int i = 1; i <= 2; ++i) {
                 TDupCollectionItem *d = c.Dup.New();
                 d->nDup = QStringLiteral("00%1").arg(i);
                 d->dVenc = QDateTime(QDate(2024, 4, 15 * i), QTime(), Qt::UTC);
                 d->vDup = Currency::parse(QStringLiteral("12.95"));
             }
         },
         QStringLiteral("<cobr><dup><nDup>001</nDup><dVenc>2024-04-15</dVenc><vDup>12.95</vDup></dup>"
                        "<dup><nDup>002</nDup><dVenc>2024-04-30</dVenc><vDup>12.95</vDup></dup></cobr>"),
         {}},
        {"so liquido 4.00 obrigatorio", 4.0, true, [](TCobr &c) { c.Fat.vLiq = Currency(25); },
         QStringLiteral("<cobr><fat><nFat/><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>25.00</vLiq></fat></cobr>"),
         {QStringLiteral("TAG:<cobr><fat> ID:Y03/nFat(Número da fatura) - Nenhum valor informado.")}},
        {"so liquido 4.00 opcional", 4.0, false, [](TCobr &c) { c.Fat.vLiq = Currency(25); },
         QStringLiteral("<cobr><fat><vLiq>25.00</vLiq></fat></cobr>"), {}},
        {"parcela sem dados 3.10", 3.1, true, [](TCobr &c) { c.Dup.New()->vDup = Currency(5); },
         QStringLiteral("<cobr><dup><vDup>5.00</vDup></dup></cobr>"), {}},
    };
    for (const Caso &c : casos) {
        TNFe n;
        preencherNotaBase(n, 55, c.versao);
        c.ajustar(n.Cobr);
        // The lambda may capture the row by reference because escrever calls it before returning
        // and does not keep it.
        const TSaida s = escrever(n, QStringLiteral("cobr-") + QString::fromLatin1(c.nome).replace(QLatin1Char(' '), QLatin1Char('-')),
                                  [&](TNFeW &w) { w.Opcoes().CamposFatObrigatorios = c.obrigatorios; });
        EXPECT_EQ(trecho(s.xml, QStringLiteral("cobr")), c.cobr) << c.nome;
        EXPECT_EQ(s.alertas, c.alertas) << c.nome;
    }

    TNFe n;
    preencherNotaBase(n, 55);
    // One more than the 120 installments allowed. Just the last alert is compared, so alerts about
    // single installments that lack a number or a due date do not matter here.
    for (int i = 0; i < 121; ++i)
        n.Cobr.Dup.New()->vDup = Currency(1);
    const TSaida s = escrever(n, QStringLiteral("cobr-121"));
    EXPECT_EQ(s.xml.count(QStringLiteral("<dup>")), 121);
    EXPECT_EQ(s.alertas.last(), alertaOcorr(QStringLiteral("<cobr>"), QStringLiteral("Y07"), QStringLiteral("dup"),
                                            QStringLiteral("Numero do item"), 120));
}

// In 3.10 each payment is a pag of its own and the change is not written. In 4.00 there is one pag
// that holds a detPag for each payment, with vTroco at the end.
TEST(NFeEscrita, PagamentosPorVersaoComCartaoETroco)
{
    TFusoTabela fuso;
    // Appends a card payment of 10.00 with brand and authorization always filled, so the rows
    // differ just in the integration type and the CNPJ. With both of those missing the card group
    // is left out even though brand and authorization are there; with type 2 and no CNPJ the group
    // appears without the CNPJ.
    auto cartao = [](TpagCollection &l, TtpIntegra integra, const QString &cnpj) {
        TpagCollectionItem *p = l.New();
        p->tPag = fpCartaoCredito;
        p->vPag = Currency(10);
        p->tpIntegra = integra;
        p->CNPJ = cnpj;
        p->tBand = bcMasterCard;
        p->cAut = QStringLiteral("A1B2");
    };
    struct Caso {
        const char *nome;
        int modelo;
        double versao;
        std::function<void(TNFe &)> ajustar;
        QString pag;
        // The default lets rows that expect no alert leave this field out.
        QStringList alertas = {};
    } casos[] = {
        {"nfce 3.10 dois pagamentos", 65, 3.1, [](TNFe &n) { n.pag.New()->vPag = Currency(5); n.pag.vTroco = Currency(1); },
         QStringLiteral("<pag><tPag>01</tPag><vPag>25.90</vPag></pag><pag><tPag>01</tPag><vPag>5.00</vPag></pag>")},
        {"nfe 3.10 sem pag", 55, 3.1, [](TNFe &) {}, QString()},
        {"4.00 cartao e troco", 65, 4.0,
         [&](TNFe &n) {
             // Changes the payment that came with the base note. The indicator is optional: this
             // detPag gets indPag 0, while the card payment added next has none.
             n.pag.Items(0).indPag = ipVista;
             cartao(n.pag, tiPagIntegrado, QStringLiteral("01027058000191"));
             n.pag.vTroco = Currency::parse(QStringLiteral("4.10"));
         },
         QStringLiteral("<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>25.90</vPag></detPag><detPag><tPag>03</tPag>"
                        "<vPag>10.00</vPag><card><tpIntegra>1</tpIntegra><CNPJ>01027058000191</CNPJ><tBand>02</tBand>"
                        "<cAut>A1B2</cAut></card></detPag><vTroco>4.10</vTroco></pag>")},
        {"4.00 cartao sem integracao nem cnpj", 65, 4.0, [&](TNFe &n) { n.pag.Clear(); cartao(n.pag, tiNaoInformado, QString()); },
         QStringLiteral("<pag><detPag><tPag>03</tPag><vPag>10.00</vPag></detPag></pag>")},
        {"4.00 cartao nao integrado", 65, 4.0, [&](TNFe &n) { n.pag.Clear(); cartao(n.pag, tiPagNaoIntegrado, QString()); },
         QStringLiteral("<pag><detPag><tPag>03</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra><tBand>02</tBand>"
                        "<cAut>A1B2</cAut></card></detPag></pag>")},
        // An empty list still opens pag, but a pag without detPag fails the schema: it alerts.
        {"4.00 lista vazia", 55, 4.0, [](TNFe &n) { n.pag.Clear(); }, QStringLiteral("<pag></pag>"),
         {QStringLiteral("TAG:<pag> ID:YA01a/detPag(Grupo Detalhamento do Pagamento) - Número de ocorrências menor que o "
                         "mínimo permitido - Mínimo 1.")}},
    };
    for (const Caso &c : casos) {
        TNFe n;
        preencherNotaBase(n, c.modelo, c.versao);
        c.ajustar(n);
        const TSaida s = escrever(n, QStringLiteral("pag-") + QString::fromLatin1(c.nome).replace(QLatin1Char(' '), QLatin1Char('-')));
        // trecho would return just the first pag, and 3.10 writes several. The cut therefore goes
        // from the first start tag to the last end tag, and the 6 is the length of "</pag>".
        const qsizetype i = s.xml.indexOf(QStringLiteral("<pag>"));
        const qsizetype f = s.xml.lastIndexOf(QStringLiteral("</pag>"));
        EXPECT_EQ(i < 0 ? QString() : s.xml.mid(i, f + 6 - i), c.pag) << c.nome;
        EXPECT_EQ(s.alertas, c.alertas) << c.nome;
        // In these cases GerarXml returns true exactly when it raised no alert. Alerts do not
        // suppress the text, so ok has to be checked apart from it.
        EXPECT_EQ(s.ok, c.alertas.isEmpty()) << c.nome;
    }

    TNFe n;
    preencherNotaBase(n, 65);
    // The base note already holds one payment, so adding 100 gives 101, one above the limit. The
    // alert names pag with ID YA01, although the elements counted are detPag.
    for (int i = 0; i < 100; ++i)
        n.pag.New()->vPag = Currency(1);
    const TSaida s = escrever(n, QStringLiteral("pag-101"));
    EXPECT_EQ(s.xml.count(QStringLiteral("<detPag>")), 101);
    EXPECT_EQ(s.alertas, QStringList{alertaOcorr(QString(), QStringLiteral("YA01"), QStringLiteral("pag"), QString(), 100)});
}

// Covers the groups that close the note. The first write shows that blank texts do not open
// infAdic; the second fills everything in 3.10; the third adds a day and goes back to 2.00.
TEST(NFeEscrita, InformacoesAdicionaisExportacaoCompraECana)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 55, 3.1);
    n.InfAdic.infAdFisco = QStringLiteral("  ");
    n.InfAdic.infCpl = QStringLiteral("  ");
    TSaida s = escrever(n, QStringLiteral("infadic-vazio"));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("infAdic")));

    TobsContCollectionItem *o = n.InfAdic.obsCont.New();
    // 24 characters, or 21 without the outer blanks, which is over the limit and causes the first
    // alert. The attribute is still written whole: the blanks stay, and the ampersand and angle
    // brackets are escaped.
    o->xCampo = QStringLiteral("  Campo & <21 letras>XY ");
    o->xTexto = QStringLiteral("Texto A");
    TobsFiscoCollectionItem *f = n.InfAdic.obsFisco.New();
    // A field name made of blanks becomes an empty attribute and raises an alert, but the entry is
    // not dropped.
    f->xCampo = QStringLiteral("   ");
    f->xTexto = QStringLiteral("Texto B");
    TprocRefCollectionItem *p = n.InfAdic.procRef.New();
    p->nProc = QStringLiteral("PROC1");
    p->indProc = ipOutros;
    // The place alone opens the exporta group, so the required UFSaidaPais follows as an empty
    // element. It gets two alerts, one for the missing value and one for the invalid content.
    n.exporta.xLocExporta = QStringLiteral("PORTO DE SANTOS");
    n.compra.xPed = QStringLiteral("PED-9");
    n.cana.safra = QStringLiteral("2023/2024");
    n.cana.ref = QStringLiteral("03/2024");
    // 31 entries are exactly the limit, so this write must not raise an alert for forDia.
    // Quantities have ten decimals, and the totals are written as the model holds them: those not
    // set appear as zeros.
    for (int d = 1; d <= 31; ++d) {
        TForDiaCollectionItem *fd = n.cana.fordia.New();
        fd->dia = d;
        fd->qtde = Currency(1);
    }
    n.cana.qTotMes = 31;
    s = escrever(n, QStringLiteral("fechamento-310"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("infAdic")),
              QStringLiteral("<infAdic><obsCont xCampo=\"  Campo &amp; &lt;21 letras&gt;XY \"><xTexto>Texto A</xTexto></obsCont>"
                             "<obsFisco xCampo=\"\"><xTexto>Texto B</xTexto></obsFisco>"
                             "<procRef><nProc>PROC1</nProc><indProc>9</indProc></procRef></infAdic>"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("exporta")),
              QStringLiteral("<exporta><UFSaidaPais/><xLocExporta>PORTO DE SANTOS</xLocExporta></exporta>"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("compra")), QStringLiteral("<compra><xPed>PED-9</xPed></compra>"));
    const QString cana = trecho(s.xml, QStringLiteral("cana"));
    EXPECT_TRUE(cana.startsWith(QStringLiteral("<cana><safra>2023/2024</safra><ref>03/2024</ref>"
                                               "<forDia dia=\"1\"><qtde>1.0000000000</qtde></forDia>")));
    EXPECT_TRUE(cana.endsWith(QStringLiteral("<qTotMes>31.0000000000</qTotMes><qTotAnt>0.0000000000</qTotAnt>"
                                             "<qTotGer>0.0000000000</qTotGer><vFor>0.00</vFor><vTotDed>0.00</vTotDed>"
                                             "<vLiqFor>0.00</vLiqFor></cana>")));
    EXPECT_EQ(s.alertas,
              (QStringList{QStringLiteral("TAG:<infAdic> ID:Z05/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido."),
                           QStringLiteral("TAG:<infAdic> ID:Z08/xCampo(Identificação do Campo) - Nenhum valor informado."),
                           QStringLiteral("TAG:<exporta> ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos produtos) - "
                                          "Nenhum valor informado."),
                           QStringLiteral("TAG:<exporta> ID:ZA02/UFSaidaPais(Sigla da UF onde ocorrerá o embarque dos produtos) - "
                                          "Conteúdo inválido.")}));

    // The 32nd entry passes the limit of 31 and is written all the same. The check below asks
    // whether the alert is present, not whether it is the only one.
    n.cana.fordia.New()->dia = 32;
    n.infNFe.SetVersao(2.0);
    n.exporta.UFSaidaPais = QStringLiteral("SP");
    s = escrever(n, QStringLiteral("fechamento-200"));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("<exporta>")));   // before 3.10 only UFembarq/xLocEmbarq count
    EXPECT_EQ(s.xml.count(QStringLiteral("<forDia ")), 32);
    EXPECT_TRUE(s.alertas.contains(alertaOcorr(QStringLiteral("<cana>"), QStringLiteral("ZC04"), QStringLiteral("forDia"),
                                               QStringLiteral("Grupo de Fornecimento diário de cana"), 31)));
}

// The group of the technical contact is written from the model, but the CSRT pair comes from the
// writer. Without a CSRT set on the writer neither idCSRT nor hashCSRT appears.
TEST(NFeEscrita, ResponsavelTecnicoComHashDoEscritor)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 65);
    n.infRespTec.CNPJ = QStringLiteral("11222333000181");
    n.infRespTec.xContato = QStringLiteral("SUPORTE MAVO");
    n.infRespTec.email = QStringLiteral("suporte@mavo.com.br");
    n.infRespTec.fone = QStringLiteral("1133334444");
    n.infRespTec.idCSRT = 55;                 // never written: the writer's own values count
    n.infRespTec.hashCSRT = QStringLiteral("ignorado");
    TSaida s = escrever(n, QStringLiteral("resptec-sem-csrt"));
    EXPECT_EQ(trecho(s.xml, QStringLiteral("infRespTec")),
              QStringLiteral("<infRespTec><CNPJ>11222333000181</CNPJ><xContato>SUPORTE MAVO</xContato>"
                             "<email>suporte@mavo.com.br</email><fone>1133334444</fone></infRespTec>"));
    // The same note is written again, so its Id and key do not change. The identifier 1 is written
    // with two digits, as 01.
    s = escrever(n, QStringLiteral("resptec-com-csrt"), [](TNFeW &w) {
        w.IdCSRT = 1;
        w.CSRT = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
    });
    // The hash depends on the access key, so it can be computed only after a write has filled the
    // Id; mid(3) removes the "NFe" prefix. Its 28 characters are the Base64 length of 20 bytes,
    // seven groups of four.
    const QString hash = CalcularHashCSRT(QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"), n.infNFe.ID.mid(3));
    EXPECT_EQ(hash.size(), 28);
    EXPECT_TRUE(s.xml.contains(QStringLiteral("<fone>1133334444</fone><idCSRT>01</idCSRT><hashCSRT>") + hash
                               + QStringLiteral("</hashCSRT></infRespTec>")));
    // The fields stay filled; the layout alone keeps the group out of the text.
    n.infNFe.SetVersao(3.1);
    s = escrever(n, QStringLiteral("resptec-310"));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("infRespTec")));
}

// A note with protocol data is wrapped in nfeProc, with protNFe after the note. cMsg and xMsg are
// written as a pair when either one is filled: text alone brings cMsg 0, and code 12 alone brings
// an empty xMsg. dhRecbto has an offset in 3.10 and 4.00 but not in 3.00.
TEST(NFeEscrita, ProtocoloEmbutidoEscapadoEComFusoDesde310)
{
    TFusoTabela fuso;
    struct Caso {
        double versao;
        int cMsg;
        QString xMsg;
        QString esperado;
    } casos[] = {
        {4.0, 0, QString(),
         QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP &amp; &lt;V4&gt;</verAplic><chNFe>K</chNFe>"
                        "<dhRecbto>2024-03-15T10:21:05-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>d/g=</digVal>"
                        "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &quot;ok&quot; &amp; &lt;fim&gt;</xMotivo>"
                        "</infProt></protNFe></nfeProc>")},
        {3.0, 0, QStringLiteral("Aviso <1>"),
         QStringLiteral("<protNFe versao=\"3.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP &amp; &lt;V4&gt;</verAplic><chNFe>K</chNFe>"
                        "<dhRecbto>2024-03-15T10:21:05</dhRecbto><nProt>135240000000001</nProt><digVal>d/g=</digVal>"
                        "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &quot;ok&quot; &amp; &lt;fim&gt;</xMotivo>"
                        "<cMsg>0</cMsg><xMsg>Aviso &lt;1&gt;</xMsg></infProt></protNFe></nfeProc>")},
        {3.1, 12, QString(),
         QStringLiteral("<protNFe versao=\"3.10\"><infProt><tpAmb>2</tpAmb><verAplic>SP &amp; &lt;V4&gt;</verAplic><chNFe>K</chNFe>"
                        "<dhRecbto>2024-03-15T10:21:05-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>d/g=</digVal>"
                        "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &quot;ok&quot; &amp; &lt;fim&gt;</xMotivo>"
                        "<cMsg>12</cMsg><xMsg></xMsg></infProt></protNFe></nfeProc>")},
    };
    for (const Caso &c : casos) {
        TNFe n;
        preencherNotaBase(n, 65, c.versao);
        TProcNFe &p = n.procNFe;
        p.tpAmb = taHomologacao;
        p.verAplic = QStringLiteral("SP & <V4>");
        // The protocol's key is written as it stands in the model, not replaced by the key of the
        // note, so a single letter is enough to recognise it.
        p.chNFe = QStringLiteral("K");
        p.dhRecbto = QDateTime(QDate(2024, 3, 15), QTime(10, 21, 5), Qt::UTC);
        p.nProt = QStringLiteral("135240000000001");
        p.digVal = QStringLiteral("d/g=");
        p.cStat = 100;
        // Quotes, ampersand and angle brackets must all be escaped here, the quotes as &quot; too.
        // Text copied in raw would make the file malformed.
        p.xMotivo = QStringLiteral("Autorizado o uso da NF-e \"ok\" & <fim>");
        p.cMsg = c.cMsg;
        p.xMsg = c.xMsg;
        const TSaida s = escrever(n, QStringLiteral("protnfe-%1").arg(c.versao));
        // VersaoStr yields the attribute as text, such as versao="4.00". The first 8 characters
        // are the name, the equals sign and the opening quote, so mid(8, 4) gives 4.00.
        EXPECT_TRUE(s.xml.startsWith(QStringLiteral("<nfeProc versao=\"%1\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe ")
                                         .arg(n.infNFe.VersaoStr().mid(8, 4))))
            << s.xml.left(120).toStdString();
        EXPECT_TRUE(s.xml.endsWith(QStringLiteral("</NFe>") + c.esperado)) << s.xml.right(420).toStdString();
    }
}

// The supplement follows infNFe within NFe. The QR code goes into a CDATA section with its
// characters untouched, while the address for the key lookup is ordinary text, so its ampersand is
// escaped.
TEST(NFeEscrita, SuplementoNFCeComQrCodeEUrlEscapada)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 65);
    const QString qr = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=")
                       + chave(65) + QStringLiteral("|2|2|1|ABCDEF0123456789");
    n.infNFeSupl.qrCode = qr;
    n.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta?a=1&b=2");
    TSaida s = escrever(n, QStringLiteral("nfce-supl"));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("</infNFe><infNFeSupl><qrCode><![CDATA[") + qr
                               + QStringLiteral("]]></qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta?a=1&amp;b=2"
                                                "</urlChave></infNFeSupl></NFe>")));
    EXPECT_TRUE(s.alertas.isEmpty()) << s.alertas.join(QLatin1Char('\n')).toStdString();

    // 88 characters plus the 12 of the CDATA wrapper meet the minimum of 100; 87 do not.
    n.infNFeSupl.qrCode = QString(88, QLatin1Char('q'));
    s = escrever(n, QStringLiteral("nfce-supl-88"));
    EXPECT_TRUE(s.alertas.isEmpty());
    // The wrapper counts in the size: 9 characters for the opening and 3 for the closing, so 87
    // gives 99 and falls one short. The alert also quotes the value with the wrapper around it.
    n.infNFeSupl.qrCode = QString(87, QLatin1Char('q'));
    s = escrever(n, QStringLiteral("nfce-supl-87"));
    // Fatal on purpose, since the next line reads element 0 of the list.
    ASSERT_EQ(s.alertas.size(), 1);
    EXPECT_TRUE(s.alertas[0].startsWith(QStringLiteral("TAG:<infNFeSupl> ID:ZX02/qrCode(Texto com o QR-Code impresso no DANFE NFC-e.)"
                                                       " - Tamanho menor que o mínimo permitido [<![CDATA[")));
    // The address is still set in the model, but urlChave is not written in 3.10.
    n.infNFe.SetVersao(3.1);
    n.infNFeSupl.qrCode = qr;
    s = escrever(n, QStringLiteral("nfce-supl-310"));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("urlChave")));
}

// Write, sign with xmlsec1, read the three values back, add the QR code and write again:
// the new text still verifies.
TEST(NFeEscrita, CaminhoDaAssinatura)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 65);
    TSaida s = escrever(n, QStringLiteral("assinatura-sem-bloco"));
    EXPECT_FALSE(s.xml.contains(QStringLiteral("Signature")));   // default option: only when signed
    // taSempre puts the Signature block into a note that has no signature yet. xmlsec1 needs that
    // block as a template, which it fills with the digest, the signature and the certificate.
    s = escrever(n, QStringLiteral("assinatura-modelo"), [](TNFeW &w) { w.Opcoes().GerarTagAssinatura = taSempre; });
    QString erro;
    const QString assinado = assinarComXmlsec(s.xml, &erro);
    ASSERT_FALSE(assinado.isEmpty()) << erro.toStdString();
    guardar(QStringLiteral("escrita/nfce-signed-xmlsec.xml"), assinado);

    TLeitor l;
    // With the whole signed text as the current group too, rCampo finds the three values by name
    // without entering the signature group first.
    l.Arquivo = assinado;
    l.Grupo = assinado;
    n.signature.DigestValue = l.rCampo(tcStr, QStringLiteral("DigestValue")).toString();
    n.signature.SignatureValue = l.rCampo(tcStr, QStringLiteral("SignatureValue")).toString();
    n.signature.X509Certificate = l.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();
    ASSERT_FALSE(n.signature.X509Certificate.isEmpty());
    // The supplement can be added after signing because the Reference points to the Id of infNFe,
    // and infNFeSupl lies outside that element. Any change inside infNFe would alter the digest
    // and break the signature.
    n.infNFeSupl.qrCode = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=") + n.infNFe.ID.mid(3)
                          + QStringLiteral("|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    n.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    // The default option now writes the block, since the note holds signature values. The writer
    // must reproduce infNFe exactly as it was signed, because the old digest is checked against
    // the new text.
    s = escrever(n, QStringLiteral("nfce-signed-rewritten"));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("<Reference URI=\"#") + n.infNFe.ID + QStringLiteral("\">")));
    // The schema wants the supplement before the signature. indexOf gives -1 when the two are not
    // adjacent, so the comparison fails in that case.
    EXPECT_TRUE(s.xml.indexOf(QStringLiteral("</infNFeSupl><Signature")) > 0);
    EXPECT_TRUE(verificarComXmlsec(s.xml, &erro)) << erro.toStdString();
    // An empty result means that the note is valid; otherwise the text of the error appears in the
    // failure message, which is why both sides are std::string.
    EXPECT_EQ(validarSchema(s.xml, QStringLiteral("nfe_v4.00.xsd")).toStdString(), std::string());
}

// The children of each group come in the order of its table.
TEST(NFeEscrita, OrdemDosElementosPorGrupo)
{
    TFusoTabela fuso;
    TNFe n;
    preencherNotaBase(n, 55);
    // Fills just enough to make the optional transporta, cobr and infAdic groups appear. vDesc is
    // left at zero and is still expected under fat, because the option for the invoice fields is
    // on by default.
    n.Transp.Transporta.xNome = QStringLiteral("TRANSP");
    n.Cobr.Fat.nFat = QStringLiteral("1");
    n.Cobr.Fat.vOrig = Currency(25);
    n.Cobr.Fat.vLiq = Currency(25);
    n.Cobr.Dup.New()->vDup = Currency(25);
    n.InfAdic.infCpl = QStringLiteral("OBS");
    const TSaida s = escrever(n, QStringLiteral("ordem-nfe"));
    struct Caso {
        // The elements belong to the NF-e namespace, so each step of the path needs the n prefix;
        // a bare name would match nothing. filhos is compared with the complete list, so an
        // additional or missing child fails as much as a wrong order.
        const char *xpath;
        QStringList nomes;
    } casos[] = {
        {"/n:NFe/n:infNFe", {"ide", "emit", "dest", "det", "total", "transp", "cobr", "pag", "infAdic"}},
        {"/n:NFe/n:infNFe/n:ide", {"cUF", "cNF", "natOp", "mod", "serie", "nNF", "dhEmi", "tpNF", "idDest", "cMunFG", "tpImp",
                                   "tpEmis", "cDV", "tpAmb", "finNFe", "indFinal", "indPres", "procEmi", "verProc"}},
        {"/n:NFe/n:infNFe/n:emit", {"CNPJ", "xNome", "xFant", "enderEmit", "IE", "CRT"}},
        {"/n:NFe/n:infNFe/n:emit/n:enderEmit", {"xLgr", "nro", "xBairro", "cMun", "xMun", "UF", "CEP", "cPais", "xPais", "fone"}},
        {"/n:NFe/n:infNFe/n:dest", {"CNPJ", "xNome", "enderDest", "indIEDest", "IE", "email"}},
        {"/n:NFe/n:infNFe/n:cobr", {"fat", "dup"}},
        {"/n:NFe/n:infNFe/n:cobr/n:fat", {"nFat", "vOrig", "vDesc", "vLiq"}},
        {"/n:NFe/n:infNFe/n:transp", {"modFrete", "transporta"}},
        {"/n:NFe/n:infNFe/n:pag/n:detPag", {"tPag", "vPag"}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(filhos(s.xml, QString::fromLatin1(c.xpath)), c.nomes) << c.xpath;
}

// With NormatizarMunicipios on, a missing code or name comes from the city table; the receiver
// abroad keeps the foreign triple; the delivery place is written as given.
TEST(NFeEscrita, MunicipiosCompletadosPelaTabela)
{
    TFusoTabela fuso;
    const QString pasta = pastaTemporaria() + QStringLiteral("/municipios");
    QDir().mkpath(pasta);
    QFile f(pasta + QStringLiteral("/FxIBGE.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One city per line: code, name and UF, separated by semicolons. The file has to be closed
    // before the write, so that the buffered lines are on disk when the writer looks for them.
    f.write("3550308;SAO PAULO;SP\n3304557;RIO DE JANEIRO;RJ\n");
    f.close();
    TNFe n;
    preencherNotaBase(n, 55);
    // The lookup is tested in both directions: the issuer has a name without a code, the receiver
    // a code without a name. The receiver's UF is set to RJ to match the city 3304557.
    n.Emit.EnderEmit.cMun = 0;
    n.Dest.EnderDest.xMun.clear();
    n.Dest.EnderDest.cMun = 3304557;
    n.Dest.EnderDest.UF = QStringLiteral("RJ");
    n.Entrega.xLgr = QStringLiteral("RUA C");
    n.Entrega.nro = QStringLiteral("3");
    n.Entrega.xBairro = QStringLiteral("CENTRO");
    n.Entrega.CNPJCPF = QStringLiteral("11144477735");
    // São Paulo is in the table, yet the code must stay 0 here, because the delivery place is not
    // completed.
    n.Entrega.cMun = 0;
    n.Entrega.xMun = QStringLiteral("SAO PAULO");
    n.Entrega.UF = QStringLiteral("SP");
    TSaida s = escrever(n, QStringLiteral("municipios-tabela"), [&](TNFeW &w) {
        w.Opcoes().NormatizarMunicipios = true;
        w.Opcoes().PathArquivoMunicipios = pasta;
    });
    EXPECT_TRUE(trecho(s.xml, QStringLiteral("enderEmit")).contains(QStringLiteral("<cMun>3550308</cMun><xMun>SAO PAULO</xMun>")));
    EXPECT_TRUE(trecho(s.xml, QStringLiteral("enderDest")).contains(QStringLiteral("<cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun><UF>RJ</UF>")));
    EXPECT_TRUE(trecho(s.xml, QStringLiteral("entrega")).contains(QStringLiteral("<cMun>0</cMun><xMun>SAO PAULO</xMun>")));
    EXPECT_EQ(n.Emit.EnderEmit.cMun, 0);   // the model is not changed

    // Without the option nothing is looked up.
    s = escrever(n, QStringLiteral("municipios-sem-tabela"));
    EXPECT_TRUE(trecho(s.xml, QStringLiteral("enderEmit")).contains(QStringLiteral("<cMun>0</cMun>")));
}
