// Notes written by other systems: their time offsets survive a read and a write.
#include "NFeCorpus.h"
#include "NFeTestSupport.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFeProc.h"
#include "fiscal_xml/NFeReader.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {

const QString kNS = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString kDeclaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// A zone mode of the writer on a machine whose own offset is UTC's.
struct TModoFuso {
    const char *nome;
    TTimeZoneModoDeteccao modo;
    QString manual;
};

class TFuso {
public:
    explicit TFuso(const TModoFuso &m)
    {
        DefinirProvedorFusoSistema([] { return 0; });
        ObterTimeZoneConf().setModoDeteccao(m.modo);
        if (m.modo == tzManual)
            ObterTimeZoneConf().setTimeZoneStr(m.manual);
    }
    ~TFuso()
    {
        ObterTimeZoneConf().setModoDeteccao(tzSistema);
        DefinirProvedorFusoSistema(nullptr);
    }
};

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
    s.ok = w.GerarXml();
    s.xml = w.Gerador().ArquivoFormatoXML;
    s.alertas = w.Gerador().ListaDeAlertas;
    return s;
}

struct TLeitura {
    bool ok = false;
    QStringList alertas;
};

TLeitura ler(TNFe &n, const QString &xml)
{
    TNFeR r(&n);
    r.Leitor().Arquivo = xml;
    TLeitura l;
    l.ok = r.LerXml();
    return l;
}

// The text between <tag> and </tag> (the first such element), or the text with it replaced.
QString conteudo(const QString &xml, const QString &tag)
{
    const QString a = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype i = xml.indexOf(a);
    const qsizetype f = xml.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), i);
    return i < 0 || f < 0 ? QString() : xml.mid(i + a.size(), f - i - a.size());
}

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
    const QString t = QString::fromLatin1(texto);
    return QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime::fromString(t.mid(11, 8), Qt::ISODate), Qt::UTC);
}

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
    const TModoFuso modos[] = {
        {"sistema em UTC", tzSistema, QString()},
        kTabela,
        {"manual -03:00", tzManual, QStringLiteral("-03:00")},
    };
    struct Caso {
        const char *nome;
        const char *emissao;   // dhEmi; dhSaiEnt one hour later, dhCont one hour before
        const char *fusoEmitente;
        const char *recebimento;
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
            TFuso fuso(kTabela);
            TNFe m;
            preencherNotaBase(m, 55);
            assinaturaFicticia(m);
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
            escrever(m);
            m.procNFe.chNFe = m.infNFe.ID.mid(3);
            const TSaida s = escrever(m);
            ASSERT_TRUE(s.ok) << s.alertas.join(QLatin1Char('\n')).toStdString();
            entrada = s.xml;
            for (const Campo &k : campos)
                entrada = trocar(entrada, QString::fromLatin1(k.tag), DataHoraParaXML(k.parede) + k.fuso);
        }

        for (const TModoFuso &modo : modos) {
            SCOPED_TRACE(modo.nome);
            TFuso fuso(modo);
            TNFe lido;
            const TLeitura l = ler(lido, entrada);
            ASSERT_TRUE(l.ok) << l.alertas.join(QLatin1Char('\n')).toStdString();
            const QDateTime lidos[] = {lido.Ide.dEmi, lido.Ide.dSaiEnt, lido.Ide.dhCont, lido.procNFe.dhRecbto};
            for (size_t i = 0; i < std::size(campos); ++i) {
                const Campo &k = campos[i];
                const QString texto = DataHoraParaXML(k.parede) + k.fuso;
                EXPECT_EQ(lidos[i].toSecsSinceEpoch(), QDateTime::fromString(texto, Qt::ISODate).toSecsSinceEpoch()) << k.tag;
                // the wall clock the DANFE prints, and the offset the note came with
                EXPECT_EQ(lidos[i].date(), k.parede.date()) << k.tag;
                EXPECT_EQ(lidos[i].time(), k.parede.time()) << k.tag;
                EXPECT_EQ(FusoDaDataHora(lidos[i]), k.fuso) << k.tag;
            }

            const TSaida s = escrever(lido);
            EXPECT_TRUE(s.ok) << s.alertas.join(QLatin1Char('\n')).toStdString();
            for (const Campo &k : campos)
                EXPECT_EQ(conteudo(s.xml, QString::fromLatin1(k.tag)), DataHoraParaXML(k.parede) + k.fuso) << k.tag;
            EXPECT_EQ(s.xml, entrada);
            if (modo.modo == tzSistema) {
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
    n.Ide.dEmi = parede("2018-12-15T12:00:00");
    EXPECT_EQ(conteudo(escrever(n).xml, QStringLiteral("dhEmi")), QStringLiteral("2018-12-15T12:00:00-02:00"));
}
