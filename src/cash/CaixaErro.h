#pragma once
#include <QString>
#include <exception>
#include <functional>

// What a cash window's event handler does with an error it raised: nothing leaves the handler;
// the text, after where it happened, goes to the error log and to an error box with the window's
// caption, and the window stays open.
namespace CaixaErro {
// Logs and shows a caught error as "onde", a carriage return and its text.
void Mostrar(const QString &onde, const QString &caption, std::exception_ptr erro);
// Runs one handler; false when it raised (the error was shown).
bool Executar(const QString &onde, const QString &caption, const std::function<void()> &handler);
}
