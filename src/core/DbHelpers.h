#pragma once
#include <QDate>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>

class QSqlDatabase;
class TConexao;
class TEditQuery;

// Database helpers over the caller's connection and queries. None keeps state; only
// ExecutarSQL with its commit flag commits.

// Next key of a table from getId.
qint64 GetIdTabela(TConexao &conexao, const QString &tabela);
qint64 GetIdTabela(TEditQuery &query);
QString GetUUID(TConexao &conexao);
// The start-up check of the key counters: a counter below its table's highest key (a restored or
// migrated database, rows loaded behind getId) is raised to it, and each one raised goes to the
// error log; committed. Never raises: a failure is logged and start-up goes on.
void SincronizarContadores(TConexao &conexao);
// 'yyyy-MM-dd hh:nn:ss' when the time is not midnight, else 'yyyy-MM-dd' (quoted).
QString DataHoraToSQL(const QDate &data, const QTime &hora);
// Runs a statement without rows; opens a closed connection first (and leaves it open).
// Commits when asked. Errors raise EMavoError with the server's text.
bool ExecutarSQL(TConexao &conexao, const QString &sql, bool commit);
// Overload with bound values ("?" placeholders).
bool ExecutarSQL(TConexao &conexao, const QString &sql, const QVariantList &valores, bool commit);

// On a temporary second connection: True for MySQL 5.5 or later (MariaDB passes).
bool VerificarVersaoMySQL(TConexao &conexao);
// The comparison it makes: the leading digits and points of the server's text against 5.5.0.0.
bool VersaoMySQLSuficiente(const QString &versaoServidor);
// 0 same version, 1 program newer or none recorded, 2 program older (warned), 3 secondary
// server whose data is older than required. Never raises.
int VerificarVersaoBanco(const QString &cod, TConexao &conexao, int versaoRequerida);
// The file version the checks compare with (the program's own; tests may set another).
void SetVersaoProgramaTeste(const QString &versao);

// The operator of the session: kept as session settings, so a reconnect sets them again.
void SetUsuarioMySQL(TConexao &conexao, const QString &idOperador, const QString &nomeOperador);
void LimparUsuarioMySQL(TConexao &conexao);

// The product's (or product group's) picture as its stored JPEG bytes; empty when none. An empty
// or non-numeric id raises EParamError.
QByteArray GetImagemProduto(const QString &id, bool grupo, TConexao &conexao);

// Data-aware windows.
bool SalvarRegistro(TEditQuery &query);
// The check SalvarRegistro makes before posting: the first required, non-auto-increment field
// left null is refused with its message box; true when none is.
bool CamposObrigatoriosPreenchidos(TEditQuery &query);
bool ApagarRegistro(TEditQuery &query);
void TratarErroGravacao(const QString &erro);
void PreencherAutoInc(TEditQuery &query);
QString GetCampoAutoInc(TEditQuery &query);
QString GetNomeTabela(const TEditQuery &query);
QString GetNomeTabela(const QStringList &sql);

// Fixed-layout SQL (line 5 fixed WHERE, 6 added condition, 7 ORDER BY, 8 added order).
void SQLAddWhere(TEditQuery &query, const QString &condicao, bool abrir);
void SQLRemoveWhere(TEditQuery &query, bool abrir);
void SQLRemoveOrder(TEditQuery &query);
void SQLRemoveWhereAndOrder(TEditQuery &query);
