#pragma once
#include <QString>

class QSqlQuery;

// A statement that takes a row another station's transaction may hold (a numbering range, a
// register's guard row, a key counter) waits for it in the server's own lock queue, so the row
// goes to its waiters in turn the moment it is let go, without freezing the window. The statement
// begins with Fatia(): it waits one slice, the server's shortest lock wait (1 s), and gives up
// with 1205 when the row is still held; Executar runs it again, letting the window paint between
// slices (core/DeviceWait.h; timers skip meanwhile), until `segundos` ran out. The wait is the
// server's, so it is counted on the machine's clock. A lock wait is no conflict: the transaction
// keeps what it wrote before.
namespace EsperaTrava {
// "SET STATEMENT innodb_lock_wait_timeout = 1 FOR ", to put before the statement; `outras`, when
// given, are more settings of the same statement ("wsrep_sync_wait = 1").
QString Fatia(const QString &outras = QString());
// True when the statement ran; false with the query's error (1205 when the row was still held).
bool Executar(QSqlQuery &q, int segundos);
// The same for a statement sent as text (one round trip a slice, where a prepared one pays a reset too).
bool Executar(QSqlQuery &q, const QString &texto, int segundos);
// Tests that must keep a waiter's place in the queue across a long step of theirs: the slice
// Fatia() writes from now on (1 = the default).
void SetFatiaSegundos(int segundos);
}
