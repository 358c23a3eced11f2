#pragma once
// Control entries "restos arquivo=NAME" of the file-exchange stand-ins: the answer files an earlier
// run left for the request file NAME, written in place and dated an hour back, so a test can show
// that the program clears them before it writes that request. Each entry is written once per state
// folder (a one-shot entry is also marked used).

#include "Controle.h"
#include "Entrega.h"
#include "Estado.h"

#include <QDateTime>
#include <functional>

namespace fsim {

// `respostas` names the leftover files of a request name (none for a name it does not know);
// `registrar` journals the name and the outcome.
void deixarRestosDoControle(const Estado &estado, const Controle &controle, const QString &tipo,
                            const QDateTime &agora, const std::function<QList<Arquivo>(const QString &)> &respostas,
                            const std::function<void(const QString &, const QString &)> &registrar);

} // namespace fsim
