#include "cash/CaixaErro.h"

#include "core/ClassErrors.h"
#include "core/ErroBanco.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"

namespace CaixaErro {

void Mostrar(const QString &onde, const QString &caption, std::exception_ptr erro)
{
    try {
        std::rethrow_exception(erro);
    } catch (const EAbortError &) {
        return;   // the silent abort shows nothing
    } catch (...) {
    }
    const QString texto = ErroBanco::wrap(onde, ErrorReport::textOf(erro));
    try {
        GravarLogErro(texto, false);
    } catch (...) {
        // A log that cannot be written must not hide the error itself.
    }
    MsgBox(texto, caption, 16);
}

bool Executar(const QString &onde, const QString &caption, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        Mostrar(onde, caption, std::current_exception());
        return false;
    }
}

} // namespace CaixaErro
