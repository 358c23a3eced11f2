#pragma once
#include "nfe/dfe/DFeSSLTipos.h"
#include <QDateTime>
#include <QString>

// What was read from the loaded certificate. Assigning the subject or the issuer name derives the
// holder's name and tax id or the issuing authority from them.
class TDadosCertificado {
public:
    QString ThumbPrint;      // SHA-1 of the DER encoding, upper-case hex
    QString Certificadora;   // issuing authority, from IssuerName
    QString CNPJ;            // holder's CNPJ digits (or a CPF's)
    QDateTime DataVenc;      // end of validity, local time
    QString NumeroSerie;     // serial number, upper-case hex
    QString RazaoSocial;     // holder's name, from SubjectName
    TSSLTipoCertificado Tipo = tpcDesconhecido;
    QString DERBase64;       // the certificate's DER encoding in Base64

    const QString &SubjectName() const { return m_subject; }
    const QString &IssuerName() const { return m_issuer; }
    // A different subject sets RazaoSocial and CNPJ from its common name ("NOME:CNPJ").
    void setSubjectName(const QString &nome);
    // A different issuer sets Certificadora from its common name.
    void setIssuerName(const QString &nome);
    void Clear();

private:
    QString m_subject;
    QString m_issuer;
};
