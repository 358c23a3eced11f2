#pragma once
// Shared by the CF-e document tests: documents checked by xmllint and kept for inspection, and a
// small sale filled the way the SAT back-end fills one.
#include "sat/CFe.h"

#include <QByteArray>
#include <QString>

namespace cfeteste {

// xmllint --noout accepts the bytes; they are kept as $MAVOPDV_TEST_OUT/sat/<nome>.
// Fails the running test (with xmllint's message) otherwise.
void ExigirXmlValido(const QByteArray &xml, const QString &nome);

inline Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// The configuration part the SAT component writes before a sale, and one sale of two items.
void PreencherConfiguracao(fiscfe::TCFe &cfe, const char *versao = "0.07");
void PreencherVenda(fiscfe::TCFe &cfe);

} // namespace cfeteste
