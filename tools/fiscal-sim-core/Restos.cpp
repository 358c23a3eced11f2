/*
 * Writes the leftover files asked for by "restos" control entries and remembers in the state which
 * were done. The state lock is held from reading the entries to marking them used, so two programs
 * sharing the folder cannot both serve one entry.
 */
#include "Restos.h"

#include <QJsonObject>

namespace fsim {

void deixarRestosDoControle(const Estado &estado, const Controle &controle, const QString &tipo,
                            const QDateTime &agora, const std::function<QList<Arquivo>(const QString &)> &respostas,
                            const std::function<void(const QString &, const QString &)> &registrar)
{
    auto trava = estado.lock();
    Controle::Leitura leitura = controle.ler();
    const QList<Controle::Entrada> entradas = leitura.proprias("restos");
    if (entradas.isEmpty()) return;
    QJsonObject feitos = estado.registro(tipo, "restos").value_or(QJsonObject());
    for (const Controle::Entrada &e : entradas) {
        const QString arquivo = e.valores.value("arquivo");
        const QString marca = QString::number(e.linha) + ":" + arquivo;
        if (feitos.contains(marca)) continue;
        feitos.insert(marca, true);
        const QList<Arquivo> restos = respostas(arquivo);
        deixarRestos(restos, agora.addSecs(-3600));
        registrar(arquivo, restos.isEmpty() ? "restos: nome desconhecido" : "restos deixados");
    }
    estado.gravar(tipo, "restos", feitos);
    leitura.consumir();
}

} // namespace fsim
