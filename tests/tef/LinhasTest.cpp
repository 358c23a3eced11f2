/*
 * Checks the "id-sequence = value" lines that payment data is kept in, from one line up to a whole
 * file. The first tests cover formatting, parsing and the reading of a value as amount, integer,
 * date or timestamp. The later ones cover TFxTEFArquivo, which keeps such lines sorted by key, and
 * its writing to disk, compared both as raw bytes and through a second object that reads the file
 * back.
 */
#include "core/Clock.h"
#include "core/Windows1252.h"
#include "support/TestEnv.h"
#include "tef/TEFErros.h"
#include "tef/TEFLinhas.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(TEFLinhasTest, KeysAndLineParsing)
{
    EXPECT_EQ(FormatarChave(29, 0), "029-000");
    EXPECT_EQ(FormatarChave(899, 103), "899-103");
    EXPECT_EQ(FormatarChave(4029, 0), "4029-000");
    EXPECT_EQ(FormatarChave(607, 2), "607-002");
    // The sequence is cut to its first three digits, while an id such as 4029 above keeps all
    // four.
    EXPECT_EQ(FormatarChave(1, 1234), "001-123");

    // Only the first "=" splits the line, so "899-103 = a = b" keeps "a = b" as its value. An id
    // that is not a number reads as 0 without losing the sequence or the value.
    struct Caso {
        const char *linha;
        int id, seq;
        const char *valor;
    } casos[] = {
        {"029-000 = True", 29, 0, "True"},
        {"4029-000 = 500", 4029, 0, "500"},
        {"899-103 = a = b", 899, 103, "a = b"},
        {"123-045 =", 123, 45, ""},
        {"ABC", 0, 0, ""},
        {"XYZ-001 = v", 0, 1, "v"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linha);
        TFxTEFLinha l;
        l.SetLinha(QString::fromLatin1(c.linha));
        EXPECT_EQ(l.Identificacao, c.id);
        EXPECT_EQ(l.Sequencia, c.seq);
        EXPECT_EQ(l.Informacao.AsString, QString::fromLatin1(c.valor));
    }
}

TEST(TEFLinhasTest, ValueReadings)
{
    // The fixed clock decides the century of the two-digit year read below.
    TManualClock relogio(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    Clock::install(&relogio);
    const auto inf = [](const char *s) {
        TFxInformacao i;
        i.AsString = QString::fromLatin1(s);
        return i;
    };
    // All four give 12.34: the digits count as cents and separators are ignored, even the
    // misplaced one in " 1.234 ".
    for (const char *s : {"1234", "12,34", "12.34", " 1.234 "}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(inf(s).AsFloat(), Currency::parse("12.34"));
    }
    EXPECT_EQ(inf("-500").AsFloat(), Currency::parse("-5"));
    EXPECT_EQ(inf("abc").AsFloat(), Currency());
    EXPECT_EQ(inf(" 42 ").AsInteger(), 42);
    // A text that is only partly a number reads as 0, not as 4.
    EXPECT_EQ(inf("4x").AsInteger(), 0);
    EXPECT_EQ(inf("25122026").AsDate(), QDate(2026, 12, 25));
    EXPECT_EQ(inf("250127").AsDate(), QDate(2027, 1, 25));   // the current year's century
    // 31 February: a date that does not exist comes back invalid and is not moved into March.
    EXPECT_FALSE(inf("310226").AsDate().isValid());
    EXPECT_FALSE(inf(" ").AsDate().isValid());
    EXPECT_EQ(inf("20261216143005").AsTimeStampSQL(), QDateTime(QDate(2026, 12, 16), QTime(14, 30, 5)));
    EXPECT_FALSE(inf("20261316143005").AsTimeStampSQL().isValid());

    TFxInformacao v;
    v.SetAsValor(Currency::parse("1234.5"));
    EXPECT_EQ(v.AsString, "123450");
    // Amounts are written in cents with at least three digits, so 0.05 becomes "005". Zero becomes
    // an empty text.
    v.SetAsValor(Currency::parse("0.05"));
    EXPECT_EQ(v.AsString, "005");
    v.SetAsValor(Currency());
    EXPECT_EQ(v.AsString, "");
    // The clock is a local variable, so the global pointer must not outlive this test.
    Clock::install(nullptr);
}

TEST(TEFLinhasTest, LinesStaySortedAndAbsentKeysReadBlank)
{
    TFxTEFArquivo a;
    a.GravaInformacao(899, 103, QStringLiteral("10000"));
    a.GravaInformacao(29, 0, QStringLiteral("True"));
    a.GravaInformacao(4029, 0, QStringLiteral("500"));
    a.GravaInformacao(134, 0, QStringLiteral("111"));
    a.GravaInformacao(134, 0, QStringLiteral("222"));   // replaces
    a.GravaInformacao(29, 0, QString());                 // empty removes
    // The order is that of the key text, not of the number: "4029-000" comes before "899-103".
    EXPECT_EQ(a.Conteudo(), QStringList({"134-000 = 222", "4029-000 = 500", "899-103 = 10000"}));

    // An absent key reads as one space, not as an empty text, and the typed readings turn that
    // into an invalid date or 0.
    TFxTEFLinha &l = a.LeLinha(140, 0);
    EXPECT_EQ(l.Informacao.AsString, " ");
    EXPECT_FALSE(l.Informacao.AsDate().isValid());
    EXPECT_EQ(l.Informacao.AsInteger(), 0);
    EXPECT_EQ(a.LeInformacao(899, 103).AsFloat(), Currency(100));
}

TEST(TEFLinhasTest, FileRoundTripInWindows1252AndMissingFile)
{
    TTestHome home;
    const QString nome = home.file(QStringLiteral("resp.tef"));
    TFxTEFArquivo a;
    a.GravaInformacao(131, 0, QStringLiteral("CRÉDITO À VISTA"));
    a.GravaInformacao(899, 100, QStringLiteral("CRT"));
    a.GravarArquivo(nome, true);

    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // On disk each line ends in CR LF, the last one included, and accented letters take one byte.
    EXPECT_EQ(f.readAll(), TextoParaCP1252(QStringLiteral("131-000 = CRÉDITO À VISTA\r\n899-100 = CRT\r\n")));
    f.close();

    TFxTEFArquivo b;
    b.LeArquivo(nome);
    EXPECT_EQ(b.Conteudo(), a.Conteudo());

    TFxTEFArquivo vazio;
    vazio.GravarArquivo(nome);   // no lines: the file stays as it was
    b.LeArquivo(nome);
    EXPECT_EQ(b.Count(), 2);

    const QString faltando = home.file(QStringLiteral("nada.tef"));
    try {
        b.LeArquivo(faltando);
        FAIL() << "no error";
    } catch (const EFxTEFArquivo &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Arquivo: %1 não encontrado").arg(faltando));
    }
    // The failed read also dropped the two lines b held before, so old data cannot pass for the
    // missing file's.
    EXPECT_EQ(b.Count(), 0);
}

TEST(TEFLinhasTest, ARewriteReplacesTheFileInsteadOfWritingIntoIt)
{
    // A reader holding the old file still sees it whole: the new lines went to another file that
    // was renamed over it, so a crash mid-write cannot leave half a backup.
    TTestHome home;
    const QString nome = home.file(QStringLiteral("Fx_CliSiTef_001.tef"));
    TFxTEFArquivo a;
    a.GravaInformacao(134, 0, QStringLiteral("111"));
    a.GravarArquivo(nome, true);
    QFile antigo(nome);
    ASSERT_TRUE(antigo.open(QIODevice::ReadOnly));

    a.GravaInformacao(134, 0, QStringLiteral("222222"));
    a.GravarArquivo(nome, true);
    EXPECT_EQ(antigo.readAll(), QByteArray("134-000 = 111\r\n"));
    TFxTEFArquivo b;
    b.LeArquivo(nome);
    EXPECT_EQ(b.Conteudo(), QStringList({"134-000 = 222222"}));
    // The file used for the rewrite is gone as well: only the final name is left in the folder.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList({"Fx_CliSiTef_001.tef"}));
}
