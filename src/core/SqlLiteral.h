#pragma once
#include <QString>

// SQL text literals for the statements the entity framework builds itself (typed fields,
// filters). Everything from outside that our own statements carry goes as bound parameters;
// where a literal is the format, this is the one escaping used everywhere.
namespace SqlLiteral {
// The text escaped for the inside of an apostrophe-quoted MySQL/MariaDB literal:
// apostrophes doubled, backslashes doubled, NUL written as \0, so that no text can end
// the literal early or swallow its closing apostrophe. TConexao keeps backslash escapes on in
// its sessions, whatever the server's sql_mode.
QString escaped(const QString &text);
// escaped(text) between apostrophes.
QString quoted(const QString &text);
}
