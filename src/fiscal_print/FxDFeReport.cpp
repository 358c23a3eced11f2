/*
 * Holds the print settings that need logic: bounded decimal places, number texts, and the PDF
 * folder and file name. The folder and name setters feed each other: a path given to either is
 * split, the folder part stored with a final "/" and a name without extension completed. PathPDF
 * puts the folder together when it is read, so a changed setting takes effect at the next call.
 */
#include "fiscal_print/FxDFeReport.h"

#include "core/AppPaths.h"
#include "fiscal_print/TextoImpressao.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fimp {

namespace {

// The folder part of a path, with its final "/", and the name after it.
void separar(const QString &caminho, QString &pasta, QString &nome)
{
    // Without a "/" the index is -1, so the folder is empty and the entire text is the name.
    const qsizetype barra = caminho.lastIndexOf(QLatin1Char('/'));
    pasta = caminho.left(barra + 1);
    nome = caminho.mid(barra + 1);
}

bool temExtensao(const QString &nome) { return nome.contains(QLatin1Char('.')); }

QString comBarra(const QString &pasta) { return pasta.endsWith(QLatin1Char('/')) ? pasta : pasta + QLatin1Char('/'); }

} // namespace

void TCasasDecimais::setQCom(int casas) { m_qCom = std::clamp(casas, 0, 4); }

void TCasasDecimais::setVUnCom(int casas) { m_vUnCom = std::clamp(casas, 0, 10); }

QString TFxDFeReport::FormatarQuantidade(double valor, bool forcarDecimais)
{
    if (!(valor - std::trunc(valor) > 0) && !forcarDecimais) {
        // The shortest text that reads back as the value, with the decimal comma; digits without
        // an exponent below 10^15, so 100000 is never "1e+05".
        char buf[64];
        const auto r = std::fabs(valor) < 1e15 ? std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed)
                                               : std::to_chars(buf, buf + sizeof buf, valor);
        return QString::fromLatin1(buf, r.ptr - buf).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    if (CasasDecimais.Formato == tdetMascara)
        return FormatarFloat(CasasDecimais.MaskqCom, valor);
    return FormatarFloat(PadraoDecimal(CasasDecimais.qCom()), valor);
}

QString TFxDFeReport::FormatarValorUnitario(double valor)
{
    if (CasasDecimais.Formato == tdetMascara)
        return FormatarFloat(CasasDecimais.MaskvUnCom, valor);
    return FormatarFloat(PadraoDecimal(CasasDecimais.vUnCom()), valor);
}

void TFxDFeReport::setNumCopias(int copias)
{
    if (copias >= 0)
        m_numCopias = copias;
}

QString TFxDFeReport::PathPDF()
{
    QString pasta = m_pathPDF.trimmed();
    if (pasta.isEmpty())
        pasta = comBarra(AppPaths::dataDir()) + QStringLiteral("pdf/");
    // The result goes through comBarra again because an override may return a folder without the
    // final "/".
    if (UsaSeparadorPathPDF)
        pasta = comBarra(CalcularPathPDF(pasta));
    return pasta;
}

void TFxDFeReport::setPathPDF(const QString &caminho)
{
    if (caminho == m_pathPDF)
        return;
    const QString valor = caminho.trimmed();
    if (valor.isEmpty())
        return;
    QString pasta = valor, nome;
    // A dot in the last segment marks a file name: "out/nota.pdf" gives folder "out/" and name
    // "nota.pdf", while "out/notas" is taken as a folder.
    if (temExtensao(valor.mid(valor.lastIndexOf(QLatin1Char('/')) + 1)))
        separar(valor, pasta, nome);
    if (!pasta.isEmpty())
        m_pathPDF = comBarra(pasta);
    if (!nome.isEmpty())
        setNomeDocumento(nome);
}

void TFxDFeReport::setNomeDocumento(const QString &nome_)
{
    if (nome_ == m_nomeDocumento)
        return;
    QString pasta, nome;
    separar(nome_.trimmed(), pasta, nome);
    if (!pasta.isEmpty())
        m_pathPDF = comBarra(pasta);
    nome = nome.trimmed();
    if (nome.isEmpty())
        return;
    if (!temExtensao(nome))
        nome += QStringLiteral(".pdf");
    m_nomeDocumento = nome;
}

QString TFxDFeReport::DestacarTexto(const QString &texto, const QString &palavra, const QString &tag)
{
    // Replacing an empty word would insert the tags around every character, so the text returns
    // untouched.
    if (palavra.isEmpty())
        return texto;
    // From the tag "<n>" the closing tag is "</n>", so "Total" becomes "<n>Total</n>".
    const QString fecho = QString(tag).replace(QLatin1Char('<'), QStringLiteral("</"));
    return QString(texto).replace(palavra, tag + palavra + fecho);
}

} // namespace fimp
