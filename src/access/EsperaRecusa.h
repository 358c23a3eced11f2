#pragma once
#include <QString>

// The late answer to a wrong password (a guess is answered late from the fourth try): the status
// window says "Verificando a senha, aguarde..." under `titulo`, the wait cursor shows, and keys and
// clicks given meanwhile are dropped, so an Enter typed during the wait dismisses no box unread.
// The windows keep painting (a device wait on the program clock). Nothing when `ms` <= 0.
namespace EsperaRecusa {
void Aguardar(const QString &titulo, int ms);
}
