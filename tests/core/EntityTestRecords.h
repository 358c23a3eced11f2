/*
 * Supplies the records, the joined select and the table definitions that entity tests share. Each
 * record declares its fields as members bound to columns, then publishes them by property name in
 * its constructor; that list gives the order in which fields are listed and written. The SQL at
 * the end must keep the same table and column names as the records and the join.
 */
#pragma once
#include "core/Blo.h"
#include "core/Dto.h"
#include "core/ObjLstModel.h"

#include <QObject>

namespace EntityTest {
// Gives the namespace a meta-object, which Q_ENUM_NS needs to register an enum outside a class.
Q_NAMESPACE
enum class TCor { Azul, Verde, Vermelho };
// The order of the values matters: JSON carries the ordinal, so Verde is 1 and Vermelho is 2.
Q_ENUM_NS(TCor)
}

// A record over the test table "teste_entidade" with one field of every kind.
class TTesteDto : public TDto {
    MAVO_DTO(TTesteDto, "teste_entidade")
public:
    TInt64Field Id{this, QStringLiteral("id"), QStringLiteral("Id"), TKeyField::AutoInc, 0};
    TIntegerField Codigo{this, QStringLiteral("codigo"), QStringLiteral("Código"), TKeyField::Normal, 0};
    TStringField Nome{this, QStringLiteral("nome"), QStringLiteral("Nome"), TKeyField::Normal, QString(), 10};
    TCurrencyField Valor{this, QStringLiteral("valor"), QStringLiteral("Valor"), TKeyField::Normal, Currency(), 2};
    TBooleanField Ativo{this, QStringLiteral("ativo"), QStringLiteral("Ativo"), TKeyField::Normal, false};
    TDateField Data{this, QStringLiteral("data"), QStringLiteral("Data"), TKeyField::Normal, QDate()};
    TTimeField Hora{this, QStringLiteral("hora"), QString(), TKeyField::Normal, QTime(0, 0)};
    TDateTimeField Momento{this, QStringLiteral("momento"), QStringLiteral("Momento"), TKeyField::Normal, QDateTime()};
    TEnumField<EntityTest::TCor> Cor{this, QStringLiteral("cor"), QStringLiteral("Cor"), TKeyField::Normal,
                                     EntityTest::TCor::Azul, 8};
    // Has no column in teste_entidade; TTesteBlo's join brings it from teste_grupo.
    TStringField Grupo{this, QStringLiteral("grupo"), QStringLiteral("Grupo"), TKeyField::ForeignField, QString(), 30};
    TIntegerField Dobro{this, QStringLiteral("dobro"), QStringLiteral("Dobro"), TKeyField::Calculated, 0};

    TTesteDto()
    {
        // The members are already constructed when the constructor body runs, so their addresses
        // can be handed over here.
        publish({{QLatin1StringView("Id"), &Id}, {QLatin1StringView("Codigo"), &Codigo},
                 {QLatin1StringView("Nome"), &Nome}, {QLatin1StringView("Valor"), &Valor},
                 {QLatin1StringView("Ativo"), &Ativo}, {QLatin1StringView("Data"), &Data},
                 {QLatin1StringView("Hora"), &Hora}, {QLatin1StringView("Momento"), &Momento},
                 {QLatin1StringView("Cor"), &Cor}, {QLatin1StringView("Grupo"), &Grupo},
                 {QLatin1StringView("Dobro"), &Dobro}});
        // The calculated column of a mirror: twice the code.
        SetOnCalcFields([](TObjLstModel &m, int row) {
            // Code 7 gives 14; a code that does not convert to a number counts as 0. The lambda
            // captures nothing and works only on the model and row it receives, so it does not
            // depend on this record's lifetime.
            m.setCalcValue(row, m.columnOf(u"dobro"), m.value(row, u"codigo").toInt() * 2);
        });
    }
};

// A record whose key the program supplies (two key columns).
class TChaveDto : public TDto {
    MAVO_DTO(TChaveDto, "teste_chave")
public:
    // Loja and Codigo together form the key, matching PRIMARY KEY (loja, codigo) in the SQL below.
    TIntegerField Loja{this, QStringLiteral("loja"), QString(), TKeyField::PrimaryKey, 0};
    TStringField Codigo{this, QStringLiteral("codigo"), QString(), TKeyField::PrimaryKey, QString(), 20};
    TStringField Descricao{this, QStringLiteral("descricao"), QString(), TKeyField::Normal, QString(), -1};

    TChaveDto()
    {
        publish({{QLatin1StringView("Loja"), &Loja}, {QLatin1StringView("Codigo"), &Codigo},
                 {QLatin1StringView("Descricao"), &Descricao}});
    }
};

// A derived record class: its own fields come before the inherited ones.
class TChaveDetalheDto : public TChaveDto {
    // Shares its parent's table, whose obs column only this class maps.
    MAVO_DTO(TChaveDetalheDto, "teste_chave")
public:
    TStringField Obs{this, QStringLiteral("obs"), QString(), TKeyField::Normal, QString(), -1};
    TChaveDetalheDto() { publish({{QLatin1StringView("Obs"), &Obs}}); }
};

// The record's foreign column comes from a join: right after "SELECT", the join after "FROM ".
class TTesteBlo : public TBLO<TTesteDto> {
public:
    using TBLO<TTesteDto>::TBLO;
    QStringList GetDefaultSelect() override
    {
        QStringList lines = TBLO<TTesteDto>::GetDefaultSelect();
        // Index 1 relies on the first line being "SELECT" alone; the trailing comma joins this
        // column to the ones that follow.
        lines.insert(1, QStringLiteral("  teste_grupo.grupo,"));
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(QStringLiteral("FROM "))) {
                // LEFT JOIN keeps rows that have no group, with a null grupo. The break matters
                // because the insertion has just shifted the lines being walked.
                lines.insert(i + 1, QStringLiteral("LEFT JOIN teste_grupo ON teste_grupo.idGrupo = teste_entidade.idGrupo"));
                break;
            }
        return lines;
    }
};

// Several statements in one text, separated by semicolons. idGrupo exists only for the join: no
// field of TTesteDto maps to it, so a test that wants a group must fill it by SQL.
inline const char *kTesteTableSql =
    "CREATE TABLE teste_entidade (id BIGINT PRIMARY KEY, codigo INT, nome VARCHAR(60), valor DOUBLE,"
    " ativo CHAR(1), data DATE, hora TIME, momento DATETIME, cor INT, idGrupo INT);"
    "CREATE TABLE teste_grupo (idGrupo INT PRIMARY KEY, grupo VARCHAR(30));"
    "CREATE TABLE teste_chave (loja INT, codigo VARCHAR(20), descricao TEXT, obs TEXT, PRIMARY KEY (loja, codigo));";
