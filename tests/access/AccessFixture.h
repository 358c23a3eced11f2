/*
 * Gives each test its own database, an access module working on that database's connection, and
 * helpers to add operators and run raw SQL. TearDown releases the module while the database still
 * exists.
 */
#pragma once
#include "access/ControleAcesso.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

// A fresh database with the access module over it and a few operators.
struct AccessFixture : ::testing::Test {
    TTestDatabase db;
    std::unique_ptr<TControleAcesso> acesso;

    void SetUp() override
    {
        ASSERT_DB(db);
        acesso = std::make_unique<TControleAcesso>(db.conexao(), TControleAcesso::defaultCheckSecret(), "CAIXA-TESTE");
    }
    void TearDown() override { acesso.reset(); }

    int operador(const QString &login, const QString &senha, bool master = false, int grupo = 0, const QString &tipo = "U")
    {
        TOperador op;
        op.nome = login.toUpper();
        op.login = login;
        op.email = login + "@loja.test";
        op.master = master;
        op.grupo = grupo;
        op.tipo = tipo;
        const int id = acesso->Gravar(op, senha);
        db.conexao().Commit();
        return id;
    }
    // An invalid QVariant means a failed statement or no row; toInt() then gives 0.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(db.conexao().database());
        if (!q.exec(sql) || !q.next()) return {};
        return q.value(0);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db.conexao().database());
        return q.exec(sql);
    }
};
