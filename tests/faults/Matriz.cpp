#include "Matriz.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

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
    std::vector<QString> resultados;
    int falhas = 0;
    for (const matriz::TLinha *l : linhas) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kLinhaEnv), l->nome());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MatrizDeFalhas.UmaLinha")});
        QString resultado;
        if (!p.waitForStarted()) {
            resultado = QStringLiteral("NÃO INICIOU");
        } else if (!p.waitForFinished(kEsperaLinhaMs)) {
            p.kill();
            p.waitForFinished();
            resultado = QStringLiteral("PRESA");
        } else if (p.exitStatus() != QProcess::NormalExit) {
            resultado = QStringLiteral("ABORTOU");
        } else {
            resultado = p.exitCode() == 0 ? QStringLiteral("ok") : QStringLiteral("FALHOU");
        }
        if (resultado != QLatin1String("ok")) {
            ++falhas;
            ADD_FAILURE() << l->nome().toStdString() << ": " << resultado.toStdString() << "\n" << p.readAll().toStdString();
        }
        resultados.push_back(resultado);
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
