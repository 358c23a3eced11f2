#pragma once

class QSqlQuery;

// A statement that takes a row another station's transaction may hold (a numbering range, a
// register's guard row) waits for it without freezing the window. The statement is written to
// give up at once when the row is held (FOR UPDATE NOWAIT, or SET STATEMENT
// innodb_lock_wait_timeout = 0 FOR ...); it is run again after short device waits (windows paint,
// timers skip) until `segundos` ran out on the program clock (off the GUI thread: plain sleeps on
// the machine's clock). A lock wait is no conflict: the transaction keeps what it wrote before.
namespace EsperaTrava {
// True when the statement ran; false with the query's error (1205 when the row was still held).
bool Executar(QSqlQuery &q, int segundos);
}
