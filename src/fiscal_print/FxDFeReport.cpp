#include "fiscal_print/FxDFeReport.h"

#include "core/AppPaths.h"
#include "fiscal_print/TextoImpressao.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fimp {

namespace {

// The folder part of a path, with its final "/", and the name after it.
void separar(const QString &caminho, QString &pasta, QString &nome)
{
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
        // The shortest text that reads back as the value, with the decimal comma.
        char buf[64];
        const char *fim = TextoCurto(buf, buf + sizeof buf, valor);
        return QString::fromLatin1(buf, int(fim - buf)).replace(QLatin1Char('.'), QLatin1Char(','));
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

namespace {

// Where `palavra` (not empty) next stands in `texto` from `de` on, else -1: the few words
// marked are looked up by their first character, which most lines hold seldom.
qsizetype acharPalavra(QStringView texto, QStringView palavra, qsizetype de)
{
    const QChar primeira = palavra.front();
    const QStringView resto = palavra.mid(1);
    for (qsizetype k = texto.indexOf(primeira, de); k >= 0; k = texto.indexOf(primeira, k + 1)) {
        if (k + palavra.size() > texto.size())
            return -1;
        if (texto.mid(k + 1, resto.size()) == resto)
            return k;
    }
    return -1;
}

} // namespace

QString TFxDFeReport::DestacarTexto(const QString &texto, const QString &palavra, const QString &tag)
{
    if (palavra.isEmpty())
        return texto;
    qsizetype achado = acharPalavra(texto, palavra, 0);
    if (achado < 0)
        return texto;
    // Receipts mark a few words of each block: the marked text is written once, the closing tag
    // too (a "/" after each "<").
    const qsizetype barras = tag.count(QLatin1Char('<'));
    QVarLengthArray<QChar, 32> fecho(tag.size() + barras);
    QChar *f = fecho.data();
    for (QChar c : tag) {
        *f++ = c;
        if (c == QLatin1Char('<'))
            *f++ = QLatin1Char('/');
    }
    const QStringView fechamento(fecho.data(), fecho.size());
    QString r;
    r.reserve(texto.size() + 4 * (tag.size() + fechamento.size()));
    qsizetype de = 0;
    while (achado >= 0) {
        r += QStringView(texto).mid(de, achado - de);
        r += tag;
        r += palavra;
        r += fechamento;
        de = achado + palavra.size();
        achado = acharPalavra(texto, palavra, de);
    }
    r += QStringView(texto).mid(de);
    return r;
}

} // namespace fimp
