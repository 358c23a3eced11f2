#pragma once
#include <QString>

// The daily error log: <data folder>/Log/"Erros" + title + " " + yyyy_mm_dd + ".txt", one line per
// entry ("hh:nn:ss", two blanks, the message), appended. With `exibir` the message is also shown
// in a warning box, one cause of an error chain per line; that box is shown also when writing
// failed, and then the write error (EMavoError) is raised.
void GravarLogErro(const QString &mensagem, bool exibir);
// The title in the file name (default: the build's title).
void SetTituloLogErro(const QString &titulo);
QString ArquivoLogErro();   // today's file

// Appends one line to a log file, creating its folder; false when it could not be written.
bool AnexarLinhaLog(const QString &arquivo, const QString &linha, QString *erro = nullptr);
