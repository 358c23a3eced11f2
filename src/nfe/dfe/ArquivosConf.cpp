/*
 * Works out the folders in which documents, schemas and downloads are kept. Empty settings get a
 * default below the application's data folder on first use, and the result is stored back in the
 * setting. GetPath is the core: it appends one folder per enabled criterion to a base and creates
 * the result on disk. The download methods choose their own base and literal and then go through
 * it.
 */
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/StringUtils.h"
#include "nfe/dfe/Configuracoes.h"
#include "nfe/dfe/DFeSSL.h"
#include <QDir>

namespace {

QString comBarra(const QString &p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); }

void anexar(QString &caminho, const QString &peca)
{
    if (!caminho.endsWith(QLatin1Char('/')))
        caminho += QLatin1Char('/');
    caminho += peca;
}

} // namespace

// A getter that also writes: the default and the closing "/" are stored in m_pathSalvar. Without
// an owner a blank setting is returned as it stands, with no default.
QString TArquivosConf::PathSalvar()
{
    if (m_pathSalvar.trimmed().isEmpty()) {
        if (!m_conf.Owner())
            return m_pathSalvar;
        m_pathSalvar = AppPaths::dataDir() + QStringLiteral("/Docs");
    }
    m_pathSalvar = comBarra(m_pathSalvar.trimmed());
    return m_pathSalvar;
}

QString TArquivosConf::PathSchemas()
{
    if (m_pathSchemas.trimmed().isEmpty()) {
        if (!m_conf.Owner())
            return m_pathSchemas;
        m_pathSchemas = AppPaths::dataDir() + QStringLiteral("/Schemas");
    }
    m_pathSchemas = comBarra(m_pathSchemas.trimmed());
    return m_pathSchemas;
}

// The default name is fixed at the first call that finds the setting empty; a later change of
// ResourceName does not alter it.
QString TArquivosConf::IniServicos()
{
    if (m_iniServicos.isEmpty() && m_conf.Owner())
        m_iniServicos = AppPaths::dataDir() + QLatin1Char('/') + m_conf.WebServices().ResourceName + QStringLiteral(".ini");
    return m_iniServicos;
}

// Day folders exist only inside month folders, so switching months off switches days off too.
void TArquivosConf::setSepararPorMes(bool v)
{
    m_porMes = v;
    if (!v)
        SepararPorDia = false;
}

// With the base "/d/Docs/", year, month and literal enabled, the literal "NFe" and a date of 5
// March 2024, the result is "/d/Docs/2024/03/NFe".
QString TArquivosConf::GetPath(const QString &aPath, const QString &aLiteral, const QString &cnpj, const QString &ie,
                               const QDateTime &data, const QString &modeloDescr)
{
    QString caminho = aPath.isEmpty() ? PathSalvar() : aPath;
    // The flags set the order only while the list is empty. A list filled by the caller or by an
    // earlier call is used as it is, so a criterion enabled later is not added to it.
    if (OrdenacaoPath.isEmpty()) {
        if (SepararPorCNPJ)
            OrdenacaoPath << opCNPJ;
        if (SepararPorIE)
            OrdenacaoPath << opIE;
        if (SepararPorModelo)
            OrdenacaoPath << opModelo;
        if (SepararPorAno || m_porMes || SepararPorDia)
            OrdenacaoPath << opData;
        if (AdicionarLiteral)
            OrdenacaoPath << opLiteral;
    }
    const QString base = caminho;
    for (TTagOrdenacaoPath item : OrdenacaoPath) {
        switch (item) {
        case opCNPJ: {
            QString d = SomenteNumeros(cnpj);
            // Without digits in cnpj the certificate's CNPJ is used; if that has none either, the
            // level is left out.
            if (d.isEmpty() && m_conf.Owner())
                d = SomenteNumeros(m_conf.Owner()->SSL().CertCNPJ());
            if (!d.isEmpty())
                anexar(caminho, d);
            break;
        }
        case opIE:
            if (!SomenteNumeros(ie).isEmpty())
                anexar(caminho, SomenteNumeros(ie));
            break;
        case opModelo:
            anexar(caminho, modeloDescr.isEmpty() && m_conf.Owner() ? m_conf.Owner()->GetNomeModeloDFe() : modeloDescr);
            break;
        case opData: {
            // An invalid date falls back to the current time, so the date folders can still be
            // named.
            const QDateTime quando = data.isValid() ? data : Clock::now();
            if (SepararPorAno)
                anexar(caminho, quando.toString(QStringLiteral("yyyy")));
            if (m_porMes) {
                // The month carries the year only when no year folder precedes it: 5 March 2024
                // gives "2024/03/05" with a year folder and "202403/05" without.
                anexar(caminho, quando.toString(SepararPorAno ? QStringLiteral("MM") : QStringLiteral("yyyyMM")));
                if (SepararPorDia)
                    anexar(caminho, quando.toString(QStringLiteral("dd")));
            }
            break;
        }
        case opLiteral: {
            // Compared without closing slashes, so a base that already ends in the literal does
            // not get it twice.
            QString fim = caminho;
            while (fim.endsWith(QLatin1Char('/')))
                fim.chop(1);
            if (!aLiteral.isEmpty() && !fim.endsWith(aLiteral))
                anexar(caminho, aLiteral);
            break;
        }
        case opNenhum:
            break;
        }
    }
    // Only a path that was extended loses its closing "/"; an untouched base is returned exactly
    // as given.
    if (caminho != base)
        while (caminho.endsWith(QLatin1Char('/')))
            caminho.chop(1);
    // A folder that cannot be made shows when the writer fails on it.
    if (!caminho.isEmpty())
        QDir().mkpath(caminho);
    return caminho;
}

QString TArquivosConf::baseDownload(const QString &xNome)
{
    if (DownloadDFe.PathDownload.isEmpty())
        DownloadDFe.PathDownload = PathSalvar();
    QString base = DownloadDFe.PathDownload;
    if (DownloadDFe.SepararPorNome && !xNome.isEmpty()) {
        QString nome;
        // Keeps ASCII letters and digits only, so the name cannot bring in a path separator: "Açaí
        // & Cia 2" becomes "AaCia2". A name with nothing left adds no folder.
        for (const QChar c : xNome)
            if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                nome += c;
        if (!nome.isEmpty())
            anexar(base, nome);
    }
    return base;
}

// The empty model description makes GetPath take the owner's model name.
QString TArquivosConf::GetPathDownload(const QString &xNome, const QString &cnpj, const QString &ie,
                                       const QDateTime &data)
{
    return GetPath(baseDownload(xNome), QStringLiteral("Down"), cnpj, ie, data, QString());
}

QString TArquivosConf::GetPathDownloadEvento(TfisTpEvento tipoEvento, const QString &xNome, const QString &cnpj,
                                             const QString &ie, const QDateTime &data)
{
    QString caminho = GetPath(baseDownload(xNome), QStringLiteral("Evento"), cnpj, ie, data, QString());
    // The event type's folder goes below the path that GetPath has already created, hence the
    // second mkpath.
    if (AdicionarLiteral) {
        anexar(caminho, TpEventoToNome(tipoEvento));
        QDir().mkpath(caminho);
    }
    return caminho;
}
