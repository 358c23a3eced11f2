// Complete 4.00 notes validate against the official schemas, through libxml2 and xmllint, and
// come out byte for byte the same whatever the locale.
#include "NFeCorpus.h"
#include "NFeTestSupport.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TimeZone.h"

#include <QFile>
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {
// While an object lives, offsets come from the state table in the shared configuration, so the
// notes do not depend on the machine's zone. The destructor sets tzSistema whatever mode was
// active before.
struct TFusoTabela {
    TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzTabelaUF); }
    ~TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzSistema); }
};
}

// Each note is built, written, then judged twice: in memory by validarSchema and from a file by
// xmllint. The per-note checks are EXPECTs, so one bad note does not hide the results of those
// after it.
TEST(NFeSchema, CorpusValidaContraOsSchemasOficiais)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    const QString pasta = pastaSchemas();
    ASSERT_TRUE(QFile::exists(pasta + QStringLiteral("/nfe_v4.00.xsd"))) << pasta.toStdString();
    for (const TNotaCorpus &nota : corpus400()) {
        TNFe n;
        nota.montar(n);
        assinaturaFicticia(n);
        TNFeW w(&n);
        // Only corpus entries that carry a CSRT text get the pair of CSRT fields; the others keep
        // the writer's defaults.
        if (!nota.idCSRT.isEmpty()) {
            w.IdCSRT = 1;
            w.CSRT = nota.idCSRT;
        }
        const bool ok = w.GerarXml();
        const QString xml = w.Gerador().ArquivoFormatoXML;
        EXPECT_TRUE(ok) << nota.nome.toStdString() << "\n" << w.Gerador().ListaDeAlertas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(validarSchema(xml, QStringLiteral("nfe_v4.00.xsd")).toStdString(), std::string()) << nota.nome.toStdString();
        guardar(QStringLiteral("corpus/") + nota.nome + QStringLiteral(".xml"), xml);

        const QString arq = pastaTemporaria() + QLatin1Char('/') + nota.nome + QStringLiteral(".xml");
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml.toUtf8());
        // Closed here so the buffered bytes are on disk before the other process opens the file.
        f.close();
        const TResultadoProcesso r = executar(QStringLiteral(MAVOPDV_XMLLINT),
            {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
             pasta + QStringLiteral("/nfe_v4.00.xsd"), arq});
        EXPECT_EQ(r.codigo, 0) << nota.nome.toStdString() << ": " << r.erros.constData();
    }
}

// The same corpus text under the C locale and under pt_BR (comma as decimal separator).
TEST(NFeSchema, CorpusIdenticoEmQualquerLocale)
{
    TFusoTabela fuso;
    TRelogioFixo relogio;
    // Builds every note from scratch on each call, so the two runs share no model or writer and
    // can differ only through the locale.
    auto gerarTudo = [] {
        QStringList textos;
        for (const TNotaCorpus &nota : corpus400()) {
            TNFe n;
            nota.montar(n);
            assinaturaFicticia(n);
            TNFeW w(&n);
            w.GerarXml();
            textos << w.Gerador().ArquivoFormatoXML;
        }
        return textos;
    };
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string antigo = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C";
    std::setlocale(LC_ALL, "C");
    // Qt's default locale is separate from the C library's, so each run sets both.
    QLocale::setDefault(QLocale::c());
    const QStringList emC = gerarTudo();
    const bool exigido = !qgetenv("MAVOPDV_EXIGIR_LOCALE").isEmpty();
    // A null result leaves the C locale unchanged; the second run then varies only Qt's locale.
    // Setting MAVOPDV_EXIGIR_LOCALE turns that case into a failure.
    const char *pt = std::setlocale(LC_ALL, "pt_BR.UTF-8");
    if (!pt && exigido)
        ADD_FAILURE() << "pt_BR.UTF-8 não pôde ser ativado";
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QStringList emPt = gerarTudo();
    // Both locales go back before the assertions, since a failing ASSERT_EQ leaves the function at
    // once.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, antigo.c_str());
    ASSERT_EQ(emC.size(), emPt.size());
    for (int i = 0; i < emC.size(); ++i)
        EXPECT_EQ(emC[i].toStdString(), emPt[i].toStdString()) << corpus400()[size_t(i)].nome.toStdString();
}
