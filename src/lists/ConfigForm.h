#pragma once
#include "core/Blo.h"
#include "core/Dto.h"
#include "core/ReturnRecords.h"

class QTableView;
class TConexao;

// An operator's layout of a grid view of a window (table config_form).
class TConfigFormDto : public TDto {
    MAVO_DTO(TConfigFormDto, "config_form")
public:
    TIntegerField IdConfigForm{this, QStringLiteral("idConfigForm"), QString(), TKeyField::AutoInc, 0};
    TStringField Modulo{this, QStringLiteral("modulo"), QString(), TKeyField::Normal, QString(), 0};
    TIntegerField IdOperador{this, QStringLiteral("idOperador"), QString(), TKeyField::Normal, 0};
    TStringField Operador{this, QStringLiteral("operador"), QString(), TKeyField::ForeignField, QString(), 0};
    TStringField Form{this, QStringLiteral("form"), QString(), TKeyField::Normal, QString(), 0};
    TStringField Objeto{this, QStringLiteral("objeto"), QString(), TKeyField::Normal, QString(), 0};
    TStringField Config{this, QStringLiteral("config"), QString(), TKeyField::Normal, QString(), 0};

    TConfigFormDto()
    {
        publish({{QLatin1StringView("IdConfigForm"), &IdConfigForm}, {QLatin1StringView("Modulo"), &Modulo},
                 {QLatin1StringView("IdOperador"), &IdOperador}, {QLatin1StringView("Operador"), &Operador},
                 {QLatin1StringView("Form"), &Form}, {QLatin1StringView("Objeto"), &Objeto},
                 {QLatin1StringView("Config"), &Config}});
    }
};

class TConfigFormBlo : public TBLO<TConfigFormDto> {
public:
    using TBLO::TBLO;
    QStringList GetDefaultSelect() override;
    TReturnObjLst<TConfigFormDto> Select(int aIdOperador, const QString &aForm, const QString &aObjeto);
};

// The grid's layout as our own text: columns (by title) with position, width and visibility,
// and the sort column and order.
namespace GridLayout {
QString Salvar(const QTableView &view);
// Applies a layout; on a text that cannot be read, throws and leaves the view as it was.
void Aplicar(QTableView &view, const QString &layout);
}

// Apply and store the operator's layout of a window's grid view. Neither commits.
TReturnBoolean LoadConfigForm(int aIdOperador, const QString &aForm, QTableView *aView, TConexao &aConector);
TReturnBoolean SaveConfigForm(int aIdOperador, const QString &aForm, QTableView *aView, TConexao &aConector);
