#include "app/InstalarSchemas.h"
#include "fiscal_xml/SchemasNFe.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <libxml/xmlschemas.h>

namespace {
QByteArray ler(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}
void gravar(const QString &arquivo, const QByteArray &conteudo)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}
// The installed folder holds the repository's files, byte for byte.
void comparaComRepositorio(const QString &pasta)
{
    const QDir repo(TestEnv::sourceDir() + QStringLiteral("/schemas/nfe-4.00"));
    const QStringList nomes = repo.entryList({QStringLiteral("*.xsd")}, QDir::Files);
    ASSERT_FALSE(nomes.isEmpty()) << repo.path().toStdString();
    for (const QString &nome : nomes) {
        SCOPED_TRACE(nome.toStdString());
        EXPECT_TRUE(ler(pasta + QLatin1Char('/') + nome) == ler(repo.filePath(nome)));
    }
}
} // namespace

TEST(InstalarSchemas, ProgramaInstalaSuaCopiaERestauraArquivoAlteradoOuApagado)
{
    TTestHome home;
    qunsetenv("NFE_XSD_DIR");
    InstalarSchemasNFe();
    const QString pasta = fis::PastaSchemasNFe();
    EXPECT_EQ(pasta, home.file(QStringLiteral("Schemas")));
    comparaComRepositorio(pasta);

    // The installed set is complete: the note's schema and everything it includes load offline.
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(QFile::encodeName(pasta + QStringLiteral("/nfe_v4.00.xsd")).constData());
    xmlSchemaPtr schema = xmlSchemaParse(pc);
    EXPECT_NE(schema, nullptr);
    if (schema) xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(pc);

    // A damaged and a deleted schema come back at the next start; a file of the shop's own stays.
    gravar(pasta + QStringLiteral("/nfe_v4.00.xsd"), "<xs:schema/>");
    QFile::remove(pasta + QStringLiteral("/tiposBasico_v4.00.xsd"));
    gravar(pasta + QStringLiteral("/proprio_v1.00.xsd"), "da loja");
    InstalarSchemasNFe();
    comparaComRepositorio(pasta);
    EXPECT_EQ(ler(pasta + QStringLiteral("/proprio_v1.00.xsd")), QByteArray("da loja"));

    qputenv("NFE_XSD_DIR", home.file(QStringLiteral("outra//pasta/")).toLocal8Bit());
    EXPECT_EQ(fis::PastaSchemasNFe(), home.file(QStringLiteral("outra/pasta")));
    qunsetenv("NFE_XSD_DIR");
}
