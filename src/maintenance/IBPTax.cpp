/*
 * Fetches the tax table, parses it and stores it in `ncm`. Baixar() returns the raw bytes, Ler()
 * turns them into rows and Gravar() upserts those rows; the caller links the three steps. Failures
 * are raised as EMavoError, and parsing yields either the whole table or nothing, so a malformed
 * row stops the work before Gravar() has anything to write.
 */
#include "maintenance/IBPTax.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <memory>

namespace {

// UTF-8 has to be tried first, because it can be refused: Latin-1 accepts every byte sequence and
// would turn UTF-8 accents into pairs of wrong characters.
QString decodificar(const QByteArray &b)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(b);
    if (!utf8.hasError()) return s;
    return QString::fromLatin1(b);   // the table is published in either encoding
}

// Accepts a decimal comma or point: "13,45" gives 13.45. Blank counts as a valid 0. "1.234,5"
// becomes "1.234.5" and fails, so thousands separators are refused.
double numero(const QString &t, bool *ok)
{
    QString s = t.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    if (s.isEmpty()) { *ok = true; return 0; }
    return s.toDouble(ok);
}

} // namespace

namespace IBPTax {

int Periodo(int mes) { return mes / 6; }

QList<TIBPTaxLinha> Ler(const QByteArray &conteudo)
{
    QString texto = decodificar(conteudo);
    // A leading byte order mark would make the header comparison below fail.
    if (texto.startsWith(QChar(0xFEFF))) texto.remove(0, 1);
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    // Splitting empty text still gives one empty line, so an empty download is refused here.
    // Columns after `descricao` are not compared.
    if (linhas.isEmpty() || !linhas.first().trimmed().toLower().startsWith(QStringLiteral("codigo;ex;tipo;descricao;")))
        throw EMavoError(QStringLiteral("Tabela IBPTax inválida: cabeçalho não encontrado."));
    QList<TIBPTaxLinha> out;
    out.reserve(linhas.size());
    for (int i = 1; i < linhas.size(); ++i) {
        // Trimming also removes the "\r" left by Windows line ends.
        const QString l = linhas[i].trimmed();
        if (l.isEmpty()) continue;
        const QStringList c = l.split(QLatin1Char(';'));
        // All start false, so a row with too few columns cannot pass. Unlike the rates, a blank
        // `tipo` fails, since toInt() rejects empty text.
        bool ok[5] = {};
        TIBPTaxLinha r;
        if (c.size() >= 8) {
            r.codigo = c[0].trimmed();
            r.ex = c[1].trimmed();
            r.tipo = c[2].trimmed().toInt(&ok[0]);
            r.descricao = c[3].trimmed();
            r.nacionalFederal = numero(c[4], &ok[1]);
            r.importadosFederal = numero(c[5], &ok[2]);
            r.estadual = numero(c[6], &ok[3]);
            r.municipal = numero(c[7], &ok[4]);
        }
        // Index 0 is the header, so i + 1 is the line number as an editor shows it.
        if (c.size() < 8 || r.codigo.isEmpty() || !(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]))
            throw EMavoError(QStringLiteral("Tabela IBPTax inválida na linha %1.").arg(i + 1));
        out << r;
    }
    return out;
}

QByteArray Baixar(const QString &url, int timeoutMs)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    req.setTransferTimeout(timeoutMs);
    // Redirects are followed, except from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(nam.get(req));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // `finished` also arrives after an error or a time-out, so the loop ends in those cases too.
    if (!reply->isFinished()) loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        throw EMavoError(QStringLiteral("Não foi possível baixar a tabela IBPTax: ") + reply->errorString());
    return reply->readAll();
}

// A failing row throws and leaves the earlier upserts as executed; undoing or committing them is
// the caller's decision.
int Gravar(TConexao &conexao, const QList<TIBPTaxLinha> &linhas, const std::function<void(int, int)> &progresso)
{
    // One statement per row, prepared once: find-then-edit-or-append in a single round trip.
    QSqlQuery q(conexao.database());
    if (!q.prepare(QStringLiteral(
            "INSERT INTO ncm (codNcm, descricao, pInternacional, pNacional, pEstadual, pMunicipal) VALUES (?, ?, ?, ?, ?, ?) "
            "ON DUPLICATE KEY UPDATE descricao = VALUES(descricao), pInternacional = VALUES(pInternacional), "
            "pNacional = VALUES(pNacional), pEstadual = VALUES(pEstadual), pMunicipal = VALUES(pMunicipal)")))
        throw EMavoError(TextoErroBanco(q));
    int n = 0;
    const int total = int(linhas.size());
    for (int i = 0; i < total; ++i) {
        const TIBPTaxLinha &l = linhas[i];
        if (l.tipo != 1) {   // services (NBS) have no NCM
            q.bindValue(0, l.codigo);
            q.bindValue(1, l.descricao.left(100));
            // The bind order follows the SQL column list, imported rate before national, which is
            // the reverse of the struct.
            q.bindValue(2, l.importadosFederal);
            q.bindValue(3, l.nacionalFederal);
            q.bindValue(4, l.estadual);
            q.bindValue(5, l.municipal);
            if (!q.exec()) throw EMavoError(TextoErroBanco(q));
            ++n;
        }
        // Skipped service rows count as progress: 1200 rows report 500, 1000 and 1200. An empty
        // list reports nothing.
        if (progresso && ((i + 1) % 500 == 0 || i + 1 == total)) progresso(i + 1, total);
    }
    return n;
}

} // namespace IBPTax
