/*
 * Appends timed entries to a log file named by title and day, and can show the same message on
 * screen. GravarLogErro builds the line, AnexarLinhaLog writes it and reports failure through its
 * result, and only then is that failure raised.
 */
#include "core/ErrorLog.h"

#include "BuildInfo.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Conversion.h"
#include "core/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_titulo;
}

void SetTituloLogErro(const QString &titulo) { g_titulo = titulo; }

QString ArquivoLogErro()
{
    // The name is worked out on each call, so entries after midnight go to a new file.
    const QString titulo = g_titulo.isEmpty() ? QString::fromUtf8(BuildInfo::Title) : g_titulo;
    return AppPaths::dataDir() + QStringLiteral("/Log/Erros") + titulo + QLatin1Char(' ') +
           FormatarDataHora(QStringLiteral("yyyy_mm_dd"), Clock::now()) + QStringLiteral(".txt");
}

bool AnexarLinhaLog(const QString &arquivo, const QString &linha, QString *erro)
{
    // Appending (never rewriting the day's file) keeps what was written before a crash.
    const QFileInfo fi(arquivo);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(fi.absolutePath())) {
        if (erro) *erro = QStringLiteral("Não foi possível criar a pasta ") + fi.absolutePath();
        return false;
    }
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (erro) *erro = QStringLiteral("Não foi possível gravar o arquivo ") + arquivo + QStringLiteral(": ") + f.errorString();
        return false;
    }
    const QByteArray dados = (linha + QStringLiteral("\r\n")).toUtf8();
    // The count is compared in UTF-8 bytes, as accented letters take more than one. Without the
    // flush, a full disk might show only on closing, after success was returned.
    if (f.write(dados) != dados.size() || !f.flush()) {
        if (erro) *erro = QStringLiteral("Não foi possível gravar o arquivo ") + arquivo + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

void GravarLogErro(const QString &mensagem, bool exibir)
{
    const QString linha = FormatarDataHora(QStringLiteral("hh:nn:ss"), Clock::now()) + QStringLiteral("  ") + mensagem;
    QString erro;
    const bool ok = AnexarLinhaLog(ArquivoLogErro(), linha, &erro);
    if (exibir) {
        QString texto = mensagem;
        // "A: B: c" is shown as three lines; the log keeps the original text.
        texto.replace(QStringLiteral(": "), QStringLiteral(":\r "));
        UserInteraction::instance().messageBox(texto, QString(), 48, true);
    }
    // Raised last so the box still appears; callers that must not fail here catch it, as
    // ErroBanco::registrar does.
    if (!ok) throw EMavoError(erro);
}
