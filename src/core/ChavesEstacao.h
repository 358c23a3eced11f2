#pragma once
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Keys of new rows from the database's getId. The tables every sale writes (vendas, itens_vendas,
// movimentacao, itens, contas, livro_caixa) get theirs outside the caller's transaction: the
// station takes a block per table (50, or the need when larger) by calling getId in one statement
// on a second connection to the same server (autocommit, so no transaction of the program holds a
// counter row while it works), and hands the block out itself. A key handed out is never handed
// again: a rolled-back key leaves a gap, and so does a block's unused tail when the connection
// closes. Other tables get getId on the caller's connection, inside its transaction.
namespace ChavesEstacao {
constexpr int kBloco = 50;
// One of the tables whose keys come from the station's blocks.
bool EmBlocos(const QString &tabela);
// `quantos` keys per table (the tables in the order given, each table's ascending). The second
// connection's statement is repeated alone when another transaction holds a counter (1213, 1205),
// and the connection opened again once when it was lost. Raises EMavoError with the server's text
// (TextoErroBanco) when the keys cannot be had.
QList<QList<qint64>> Tomar(const QSqlDatabase &db, const QList<QPair<QString, int>> &quantos);
// Drops a connection's blocks and its second connection (when the first closes).
void Esquecer(const QString &nomeConexao);
}
