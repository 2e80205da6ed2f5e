#pragma once
// What the query-by-example button and its dialog share: the offered fields and the filter
// choices (contract data, activity indicator, personal data) that survive from one run to the next.

#include <QList>
#include <QString>

#include <array>

namespace kferrox {

// One offered field.
struct TArCampos {
    QString lStNombCampo; // the column as written in SQL
    QString lStDescCampo; // the field's display label
    QString lStTipoCampo; // "S" text, "D" date, "M" memo, "I" anything else
    QString lStValoCampo; // the expression the user last wrote for it
};

// One filter row of the filters tab: its label and the column it restricts.
struct TFiltroQbe {
    const char16_t *Etiqueta;
    const char16_t *Columna;
};

inline constexpr int kFiltrosContrato = 20;
inline constexpr int kFiltrosPersonales = 9; // the last one (REL_EMPL) has no dialog row
inline constexpr int kFilasPersonales = 8;

// In row order; the filter texts of TFiltrosQbe follow the same order.
extern const std::array<TFiltroQbe, kFiltrosContrato> gFiltrosContrato;     // table NM_CONTR
extern const std::array<TFiltroQbe, kFiltrosPersonales> gFiltrosPersonales; // table BI_EMPLE

// The letters of the activity indicator, in the order they are written.
inline constexpr char16_t kLetrasIndicador[] = u"AIPJB";

struct TFiltrosQbe {
    QString FStValorIndicador;
    bool FBoFiltroAdicionalContr = false;
    bool FBoFiltroAdicionalEmple = false;
    // FCodCarg, FCodCcos, FCodCenp, FCodArea, FCodGpro, FCodTnom, FTipCont, FTipSala, FForPago,
    // FCodArbo, FIdeArbo, FCodNiv1..FCodNiv7, FRmtNive, FFecCont
    std::array<QString, kFiltrosContrato> Contrato;
    // FNomEmpl, FApeEmpl, FTipDocu, FCodInte, FSexEmpl, FNaciona, FFecNaci, FEstCivi, FRelEmpl
    std::array<QString, kFiltrosPersonales> Personal;

    bool HayContrato() const; // some contract text, trimmed, is not empty
    bool HayPersonal() const; // some personal-data text, trimmed, is not empty
};

} // namespace kferrox
