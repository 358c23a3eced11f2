#pragma once
#include <QString>

class TConexao;

// A savepoint in the connection's open transaction: a step that may fail undoes only what it wrote
// since, keeping the rest of the transaction. The caller ends it with `liberar` or `desfazer`;
// nothing happens at destruction. `nome` is one of the program's own identifiers (never outside
// input: a savepoint name cannot be bound). Raises ESqlError when the server refuses a statement.
class TPontoSalvo {
public:
    TPontoSalvo(TConexao &conexao, const QString &nome);
    TPontoSalvo(const TPontoSalvo &) = delete;
    TPontoSalvo &operator=(const TPontoSalvo &) = delete;

    void liberar();    // keeps what was written since
    void desfazer();   // undoes what was written since

private:
    void exec(const QString &sql);
    TConexao &m_conexao;
    QString m_nome;
};
