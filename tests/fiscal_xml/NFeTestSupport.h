#pragma once
// Shared pieces of the NF-e tests: realistic models, external tools, XPath and schema checks.
#include "fiscal_xml/NFe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/Clock.h"

namespace nfeteste {

// The identifier checks that look at the current year see 15 March 2024, when the corpus notes
// were issued.
class TRelogioFixo {
public:
    TRelogioFixo() : m_relogio(QDateTime(QDate(2024, 3, 15), QTime(12, 0), Qt::UTC)) { Clock::install(&m_relogio); }
    ~TRelogioFixo() { Clock::install(nullptr); }

private:
    TManualClock m_relogio;
};

// A complete 4.00 note of the given model (55 or 65) with one goods item, ICMS00, PIS and
// COFINS, totals and one cash payment; every identifier passes its check.
void preencherNotaBase(fis::TNFe &n, int modelo, double versao = 4.0);
// Adds an item numbered after the last one with realistic product data.
fis::TDetCollectionItem &novoItem(fis::TNFe &n, const QString &descricao = QStringLiteral("ARROZ TIPO 1 5KG"));

struct TResultadoProcesso {
    int codigo = -1;
    QByteArray saida;
    QByteArray erros;
};
// Runs a program with an argument vector (no shell), with optional input.
TResultadoProcesso executar(const QString &programa, const QStringList &argumentos, const QByteArray &entrada = {});

// Well-formedness through xmllint --noout on a file written to the test's folder.
bool bemFormadoXmllint(const QString &xml, QString *mensagem = nullptr);
// Local names of the element children of the nodes the XPath selects (prefix "n" = NF-e namespace).
QStringList filhos(const QString &xml, const QString &xpath);
// Texts of the nodes the XPath selects.
QStringList textos(const QString &xml, const QString &xpath);
// Schema validation through libxml2 (network and entity loading off); empty when valid.
QString validarSchema(const QString &xml, const QString &arquivoXsd);
// The folder of the official 4.00 schemas (NFE_XSD_DIR, else the repository's copy); fails when missing.
QString pastaSchemas();

// Throw-away RSA key and certificate (PEM files) made once per test run with openssl.
bool chaveDeTeste(QString &chave, QString &certificado);
// Signs the infNFe of a text that carries a signature template; returns the signed text.
QString assinarComXmlsec(const QString &xml, QString *erro = nullptr);
bool verificarComXmlsec(const QString &xml, QString *erro = nullptr);

// Keeps a document under $MAVOPDV_TEST_OUT/fiscal_xml/<nome> when that is set.
void guardar(const QString &nome, const QString &xml);
// Likewise as <pasta>/<suite>.<test>-<n>.xml, numbered in the order the test writes them.
void guardarNumerado(const QString &pasta, const QString &xml);
// A folder for the test's files (removed at the end of the run).
QString pastaTemporaria();

} // namespace nfeteste
