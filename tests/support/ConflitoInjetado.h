#pragma once
#include <QString>

// A trigger that answers an insert (or update) of the table as the server answers a transaction it
// aborted for a conflict with another (1213, "Deadlock found ..."), while the session still owes
// conflicts: SET @conflitos = n on the station's connection makes its next n writes fail.
// The count is a user variable, so it survives the rollback that each conflict brings.
inline QString GatilhoConflito(const QString &tabela, const QString &evento = QStringLiteral("INSERT"))
{
    return QStringLiteral("\nDELIMITER //\nCREATE TRIGGER conflito_%1 BEFORE %2 ON %1 FOR EACH ROW BEGIN\n"
                          "  IF @conflitos > 0 THEN SET @conflitos = @conflitos - 1;\n"
                          "    SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213,"
                          " MESSAGE_TEXT = 'Deadlock found when trying to get lock; try restarting transaction'; END IF;\n"
                          "END//\nDELIMITER ;\n")
        .arg(tabela, evento);
}
