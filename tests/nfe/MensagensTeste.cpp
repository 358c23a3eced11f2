/*
 * Validates a message text by writing it to a temporary file and running xmllint with the chosen
 * schema, where an empty result means valid and anything else is the report. It also keeps
 * documents through TestEnv and fills a signature block with placeholder values.
 */
#include "MensagensTeste.h"
#include "support/TestEnv.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace msgteste {

QString validarXsd(const QString &xml, const QString &arquivoXsd)
{
    QString pasta = qEnvironmentVariable("NFE_XSD_DIR");
    if (pasta.isEmpty())
        pasta = TestEnv::schemaDir() + QStringLiteral("/nfe-4.00");
    const QString xsd = pasta + QLatin1Char('/') + arquivoXsd;
    if (!QFile::exists(xsd)) {
        ADD_FAILURE() << "schema ausente: " << xsd.toStdString();
        return QStringLiteral("schema ausente");
    }
    // Shared by every call in the process, so the files become msg1.xml, msg2.xml and so on; the
    // folder is removed at exit.
    static QTemporaryDir dir;
    static int n = 0;
    const QString arquivo = dir.filePath(QStringLiteral("msg%1.xml").arg(++n));
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("não gravou ") + arquivo;
    f.write(xml.toUtf8());
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                        xsd, arquivo});
    // Also catches an xmllint that could not be started, since waitForFinished then returns false.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("xmllint não terminou");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

void guardar(const QString &nome, const QString &xml)
{
    TestEnv::keepDocument(QStringLiteral("nfe"), nome, xml.toUtf8());
}

void assinaturaFicticia(TSignature &s, const QString &id)
{
    s.URI = QLatin1Char('#') + id;
    s.DigestValue = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    s.SignatureValue = QStringLiteral("AAAA");
    s.X509Certificate = QStringLiteral("AAAA");
}

} // namespace msgteste
