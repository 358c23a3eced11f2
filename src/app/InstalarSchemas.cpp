/*
 * Copies the schemas held as Qt resources to a folder on disk, comparing the bytes first so that
 * an unchanged file is not rewritten.
 */
#include "app/InstalarSchemas.h"
#include "core/ClassErrors.h"
#include "fiscal_xml/SchemasNFe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

void InstalarSchemasNFe()
{
    const QString destino = fis::PastaSchemasInstalados();
    if (!QDir().mkpath(destino)) throw EMavoError(QStringLiteral("Não foi possível criar a pasta dos schemas: ") + destino);
    QDirIterator it(QStringLiteral(":/schemas/nfe-4.00"), QDir::Files);
    while (it.hasNext()) {
        QFile origem(it.next());
        if (!origem.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Schema embutido ilegível: ") + origem.fileName());
        const QByteArray conteudo = origem.readAll();
        const QString arquivo = destino + QLatin1Char('/') + it.fileName();
        QFile atual(arquivo);
        if (atual.open(QIODevice::ReadOnly) && atual.size() == conteudo.size() && atual.readAll() == conteudo) continue;
        // Closed before the replacement, since some systems refuse to replace an open file.
        atual.close();
        // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed
        // write leaves the old schema whole.
        QSaveFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size() || !f.commit())
            throw EMavoError(QStringLiteral("Não foi possível gravar o schema ") + arquivo + QStringLiteral(": ") + f.errorString());
    }
}
