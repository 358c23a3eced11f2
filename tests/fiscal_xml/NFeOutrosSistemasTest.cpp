// Notes written by other systems: their time offsets survive a read and a write, a cut or damaged
// text is refused, a note is never re-keyed in silence, a DOCTYPE is refused, and an NFe that takes
// its namespace from its nfeProc is wrapped again.
#include "NFeCorpus.h"
#include "NFeTestSupport.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFeProc.h"
#include "fiscal_xml/NFeReader.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"
#include "fiscal_xml/XmlBemFormado.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {

// Runs notes through a read and a write and compares the fields, the alert lists and the exact
// text. Most tests build a note in memory, take its text from escrever, alter it as another system
// or a damaged file would, and hand it to ler or to a file-based reader; the last one drives
// TProcNFe instead. The writer's time zone is program-wide state, so tests that set it hold a
// guard object for the duration. A note is often written twice, because the first write puts the
// access key in infNFe.ID and later texts need that key.
const QString kNS = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString kDeclaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// A zone mode of the writer on a machine whose own offset is UTC's.
struct TModoFuso {
    // Shown in the trace of a failing case.
    const char *nome;
    TTimeZoneModoDeteccao modo;
    // Used when modo is tzManual and left empty for the other modes.
    QString manual;
};

// Sets the program-wide zone for one scope. The destructor puts back fixed defaults, not the
// values it found, so two of these must not be nested: when the inner one ends, the outer scope
// would go on in system mode.
class TFuso {
public:
    explicit TFuso(const TModoFuso &m)
    {
        // An offset of zero differs from each offset used in these notes, so a date that took the
        // machine's zone by mistake shows up at once.
        DefinirProvedorFusoSistema([] { return 0; });
        ObterTimeZoneConf().setModoDeteccao(m.modo);
        // The manual offset is stored just for the mode that uses it, and it stays in the
        // configuration after the guard ends; the mode change is what takes it out of use.
        if (m.modo == tzManual)
            ObterTimeZoneConf().setTimeZoneStr(m.manual);
    }
    ~TFuso()
    {
        // The mode goes back first, then the null provider removes the zero-offset function, so
        // later tests do not inherit a machine that seems to be in UTC.
        ObterTimeZoneConf().setModoDeteccao(tzSistema);
        DefinirProvedorFusoSistema(nullptr);
    }
};

// Kept apart because it serves as a row of the mode list, for building the incoming note and for
// the closing check on the program's own notes.
const TModoFuso kTabela{"tabela por UF", tzTabelaUF, QString()};

struct TSaida {
    bool ok = false;
    QString xml;
    QStringList alertas;
};

TSaida escrever(TNFe &n)
{
    TNFeW w(&n);
    TSaida s;
    // Has to run before the two reads below, since the text and the alerts are its results.
    s.ok = w.GerarXml();
    s.xml = w.Gerador().ArquivoFormatoXML;
    s.alertas = w.Gerador().ListaDeAlertas;
    return s;
}

struct TLeitura {
    bool ok = false;
    QStringList alertas;
};

// Feeds the text to the reader directly, without a file. The note may hold data already, which
// lets tests check whether a refused text changed it.
TLeitura ler(TNFe &n, const QString &xml)
{
    TNFeR r(&n);
    r.Leitor().Arquivo = xml;
    TLeitura l;
    l.ok = r.LerXml();
    l.alertas = r.ListaDeAlertas;
    return l;
}

// The text between <tag> and </tag> (the first such element), or the text with it replaced.
QString conteudo(const QString &xml, const QString &tag)
{
    // The tag is matched with its closing bracket, so an element that has attributes is not found.
    // For "<a>xy</a>" the start is 0 and the end tag is at 5, so mid(3, 2) gives "xy".
    const QString a = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype i = xml.indexOf(a);
    const qsizetype f = xml.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), i);
    // A missing element and an empty one both compare equal to an empty string.
    return i < 0 || f < 0 ? QString() : xml.mid(i + a.size(), f - i - a.size());
}

// Works on its own copy of the text. A missing element fails the test and gives the text back
// unchanged; the check is an EXPECT because gtest's ASSERT macros need a function that returns
// void.
QString trocar(QString xml, const QString &tag, const QString &novo)
{
    const QString a = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype i = xml.indexOf(a);
    const qsizetype f = xml.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), i);
    EXPECT_TRUE(i >= 0 && f >= 0) << tag.toStdString();
    return i < 0 || f < 0 ? xml : xml.replace(i + a.size(), f - i - a.size(), novo);
}

// A wall-clock date and time ("2018-11-04T00:30:00"), as the program holds one without an offset.
QDateTime parede(const char *texto)
{
    // Characters 0 to 9 are the date, the T at 10 is skipped and 11 to 18 are the time. UTC serves
    // as a plain carrier here: it has no summer time, so addSecs moves the wall clock by exactly
    // the seconds given, on any machine.
    const QString t = QString::fromLatin1(texto);
    return QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime::fromString(t.mid(11, 8), Qt::ISODate), Qt::UTC);
}

// Selects the table mode without touching the system provider, for tests where the offset is not
// the subject. It too ends in tzSistema, whatever mode was set before.
struct TFusoTabela {
    TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzTabelaUF); }
    ~TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzSistema); }
};

} // namespace

// A note dated by another system, in any offset of the country and across the summer-time changes,
// comes back from a read and a write with every instant and its text exactly, whatever the zone
// mode; the fields still give the emitter's wall clock.
TEST(NFeOutrosSistemas, DataHoraComFusoVoltaNoMesmoInstanteETexto)
{
    TRelogioFixo relogio;
    // The same incoming text must come out the same under all three modes. The manual -03:00
    // agrees with some of the notes and contradicts others, so a writer that ignored the offset
    // read would be caught.
    const TModoFuso modos[] = {
        {"sistema em UTC", tzSistema, QString()},
        kTabela,
        {"manual -03:00", tzManual, QStringLiteral("-03:00")},
    };
    struct Caso {
        const char *nome;
        const char *emissao;   // dhEmi; dhSaiEnt one hour later, dhCont one hour before
        // The offset alone separates the two passes of the repeated hour: 23:30 of 16 February at
        // -02:00 is 01:30 UTC of the 17th, and at -03:00 it is 02:30 UTC.
        const char *fusoEmitente;
        const char *recebimento;
        // May differ from the emitter's. In the mixed case, 23:50:00 at -04:00 is 03:50:00 UTC and
        // 00:50:10 at -03:00 is 03:50:10 UTC, so the receipt is ten seconds later although its
        // date is the next day.
        const char *fusoAutoridade;
    } casos[] = {
        {"-02:00 (Noronha)", "2024-03-15T10:20:30", "-02:00", "2024-03-15T10:21:05", "-02:00"},
        {"-03:00", "2024-03-15T10:20:30", "-03:00", "2024-03-15T10:21:05", "-03:00"},
        {"-04:00 (AM)", "2024-03-15T10:20:30", "-04:00", "2024-03-15T10:21:05", "-04:00"},
        {"-05:00 (AC)", "2024-03-15T10:20:30", "-05:00", "2024-03-15T10:21:05", "-05:00"},
        {"emitente -04:00, autoridade -03:00", "2024-03-15T23:50:00", "-04:00", "2024-03-16T00:50:10", "-03:00"},
        // SP entered summer time at 00:00 of 4 November 2018 and left it at 00:00 of 17 February 2019
        {"primeira hora do horario de verao", "2018-11-04T00:30:00", "-02:00", "2018-11-04T00:30:40", "-02:00"},
        {"ultima hora antes do horario de verao", "2018-11-03T23:10:00", "-03:00", "2018-11-03T23:59:59", "-03:00"},
        {"hora repetida no fim do verao, primeira vez", "2019-02-16T23:30:00", "-02:00", "2019-02-16T23:30:20", "-02:00"},
        {"hora repetida no fim do verao, segunda vez", "2019-02-16T23:30:00", "-03:00", "2019-02-16T23:30:20", "-03:00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QDateTime emissao = parede(c.emissao);
        // The shifted fields keep the emitter's offset even where the zone table would disagree.
        // For the last hour before summer time, 23:10 plus one hour is 00:10 of 4 November at
        // -03:00, an hour that the clocks in SP skipped. The order of the rows is relied on by
        // index below.
        struct Campo {
            const char *tag;
            QDateTime parede;
            QString fuso;
        } campos[] = {
            {"dhEmi", emissao, QString::fromLatin1(c.fusoEmitente)},
            {"dhSaiEnt", emissao.addSecs(3600), QString::fromLatin1(c.fusoEmitente)},
            {"dhCont", emissao.addSecs(-3600), QString::fromLatin1(c.fusoEmitente)},
            {"dhRecbto", parede(c.recebimento), QString::fromLatin1(c.fusoAutoridade)},
        };

        // The other system's note: an authorised NF-e in contingency, its dates in its own offsets.
        QString entrada;
        {
            // This guard ends with the block, before the loop over the modes creates its own.
            TFuso fuso(kTabela);
            TNFe m;
            preencherNotaBase(m, 55);
            assinaturaFicticia(m);
            // Contingency emission, so that dhCont and its justification are part of the note and
            // can be checked with the other dates.
            m.Ide.tpEmis = teSVCAN;
            m.Ide.dEmi = campos[0].parede;
            m.Ide.dSaiEnt = campos[1].parede;
            m.Ide.dhCont = campos[2].parede;
            m.Ide.xJust = QStringLiteral("SEFAZ DE ORIGEM INDISPONIVEL PARA AUTORIZACAO");
            m.procNFe.tpAmb = taProducao;
            m.procNFe.verAplic = QStringLiteral("SVCAN_4.00");
            m.procNFe.dhRecbto = campos[3].parede;
            m.procNFe.nProt = QStringLiteral("135240000000001");
            m.procNFe.digVal = QStringLiteral("q5cVSf0dLZ8bJpp6kQTX2Rhy7uw=");
            m.procNFe.cStat = 100;
            m.procNFe.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
            // Written once just for the key. The protocol has to name the note it authorises, and
            // infNFe.ID is filled by the writer; mid(3) drops the "NFe" prefix.
            escrever(m);
            m.procNFe.chNFe = m.infNFe.ID.mid(3);
            const TSaida s = escrever(m);
            ASSERT_TRUE(s.ok) << s.alertas.join(QLatin1Char('\n')).toStdString();
            entrada = s.xml;
            // The writer gave these dates the zone of the table. Replacing their text afterwards
            // makes the note independent of the program's own zone logic, so that logic cannot
            // hide a fault from the comparisons below.
            for (const Campo &k : campos)
                entrada = trocar(entrada, QString::fromLatin1(k.tag), DataHoraParaXML(k.parede) + k.fuso);
        }

        for (const TModoFuso &modo : modos) {
            SCOPED_TRACE(modo.nome);
            TFuso fuso(modo);
            TNFe lido;
            // Read while the mode under test is in force, since neither reading nor writing may
            // let the configured zone replace the offset in the text.
            const TLeitura l = ler(lido, entrada);
            ASSERT_TRUE(l.ok) << l.alertas.join(QLatin1Char('\n')).toStdString();
            // Same order as campos, as the loop pairs the two by index.
            const QDateTime lidos[] = {lido.Ide.dEmi, lido.Ide.dSaiEnt, lido.Ide.dhCont, lido.procNFe.dhRecbto};
            for (size_t i = 0; i < std::size(campos); ++i) {
                const Campo &k = campos[i];
                const QString texto = DataHoraParaXML(k.parede) + k.fuso;
                // Compares instants: 10:20:30 at -04:00 has to be 14:20:30 UTC. The checks after
                // it need the date and time to stay 10:20:30, so a reader that converted to UTC or
                // to local time would pass here and fail there.
                EXPECT_EQ(lidos[i].toSecsSinceEpoch(), QDateTime::fromString(texto, Qt::ISODate).toSecsSinceEpoch()) << k.tag;
                // the wall clock the DANFE prints, and the offset the note came with
                EXPECT_EQ(lidos[i].date(), k.parede.date()) << k.tag;
                EXPECT_EQ(lidos[i].time(), k.parede.time()) << k.tag;
                // The offset travels inside the date value itself, which is how the writer can
                // repeat it without asking the configuration.
                EXPECT_EQ(FusoDaDataHora(lidos[i]), k.fuso) << k.tag;
            }

            const TSaida s = escrever(lido);
            EXPECT_TRUE(s.ok) << s.alertas.join(QLatin1Char('\n')).toStdString();
            for (const Campo &k : campos)
                EXPECT_EQ(conteudo(s.xml, QString::fromLatin1(k.tag)), DataHoraParaXML(k.parede) + k.fuso) << k.tag;
            // Covers the rest of the note as well: the key, the order of elements and the protocol
            // must not change either.
            EXPECT_EQ(s.xml, entrada);
            // One mode is enough for the schema check and the saved sample, because the comparison
            // above already requires the same text from each mode.
            if (modo.modo == tzSistema) {
                // An empty result means the text is valid; comparing strings makes gtest print the
                // validator's messages on failure.
                EXPECT_EQ(validarSchema(s.xml, QStringLiteral("procNFe_v4.00.xsd")).toStdString(), std::string());
                guardar(QStringLiteral("outros-sistemas/fuso-") + QString::fromLatin1(c.fusoEmitente) + QLatin1Char('-')
                            + QString::fromLatin1(c.emissao).left(10) + QStringLiteral(".xml"),
                        s.xml);
            }
        }
    }

    // The program's own notes (wall-clock dates) still take the configured zone.
    TFuso fuso(kTabela);
    TNFe n;
    preencherNotaBase(n, 65);
    // This date lies inside the summer time that began on 4 November 2018, so the table has to
    // give -02:00. A date without an offset of its own is the one case here where the
    // configuration decides.
    n.Ide.dEmi = parede("2018-12-15T12:00:00");
    EXPECT_EQ(conteudo(escrever(n).xml, QStringLiteral("dhEmi")), QStringLiteral("2018-12-15T12:00:00-02:00"));
}

// A stored note cut or damaged anywhere is refused with what it lacks, and the document it was to
// fill keeps what it held: it never reloads as a note of fewer items, no payment or zero value.
// A note beyond libxml2's default limit is refused as too large, never called damaged at a line it
// does not have; a large one within it passes. The note's own limit of 990 items stays.
TEST(NFeOutrosSistemas, NotaAlemDoLimiteDoLeitorEGrandeDemaisNaoDanificada)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    TNFe m;
    preencherNotaBase(m, 55);
    while (m.Det.Count() < 990) novoItem(m, QStringLiteral("PRODUTO %1").arg(m.Det.Count() + 1));
    // A marker that can be found in the finished text and replaced by filler. It must occur once,
    // which is asserted below, because the replacement acts on each occurrence.
    m.InfAdic.infCpl = QStringLiteral("MARCA");
    assinaturaFicticia(m);
    const TSaida s = escrever(m);
    ASSERT_TRUE(s.ok) << s.alertas.join(QLatin1Char('\n')).toStdString();
    const QString base = kDeclaracao + s.xml;
    // Shows that 990 items, the most a note may have, are written without an alert, so size is the
    // only thing that varies in the cases below.
    ASSERT_EQ(base.count(QStringLiteral("<det ")), 990);
    ASSERT_EQ(base.count(QStringLiteral(">MARCA<")), 1);
    // The note with its complementary text grown until it has `bytes` bytes in UTF-8.
    const qsizetype tamanhoBase = base.toUtf8().size();
    // The filler length is a difference from this size and would go negative if the base were
    // larger than the smallest case.
    ASSERT_LT(tamanhoBase, 4000000);
    // The added 5 makes up for the five letters of MARCA that go away. With a base of 3,000,000
    // bytes, a target of 4,000,000 needs 1,000,005 letters X, each one byte in UTF-8.
    auto comTamanho = [&](qsizetype bytes) {
        return QString(base).replace(QStringLiteral(">MARCA<"), QLatin1Char('>') + QString(bytes - tamanhoBase + 5, QLatin1Char('X')) + QLatin1Char('<'));
    };
    // An empty alerta means that the text is accepted. The limit itself is allowed: 10,000,000
    // bytes pass and 10,000,001 are refused.
    struct Caso { const char *nome; qsizetype bytes; QString alerta; };
    const Caso casos[] = {
        {"a few megabytes", 4000000, QString()},
        {"at the limit", 10000000, QString()},
        {"one byte past it", 10000001, QStringLiteral("Documento XML muito grande: 10.000.001 bytes, acima do limite de 10.000.000 bytes.")},
        {"about 12 MB", 12345678, QStringLiteral("Documento XML muito grande: 12.345.678 bytes, acima do limite de 10.000.000 bytes.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString xml = comTamanho(c.bytes);
        // The limit counts UTF-8 bytes, not QString characters; accented letters take more than
        // one byte, so the two lengths can differ.
        ASSERT_EQ(xml.toUtf8().size(), c.bytes);
        EXPECT_EQ(ProblemaNoXml(xml), c.alerta);
        // Accepted sizes are checked for form and not loaded; the rest of the loop concerns
        // refusals.
        if (c.alerta.isEmpty()) continue;
        TNFe n;
        const TLeitura l = ler(n, xml);
        EXPECT_FALSE(l.ok);
        // The size must be the single complaint. A second alert would mean that the parser had
        // also been run into its own limit.
        EXPECT_EQ(l.alertas, QStringList{c.alerta});
        EXPECT_EQ(n.Det.Count(), 0);
    }
}

TEST(NFeOutrosSistemas, TextoCortadoOuDanificadoNaoELido)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    TNFe m;
    preencherNotaBase(m, 65);
    // A second item gives the cuts a place between items and inside the last one, where a lenient
    // reader would return a shorter note that looks complete.
    novoItem(m, QStringLiteral("FEIJAO CARIOCA 1KG"));
    assinaturaFicticia(m);
    // The QR code has to carry the note's key, which exists only after a first write.
    escrever(m);
    m.infNFeSupl.qrCode = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=") + m.infNFe.ID.mid(3)
                          + QStringLiteral("|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    m.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    // With the protocol data filled in, the writer wraps the note in nfeProc, so the cuts can also
    // fall in the protocol and around the outer end tags.
    m.procNFe.nProt = QStringLiteral("135240000000001");
    m.procNFe.cStat = 100;
    m.procNFe.dhRecbto = QDateTime(QDate(2024, 3, 15), QTime(10, 21, 5), Qt::UTC);
    const TSaida s = escrever(m);
    ASSERT_TRUE(s.ok) << s.alertas.join(QLatin1Char('\n')).toStdString();
    const QString xml = kDeclaracao + s.xml;
    ASSERT_TRUE(ProblemaNoXml(xml).isEmpty());
    ASSERT_TRUE(xml.contains(QStringLiteral("<det nItem=\"2\"")));

    // The elements left open by a cut inside infNFe but outside its children. Alerts list open
    // elements from the innermost outwards, so this is the tail of most of the expected texts.
    const QString fora = QStringLiteral("<infNFe>, <NFe>, <nfeProc>");
    auto aberto = [&](const QString &dentro) {
        return QStringLiteral("XML incompleto: o texto acaba sem fechar ") + dentro + QLatin1Char('.');
    };
    struct Corte {
        const char *nome;
        QString marca;
        int ocorrencia;   // 1 = the first
        // For "<cProd>" with 9, the seven characters of the tag and two of its content remain, so
        // cProd counts as open. For "<det " with 7, what remains is "<det nI": a start tag that is
        // not finished opens nothing, and the alert does not name det. Likewise "</nfe" closes
        // nothing.
        int depois;       // characters kept after the start of the mark
        QString alerta;
    } cortes[] = {
        {"na declaracao", QStringLiteral("<?xml"), 1, 5, QStringLiteral("XML incompleto: o texto acaba no meio de uma marcação.")},
        {"antes do NFe", QStringLiteral("<NFe "), 1, 0, aberto(QStringLiteral("<nfeProc>"))},
        {"dentro de ide", QStringLiteral("<natOp>"), 1, 10, aberto(QStringLiteral("<natOp>, <ide>, ") + fora)},
        {"entre ide e emit", QStringLiteral("<emit>"), 1, 0, aberto(fora)},
        {"na tag do primeiro item", QStringLiteral("<det "), 1, 7, aberto(fora)},
        {"dentro do primeiro item", QStringLiteral("<cProd>"), 1, 9, aberto(QStringLiteral("<cProd>, <prod>, <det>, ") + fora)},
        {"entre os itens", QStringLiteral("<det "), 2, 0, aberto(fora)},
        {"no imposto do segundo item", QStringLiteral("<ICMS00>"), 2, 8,
         aberto(QStringLiteral("<ICMS00>, <ICMS>, <imposto>, <det>, ") + fora)},
        {"antes do total", QStringLiteral("<total>"), 1, 0, aberto(fora)},
        {"no valor da nota", QStringLiteral("<vNF>"), 1, 7, aberto(QStringLiteral("<vNF>, <ICMSTot>, <total>, ") + fora)},
        {"no pagamento", QStringLiteral("<tPag>"), 1, 6, aberto(QStringLiteral("<tPag>, <detPag>, <pag>, ") + fora)},
        {"antes do fim do infNFe", QStringLiteral("</infNFe>"), 1, 0, aberto(fora)},
        {"no QR code", QStringLiteral("<qrCode>"), 1, 40, aberto(QStringLiteral("<qrCode>, <infNFeSupl>, <NFe>, <nfeProc>"))},
        {"na assinatura", QStringLiteral("<SignatureValue>"), 1, 30,
         aberto(QStringLiteral("<SignatureValue>, <Signature>, <NFe>, <nfeProc>"))},
        {"antes do fim do NFe", QStringLiteral("</NFe>"), 1, 0, aberto(QStringLiteral("<NFe>, <nfeProc>"))},
        {"no protocolo", QStringLiteral("<nProt>"), 1, 10, aberto(QStringLiteral("<nProt>, <infProt>, <protNFe>, <nfeProc>"))},
        {"antes do fim do nfeProc", QStringLiteral("</nfeProc>"), 1, 0, aberto(QStringLiteral("<nfeProc>"))},
        {"dentro da ultima tag", QStringLiteral("</nfeProc>"), 1, 5, aberto(QStringLiteral("<nfeProc>"))},
    };

    // The document the text was to fill, and how to see that it was left alone.
    auto preparado = [](TNFe &n) {
        // Values that the stored note does not have, so any field overwritten or added by a
        // refused text can be told apart.
        n.Ide.nNF = 777;
        novoItem(n, QStringLiteral("ANTES"));
        n.Total.ICMSTot.vNF = Currency(99);
    };
    auto intacto = [](const TNFe &n) {
        EXPECT_EQ(n.Ide.nNF, 777);
        // Stops this lambda before Items(0) is used on an empty list. It does not stop the test
        // that called it.
        ASSERT_EQ(n.Det.Count(), 1);
        EXPECT_EQ(n.Det.Items(0).Prod.xProd, QStringLiteral("ANTES"));
        EXPECT_EQ(n.Total.ICMSTot.vNF, Currency(99));
        // The starting document had no Id and no payment, so either one appearing means that part
        // of the refused text was loaded.
        EXPECT_TRUE(n.infNFe.ID.isEmpty());
        EXPECT_EQ(n.pag.Count(), 0);
    };
    // Through a file, as a stored note is loaded again.
    auto lerArquivo = [](TNFe &n, const QString &texto, const QString &nome) {
        const QString arq = pastaTemporaria() + QStringLiteral("/cortado-") + nome + QStringLiteral(".xml");
        QFile f(arq);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
        // Closed before the reader opens the same path, so that buffered text has reached the
        // file.
        f.close();
        TNFeR r(&n);
        r.Leitor().CarregarArquivo(arq);
        TLeitura l;
        l.ok = r.LerXml();
        l.alertas = r.ListaDeAlertas;
        return l;
    };

    // Runs on through both loops, giving each damaged text a file name of its own.
    int numero = 0;
    for (const Corte &c : cortes) {
        SCOPED_TRACE(c.nome);
        // Starting at -1 makes the first search begin at 0. Each later search begins one past the
        // previous hit, so ocorrencia 2 lands on the second item.
        qsizetype p = -1;
        for (int k = 0; k < c.ocorrencia; ++k)
            p = xml.indexOf(c.marca, p + 1);
        // A mark that is not in the text would otherwise give a cut at a meaningless place.
        ASSERT_GE(p, 0);
        TNFe n;
        preparado(n);
        const TLeitura l = lerArquivo(n, xml.left(p + c.depois), QString::number(++numero));
        EXPECT_FALSE(l.ok);
        // One alert with the full list of open elements: it tells the user where the text ends,
        // and no further alerts may follow from fields that were cut away.
        EXPECT_EQ(l.alertas, QStringList{c.alerta});
        intacto(n);
    }

    // Damage inside the text: named with where it lies.
    const QString dentroXProd = QStringLiteral(" dentro de <xProd>, <prod>, <det>, ") + fora;
    const QString dentroXNome = QStringLiteral(" dentro de <xNome>, <emit>, ") + fora;
    // Builds a small note by hand so that the tags after the damaged item are known. The parser
    // then meets </infNFe> as the first end tag that does not fit.
    auto nota = [](const QString &itens) {
        return QStringLiteral("<NFe xmlns=\"") + kNS
               + QStringLiteral("\"><infNFe versao=\"4.00\" Id=\"NFe35240311222333000181650010000012341102030400\">") + itens
               + QStringLiteral("<total/></infNFe></NFe>");
    };
    // A complete item ahead of the damaged one, which must not be loaded on its own.
    const QString item1 = QStringLiteral("<det nItem=\"1\"><prod><cProd>1</cProd></prod></det>");
    struct Dano {
        const char *nome;
        QString texto;
        // The alert from the position onwards. Where an item lost its end, prod is still open when
        // </infNFe> arrives and is named first; where the end tag has a prefix, prod was closed
        // and det is named.
        QString fimDoAlerta;
    } danos[] = {
        {"tag de fim trocada", QString(xml).replace(QStringLiteral("</xProd>"), QStringLiteral("</XPROD>")),
         dentroXProd + QStringLiteral(": a tag de fim </XPROD> não fecha <xProd>.")},
        {"entidade sem declaracao", QString(xml).replace(QStringLiteral("<xNome>MERCADO"), QStringLiteral("<xNome>&xxe;MERCADO")),
         dentroXNome + QStringLiteral(": referência à entidade não declarada &xxe;.")},
        {"caractere de controle", QString(xml).replace(QStringLiteral("<xNome>MERCADO"), QStringLiteral("<xNome>MER") + QChar(1) + QStringLiteral("CADO")),
         dentroXNome + QStringLiteral(": caractere que o XML não admite.")},
        {"lixo depois do documento", xml + QStringLiteral("<nfeProc>"), QStringLiteral(": conteúdo depois do fim do documento.")},
        // an item that lost its end, and one closed by another name
        {"item sem fim", nota(item1 + QStringLiteral("<det nItem=\"2\"><prod><cProd>X</cProd>")),
         QStringLiteral(" dentro de <prod>, <det>, <infNFe>, <NFe>: a tag de fim </infNFe> não fecha <prod>.")},
        {"item fechado com prefixo", nota(item1 + QStringLiteral("<det nItem=\"2\"><prod><cProd>X</cProd></prod></det:x>")),
         QStringLiteral(" dentro de <det>, <infNFe>, <NFe>: a tag de fim </det:x> não fecha <det>.")},
    };
    for (const Dano &d : danos) {
        SCOPED_TRACE(d.nome);
        TNFe n;
        preparado(n);
        const TLeitura l = lerArquivo(n, d.texto, QString::number(++numero));
        EXPECT_FALSE(l.ok);
        ASSERT_EQ(l.alertas.size(), 1);
        // The start and the end are compared separately because the line number between them
        // depends on the layout of the text, which these cases do not fix.
        EXPECT_TRUE(l.alertas[0].startsWith(QStringLiteral("XML danificado na linha "))) << l.alertas[0].toStdString();
        EXPECT_TRUE(l.alertas[0].endsWith(d.fimDoAlerta)) << l.alertas[0].toStdString();
        intacto(n);
    }

    // What the reader used to make of such a text, a note with no item and an empty payment
    // group, is refused by the writer too: the schema asks for 1 to 990 items and 1 to 100 payments.
    TNFe vazio;
    // Valid apart from the two lists emptied below, so the two alerts can come from nothing else.
    // Their order follows the note: items first, then payments.
    preencherNotaBase(vazio, 65);
    vazio.Det.Clear();
    vazio.pag.Clear();
    const TSaida sv = escrever(vazio);
    EXPECT_FALSE(sv.ok);
    EXPECT_EQ(sv.alertas,
              (QStringList{QStringLiteral("TAG: ID:H01/det(Detalhamento de Produtos e Serviços) - Número de ocorrências "
                                          "menor que o mínimo permitido - Mínimo 1."),
                           QStringLiteral("TAG:<pag> ID:YA01a/detPag(Grupo Detalhamento do Pagamento) - Número de "
                                          "ocorrências menor que o mínimo permitido - Mínimo 1.")}));
}

// A note whose key another system got wrong, or whose fields no longer give its key, is caught on
// reading and on writing; a QR code is never written for a key other than the note's.
TEST(NFeOutrosSistemas, ChaveErradaOuOutraNuncaMudaEmSilencio)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    TNFe m;
    preencherNotaBase(m, 65);
    assinaturaFicticia(m);
    escrever(m);
    const QString chave = m.infNFe.ID.mid(3);
    const QString qr = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=%1|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    m.infNFeSupl.qrCode = qr.arg(chave);
    m.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    const TSaida base = escrever(m);
    ASSERT_TRUE(base.ok) << base.alertas.join(QLatin1Char('\n')).toStdString();

    // The same note with another check digit (its Id, cDV and QR code agree with one another),
    // and with another number (1235) under the old key.
    const QString digito = chave.right(1);
    // Always a different single digit: 3 becomes 4, and 9 becomes 0.
    const QString outroDigito = QString::number((digito.toInt() + 1) % 10);
    // The first 43 digits stay and the last, the check digit, is replaced, so the key keeps its
    // length and fails on the digit alone.
    const QString chaveErrada = chave.left(43) + outroDigito;
    // Lets the writer compute the key of a fresh note numbered 1235, so the expected key comes
    // from the same rules as the one under test.
    const QString renumerada = [&] {
        TNFe k;
        preencherNotaBase(k, 65);
        k.Ide.nNF = 1235;
        escrever(k);
        return k.infNFe.ID.mid(3);
    }();
    // Replaces the key wherever it occurs, then cDV. The parts of the text agree with one another,
    // so comparing them cannot reveal the error; the digit has to be computed again.
    auto comDigitoErrado = [&](QString t) {
        return t.replace(chave, chaveErrada).replace(QStringLiteral("<cDV>") + digito, QStringLiteral("<cDV>") + outroDigito);
    };

    const QString alertaId = QStringLiteral("Chave de acesso do atributo Id inválida (dígito verificador ou tamanho): NFe%1.");
    const QString alertaCDV = QStringLiteral("cDV %1 difere do dígito verificador %2 da chave de acesso do atributo Id.");
    const QString alertaChave = QStringLiteral("TAG: ID:A03/Id(Identificador da TAG a ser assinada) - Chave de acesso montada "
                                               "dos campos (%1) difere da chave do Id da nota lida (%2).");
    // The first argument is the key found in the QR code, the second the key the note is written
    // with.
    const QString alertaQr = QStringLiteral("TAG: ID:ZX02/qrCode(Texto com o QR-Code impresso no DANFE NFC-e.) - "
                                            "QR-Code da chave de acesso %1, não da chave da nota (%2): grupo infNFeSupl não gerado.");
    struct Caso {
        const char *nome;
        QString texto;
        // Stands for what a caller does between reading and writing. Left empty in the cases that
        // write the note just as it was read.
        std::function<void(TNFe &)> depoisDeLer;
        // An empty list also means that the read must return true; alertasEscrita works the same
        // way for the write.
        QStringList alertasLeitura;
        QStringList alertasEscrita;
        // The key is built from the fields, not copied from the Id read. With a wrong digit the
        // right key is written and reported as different; with number 1235 under the old key, the
        // new key is written and reported.
        QString idEscrito;   // digits
        bool comQrCode;
    } casos[] = {
        {"chave certa", base.xml, {}, {}, {}, chave, true},
        {"digito verificador errado", comDigitoErrado(base.xml), {}, {alertaId.arg(chaveErrada)},
         {alertaChave.arg(chave, chaveErrada), alertaQr.arg(chaveErrada, chave)},
         chave, false},
        {"cDV diferente do Id", QString(base.xml).replace(QStringLiteral("<cDV>") + digito, QStringLiteral("<cDV>") + outroDigito), {},
         {alertaCDV.arg(outroDigito, digito)}, {}, chave, true},
        {"numero mudado sob a chave antiga", QString(base.xml).replace(QStringLiteral("<nNF>1234</nNF>"), QStringLiteral("<nNF>1235</nNF>")),
         {}, {}, {alertaChave.arg(renumerada, chave), alertaQr.arg(chave, renumerada)}, renumerada, false},
        {"QR code de outra nota no formato antigo",
         QString(base.xml).replace(qr.arg(chave), QStringLiteral("https://nfce.fazenda.sp.gov.br/qrcode?chNFe=%1&nVersao=100&tpAmb=1").arg(renumerada)),
         {}, {}, {alertaQr.arg(renumerada, chave)}, chave, false},
        // a new key on purpose: the caller lets the read Id and its QR code go
        {"nova chave de proposito", QString(base.xml).replace(QStringLiteral("<nNF>1234</nNF>"), QStringLiteral("<nNF>1235</nNF>")),
         [](TNFe &n) {
             // The writer compares the new key with this remembered Id. Once it is empty there is
             // nothing to differ from, and the renumbered note is written without an alert.
             n.infNFe.IDLido.clear();
             // The QR code still names the old key and would be refused on writing if it stayed.
             n.infNFeSupl.qrCode.clear();
         },
         {}, {}, renumerada, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe lido;
        const TLeitura l = ler(lido, c.texto);
        EXPECT_EQ(l.alertas, c.alertasLeitura);
        EXPECT_EQ(l.ok, c.alertasLeitura.isEmpty());
        // A key problem is reported, but the fields are still filled, unlike a damaged text, which
        // leaves the document as it was.
        EXPECT_EQ(lido.Det.Count(), 1);   // read in full either way
        if (c.depoisDeLer)
            c.depoisDeLer(lido);
        const TSaida s = escrever(lido);
        EXPECT_EQ(s.alertas, c.alertasEscrita);
        EXPECT_EQ(s.ok, c.alertasEscrita.isEmpty());
        // The check digit is written from the new key. That is why a cDV that differed from the Id
        // on reading comes out corrected and causes no alert on writing.
        EXPECT_EQ(conteudo(s.xml, QStringLiteral("cDV")), c.idEscrito.right(1));
        EXPECT_TRUE(s.xml.contains(QStringLiteral("Id=\"NFe") + c.idEscrito + QLatin1Char('"')));
        EXPECT_EQ(s.xml.contains(QStringLiteral("<qrCode>")), c.comQrCode);
        if (c.comQrCode) {
            EXPECT_TRUE(s.xml.contains(QStringLiteral("?p=") + c.idEscrito + QLatin1Char('|')));
        }
        // Exact repetition can be asked just where nothing was reported or changed on purpose. In
        // the list above that is the case with the right key.
        if (c.alertasLeitura.isEmpty() && c.alertasEscrita.isEmpty() && !c.depoisDeLer) {
            EXPECT_EQ(s.xml, c.texto);
        }
    }
}

// A DOCTYPE, with or without declarations, is refused before anything is read: no entity is ever
// expanded into a field and no DTD fetched.
TEST(NFeOutrosSistemas, DoctypeRecusado)
{
    TFusoTabela fuso;
    TNFe m;
    preencherNotaBase(m, 55);
    assinaturaFicticia(m);
    // An entity reference takes the place of the emitter's name, so an expansion would be visible
    // in Emit.xNome.
    const QString nota = escrever(m).xml.replace(QStringLiteral("<xNome>MERCADO BOM PRECO LTDA</xNome>"),
                                                  QStringLiteral("<xNome>&xxe;</xNome>"));
    // Without this check, a change of the base note's name would leave the test with no entity in
    // it.
    ASSERT_TRUE(nota.contains(QStringLiteral("&xxe;")));
    // An external entity, an internal one, an external DTD and a bare DOCTYPE. The last two
    // declare no xxe here, yet the expected alert is still about the DOCTYPE, so that check must
    // come before any complaint about an undeclared entity.
    const QString tipos[] = {
        QStringLiteral("<!DOCTYPE NFe [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">]>"),
        QStringLiteral("<!DOCTYPE NFe [<!ENTITY xxe \"MERCADO FALSO LTDA\">]>"),
        QStringLiteral("<!DOCTYPE NFe SYSTEM \"http://127.0.0.1:9/nfe.dtd\">"),
        QStringLiteral("<!DOCTYPE NFe>"),
    };
    for (const QString &tipo : tipos) {
        SCOPED_TRACE(tipo.toStdString());
        TNFe n;
        n.Emit.xNome = QStringLiteral("ANTES");
        // XML wants the declaration first and the DOCTYPE before the root element, so the text is
        // put together in that order.
        const TLeitura l = ler(n, kDeclaracao + tipo + nota);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.alertas,
                  QStringList{QStringLiteral("O documento traz uma declaração DOCTYPE, que documentos fiscais não admitem.")});
        // The old name must survive: neither the entity's text nor an empty value may replace it.
        EXPECT_EQ(n.Emit.xNome, QStringLiteral("ANTES"));
        EXPECT_TRUE(n.infNFe.ID.isEmpty());
    }
}

// The NFe of a filed nfeProc written elsewhere declares no namespace of its own: it is wrapped
// again byte for byte, and its signature still verifies.
TEST(NFeOutrosSistemas, NFeQueHerdaONamespaceDoNfeProc)
{
    const QString prot = QStringLiteral(
        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic>"
        "<chNFe>35240311222333000181650010000012341102030400</chNFe><dhRecbto>2024-03-15T10:21:00-03:00</dhRecbto>"
        "<nProt>135240000000001</nProt><digVal>abc=</digVal><cStat>100</cStat>"
        "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>");
    // Has no namespace of its own, so it is acceptable just where an enclosing element supplies
    // the NF-e one.
    const QString nfe = QStringLiteral("<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"/></NFe>");
    const QString esperado = kDeclaracao + QStringLiteral("<nfeProc versao=\"4.00\" xmlns=\"") + kNS + QStringLiteral("\">");
    struct Caso {
        const char *nome;
        QString entrada;
        // Expected exactly as it stood in the input. A line break inside the start tag is kept,
        // and no xmlns is added to an NFe that inherited it, because the new nfeProc declares the
        // same namespace.
        QString corpo;   // the NFe element written; empty: refused
    } casos[] = {
        {"namespace proprio", QStringLiteral("<NFe xmlns=\"") + kNS + QStringLiteral("\"><infNFe versao=\"4.00\" Id=\"NFe1\"/></NFe>"),
         QStringLiteral("<NFe xmlns=\"") + kNS + QStringLiteral("\"><infNFe versao=\"4.00\" Id=\"NFe1\"/></NFe>")},
        {"herdado do nfeProc", kDeclaracao + QStringLiteral("<nfeProc versao=\"4.00\" xmlns=\"") + kNS + QStringLiteral("\">") + nfe
                                   + prot + QStringLiteral("</nfeProc>"),
         nfe},
        {"herdado entre aspas simples", QStringLiteral("<nfeProc xmlns='") + kNS + QStringLiteral("' versao='4.00'>\r\n  ")
                                            + QString(nfe).replace(QStringLiteral("<NFe>"), QStringLiteral("<NFe\r\n>")) + prot
                                            + QStringLiteral("</nfeProc>"),
         QString(nfe).replace(QStringLiteral("<NFe>"), QStringLiteral("<NFe\r\n>"))},
        {"sem namespace algum", QStringLiteral("<nfeProc versao=\"4.00\">") + nfe + prot + QStringLiteral("</nfeProc>"), QString()},
        {"sob outro namespace", QStringLiteral("<lote xmlns=\"http://example.com/lote\">") + nfe + QStringLiteral("</lote>"), QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TProcNFe p;
        p.Versao = QStringLiteral("4.00");
        // May be a bare NFe or a whole nfeProc. In the second form just the NFe element is taken
        // out; the old wrapper and the protocol inside it are dropped, and XML_prot supplies the
        // protocol.
        p.XML_NFe = c.entrada;
        p.XML_prot = prot;
        const bool ok = p.GerarXML();
        // An NFe with no namespace, or under that of another element, would change its meaning
        // inside the new nfeProc, so it is refused with no output at all.
        if (c.corpo.isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(p.Gerador().ListaDeAlertas, QStringList{QStringLiteral("TAG: ID:XR04/NFE(NFE) - Conteúdo inválido.")});
            EXPECT_TRUE(p.Gerador().ArquivoFormatoXML.isEmpty());
        } else {
            EXPECT_TRUE(ok) << p.Gerador().ListaDeAlertas.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(p.Gerador().ArquivoFormatoXML, esperado + c.corpo + prot + QStringLiteral("</nfeProc>"));
        }
    }

    // A signed note as another system files it: nfeProc declares the namespace, NFe does not.
    TFusoTabela fuso;
    TRelogioFixo relogio;
    TNFe n;
    preencherNotaBase(n, 65);
    TNFeW w(&n);
    // Makes the writer leave an empty signature block in the note, which the signing step then
    // fills.
    w.Opcoes().GerarTagAssinatura = taSempre;
    w.GerarXml();
    QString erro;
    const QString assinado = assinarComXmlsec(w.Gerador().ArquivoFormatoXML, &erro);
    ASSERT_FALSE(assinado.isEmpty()) << erro.toStdString();
    const QString proprio = QStringLiteral("<NFe xmlns=\"") + kNS + QStringLiteral("\">");
    const qsizetype i = assinado.indexOf(proprio);
    const qsizetype f = assinado.indexOf(QStringLiteral("</NFe>"));
    ASSERT_TRUE(i >= 0 && f > i);
    // The 6 is the length of "</NFe>". With the start tag at 0, its 48 characters and the end tag
    // at 300, mid(48, 258) takes everything up to and including the end tag. The signed content is
    // not touched.
    const QString semNamespace = QStringLiteral("<NFe>") + assinado.mid(i + proprio.size(), f + 6 - i - proprio.size());
    // Puts the key of this note in the protocol in place of the sample key.
    const QString protReal = QString(prot).replace(QStringLiteral("35240311222333000181650010000012341102030400"), n.infNFe.ID.mid(3));
    const QString deOutroSistema = kDeclaracao + QStringLiteral("<nfeProc versao=\"4.00\" xmlns=\"") + kNS + QStringLiteral("\">")
                                   + semNamespace + protReal + QStringLiteral("</nfeProc>");
    // The signature has to hold before wrapping, or the later check would prove nothing about
    // TProcNFe. It holds because canonical XML gives the signed element the namespace in scope,
    // whether NFe or nfeProc declares it.
    ASSERT_TRUE(verificarComXmlsec(deOutroSistema, &erro)) << erro.toStdString();

    TProcNFe p;
    p.Versao = QStringLiteral("4.00");
    p.XML_NFe = deOutroSistema;
    p.XML_prot = protReal;
    ASSERT_TRUE(p.GerarXML()) << p.Gerador().ListaDeAlertas.join(QLatin1Char('\n')).toStdString();
    const QString proc = p.Gerador().ArquivoFormatoXML;
    guardar(QStringLiteral("outros-sistemas/nfeproc-nfe-sem-namespace.xml"), proc);
    // The element must be carried over as text. Parsing and writing it again could alter bytes
    // that the signature covers.
    EXPECT_TRUE(proc.contains(semNamespace));
    EXPECT_EQ(validarSchema(proc, QStringLiteral("procNFe_v4.00.xsd")).toStdString(), std::string());
    EXPECT_TRUE(verificarComXmlsec(proc, &erro)) << erro.toStdString();
    TNFe lido;
    // The program must be able to load the wrapped text again, with the namespace still declared
    // on nfeProc alone.
    EXPECT_TRUE(lido.SetXMLString(proc));
}
