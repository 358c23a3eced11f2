#pragma once
// The 44-digit access key of a note and the tax ids it carries, checked as the authority checks them.

#include <QByteArray>
#include <QString>

namespace fsim {

struct Chave {
    QString digitos;     // the 44 digits
    int cUF = 0;
    int ano = 0, mes = 0;   // two-digit year and month of issue
    QString cnpj;        // issuer's CNPJ (or a CPF left-padded)
    int modelo = 0, serie = 0;
    qint64 nNF = 0;
    int tpEmis = 0;
    bool digitoOk = false;

    // Takes the digits of text (e.g. an Id "NFe" + key); valid() says whether 44 digits came out.
    static Chave of(const QString &text);
    bool valid() const { return digitos.size() == 44; }
};

int modulo11(const QString &digits);   // the key's check digit of the first 43

// The control's protocolo=outra-chave: each protocol (infProt) of the reply names the next number's
// key (its check digit recomputed), as an answer about another note; protocolo=digito-errado: the
// key with its check digit changed. The note itself was decided and kept as usual.
QByteArray chaveDosProtocolos(const QByteArray &resposta, const QString &modo);
bool cnpjValido(const QString &digits);
bool cpfValido(const QString &digits);
QString soDigitos(const QString &s);

} // namespace fsim
