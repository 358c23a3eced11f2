#pragma once
#include <QString>

class TConexao;

// The database-update lock: table `block` holds the machine id of the station that is updating
// the database. The data module tests it at every connect; the self-update takes it.
class TTravaAtualizacao {
public:
    explicit TTravaAtualizacao(TConexao &conexao);
    TTravaAtualizacao(const TTravaAtualizacao &) = delete;
    TTravaAtualizacao &operator=(const TTravaAtualizacao &) = delete;

    // True when nobody holds it or this machine does; any error counts as free.
    bool ChecaPermissaoConexao();
    // Takes the lock when nobody holds it, and commits.
    void BloquearBanco();
    // Removes this machine's lock (only its own) and commits.
    void LiberaConexoes();
    // Kills every other connection of the server (not our own, not the server's threads).
    void DerrubarConexoes();

private:
    QString serialAtual(bool *haLinha);

    TConexao &m_con;
};
