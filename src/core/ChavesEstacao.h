#pragma once
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Keys of new rows from the database's getId: every road that takes keys comes here. The tables
// a sale writes and keys by getId (vendas, itens_vendas, plano_vendas, movimentacao, itens,
// itens_grade, contas, livro_caixa, comissoes, diferenca, servicos, servicos_itens,
// pontuacao_fidelidade) get theirs outside the caller's transaction: the station takes a block per
// table (ten times the need, at least kBloco) by calling getId in one statement on a second
// connection to the same server (autocommit, so no transaction of the program holds a counter row
// while it works), and hands the block out itself. That statement takes its tables in one fixed
// order, so two stations' blocks never wait for each other in a cycle. A key handed out is never
// handed again: a rolled-back key leaves a gap, and so does a block's unused tail when the
// connection closes. Other tables get getId on the caller's connection, inside its transaction.
namespace ChavesEstacao {
constexpr int kBloco = 50;
// One of the tables whose keys come from the station's blocks.
bool EmBlocos(const QString &tabela);
// "Outra estação está gravando no banco de dados. Tente novamente.": a counter row stayed held
// by another transaction for the whole wait.
QString TextoOcupado();
// `quantos` keys per table (the tables in the order given, each table's ascending). The block
// statement waits for a held counter row in the server's lock queue, the window painting
// (core/EsperaTrava.h), 10 s at most, then raises TextoOcupado(); it is repeated alone after a
// conflict (1213), and the connection opened again once when it was lost. Raises EMavoError with
// the server's text (TextoErroBanco) when the keys cannot be had otherwise.
QList<QList<qint64>> Tomar(const QSqlDatabase &db, const QList<QPair<QString, int>> &quantos);
// Drops a connection's blocks and its second connection (when the first closes).
void Esquecer(const QString &nomeConexao);
}
