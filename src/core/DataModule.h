#pragma once
#include "core/Connection.h"
#include "core/EditQuery.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

// The start-up check passed (set by start-up; cleared when another machine holds the update lock).
extern bool bBancoVerificado;

// A shared file dialog's settings; callers set them before use and do not restore them.
struct TDialogoArquivo {
    QString Title, DefaultExt, FileName, Filter, InitialDir;
    // Through the interaction seam; empty when cancelled.
    QString ExecuteSave() const;
    QString ExecuteOpen() const;
};

// The data module: the program's one connection for the whole run, its keep-alive and
// update-lock test, the shared editable queries with their post handlers and the shared file
// dialogs.
class TDM1 : public QObject {
    Q_OBJECT
public:
    static TDM1 &GetInstance();
    static void DeleteInstance();

    // The connection (own, or one handed over by tests with UsarConexao).
    TConexao &ZConnection() { return m_externa ? *m_externa : m_conexao; }
    void UsarConexao(TConexao *conexao);   // nullptr goes back to the own connection
    // The values that fill a configuration file that did not exist.
    static TConexao::Params ParametrosPadrao();

    // Runs every 10 s: ping, reconnect on failure; errors swallowed.
    void TimerReconectTimer();
    QTimer &TimerReconect() { return m_timer; }
    // After every connect: the lock test; a lock of another machine ends the program.
    void ZConnectionAfterConnect(TConexao &c);

    // Post handlers of the shared queries.
    void zqPessoasBeforePost(TEditQuery &q);
    void zqPessoasAfterPost(TEditQuery &q);
    void zqPessoasPostError(TEditQuery &q, TPostError &e, TDataAction &action);
    void zqContasCalcFields(TEditQuery &q);
    // Gives the handlers to any query (list and record windows of other folders use them too).
    void LigarEventos(TEditQuery &q);

    // Widens display widths to the labels' length and gives every shared query its statements.
    void CriaUpdateSQL();

    std::atomic<int> PrimaryViolationCount{0};
    TDialogoArquivo SaveDialog, OpenDialog;

    TEditQuery *zqEmpresa, *zqTipoPg, *zqSetoresPorOperador, *zqSetores, *zqLivroCaixa, *zqContas, *zqComissoes,
        *zqMaquinetaPOS, *zqTabelaPrecos, *zqMalaDireta, *zqNcm, *zqEstoque, *zqCaixas, *zqOperadorCaixa, *zqEntrega,
        *zqEntregaItens;
    const std::vector<TEditQuery *> &Consultas() const { return m_consultas; }

    // The post-error log of today.
    static QString ArquivoPostError();

private:
    TDM1();
    ~TDM1() override;
    TEditQuery *nova(const QString &nome, const QStringList &sql, bool eventos);
    void definirCampos();
    void ligarConexao(TConexao &c);

    TConexao m_conexao;
    TConexao *m_externa = nullptr;
    QTimer m_timer;
    std::vector<TEditQuery *> m_consultas;
};
