#pragma once
#include "core/ReturnRecords.h"

#include <QString>
#include <QStringList>
#include <functional>

class TConexao;

// Finding the database client tools (mysqldump/mariadb-dump with mysql/mariadb beside it).
class TMySQL {
public:
    // Value: the folder of the dump tool, with a trailing "/".
    static TReturnString Find();
    // The folders searched before the data folder's "Dados" and the user's "CaminhoMySQL"
    // setting; tests put a folder of their own first.
    static void SetPastasProgramas(const QStringList &pastas);
    static QStringList PastasProgramas();
    // The per-user settings file holding "CaminhoMySQL" (stands in for the user's registry key).
    static QString ArquivoConfiguracaoUsuario();
    // Names of the dump tool and of the client, in order of preference.
    static QString Dump(const QString &pasta);
    static QString Cliente(const QString &pasta);
};

// What a tool run reported.
struct TResultadoFerramenta {
    bool iniciou = false;
    bool sucesso = false;
    int codigoSaida = -1;
    QString erro;          // the tool's own error text
};

// Runs the tool through an argument vector. The password goes in an option file readable
// only by this user, named first with --defaults-extra-file and removed afterwards.
// The wait keeps the event loop running; `emExecucao` lets a window refuse closing meanwhile.
TResultadoFerramenta ExecutarFerramentaMySQL(const QString &programa, const QStringList &argumentos,
                                             const QString &senha, const QString &arquivoEntrada,
                                             const QString &arquivoSaida);

class TBackup {
public:
    TBackup();
    void Clear();
    // Writes the whole database into Local; true only when the dump tool succeeded.
    bool Execute(bool aMsg);
    int QuantidadeTabelas();
    int QuantidadeRegistros();

    // The file name offered for a backup: "MAVOSERV3 20240531 143015.sql".
    static QString NomeProposto(const QString &database);

    TConexao *Conector = nullptr;
    QString HostName;
    QString Usuario;
    QString Senha;
    int Porta = 0;
    QString Socket;       // the connection's socket, when it runs over one
    QString DataBase;
    QString Local;
    TResultadoFerramenta UltimoResultado;
};

class TRestore {
public:
    TRestore();
    void Clear();
    QString SelecionaArquivo();
    // Loads Arquivo; true only when the client succeeded.
    bool Execute();

    TConexao *Conector = nullptr;
    QString Arquivo;
    TResultadoFerramenta UltimoResultado;
};

// The arguments naming the connection's endpoint: its socket, or host and port over TCP.
QStringList ArgumentosConexao(const QString &host, int porta, const QString &socket, const QString &usuario);
