/*
 * Looks up three codes through TEstoque on a private server whose general log goes to a table,
 * then reads that table to see which kind of command carried each code. The order matters: data
 * first, then the log on, the lookups, the log off and the reading. The operation number 424242 is
 * traced in the same way.
 */
#include "core/Connection.h"
#include "core/Globais.h"
#include "counter/Estoque.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QWidget>
#include <gtest/gtest.h>

// With the server's general log on, what the cashier typed reaches the server only as a bound
// value (in Execute lines), never inside the text of a statement (Query or Prepare lines).
TEST(EstoqueLogTest, TypedCodesReachTheServerOnlyAsBoundValues)
{
    TPrivateServer servidor;
    ASSERT_TRUE(servidor.ok());
    auto db = servidor.database();
    ASSERT_DB(*db);
    TScriptedUser user;
    user.allowUnexpectedMessages(true);
    bMultiEstoque = false;
    // The log is switched on last, so the inserts above, which hold some of the same texts, stay
    // out of it.
    ASSERT_TRUE(db->runSql(
        "INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A');"
        "INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00');"
        "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, codBarras, valVenda) VALUES"
        " (1, 'SUCO ZIMBRO', 'A', 1, '7899990000011', 5);"
        "INSERT INTO produtos_barras (idProduto, codBarras) VALUES (1, '7899990000028');"
        "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1;"));
    const QStringList codigos = {"7899990000028", "ZIMBRO", "QX'7%_Y"};
    {
        QWidget owner;
        for (const QString &c : codigos) {
            TEstoque &e = TEstoque::GetInstance(&owner, db->conexao());
            e.TipoVenda = TTipoVenda::tvNFe;
            e.IdOperacao = 424242;
            e.GetSaida(c);
        }
        // The instance was given `owner`, so it is dropped before that widget leaves its scope.
        TEstoque::DeleteInstance();
    }
    ASSERT_TRUE(db->runSql("SET GLOBAL general_log = 0;"));
    QSqlQuery q(db->conexao().database());
    ASSERT_TRUE(q.exec("SELECT command_type, CONVERT(argument USING utf8mb4) FROM mysql.general_log"));
    QMap<QString, int> vistos;
    while (q.next()) {
        const QString tipo = q.value(0).toString(), texto = q.value(1).toString();
        for (const QString &c : codigos)
            if (texto.contains(c) || texto.contains(QString(c).replace("'", "\\'"))) {
                vistos[tipo + ":" + c] += 1;
                EXPECT_EQ(tipo, "Execute") << texto.left(300).toStdString();
            }
        if (texto.contains("424242")) {
            EXPECT_EQ(tipo, "Execute");
        }
    }
    // Without this check an empty log would pass, since the loop above judges only the lines it
    // finds.
    for (const QString &c : codigos) EXPECT_GE(vistos.value("Execute:" + c), 1) << c.toStdString();
}
