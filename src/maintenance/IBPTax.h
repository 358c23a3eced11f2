#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class TConexao;

// The public table of the approximate tax burden, semicolon separated, with the header
// codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;...
// (tipo 1 = services, NBS). UTF-8 or Latin-1.
struct TIBPTaxLinha {
    QString codigo, ex, descricao;
    int tipo = 0;
    double nacionalFederal = 0, importadosFederal = 0, estadual = 0, municipal = 0;
};

namespace IBPTax {
// Raises EMavoError for a text without the header or with a malformed row.
QList<TIBPTaxLinha> Ler(const QByteArray &conteudo);
// Downloads with the event loop running; raises EMavoError on failure or time-out.
QByteArray Baixar(const QString &url, int timeoutMs = 30000);
// Every row that is not NBS upserted into `ncm` (description cut to 100); no commit.
// Returns how many rows were written. `progresso(feitas, total)` follows every 500 rows and the last.
int Gravar(TConexao &conexao, const QList<TIBPTaxLinha> &linhas, const std::function<void(int, int)> &progresso = {});
// The period of a date: month div 6 (0 January-May, 1 June-November, 2 December).
int Periodo(int mes);
}
