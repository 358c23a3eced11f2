#pragma once
// Rows of the fault matrix whose program is killed: a row's "program" part (a window and its key)
// runs in a child process — the test binary again, on this row, told which part to run — that is
// killed with SIGKILL when it passes a named point of the code (core/PontoDeTeste.h: e.g. right
// after a marked write's COMMIT returned, before its voucher). The row's body then starts the
// station again on the same database and stand-ins (fresh windows and objects) and presses the
// same key, asserting what the peers hold.
//
//     void sangriaPrograma()   // in the child: the station as the cashier has it, from the row's data
//     {
//         TConexao c;
//         if (!c.open(morte::ParametrosBanco())) return (void)ADD_FAILURE();
//         ...   // the window, its fields, Enter: killed at the point
//     }
//     void sangriaCorpo()      // in the row's process: fixture, the child, the restart, the same key
//     {
//         TCaixaMatriz f; if (!f.Iniciar()) return;
//         morte::TDados d = morte::DadosBanco(f.db.params());
//         d[QStringLiteral("impressora")] = QString::number(f.printer->porta());
//         const morte::TMorte m = morte::Matar(QStringLiteral("sangria"), d);
//         EXPECT_TRUE(m.morto) << m.saida.toStdString();
//         ...   // the restart and the same key
//     }
//     const matriz::TRegistro linhas{
//         {"Caixa: Sangria, OK", matriz::par::Commit, matriz::falha::Morto, matriz::passo::ReiniciarMesmaTecla,
//          morte::Linha(sangriaCorpo, {{QStringLiteral("sangria"), sangriaPrograma}})},
//     };
//
// The child shares nothing with the row's process but what the data hands it (text by name) and
// the environment: it opens its own connection (its session ends as a dead program's does: the
// server sees the link close) and reaches the stand-ins by their ports. Its EXPECT_… failures
// before the point show in TMorte::saida (and make `falhou`).
#include "core/Connection.h"
#include "core/PontoDeTeste.h"

#include <QMap>
#include <QString>
#include <functional>

namespace morte {

// What the row's process hands to the child, by name.
using TDados = QMap<QString, QString>;

// The body of a row with killed parts: in the row's process runs `corpo`; in a child started by
// Matar(fase, …) runs `programas[fase]` instead (with the point's hook installed).
std::function<void()> Linha(std::function<void()> corpo, QMap<QString, std::function<void()>> programas);

struct TMorte {
    bool morto = false;    // killed at the point (it said so, then SIGKILL)
    bool falhou = false;   // a check of the child failed before the point, or it ended by itself
    QString saida;         // the child's output (stdout and stderr), for a failure's message
};

// In the row's body: runs the part `fase` in a child process with `dados`, kills it with SIGKILL
// the `vez`-th time it passes `ponto`, and returns once it is gone (the Qt events of this process
// are served meanwhile: a relay or stand-in of it keeps answering). A child that never reaches
// the point ends by itself: morto false.
TMorte Matar(const QString &fase, const TDados &dados, const char *ponto = PontoDeTeste::kGravacaoConfirmada, int vez = 1);

// In the child: true while a part runs in it; the data handed down.
bool NoFilho();
const TDados &Dados();
QString Dado(const QString &chave);

// The database, handed down: keys banco.host, banco.porta, banco.socket, banco.usuario,
// banco.senha, banco.nome (what TConexao::Params holds) ...
TDados DadosBanco(const TConexao::Params &p);
// ... and read back in the child.
TConexao::Params ParametrosBanco();

} // namespace morte
