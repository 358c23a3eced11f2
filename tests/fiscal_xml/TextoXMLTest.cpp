/*
 * Checks how text, numbers and dates are prepared for XML and decoded again, and how offsets and
 * municipality codes are looked up. Most tests are tables of input and expected text; the CSRT
 * hash is compared with openssl instead. The time zone tests touch state shared by the whole
 * process: the global configuration, the provider of the system offset and the TZ variable. The
 * tests that change the global configuration or the provider restore them in their last lines and
 * use only non-fatal checks before that, so that the restoring lines are reached.
 */
#include "../support/TestEnv.h"
#include "fiscal_xml/Municipios.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/TimeZone.h"
#include "fiscal_xml/FxDFeException.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(TextoXML, PrepararTexto)
{
    // The first flag trims the ends and reduces runs of spaces to one; the second removes accents;
    // quebra replaces each line break, with "\r\n" counting as one. So three different breaks with
    // ";" give exactly three semicolons, and an empty quebra joins the lines. Markup characters
    // are escaped in every case.
    struct Caso {
        bool espacos;
        const char *texto;
        bool acentos;
        const char *quebra;
        const char *esperado;
    } casos[] = {
        {true, "Ação & Cia", true, "", "Acao &amp; Cia"},
        {true, "Ação & Cia", false, "", "Ação &amp; Cia"},
        {true, "  a    b  ", true, "", "a b"},
        {false, "a  b", true, "", "a  b"},
        {true, "linha1\r\nlinha2\rlinha3\nfim", true, ";", "linha1;linha2;linha3;fim"},
        {true, "linha1\r\nlinha2", true, "", "linha1linha2"},
        {true, "a\r\nb", true, "\n", "a\nb"},
        {true, "<x a=\"1\" b='2'>", true, "", "&lt;x a=&quot;1&quot; b=&#39;2&#39;&gt;"},
        {true, "ÀÁÂÃÄÅÆ àáâãäåæ Çç ÈÉÊË èéêë ÌÍÎÏ ìíîï Ð ðòóôõö Ññ ÒÓÔÕÖ ÷ × øØ ùúûü ÙÚÛÜ ýÿ Ý þÞ ß", true, "",
         "AAAAAAA aaaaaaa Cc EEEE eeee IIII iiii D oooooo Nn OOOOO / x 00 uuuu UUUU yy Y bb B"},
        {true, "preço € 5ª \t fim", true, "", "preco 5 fim"},
        {true, "€ ok “aspas” — 中文 😀", false, "", "€ ok “aspas” — ?? ?"},
        {true, "   ", true, ";", ""},
    };
    // The table also fixes what happens to characters outside the usual set: with accents kept,
    // the euro sign stays and each Chinese character or emoji becomes one "?"; with accents
    // removed, the euro sign disappears and the spaces around it merge.
    for (const auto &c : casos)
        EXPECT_EQ(PrepararTextoXML(c.espacos, QString::fromUtf8(c.texto), c.acentos, QString::fromUtf8(c.quebra)),
                  QString::fromUtf8(c.esperado))
            << c.texto;
}

TEST(TextoXML, DecodificarTexto)
{
    // Decoding makes a single pass, so "&amp;lt;" gives "&lt;" and not "<". CDATA content is taken
    // literally, with its entities left alone, and outer spaces are trimmed. A lone "&" and the
    // reference to character zero stay as written.
    const std::pair<const char *, const char *> casos[] = {
        {"&lt;b&gt;", "<b>"},
        {"&amp;lt;", "&lt;"},
        {"&quot;x&quot; &#39;y&#39; &apos;z&apos;", "\"x\" 'y' 'z'"},
        {"<![CDATA[ <a>&amp;</a> ]]>", "<a>&amp;</a>"},
        {"&#x20AC; e &#8364;", "€ e €"},
        {"&#xE7;&#231;", "çç"},
        {"&#x80;", "€"},            // up to FF: the Windows-1252 reading
        {"&#x1F600;", "😀"},
        {"&#xZZ;", "ZZ"},           // unreadable: its digits
        {"&#x41", "A"},             // to the end when there is no ";"
        {"&amp;#x41;", "&#x41;"},  // one pass: a decoded "&" starts nothing
        {"&#0;", "&#0;"},
        {"a & b", "a & b"},
        {"  x  ", "x"},
        {"&", "&"},
    };
    for (const auto &[entrada, saida] : casos)
        EXPECT_EQ(DecodificarTextoXML(QString::fromUtf8(entrada)), QString::fromUtf8(saida)) << entrada;
}

TEST(TextoXML, PequenosAuxiliares)
{
    // Padding to three digits applies only when the flag is set and the trimmed text is all
    // digits: " 12 " becomes "012", while "1A" and "S/N" pass unchanged.
    EXPECT_EQ(AjustarNumeroEndereco(true, "7"), "007");
    EXPECT_EQ(AjustarNumeroEndereco(true, " 12 "), "012");
    EXPECT_EQ(AjustarNumeroEndereco(true, "S/N"), "S/N");
    EXPECT_EQ(AjustarNumeroEndereco(true, "1A"), "1A");
    EXPECT_EQ(AjustarNumeroEndereco(false, "7"), "7");
    // The width is exact, not a minimum: 123456 in four places loses its leading digits and gives
    // "3456", and width 0 gives an empty text.
    EXPECT_EQ(IntToStrZeros(123456, 4), "3456");
    EXPECT_EQ(IntToStrZeros(12, 4), "0012");
    EXPECT_EQ(IntToStrZeros(12, 0), "");
    EXPECT_EQ(DataHoraParaXML(QDateTime(QDate(2019, 3, 1), QTime(1, 2, 3))), "2019-03-01T01:02:03");
    // An invalid moment is written as this fixed date, not as empty text.
    EXPECT_EQ(DataHoraParaXML(QDateTime()), "1899-12-30T00:00:00");
    EXPECT_EQ(IfThenVariant(true, 1, "b"), TFisVariant(1));
    EXPECT_EQ(IfThenVariant(false, 1, "b"), TFisVariant("b"));
    // Entries sit between bars and match as a beginning of the tag, so "Reference URI=" covers any
    // URI value. The reverse does not hold for "Ref", and the empty entry in "||" matches nothing.
    EXPECT_TRUE(TagConstaNaLista("Reference URI=\"#x\"", "|Reference URI=|/Reference|"));
    EXPECT_FALSE(TagConstaNaLista("Ref", "|Reference URI=||"));
    EXPECT_FALSE(TagConstaNaLista("x", ""));
    // Positions count from 1 and 0 means not found. Starting at 2 skips the first "a" and finds
    // the one at 4; starting beyond the end is allowed and gives 0.
    EXPECT_EQ(PosicaoAPartirDe("a", "abca", 2), 4);
    EXPECT_EQ(PosicaoAPartirDe("a", "abca", 5), 0);
    EXPECT_EQ(PosicaoAPartirDe("a", "abca", 99), 0);
    EXPECT_EQ(InserirDeclaracaoXML("<a/>"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
    // An existing declaration is left as it is, even without an encoding.
    EXPECT_EQ(InserirDeclaracaoXML("<?xml version=\"1.0\"?><a/>"), "<?xml version=\"1.0\"?><a/>");
}

TEST(TextoXML, HashCSRTComoOpenSSL)
{
    const QString csrt = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
    const QString chave = QStringLiteral("41180678393592000146558900000006041028190697");
    const QString hash = CalcularHashCSRT(csrt, chave);
    // SHA-1 yields 20 bytes, which Base64 writes in 28 characters.
    EXPECT_EQ(hash.size(), 28);
    QProcess p;
    // The value is passed as $1, so the shell does not interpret it; the extra "sh" only fills $0.
    // printf adds no newline, which would change the digest, and -A keeps the Base64 on one line.
    p.start("sh", {"-c", "printf '%s' \"$1\" | " MAVOPDV_OPENSSL " dgst -sha1 -binary | " MAVOPDV_OPENSSL " base64 -A",
                   "sh", csrt + chave});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(hash, QString::fromLatin1(p.readAllStandardOutput()).trimmed());
}

TEST(TimeZone, FusoPorUFEVerao)
{
    TTimeZoneConf &conf = ObterTimeZoneConf();
    // Copied before the mode changes so that the last line can put the whole configuration back.
    const TTimeZoneConf antes(conf);
    conf.setModoDeteccao(tzTabelaUF);
    // wall-clock moments (the document's own time), independent of the machine's zone
    struct Caso {
        const char *uf;
        // Read as the local time of the state, although built as UTC so that the machine's zone
        // cannot shift it.
        QDateTime quando;
        // The offset includes summer time: SP gives -02:00 in December 2018 but -03:00 in December
        // 2019, and MT moves from its usual -04:00 to -03:00. The cases pin the edges too: the
        // 2018 season begins at 00:00 on 4 November, and on its last day, 17 February 2019, 00:00
        // still counts as summer while noon does not.
        const char *fuso;
    } casos[] = {
        {"SP", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-02:00"},
        {"SP", QDateTime(QDate(2019, 12, 15), QTime(12, 0), Qt::UTC), "-03:00"},
        {"MT", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-03:00"},
        {"AM", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-04:00"},
        {"AC", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-05:00"},
        {"BA", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-03:00"},
        {"91", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-02:00"},
        {"", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-02:00"},
        {"XX", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "-03:00"},
        {"SP", QDateTime(QDate(2019, 2, 17), QTime(0, 0), Qt::UTC), "-02:00"},
        {"SP", QDateTime(QDate(2019, 2, 17), QTime(12, 0), Qt::UTC), "-03:00"},
        {"SP", QDateTime(QDate(2018, 11, 4), QTime(0, 0), Qt::UTC), "-02:00"},
        {"SP", QDateTime(QDate(2018, 11, 3), QTime(23, 0), Qt::UTC), "-03:00"},
        {"RS", QDateTime(QDate(2017, 10, 15), QTime(1, 0), Qt::UTC), "-02:00"},   // third Sunday of October 2017
        {"RS", QDateTime(QDate(2017, 10, 14), QTime(1, 0), Qt::UTC), "-03:00"},
        {"RS", QDateTime(QDate(2012, 2, 26), QTime(0, 0), Qt::UTC), "-02:00"},    // 2012: Carnival Sunday moves the end a week
        {"RS", QDateTime(QDate(2012, 2, 26), QTime(1, 0), Qt::UTC), "-03:00"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(FusoHorarioUF(c.uf, c.quando), c.fuso) << c.uf << " " << c.quando.toString(Qt::ISODate).toStdString();
    conf.Assign(antes);
}

TEST(TimeZone, ConfiguracaoManualESistema)
{
    // The provider returns minutes from UTC: -180 is written "-03:00" and 330 "+05:30". The second
    // value stays in force for the rest of the test, which is why "+05:30" keeps coming back.
    DefinirProvedorFusoSistema([] { return -180; });
    EXPECT_EQ(FusoHorarioSistema(), "-03:00");
    DefinirProvedorFusoSistema([] { return 330; });
    EXPECT_EQ(FusoHorarioSistema(), "+05:30");
    TTimeZoneConf c;
    c.setTimeZoneStr("-04:00");   // outside tzManual: discarded
    EXPECT_EQ(c.TimeZoneStr(), "");
    c.setModoDeteccao(tzManual);
    // Entering tzManual without a value of its own starts from the system offset.
    EXPECT_EQ(c.TimeZoneStr(), "+05:30");
    // One entry for each check: length, sign, colon, hour range, minute range. An hour that is not
    // a number gets the same message as one out of range.
    const std::pair<const char *, const char *> erros[] = {
        {"-0300", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"*03:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-0x:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
    };
    for (const auto &[valor, msg] : erros) {
        try {
            c.setTimeZoneStr(valor);
            ADD_FAILURE() << valor;
        } catch (const EFxDFeException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(msg));
        }
        // A rejected value must leave the previous one in place.
        EXPECT_EQ(c.TimeZoneStr(), "+05:30");
    }
    c.setTimeZoneStr("+14:00");
    EXPECT_EQ(c.TimeZoneStr(), "+14:00");
    // A blank text is not an error; it returns to the system offset.
    c.setTimeZoneStr(" ");
    EXPECT_EQ(c.TimeZoneStr(), "+05:30");
    // Taken while c is still manual at "+05:30", since the mode change below empties c's value;
    // the copy is then used for the global configuration.
    TTimeZoneConf copia(c);
    EXPECT_EQ(copia.ModoDeteccao(), tzManual);
    c.setModoDeteccao(tzTabelaUF);
    EXPECT_EQ(c.TimeZoneStr(), "");

    TTimeZoneConf &global = ObterTimeZoneConf();
    const TTimeZoneConf antes(global);
    global.Assign(copia);
    // In manual mode the fixed offset wins over the state and the date; the table would give
    // -02:00 here.
    EXPECT_EQ(FusoHorarioUF("SP", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC)), "+05:30");
    global.setModoDeteccao(tzSistema);
    EXPECT_EQ(FusoHorarioUF("SP", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC)), "+05:30");
    global.Assign(antes);
    // Removes the fixed 330 minutes, which would otherwise reach later tests.
    DefinirProvedorFusoSistema(nullptr);
}

TEST(Municipios, ArquivoProprioCarregadoUmaVez)
{
    TTestHome home;
    // Asked before the file exists, the lookup gives an empty name, and that miss must not be
    // remembered: the same folder has to work once the file is written.
    EXPECT_EQ(ObterNomeMunicipio(3550308, home.path()), "");
    QFile f(home.file("FxIBGE.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The last line has no separators and must be skipped without spoiling the others.
    f.write(QString::fromUtf8("3550308;São Paulo;SP\n3304557;Rio de Janeiro;RJ\n5300108;Brasília;DF\nlixo\n").toUtf8());
    f.close();
    EXPECT_EQ(ObterNomeMunicipio(5300108, home.path()), QString::fromUtf8("Brasília"));
    // The name matches without regard to accents or case, the state without regard to case, and
    // the folder may end in a slash.
    EXPECT_EQ(ObterCodigoMunicipio(QString::fromUtf8("SAO PAULO"), "sp", home.path() + "/"), 3550308);
    // A city that exists in another state gives 0, so the name alone is not enough.
    EXPECT_EQ(ObterCodigoMunicipio("Rio de Janeiro", "SP", home.path()), 0);
    EXPECT_EQ(ObterNomeMunicipio(1, home.path()), "");
}

namespace {
// The machine's zone for one case, whatever the run's; the previous one back at the end.
class TFusoDaMaquina {
public:
    // Whether TZ was set is kept apart from its value, so that the destructor can tell an empty
    // variable from an absent one.
    explicit TFusoDaMaquina(const char *tz) : m_tinha(qEnvironmentVariableIsSet("TZ")), m_antes(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // Makes the C library read the variable again; without it local times could still follow
        // the previous zone.
        tzset();
    }
    ~TFusoDaMaquina()
    {
        if (m_tinha) qputenv("TZ", m_antes);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool m_tinha;
    QByteArray m_antes;
};
} // namespace

// By the state's table one instant is one text on any station: the machine's clock read in UTC,
// São Paulo or Tokyo, and a movement's date and time as that clock stored them, are written at
// São Paulo's offset, the day and month those of São Paulo; by the machine's clock nothing moves.
TEST(TimeZone, UmInstanteNaRegraDoEstadoEscreveOMesmoTextoEmQualquerFuso)
{
    TTimeZoneConf estado;
    estado.setModoDeteccao(tzTabelaUF);
    const TTimeZoneConf maquina;
    // Joins the date text and its offset, so a moment converted to the wrong day or given the
    // wrong offset both show up.
    const auto texto = [](const QDateTime &d) { return DataHoraParaXML(d) + FusoParaEscrita(QStringLiteral("SP"), d); };
    struct Caso {
        const char *utc;
        const char *esperado;
    } casos[] = {
        {"2026-12-17T12:15:56Z", "2026-12-17T09:15:56-03:00"},
        {"2026-12-01T02:30:00Z", "2026-11-30T23:30:00-03:00"},
    };
    for (const char *tz : {"UTC", "America/Sao_Paulo", "Asia/Tokyo"}) {
        // Has to exist before toLocalTime below, which uses the zone it sets. In Tokyo the first
        // case reads 21:15:56 on the clock and must still be written as 09:15:56-03:00.
        const TFusoDaMaquina fuso(tz);
        for (const Caso &c : casos) {
            SCOPED_TRACE(std::string(tz) + " " + c.utc);
            const QDateTime relogio = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate).toLocalTime();
            ASSERT_TRUE(relogio.isValid());
            EXPECT_EQ(texto(DataHoraNaRegra(estado, QStringLiteral("SP"), relogio)), c.esperado);
            // Date and time arrive here without a zone, so they have to be taken as the machine's
            // own time before being moved to the state's.
            EXPECT_EQ(texto(DataHoraDoMovimento(estado, QStringLiteral("SP"), relogio.date(), relogio.time())), c.esperado);
            EXPECT_EQ(DataHoraNaRegra(maquina, QStringLiteral("SP"), relogio), relogio);
            // Comparing two QDateTime values looks only at the instant, so the offset needs its
            // own check to prove that nothing moved.
            EXPECT_EQ(DataHoraNaRegra(maquina, QStringLiteral("SP"), relogio).offsetFromUtc(), relogio.offsetFromUtc());
        }
    }
}
