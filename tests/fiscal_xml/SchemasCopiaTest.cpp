// The repository carries the tax authorities' schemas unchanged: while the published set sits
// beside the checkout (../shared/schemas/nfe-4.00), every file must match it byte for byte.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(SchemasNFe, CopiaDoRepositorioIgualAPublicada)
{
    const QDir copia(TestEnv::sourceDir() + QStringLiteral("/schemas/nfe-4.00"));
    ASSERT_TRUE(copia.exists()) << "pasta dos schemas ausente: " << copia.path().toStdString();
    const QStringList nossos = copia.entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(nossos.contains(QStringLiteral("nfe_v4.00.xsd")));

    const QDir publicada(QDir::cleanPath(TestEnv::sourceDir() + QStringLiteral("/../shared/schemas/nfe-4.00")));
    if (!publicada.exists()) return;   // a clone on its own: only the copy itself is checked
    const QStringList publicados = publicada.entryList(QDir::Files, QDir::Name);
    for (const QString &nome : nossos)
        EXPECT_TRUE(publicados.contains(nome)) << "a mais na cópia: " << nome.toStdString();
    for (const QString &nome : publicados) {
        SCOPED_TRACE(nome.toStdString());
        const QByteArray original = conteudo(publicada.filePath(nome));
        EXPECT_FALSE(original.isEmpty());
        EXPECT_TRUE(conteudo(copia.filePath(nome)) == original) << "difere da publicada";
    }
}
