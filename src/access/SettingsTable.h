#pragma once
#include <QString>

class TConexao;

// Reads and writes the shared settings table configuracoes (group and key in upper case).
// Neither commits: the caller's transaction carries the change.
namespace SettingsTable {
QString get(TConexao &con, const QString &grupo, const QString &chave, const QString &padrao);
void set(TConexao &con, const QString &grupo, const QString &chave, const QString &valor);
}
