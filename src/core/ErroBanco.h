#pragma once
#include <QString>

class QSqlDriver;
class QSqlError;

// A lost link to the database is no fault of the operation that met it and tells the operator
// nothing more by the operation's names: its sentence stands alone in every box, and the chain of
// class and operation names, with the driver's text, goes to the error log (ErrorLog.h).
// TextoErroBanco (Connection.h) and the statements' errors read a lost link through here; the
// operations that chain a caught database error use wrap/wrapColon in place of ErrorChain's.
namespace ErroBanco {
// "Sem conexão com o banco de dados."
QString semConexao();
// True when the text's last line is that sentence.
bool ehSemConexao(const QString &texto);
// True when the error says the link to the server is gone or the server cannot be reached
// (`driver` the statement's, when known: a closed one is no link either).
bool semLink(const QSqlError &erro, const QSqlDriver *driver);
// ErrorChain::wrap and wrapColon ("Classe.Operacao" + "\r" or ": " + the caught text), except that
// a caught lost link is given back alone and the chain is written to the error log.
QString wrap(const QString &where, const QString &caught);
QString wrapColon(const QString &where, const QString &caught);
// Writes `where`, a carriage return and `detail` to the error log; never raises.
void registrar(const QString &where, const QString &detail);
}
