/*
 * Posts a request body to the provider by running curl as a child process and parses the reply
 * file into an XML document, and converts amounts, dates and recharge models to and from the text
 * the exchange uses. The exchange blocks its caller in a local event loop until curl ends. A null
 * document means that no usable exchange took place, while a reply file that cannot be created and
 * text that cannot be converted raise EMavoError. The only state kept between calls is the
 * configured curl path.
 */
#include "topup/RecargaUtil.h"
#include "core/ClassErrors.h"
#include "core/DeviceWait.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "topup/ConfigRecarga.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

namespace topup {
namespace {
// Empty means that curl is looked up on the search path at each exchange.
QString g_programaCurl;
}

void RecargaUtil::SetProgramaCurl(const QString &programa) { g_programaCurl = programa; }

QString RecargaUtil::ProgramaCurl()
{
    if (!g_programaCurl.isEmpty()) return g_programaCurl;
    return QStandardPaths::findExecutable(QStringLiteral("curl"));
}

std::unique_ptr<TXmlDocumento> RecargaUtil::CurlPostAndGetXML(const QString &url, const QString &params)
{
    const QString curl = ProgramaCurl();
    // A configured value is tested as a file path, so a bare name is not searched for on the path.
    if (curl.isEmpty() || !QFileInfo(curl).isExecutable()) {
        ShowMessage(QStringLiteral("curl.exe não encontrado!"));
        return nullptr;
    }
    // A reply file of this exchange only: nothing an earlier or another running exchange left is read.
    QTemporaryFile resposta(QDir::tempPath() + QStringLiteral("/mavo-recarga-XXXXXX.rec"));
    if (!resposta.open()) throw EMavoError(QStringLiteral("Não foi possível criar o arquivo de resposta: ") + resposta.errorString());
    // Opening gave the file its unique name; closing lets curl write to it by that name. The file
    // is removed when `resposta` goes out of scope, so it must be read before returning.
    resposta.close();

    const QString ca = CARecarga();
    const double segundos = TempoLimiteRecarga();
    // The body carries the shop's credentials: it goes on curl's standard input, never on its
    // command line, which every local user can read in the process list.
    QStringList args = {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--proto"), QStringLiteral("=https"),
                        QStringLiteral("--max-time"), QString::number(segundos, 'f', 3), QStringLiteral("--data-binary"), QStringLiteral("@-"),
                        QStringLiteral("--output"), resposta.fileName()};
    // Without a configured CA file, curl uses its default certificates.
    if (!ca.isEmpty()) args << QStringLiteral("--cacert") << ca;
    args << QStringLiteral("--url") << url;

    QProcess processo;
    processo.setProcessChannelMode(QProcess::MergedChannels);
    bool terminou = false;
    {
        DeviceWait::TDeviceWaitGuard espera;
        QEventLoop laco;
        QObject::connect(&processo, &QProcess::finished, &laco, [&] { terminou = true; laco.quit(); });
        // A process that never started emits no finished signal, so this is what ends the loop
        // then. A crash or kill does emit finished.
        QObject::connect(&processo, &QProcess::errorOccurred, &laco, [&](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) laco.quit();
        });
        // curl ends itself at its maximum time; this only guards against a curl that does not.
        QTimer guarda;
        guarda.setSingleShot(true);
        QObject::connect(&guarda, &QTimer::timeout, &laco, [&] { processo.kill(); });
        processo.start(curl, args);
        // A start can fail before the loop runs, and a quit sent that early is lost; entering the
        // loop would then wait forever.
        if (processo.state() != QProcess::NotRunning || processo.error() != QProcess::FailedToStart) {
            processo.write(params.toUtf8());
            // curl reads the body up to end of input, so it would keep waiting if the channel
            // stayed open.
            processo.closeWriteChannel();
            // Five seconds beyond curl's own limit: 30 seconds gives 35000 ms.
            guarda.start(int(segundos * 1000) + 5000);
            // User input is held back while waiting, so a click cannot start a second operation in
            // the middle of this one.
            if (!terminou) laco.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // A killed curl counts as a failure here. An HTTP error status does not: curl still exits with
    // 0, and the body goes to the parser.
    if (!terminou || processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0) return nullptr;
    QFile f(resposta.fileName());
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    return TXmlDocumento::ler(f.readAll());
}

QString RecargaUtil::CurrencyToString(const Currency &numero) { return numero.toPlainString(); }

Currency RecargaUtil::StringToCurrency(const QString &numero)
{
    QString t = numero;
    // Commas are taken as group separators: "1,234.50" is parsed as "1234.50".
    t.remove(QLatin1Char(','));
    Currency c;
    if (t.contains(QLatin1Char(',')) || !Currency::tryParse(t, c))
        throw EMavoError(QStringLiteral("'%1' não é um valor numérico válido").arg(numero));
    return c;
}

QString RecargaUtil::TDateTimeToString(const QDateTime &data)
{
    QString t = data.date().toString(QStringLiteral("yyyyMMdd"));
    // Midnight is written as the date alone, and milliseconds are dropped.
    if (data.time() != QTime(0, 0)) t += QLatin1Char(' ') + data.time().toString(QStringLiteral("HH:mm:ss"));
    return t;
}

QDateTime RecargaUtil::StringToTDateTime(const QString &data)
{
    QString t = data.trimmed();
    // "20240315" becomes "2024-0315", then "2024-03-15". Text of ten characters or more must
    // already carry its dashes.
    if (t.size() < 10) {
        t.insert(4, QLatin1Char('-'));
        t.insert(t.size() - 2, QLatin1Char('-'));
    }
    const QString dia = t.section(QLatin1Char(' '), 0, 0);
    const QString hora = t.section(QLatin1Char(' '), 1);
    const QDate d = QDate::fromString(dia, QStringLiteral("yyyy-MM-dd"));
    QTime h(0, 0);
    // A missing time means midnight; one that does not parse is invalid and raises below.
    if (!hora.isEmpty()) h = QTime::fromString(hora, QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !h.isValid()) throw EMavoError(QStringLiteral("'%1' não é uma data válida").arg(data));
    return QDateTime(d, h);
}

// The match is exact and case-sensitive; other text gives mrNenhum, which converts back to an
// empty string.
TModeloRecarga RecargaUtil::StringToTModeloRecarga(const QString &valor)
{
    if (valor == QLatin1String("ONLINE")) return TModeloRecarga::mrOnline;
    if (valor == QLatin1String("PIN")) return TModeloRecarga::mrPIN;
    if (valor == QLatin1String("AMBOS")) return TModeloRecarga::mrAmbos;
    return TModeloRecarga::mrNenhum;
}

QString RecargaUtil::TModeloRecargaToString(TModeloRecarga valor)
{
    switch (valor) {
    case TModeloRecarga::mrOnline: return QStringLiteral("ONLINE");
    case TModeloRecarga::mrPIN: return QStringLiteral("PIN");
    case TModeloRecarga::mrAmbos: return QStringLiteral("AMBOS");
    default: return {};
    }
}

// The leading :: reaches the shared function that this member's name hides; it takes the pad text
// before the width.
QString RecargaUtil::PadLeft(const QString &str, int tam, QChar padChar) { return ::PadLeft(str, QString(padChar), tam); }

QString RecargaUtil::PadRight(const QString &str, int tam, QChar padChar) { return ::PadRight(str, QString(padChar), tam); }

}
