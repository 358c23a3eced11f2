#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class TConexao;

// Shared settings in the table `configuracoes` (grupo, chave, valor); group and key are kept in
// upper case, so they match in any case. Values are bound, never pasted into the SQL.

// The stored value, or `padrao` when there is no row or `valor` is NULL ("" is a value).
// Errors raise EMavoError "Erro GetConfig.\r" + the cause.
QVariant GetConfig(const QString &grupo, const QString &chave, const QVariant &padrao, TConexao &conexao);
// Several keys of one group in one statement, each as GetConfig would read it (the first row
// of a key counts; no row or NULL gives `padrao`). Same errors as GetConfig.
QVariantList GetConfigs(const QString &grupo, const QStringList &chaves, const QVariant &padrao, TConexao &conexao);
// Updates or appends the row; commits only when `commit`. Texts as they are, whole numbers in
// decimal, Booleans "True"/"False". Errors raise "Erro SetConfig.\r" + the cause (no rollback).
void SetConfig(const QString &grupo, const QString &chave, const QVariant &valor, TConexao &conexao, bool commit);

// Settings read ahead in one statement for a step that reads a known list of them (a sale's
// finishing): while it lives, GetConfig answers the keys it holds for its connection from that
// one read, every other key from the server as before. A failed read holds nothing, so each
// key is then read on its own; SetConfig drops the key it writes.
class TConfigLida {
public:
    TConfigLida(TConexao &conexao, const QList<QPair<QString, QString>> &chaves);
    ~TConfigLida();
    TConfigLida(const TConfigLida &) = delete;
    TConfigLida &operator=(const TConfigLida &) = delete;

    // The key's value as GetConfig would read it (invalid: no row or NULL) when this read holds it.
    static bool Lida(const TConexao &conexao, const QString &grupo, const QString &chave, QVariant *valor);
    static void Esquecer(const TConexao &conexao, const QString &grupo, const QString &chave);

private:
    const TConexao *m_conexao;
    TConfigLida *m_anterior;
    QHash<QString, QVariant> m_valores;   // "GRUPO\nCHAVE" -> the stored value
};

// Readers of the stored text.
bool ConfigBool(const QVariant &v, bool padrao);   // "True"/"False" in any case, or a number
QString ConfigTexto(const QVariant &v);

// The data module's connection, for settings holders that read the table on their own.
// The data module registers itself; tests register their database's connection.
TConexao &ConexaoDados();   // raises EMavoError when none is registered
void SetConexaoDados(TConexao *conexao);
