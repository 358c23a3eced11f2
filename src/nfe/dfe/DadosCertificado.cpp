/*
 * Derives the holder's name, tax number and issuing authority from the certificate's distinguished
 * names. Both setters cut text out of the common name, and do nothing when the name has not
 * changed.
 */
#include "nfe/dfe/DadosCertificado.h"
#include "core/StringUtils.h"
#include "fiscal_xml/ValidacaoFiscal.h"

namespace {
const QString kCN = QStringLiteral("CN=");
}

void TDadosCertificado::setSubjectName(const QString &nome)
{
    if (nome == m_subject)
        return;
    m_subject = nome;
    RazaoSocial.clear();
    CNPJ.clear();
    const int cn = nome.indexOf(kCN);
    if (cn < 0)
        return;
    const int inicio = cn + kCN.size();
    const int doisPontos = nome.indexOf(QLatin1Char(':'), inicio);
    int fim = doisPontos;
    if (fim < 0)
        fim = nome.indexOf(QLatin1Char(','), inicio);
    if (fim < 0)
        fim = nome.size();
    // "CN=EMPRESA X:12345678000195,O=Y" gives "EMPRESA X" here and the 14 digits below; without a
    // colon the name ends at the first comma.
    RazaoSocial = nome.mid(inicio, fim - inicio);
    if (doisPontos < 0)
        return;
    const QString doc = SomenteNumeros(nome.mid(doisPontos + 1, 14));
    if (ValidarCNPJ(doc) || ValidarCPF(doc))
        CNPJ = doc;
}

void TDadosCertificado::setIssuerName(const QString &nome)
{
    if (nome == m_issuer)
        return;
    m_issuer = nome;
    Certificadora.clear();
    const int cn = nome.indexOf(kCN);
    if (cn < 0)
        return;
    const int inicio = cn + kCN.size();
    int fim = nome.indexOf(QStringLiteral("RFB"), inicio);
    if (fim < 0)
        fim = nome.indexOf(QLatin1Char(','), inicio);
    if (fim < 0)
        fim = nome.size();
    // "CN=AC TESTE RFB G5,O=Y" gives "AC TESTE".
    Certificadora = nome.mid(inicio, fim - inicio).trimmed();
}

void TDadosCertificado::Clear()
{
    ThumbPrint.clear();
    Certificadora.clear();
    CNPJ.clear();
    DataVenc = QDateTime();
    NumeroSerie.clear();
    RazaoSocial.clear();
    Tipo = tpcDesconhecido;
    DERBase64.clear();
    // If the old names stayed, assigning the same ones again would return early and leave the
    // derived fields empty.
    m_subject.clear();
    m_issuer.clear();
}
