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
// A row another station holds ran out a step's wait: "Outra estação está gravando no banco de
// dados. Tente novamente.", and the numbering's own "Numeração de NFCe em uso por outro caixa.
// Tente novamente.". Like the lost link, they stand alone in every box.
QString outraEstacao();
QString numeracaoEmUso(const QString &tipoNota);
// True when the text's last line is one of the sentences that stand alone (the lost link, a wait
// on another station's row).
bool sozinho(const QString &texto);
// True when the error says the link to the server is gone or the server cannot be reached
// (`driver` the statement's, when known: a closed one is no link either).
bool semLink(const QSqlError &erro, const QSqlDriver *driver);
// ErrorChain::wrap and wrapColon ("Classe.Operacao" + "\r" or ": " + the caught text), and a
// prefix as it is ("AbrirVenda." + the caught text), except that a caught sentence that stands
// alone (sozinho) is given back alone and the chain is written to the error log.
QString wrap(const QString &where, const QString &caught);
QString wrapColon(const QString &where, const QString &caught);
QString prefixar(const QString &prefixo, const QString &caught);
// Writes `where`, a carriage return and `detail` to the error log; never raises.
void registrar(const QString &where, const QString &detail);
}
