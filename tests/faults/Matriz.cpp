#include "Matriz.h"

#include <QCoreApplication>
#include <QProcess>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {
std::vector<matriz::TLinha> &registro()
{
    static std::vector<matriz::TLinha> linhas;
    return linhas;
}

QString ajustar(const QString &texto, int largura) { return texto.leftJustified(largura, QLatin1Char(' '), true); }
}

namespace matriz {

QString TLinha::nome() const { return QStringList{caminho, par, falha, passo}.join(QStringLiteral(" | ")); }

TRegistro::TRegistro(std::initializer_list<TLinha> linhas)
{
    for (const TLinha &l : linhas) registro().push_back(l);
}

const std::vector<TLinha> &Linhas() { return registro(); }

} // namespace matriz

namespace {
constexpr const char *kLinhaEnv = "MAVOPDV_MATRIZ_LINHA";
constexpr int kEsperaLinhaMs = 15 * 60 * 1000;   // a row that hangs is ended (no speed is asserted)

const matriz::TLinha *linhaPorNome(const QString &nome)
{
    for (const matriz::TLinha &l : matriz::Linhas())
        if (l.nome() == nome) return &l;
    return nullptr;
}
}

// One row, named by MAVOPDV_MATRIZ_LINHA: the table below runs each so, in a process of its own
// (its singletons, its failures and a crash stay its own).
TEST(MatrizDeFalhas, UmaLinha)
{
    const QString nome = qEnvironmentVariable(kLinhaEnv);
    if (nome.isEmpty()) GTEST_SKIP() << "run by MatrizDeFalhas.CadaLinha";
    const matriz::TLinha *l = linhaPorNome(nome);
    ASSERT_NE(l, nullptr) << "no row " << nome.toStdString();
    try {
        l->executar();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "the row raised: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "the row raised";
    }
}

// Every row of the matrix, each in a process of its own; the table printed at the end, the
// output of a failed row above it.
TEST(MatrizDeFalhas, CadaLinha)
{
    if (!qEnvironmentVariableIsEmpty(kLinhaEnv)) GTEST_SKIP();
    std::vector<const matriz::TLinha *> linhas;
    const QString filtro = qEnvironmentVariable("MAVOPDV_MATRIZ");
    for (const matriz::TLinha &l : matriz::Linhas())
        if (filtro.isEmpty() || l.nome().contains(filtro, Qt::CaseInsensitive)) linhas.push_back(&l);
    std::stable_sort(linhas.begin(), linhas.end(), [](const matriz::TLinha *a, const matriz::TLinha *b) { return a->nome() < b->nome(); });
    ASSERT_FALSE(linhas.empty()) << "no rows" << (filtro.isEmpty() ? "" : " for MAVOPDV_MATRIZ");
    // Rows are processes of their own on databases of their own, so a few run at once; a row that
    // needs a fixed port takes its lock file, as the suite's tests do.
    const int paralelo = std::max(1, qEnvironmentVariableIntValue("MAVOPDV_MATRIZ_PARALELO") > 0
                                         ? qEnvironmentVariableIntValue("MAVOPDV_MATRIZ_PARALELO")
                                         : 4);
    std::vector<QString> resultados(linhas.size());
    std::vector<std::unique_ptr<QProcess>> processos(linhas.size());
    std::vector<QDeadlineTimer> prazos(linhas.size());
    int falhas = 0;
    size_t proxima = 0;
    std::vector<size_t> correndo;
    const auto terminar = [&](size_t i, const QString &resultado) {
        resultados[i] = resultado;
        if (resultado != QLatin1String("ok")) {
            ++falhas;
            ADD_FAILURE() << linhas[i]->nome().toStdString() << ": " << resultado.toStdString() << "\n"
                          << processos[i]->readAll().toStdString();
        }
        processos[i].reset();
    };
    while (proxima < linhas.size() || !correndo.empty()) {
        while (proxima < linhas.size() && int(correndo.size()) < paralelo) {
            const size_t i = proxima++;
            if (!linhas[i]->executar) {
                resultados[i] = QStringLiteral("não se produz: ") + linhas[i]->naoSeProduz;
                continue;
            }
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kLinhaEnv), linhas[i]->nome());
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MatrizDeFalhas.UmaLinha")});
            processos[i] = std::move(p);
            if (!processos[i]->waitForStarted()) {
                terminar(i, QStringLiteral("NÃO INICIOU"));
                continue;
            }
            prazos[i] = QDeadlineTimer(kEsperaLinhaMs);
            correndo.push_back(i);
        }
        // Wait a little on the oldest; every running row is then looked at (its output drained so
        // a chatty row never blocks on a full pipe).
        processos[correndo.front()]->waitForFinished(100);
        for (auto it = correndo.begin(); it != correndo.end();) {
            QProcess &p = *processos[*it];
            p.waitForReadyRead(0);
            if (p.state() == QProcess::NotRunning || p.waitForFinished(0)) {
                terminar(*it, p.exitStatus() != QProcess::NormalExit ? QStringLiteral("ABORTOU")
                              : p.exitCode() == 0                    ? QStringLiteral("ok")
                                                                     : QStringLiteral("FALHOU"));
                it = correndo.erase(it);
            } else if (prazos[*it].hasExpired()) {
                p.kill();
                p.waitForFinished();
                terminar(*it, QStringLiteral("PRESA"));
                it = correndo.erase(it);
            } else {
                ++it;
            }
        }
    }
    int largura[4] = {7, 3, 5, 13};
    for (const matriz::TLinha *l : linhas) {
        largura[0] = std::max<int>(largura[0], int(l->caminho.size()));
        largura[1] = std::max<int>(largura[1], int(l->par.size()));
        largura[2] = std::max<int>(largura[2], int(l->falha.size()));
        largura[3] = std::max<int>(largura[3], int(l->passo.size()));
    }
    const auto linha = [&](const QString &a, const QString &b, const QString &c, const QString &d, const QString &e) {
        return (ajustar(a, largura[0]) + QStringLiteral(" | ") + ajustar(b, largura[1]) + QStringLiteral(" | ") + ajustar(c, largura[2]) +
                QStringLiteral(" | ") + ajustar(d, largura[3]) + QStringLiteral(" | ") + e)
            .toStdString();
    };
    std::cout << "\nMatriz de falhas\n"
              << linha(QStringLiteral("Caminho"), QStringLiteral("Par"), QStringLiteral("Falha"), QStringLiteral("Próximo passo"),
                       QStringLiteral("Resultado"))
              << '\n';
    for (size_t i = 0; i < linhas.size(); ++i)
        std::cout << linha(linhas[i]->caminho, linhas[i]->par, linhas[i]->falha, linhas[i]->passo, resultados[i]) << '\n';
    std::cout << linhas.size() << " linhas, " << falhas << " falharam" << std::endl;
}
